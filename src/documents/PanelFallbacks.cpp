/*
 * Replaces a file panel with an alert whose clicked index is turned into a folder or a target
 * file. Both fallbacks go through runAlert, and so through the shared Prompter, and accept a
 * standard folder only if it exists on disk. The saving path works out a free name first, because
 * the alert shows that name to the user. Nothing here creates a file or folder.
 */
#include "documents/PanelFallbacks.h"

#include "documents/Prompter.h"
#include "platform/codec/PictureType.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

std::optional<QString> standardFolder(QStandardPaths::StandardLocation location)
{
    const QString path = QStandardPaths::writableLocation(location);
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return std::nullopt;
    return path;
}

} // namespace

int runAlert(const QString &message, const QString &informativeText, const QStringList &buttons)
{
    Alert alert;
    alert.message = message;
    alert.informativeText = informativeText;
    alert.buttons = buttons;
    return Prompter::shared().run(alert).button.value_or(-1);
}

std::optional<QUrl> openPanelFallback()
{
    const int index = runAlert(
        QStringLiteral("The system could not show the window for choosing files."),
        QStringLiteral("You can look through one of these folders, or drag a picture or folder from the file "
                       "manager onto a Kolvane window. If this keeps happening, restarting the computer may help."),
        {QStringLiteral("Pictures"), QStringLiteral("Desktop"), QStringLiteral("Downloads"), QStringLiteral("Cancel")});
    // Same order as the first three buttons, since the button index picks the entry. Index 3 is
    // "Cancel" and -1 a dismissed alert; both are turned away before the array is read.
    static const QStandardPaths::StandardLocation folders[] = {
        QStandardPaths::PicturesLocation, QStandardPaths::DesktopLocation, QStandardPaths::DownloadLocation};
    if (index < 0 || index > 2)
        return std::nullopt;
    const std::optional<QString> folder = standardFolder(folders[index]);
    if (!folder)
        return std::nullopt;
    return QUrl::fromLocalFile(*folder);
}

std::optional<QUrl> savePanelFallback(const QString &name, const QString &type)
{
    const std::optional<QString> desktop = standardFolder(QStandardPaths::DesktopLocation);
    if (!desktop)
        return std::nullopt;
    // Chosen before the alert so that the name the user agrees to is the one returned, for
    // instance "Holiday 2.png" when "Holiday.png" is taken.
    const QUrl target = freeFileName(name, type, *desktop);
    const int index = runAlert(QStringLiteral("The system could not show the window for saving files."),
                               QStringLiteral("Kolvane can save “") + QFileInfo(target.toLocalFile()).fileName() +
                                   QStringLiteral("” to your Desktop instead. If this keeps happening, restarting "
                                                  "the computer may help."),
                               {QStringLiteral("Save to Desktop"), QStringLiteral("Cancel")});
    if (index != 0)
        return std::nullopt;
    return target;
}

QString removingPathExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    // The first test keeps names whose only point leads the last path part: for ".hidden" dot is 0
    // and slash -1, so 0 <= 0. The second keeps a name ending in a point, such as "photo.".
    if (dot <= slash + 1 || dot == name.size() - 1)
        return name;
    return name.left(dot);
}

QUrl freeFileName(const QString &name, const QString &type, const QString &folder)
{
    // The extension goes before the slashes are replaced, as removingPathExtension uses them to
    // find the last path part: "a/b.png" becomes "a/b", then "a-b".
    QString base = removingPathExtension(name);
    base.replace(QLatin1Char('/'), QLatin1Char('-'));
    base.replace(QChar(u'\0'), QLatin1Char('-'));
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String(".."))
        base = QStringLiteral("Untitled");
    const QString extension = fileExtensionForType(type);
    const QDir dir(folder);
    auto taken = [&](const QString &fileName) {
        const QString path = dir.filePath(fileName);
        // exists() follows links and says no for a link whose target is gone; isSymLink() makes
        // such a name count as taken too.
        return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
    };
    QString candidate = base + QLatin1Char('.') + extension;
    for (int counter = 2; taken(candidate); ++counter)
        candidate = base + QLatin1Char(' ') + QString::number(counter) + QLatin1Char('.') + extension;
    return QUrl::fromLocalFile(dir.filePath(candidate));
}
