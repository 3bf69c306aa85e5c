/*
 * Checks the version string, the credits text, the libraries the programs load and the window that
 * shows the credits. Bundle values are swapped through BundleInfo::useForTesting, which holds
 * until it is cleared, so the fixtures that use it clear it in TearDown. The text tests take a
 * QTextDocument from Credits::text, flatten it into runs of equal formatting and judge links,
 * fonts and order from those runs. The library test compares what readelf reports for the built
 * programs with the names in the credit lists. The window test relies on Credits keeping a single
 * window from one show to the next.
 */
#include "app/Credits.h"
#include "platform/BundleInfo.h"

#include <gtest/gtest.h>

namespace {

// One row of the table: an absent optional means the bundle states no such value, and expected is
// the whole string that must come out.
struct VersionCase {
    std::optional<QString> shortVersion;
    std::optional<QString> build;
    QString expected;
};

class VersionStringTest : public ::testing::TestWithParam<VersionCase> {
protected:
    // Runs after a failed assertion as well, so a test that reads the real bundle values never
    // meets a row's made-up ones.
    void TearDown() override { BundleInfo::useForTesting(std::nullopt); }
};

TEST_P(VersionStringTest, NamesVersionAndBuildOrTheirStandIns)
{
    const VersionCase &c = GetParam();
    BundleInfo::useForTesting(BundleInfo{c.shortVersion, c.build, std::nullopt});
    EXPECT_EQ(Credits::versionString(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Credits, VersionStringTest,
    ::testing::Values(VersionCase{QStringLiteral("2.1"), QStringLiteral("57"), QStringLiteral("2.1 (build 57)")},
                      VersionCase{std::nullopt, QStringLiteral("57"), QStringLiteral("Kolvane Beta (build 57)")},
                      VersionCase{QStringLiteral("2.1"), std::nullopt, QStringLiteral("2.1 (build ?)")},
                      VersionCase{std::nullopt, std::nullopt, QStringLiteral("Kolvane Beta (build ?)")}));

TEST(BundleInfoTest, BuildStatesTheProjectVersionAndAnHttpsWebsite)
{
    // No override is set here, so these are the values the build itself states.
    const BundleInfo info = BundleInfo::current();
    // Asserted, not expected, because the next line dereferences the optional.
    ASSERT_TRUE(info.shortVersion.has_value());
    EXPECT_FALSE(info.shortVersion->isEmpty());
    EXPECT_EQ(info.build, QStringLiteral("1"));
    EXPECT_TRUE(BundleInfo::website().startsWith(QLatin1String("https://")));
}

} // namespace

// ---- The credits text and the Credits window ---------------------------------------------

#include "app/CreditsWindow.h"
#include "support/OpenedURLs.h"
#include "support/Waiting.h"

#include <QApplication>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>

namespace {

// A stretch of text with one character format, which is where the font and the link address are
// found.
struct TextRun {
    QString text;
    QTextCharFormat format;
};

// Fragments end where the format changes and at the end of a block, so a heading or link set in
// one format comes back as one run. Empty blocks give no run.
QList<TextRun> runsOf(const QTextDocument &document)
{
    QList<TextRun> runs;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            runs << TextRun{it.fragment().text(), it.fragment().charFormat()};
    return runs;
}

QList<Qt::Alignment> alignmentsOf(const QTextDocument &document)
{
    QList<Qt::Alignment> alignments;
    // One entry per block, empty ones included. The mask drops the vertical bits, so the values
    // compare directly with Qt::AlignHCenter.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        alignments << (block.blockFormat().alignment() & Qt::AlignHorizontal_Mask);
    return alignments;
}

class CreditsText : public ::testing::Test {
protected:
    void TearDown() override { BundleInfo::useForTesting(std::nullopt); }
};

TEST_F(CreditsText, AboutFormIsCentredWithoutHeaderOrCopyrightAndTheWindowFormHasBothLeftAligned)
{
    // All three values are set, so their absence from the About form is the form's doing and not
    // missing data.
    BundleInfo::useForTesting(BundleInfo{QStringLiteral("2.1"), QStringLiteral("57"), QStringLiteral("© 2026 Low Marsh")});
    const auto about = Credits::text(true);
    const auto window = Credits::text(false);

    EXPECT_FALSE(about->toPlainText().contains(QStringLiteral("2.1 (build 57)")));
    EXPECT_FALSE(about->toPlainText().contains(QStringLiteral("© 2026 Low Marsh")));
    for (const Qt::Alignment alignment : alignmentsOf(*about))
        EXPECT_EQ(alignment, Qt::AlignHCenter);

    EXPECT_TRUE(window->toPlainText().startsWith(QStringLiteral("2.1 (build 57)\n")));
    EXPECT_TRUE(window->toPlainText().endsWith(QStringLiteral("\n© 2026 Low Marsh\n")));
    // Left is the default alignment, so the check is that no block is centred.
    for (const Qt::Alignment alignment : alignmentsOf(*window))
        EXPECT_NE(alignment, Qt::AlignHCenter);
    const QList<TextRun> runs = runsOf(*window);
    ASSERT_FALSE(runs.isEmpty());
    // The first run is the version line, at 13 pixels and bold. The headings are bold as well, but
    // at 11 pixels.
    EXPECT_EQ(runs.first().format.font().pixelSize(), 13);
    EXPECT_TRUE(runs.first().format.font().bold());
    // The spacing between paragraphs comes from this bottom margin, the same on each block.
    for (QTextBlock block = window->begin(); block.isValid(); block = block.next())
        EXPECT_EQ(block.blockFormat().bottomMargin(), 4);
}

TEST_F(CreditsText, BothFormsStateKolvanesOwnLicenceWithItsLink)
{
    for (const bool about : {true, false}) {
        SCOPED_TRACE(about);
        const auto document = Credits::text(about);
        EXPECT_TRUE(document->toPlainText().contains(QStringLiteral("GNU General Public License, version 3 or any later "
                                                                    "version (GPL-3.0-or-later)")));
        EXPECT_TRUE(document->toPlainText().contains(QStringLiteral("\u00A9 the Kolvane developers")));
        // The visible text cannot show whether a link is there; the address sits in the run's
        // format, so the runs are searched for it.
        bool linked = false;
        for (const TextRun &run : runsOf(*document))
            linked = linked || (run.format.isAnchor() && run.format.anchorHref() == QLatin1String("https://www.gnu.org/licenses/gpl-3.0.html"));
        EXPECT_TRUE(linked);
    }
}

TEST_F(CreditsText, WithoutACopyrightTheWindowFormEndsWithTheClosingSentence)
{
    BundleInfo::useForTesting(BundleInfo{QStringLiteral("2.1"), QStringLiteral("57"), std::nullopt});
    EXPECT_TRUE(Credits::text(false)->toPlainText().endsWith(
        QStringLiteral("No other outside code or libraries are part of the program.\n")));
}

TEST_F(CreditsText, TheFourHeadingsComeInOrderInBoldAndTheBodyIsElevenPixels)
{
    const auto document = Credits::text(false);
    QStringList headings;
    for (const TextRun &run : runsOf(*document)) {
        if (run.format.font().bold()) {
            // Bold at 11 pixels marks a heading. The version line is bold at 13 and is passed
            // over, while text that is not bold must be 11 throughout.
            if (run.format.font().pixelSize() == 11)
                headings << run.text;
        } else {
            EXPECT_EQ(run.format.font().pixelSize(), 11) << run.text.toStdString();
        }
    }
    EXPECT_EQ(headings, (QStringList{"Beta", "Not affiliated", "Built with open-source libraries", "Open source"}));
}

TEST_F(CreditsText, OnlyAbsoluteWebAddressesBecomeLinks)
{
    // One good address and three ways to fail: a space in the host with a bad percent escape, a
    // path without a host, and a scheme that is not of the web.
    const QList<Credits::Part> libraries{
        {QStringLiteral("Good"), QStringLiteral("linked"), QStringLiteral("https://example.org/good")},
        {QStringLiteral("Broken"), QStringLiteral("not parsed"), QStringLiteral("http://exa mple.org/%zz")},
        {QStringLiteral("Relative"), QStringLiteral("no host"), QStringLiteral("docs/page.html")},
        {QStringLiteral("Script"), QStringLiteral("not the web"), QStringLiteral("javascript:alert(1)")},
    };
    // These lists take the place of the real ones, so the links found can be named in full.
    const auto document = Credits::text(false, libraries, {});
    const QString plain = document->toPlainText();
    QStringList linked;
    for (const TextRun &run : runsOf(*document))
        if (run.format.isAnchor())
            linked << run.format.anchorHref();
    // Three links in document order: the program's own site, the licence, then the one good row.
    EXPECT_EQ(linked, (QStringList{Credits::website().toString(), QStringLiteral("https://www.gnu.org/licenses/gpl-3.0.html"),
                                   QStringLiteral("https://example.org/good")}));
    // Each row shows as a bullet, name, colon, use, dash and address, for example "• Relative: no
    // host — docs/page.html".
    for (const Credits::Part &part : libraries)
        EXPECT_TRUE(plain.contains(QStringLiteral("\u2022 ") + part.name + QStringLiteral(": ") + part.use +
                                   QStringLiteral(" \u2014 ") + part.url + QLatin1Char('\n')))
            << part.name.toStdString() << ": the address shows, linked or not";
}

TEST_F(CreditsText, EveryListedPartLinksToItsHomePage)
{
    const auto document = Credits::text(false);
    QStringList linked;
    for (const TextRun &run : runsOf(*document))
        if (run.format.isAnchor())
            linked << run.format.anchorHref();
    // The expected order is that of the document: site and licence first, then the frameworks,
    // then the open-source parts. An address that did not become a link would leave a gap here.
    QStringList wanted{Credits::website().toString(), QStringLiteral("https://www.gnu.org/licenses/gpl-3.0.html")};
    for (const Credits::Part &part : Credits::frameworks() + Credits::openSource())
        wanted << part.url;
    EXPECT_EQ(linked, wanted);
}

// The libraries each program of the build loads (readelf's NEEDED entries) and the credit that
// names each: a library linked without a credit fails here.
TEST(CreditsLinkedLibraries, EveryNeededLibraryOfTheProgramsIsCredited)
{
    // Pairs the start of a library's file name with its credit. The trailing dot keeps names
    // apart: "libwebp." does not match "libwebpdemux.so", and "libc." takes no longer name that
    // begins with libc. "libQt6" has no dot, so it covers all the Qt modules.
    const QList<std::pair<QString, QString>> sonames{
        {"libQt6", "Qt 6"},          {"libjpeg.", "libjpeg-turbo"},    {"libpng16.", "libpng and zlib"},
        {"libz.", "libpng and zlib"}, {"libgif.", "giflib"},            {"libimagequant.", "libimagequant"},
        {"libtiff.", "libtiff"},     {"libwebp.", "libwebp"},          {"libwebpdemux.", "libwebp"},
        {"libwebpmux.", "libwebp"},  {"libheif.", "libheif with libde265, x265, libaom and dav1d"},
        {"libraw_r.", "LibRaw"},     {"libexiv2.", "Exiv2"},           {"liblcms2.", "Little CMS 2"},
        {"libdeflate.", "libdeflate"},
        {"libplist", "libplist"},    {"libavformat.", "FFmpeg"},       {"libavcodec.", "FFmpeg"},
        {"libswscale.", "FFmpeg"},   {"libavutil.", "FFmpeg"},         {"libseccomp.", "libseccomp"},
        {"libxcb.", "libxcb"},
        {"libyuv.", "libyuv"},
        {"libstdc++.", "GCC's C++ library and run time"},              {"libgcc_s.", "GCC's C++ library and run time"},
        {"libc.", "The GNU C library"}, {"libm.", "The GNU C library"}, {"ld-linux", "The GNU C library"},
    };
    QStringList credited;
    for (const Credits::Part &part : Credits::frameworks() + Credits::openSource())
        credited << part.name;
    const QString program = QStringLiteral(KOLVANE_BINARY);
    // The decoder is expected beside the main program, so its path is built from the program's
    // folder.
    const QString decoder = QFileInfo(program).absolutePath() + QStringLiteral("/kolvane-decoder");
    for (const QString &binary : {program, decoder}) {
        QProcess readelf;
        readelf.start(QStringLiteral("readelf"), {QStringLiteral("-d"), binary});
        // False when readelf cannot be started or takes longer than 20 seconds.
        ASSERT_TRUE(readelf.waitForFinished(20000));
        const QString output = QString::fromUtf8(readelf.readAllStandardOutput());
        // A sanitizer build links the sanitizer's run time and every library its targets name,
        // needed or not: the credits are about the program as it is built for use.
        if (QRegularExpression(QStringLiteral("\\[lib(asan|ubsan|tsan)\\.")).match(output).hasMatch())
            GTEST_SKIP() << "a sanitizer build";
        // Captures the name between the brackets: a NEEDED line with [libz.so.1] gives
        // "libz.so.1", which the prefix "libz." leads to the credit "libpng and zlib".
        const QRegularExpression needed(QStringLiteral("\\(NEEDED\\)\\s+Shared library: \\[([^\\]]+)\\]"));
        int count = 0;
        for (auto it = needed.globalMatch(output); it.hasNext(); ++count) {
            const QString soname = it.next().captured(1);
            const auto entry = std::find_if(sonames.cbegin(), sonames.cend(),
                                            [&](const auto &row) { return soname.startsWith(row.first); });
            // Must stop the test, since the next check reads the row found.
            ASSERT_NE(entry, sonames.cend()) << binary.toStdString() << " needs " << soname.toStdString()
                                             << ", which no credit names";
            EXPECT_TRUE(credited.contains(entry->second)) << entry->second.toStdString();
        }
        // Empty or unreadable output would give no matches and pass without checking anything; the
        // count rules that out.
        EXPECT_GT(count, 5) << binary.toStdString();
    }
    // GStreamer is loaded by Qt Multimedia, never linked.
    EXPECT_TRUE(credited.contains(QStringLiteral("GStreamer")));
}

TEST(CreditsWindowTest, OneKeptWindowWhoseLinksOpenInTheBrowserWhileTheViewStays)
{
    Credits::show();
    QWidget *window = Credits::window();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Credits, Disclaimer & Beta Notice"));
    // The expected size comes from the window class's own constants, so changing them does not
    // break the test.
    EXPECT_EQ(window->size(), QSize(CreditsWindow::contentWidth, CreditsWindow::contentHeight));
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowCloseButtonHint);

    Credits::show();
    EXPECT_EQ(Credits::window(), window) << "a second show brings the same window";
    window->close();
    EXPECT_FALSE(window->isVisible());
    Credits::show();
    EXPECT_EQ(Credits::window(), window) << "closing only hides it";
    EXPECT_TRUE(window->isVisible());
    // Hidden top-level widgets are listed too, so a second window that was made and then closed
    // would still be counted.
    int windows = 0;
    for (QWidget *top : QApplication::topLevelWidgets())
        windows += qobject_cast<CreditsWindow *>(top) ? 1 : 0;
    EXPECT_EQ(windows, 1);

    auto *creditsWindow = static_cast<CreditsWindow *>(window);
    QTextBrowser *view = creditsWindow->view();
    EXPECT_TRUE(view->isReadOnly());
    EXPECT_TRUE(view->textInteractionFlags() & Qt::TextSelectableByMouse);
    // A read-only view draws no caret: it only shows one where keyboard selection is on.
    EXPECT_EQ(view->textInteractionFlags(), Qt::TextBrowserInteraction);
    QTextDocument *document = view->document();
    const QString before = document->toPlainText();
    // Finds the first link in the document. The break leaves only the inner loop; the outer one
    // stops because anchor is no longer negative.
    int anchor = -1;
    QString href;
    for (QTextBlock block = document->begin(); block.isValid() && anchor < 0; block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor()) {
                // One character into the link, so that the click falls inside it and not on its
                // edge.
                anchor = it.fragment().position() + 1;
                href = it.fragment().charFormat().anchorHref();
                break;
            }
    ASSERT_GE(anchor, 0);
    // Set up with the link's own scheme before the click, so that the address is recorded here.
    OpenedURLs opened(QUrl(href).scheme());
    QTextCursor cursor(document);
    cursor.setPosition(anchor);
    // The cursor's rectangle is in viewport coordinates, which is why the click goes to the
    // viewport. Two pixels to the right puts it on the link's second character, not on the
    // boundary before it.
    const QPoint at = view->cursorRect(cursor).center() + QPoint(2, 0);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(opened.urls, QList<QUrl>{QUrl(href)});
    EXPECT_EQ(view->document(), document);
    EXPECT_EQ(document->toPlainText(), before) << "the view never navigates";
    // The window is kept between shows, so it is hidden here and does not stay on screen for later
    // tests.
    window->hide();
}

} // namespace
