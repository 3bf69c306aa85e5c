/*
 * Answers whether the clipboard offers a picture or text by looking through a cached list of
 * format names. The dataChanged signal empties the cache and the next question fills it again, so
 * hasImage() and hasText() share one read.
 */
#include "platform/commands/ClipboardFormats.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImageReader>
#include <QMimeData>
#include <QSet>

ClipboardFormats &ClipboardFormats::shared()
{
    static ClipboardFormats *formats = new ClipboardFormats;
    return *formats;
}

ClipboardFormats::ClipboardFormats()
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        connect(clipboard, &QClipboard::dataChanged, this, [this] { m_formats.reset(); });
}

const QStringList &ClipboardFormats::formats()
{
    if (!m_formats) {
        // The empty list stored first marks the clipboard as read even when it offers no data, so
        // it isn't asked again until it changes.
        m_formats.emplace();
        if (QClipboard *clipboard = QGuiApplication::clipboard())
            if (const QMimeData *data = clipboard->mimeData(QClipboard::Clipboard))
                m_formats = data->formats();
    }
    return *m_formats;
}

bool ClipboardFormats::hasImage()
{
    static const QSet<QString> readable = [] {
        QSet<QString> types{QStringLiteral("image/png"), QStringLiteral("image/tiff"),
                            QStringLiteral("application/x-qt-image")};
        for (const QByteArray &type : QImageReader::supportedMimeTypes())
            types.insert(QString::fromLatin1(type));
        return types;
    }();
    for (const QString &format : formats())
        if (readable.contains(format))
            return true;
    return false;
}

bool ClipboardFormats::hasText()
{
    // The prefix ends in a semicolon: "text/plain;charset=utf-8" is text, "text/plainer" is not.
    for (const QString &format : formats())
        if (format == QLatin1String("text/plain") || format.startsWith(QLatin1String("text/plain;")) ||
            format == QLatin1String("text/html"))
            return true;
    return false;
}
