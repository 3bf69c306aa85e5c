#include "app/Credits.h"

#include "app/CreditsWindow.h"
#include "platform/BundleInfo.h"

#include <QFont>
#include <QGuiApplication>
#include <QPalette>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <QPointer>

namespace {

// Each row gives the name, the use with its licence, and the address, in the order
// TextBuilder::part prints them. All three are strings, so swapped columns would still compile.
// The rows appear in the text in this order.
QList<Credits::Part> makeFrameworks()
{
    return {
        {QStringLiteral("Qt 6"),
         QStringLiteral("windows, menus, drawing, text, networking and video playback (LGPL-3 or GPL-2)"),
         QStringLiteral("https://www.qt.io/")},
        {QStringLiteral("libjpeg-turbo"), QStringLiteral("reading and writing JPEG (IJG, BSD-3-Clause, Zlib)"),
         QStringLiteral("https://libjpeg-turbo.org/")},
        {QStringLiteral("libpng and zlib"), QStringLiteral("reading and writing PNG and animated PNG (libpng, Zlib)"),
         QStringLiteral("http://www.libpng.org/pub/png/libpng.html")},
        {QStringLiteral("giflib"), QStringLiteral("reading and writing GIF (MIT)"),
         QStringLiteral("https://giflib.sourceforge.net/")},
        {QStringLiteral("libimagequant"), QStringLiteral("the palettes of GIF files (GPL-3+)"),
         QStringLiteral("https://pngquant.org/lib/")},
        {QStringLiteral("libtiff"), QStringLiteral("reading and writing TIFF (libtiff licence)"),
         QStringLiteral("https://libtiff.gitlab.io/libtiff/")},
        {QStringLiteral("libwebp"), QStringLiteral("reading WebP and animated WebP (BSD-3-Clause)"),
         QStringLiteral("https://developers.google.com/speed/webp")},
        {QStringLiteral("libheif with libde265, x265, libaom and dav1d"),
         QStringLiteral("reading and writing HEIC (LGPL-3+; x265 GPL-2+; libaom and dav1d BSD-2-Clause)"),
         QStringLiteral("https://github.com/strukturag/libheif")},
        {QStringLiteral("LibRaw"), QStringLiteral("reading camera raw files (LGPL-2.1 or CDDL-1.0)"),
         QStringLiteral("https://www.libraw.org/")},
        {QStringLiteral("Exiv2"), QStringLiteral("reading and writing metadata (GPL-2+)"),
         QStringLiteral("https://exiv2.org/")},
        {QStringLiteral("Little CMS 2"), QStringLiteral("color management (MIT)"),
         QStringLiteral("https://www.littlecms.com/")},
        {QStringLiteral("libdeflate"), QStringLiteral("reading PNG image data (MIT)"),
         QStringLiteral("https://github.com/ebiggers/libdeflate")},
        {QStringLiteral("libplist"), QStringLiteral("layer packages, stamps and settings files (LGPL-2.1+)"),
         QStringLiteral("https://github.com/libimobiledevice/libplist")},
        {QStringLiteral("FFmpeg"), QStringLiteral("video facts and frames (GPL-2+ as Debian builds it)"),
         QStringLiteral("https://ffmpeg.org/")},
        {QStringLiteral("GStreamer"), QStringLiteral("video playback under Qt Multimedia (LGPL-2+)"),
         QStringLiteral("https://gstreamer.freedesktop.org/")},
        {QStringLiteral("libyuv"), QStringLiteral("the colours of played video frames (BSD-3-Clause)"),
         QStringLiteral("https://chromium.googlesource.com/libyuv/libyuv/")},
        {QStringLiteral("libseccomp"), QStringLiteral("the sandbox around the picture decoders (LGPL-2.1)"),
         QStringLiteral("https://github.com/seccomp/libseccomp")},
        {QStringLiteral("libxcb"), QStringLiteral("the other programs' windows a window capture chooses among on X11 (MIT)"),
         QStringLiteral("https://xcb.freedesktop.org/")},
    };
}

// Printed under a heading of its own, after the libraries.
QList<Credits::Part> makeOpenSource()
{
    return {
        {QStringLiteral("GCC's C++ library and run time"),
         QStringLiteral("the standard library and run time of C++, by the GNU Project (GPL-3+ with the GCC Runtime "
                        "Library Exception)"),
         QStringLiteral("https://gcc.gnu.org/")},
        {QStringLiteral("The GNU C library"), QStringLiteral("the system's C library (LGPL-2.1+)"),
         QStringLiteral("https://www.gnu.org/software/libc/")},
    };
}

// An address becomes a link only when it is an absolute web address.
QUrl linkTarget(const QString &address)
{
    // Strict parsing refuses a malformed address instead of repairing it.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return {};
    // An ftp address with a host passes the test above and is turned away here.
    if (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))
        return {};
    return url;
}

// Appends runs to one document, every block in the same paragraph style.
class TextBuilder {
public:
    // The document must outlive the builder, whose cursor writes straight into it.
    TextBuilder(QTextDocument &document, bool centred) : m_cursor(&document)
    {
        m_block.setBottomMargin(4);
        if (centred)
            m_block.setAlignment(Qt::AlignHCenter);
        // A new document already holds one block, which insertBlock does not style, so the first
        // paragraph gets its format here.
        m_cursor.setBlockFormat(m_block);
        QFont body = QGuiApplication::font();
        body.setPixelSize(11);
        m_body.setFont(body);
        QFont bold = body;
        bold.setBold(true);
        // The order matters: the heading takes the bold font while it is still 11 pixels, and the
        // header takes it after the size is raised to 13.
        m_heading.setFont(bold);
        bold.setPixelSize(13);
        m_header.setFont(bold);
        // Copied after the body font is set, so that links match the text around them.
        m_link = m_body;
        m_link.setAnchor(true);
        m_link.setFontUnderline(true);
    }

    void body(const QString &text) { insert(text, m_body); }
    void heading(const QString &text) { insert(text, m_heading); }
    void header(const QString &text) { insert(text, m_header); }
    // The address, as a link where it is one.
    void address(const QString &text)
    {
        const QUrl url = linkTarget(text);
        if (url.isEmpty()) {
            body(text);
            return;
        }
        // A copy, so that this address does not stay behind in the shared link format.
        QTextCharFormat link = m_link;
        link.setAnchorHref(url.toString());
        insert(text, link);
    }
    void part(const Credits::Part &part)
    {
        // Written in pieces so that the address alone is a link: "• giflib: reading and writing
        // GIF (MIT) — " as body text, then the address, then a line feed that opens the next
        // paragraph.
        body(QStringLiteral("\u2022 ") + part.name + QStringLiteral(": ") + part.use + QStringLiteral(" \u2014 "));
        address(part.url);
        body(QStringLiteral("\n"));
    }

private:
    // Line feeds start new blocks, each taking the shared paragraph style.
    void insert(const QString &text, const QTextCharFormat &format)
    {
        // "\nBeta\n" splits into an empty string, "Beta" and an empty string: a new block, the
        // word, and another new block. As the text before it already ended with a line feed, the
        // first one leaves a blank line above the heading.
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            // The character format goes to the new block as well, so that a paragraph left empty
            // keeps the height of that font.
            if (i > 0)
                m_cursor.insertBlock(m_block, format);
            if (!lines.at(i).isEmpty())
                m_cursor.insertText(lines.at(i), format);
        }
    }

    QTextCursor m_cursor;
    QTextBlockFormat m_block;
    QTextCharFormat m_body;
    QTextCharFormat m_heading;
    QTextCharFormat m_header;
    QTextCharFormat m_link;
};

QPointer<CreditsWindow> &theWindow()
{
    // The guarded pointer turns null when the window is destroyed, so show() can tell that it has
    // to make a new one.
    static QPointer<CreditsWindow> window;
    return window;
}

} // namespace

QString Credits::versionString()
{
    const BundleInfo info = BundleInfo::current();
    return info.shortVersion.value_or(QStringLiteral("Kolvane Beta")) + QStringLiteral(" (build ")
         + info.build.value_or(QStringLiteral("?")) + QLatin1Char(')');
}

const QList<Credits::Part> &Credits::frameworks()
{
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QList<Part> parts = makeFrameworks();
    return parts;
}

const QList<Credits::Part> &Credits::openSource()
{
    static const QList<Part> parts = makeOpenSource();
    return parts;
}

QUrl Credits::website()
{
    static const QUrl url(BundleInfo::website());
    return url;
}

std::unique_ptr<QTextDocument> Credits::text(bool aboutPanel)
{
    return text(aboutPanel, frameworks(), openSource());
}

std::unique_ptr<QTextDocument> Credits::text(bool aboutPanel, const QList<Part> &libraries, const QList<Part> &runtime)
{
    auto document = std::make_unique<QTextDocument>();
    // Nobody undoes this text, and without this the document would record the many insertions
    // below.
    document->setUndoRedoEnabled(false);
    TextBuilder out(*document, aboutPanel);
    if (!aboutPanel)
        out.header(versionString() + QStringLiteral("\n"));
    out.body(QStringLiteral("Kolvane is a picture editor and viewer for annotating screenshots, touching up photos "
                            "and looking through folders of pictures.\n"));
    out.body(QStringLiteral("Website: "));
    // Goes through the same test as the other addresses, so a website that is no web address
    // appears as plain text.
    out.address(website().toString());
    out.body(QStringLiteral("\n"));
    out.body(QStringLiteral("Kolvane is free software, \u00A9 the Kolvane developers: you may share and change it "
                            "under the GNU General Public License, version 3 or any later version "
                            "(GPL-3.0-or-later), and it comes with no warranty. The licence: "));
    out.address(QStringLiteral("https://www.gnu.org/licenses/gpl-3.0.html"));
    out.body(QStringLiteral("\n"));

    // The leading line feed makes the gap above a heading; it relies on the section before having
    // ended with one.
    out.heading(QStringLiteral("\nBeta\n"));
    out.body(QStringLiteral("Kolvane is beta software. It may have faults, it may crash, and it may damage or lose "
                            "pictures. It is provided as is, without warranty of any kind. Keep copies of the "
                            "pictures you care about; you use Kolvane at your own risk, and its makers are not "
                            "liable for any loss or damage that comes of using it.\n"));

    out.heading(QStringLiteral("\nNot affiliated\n"));
    out.body(QStringLiteral("Kolvane is an independent program. It is not affiliated with, endorsed, sponsored or "
                            "approved by the makers of the system and desktop it runs on, nor by the makers of the "
                            "libraries below. Names of products, file formats and systems that this text mentions "
                            "are the trademarks of their owners and are used only to say what Kolvane works with.\n"));

    out.heading(QStringLiteral("\nBuilt with open-source libraries\n"));
    out.body(QStringLiteral("Kolvane uses these libraries under their own licences, named after each; thanks to "
                            "everyone who makes and keeps them.\n"));
    for (const Part &part : libraries)
        out.part(part);

    out.heading(QStringLiteral("\nOpen source\n"));
    for (const Part &part : runtime)
        out.part(part);
    // Holds only while the two lists are complete: a new dependency needs a row in one of them.
    out.body(QStringLiteral("No other outside code or libraries are part of the program.\n"));

    if (!aboutPanel) {
        if (const std::optional<QString> copyright = BundleInfo::current().copyright)
            out.body(QStringLiteral("\n") + *copyright + QStringLiteral("\n"));
    }
    return document;
}

// Can be run again with another colour, since the new foreground replaces the old one.
void Credits::colourLinks(QTextDocument &document, const QColor &colour)
{
    QTextCharFormat coloured;
    coloured.setForeground(colour);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (const QTextFragment fragment = it.fragment(); fragment.charFormat().isAnchor()) {
                QTextCursor cursor(&document);
                // Fragment positions count from the start of the document, so they fit a cursor on
                // the whole document. Moving with KeepAnchor selects exactly the fragment.
                cursor.setPosition(fragment.position());
                cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
                // Merging changes the foreground and leaves the address, underline and font of the
                // link as they were; setting the format would drop them.
                cursor.mergeCharFormat(coloured);
            }
}

void Credits::show()
{
    QPointer<CreditsWindow> &window = theWindow();
    // A window that still exists, even if hidden, is brought forward instead of being made twice.
    if (!window)
        window = new CreditsWindow(text(false));
    window->bringForward();
}

QWidget *Credits::window()
{
    // Null before the first show() and again once the window is destroyed; asking does not create
    // one.
    return theWindow().data();
}
