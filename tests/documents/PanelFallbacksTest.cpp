// Panels made by name, the alerts that stand in for them, and free file names.
#include "documents/PanelFallbacks.h"
#include "documents/PanelRegistry.h"
#include "documents/support/ScriptedPanels.h"
#include "documents/support/ScriptedPrompter.h"
#include "platform/codec/PictureType.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// Makes an empty file, or empties one already there. A failed assertion leaves only this helper,
// not the test that called it.
void touch(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

TEST(MakePanel, UnknownNamesEmptyMakersAndWrongKindsAreNoPanel)
{
    EXPECT_FALSE(makePanel(QStringLiteral("NSNoSuchPanel"), QStringLiteral("savePanel")));
    // A known class name is not enough: the selector must be known as well.
    EXPECT_FALSE(makePanel(QStringLiteral("NSSavePanel"), QStringLiteral("noSuchSelector")));
    // The cast checks the kind of object made, not merely that there is one.
    EXPECT_TRUE(qobject_cast<SavePanel *>(makePanel(QStringLiteral("NSSavePanel"), QStringLiteral("savePanel")).get()));
    EXPECT_TRUE(qobject_cast<OpenPanel *>(makePanel(QStringLiteral("NSOpenPanel"), QStringLiteral("openPanel")).get()));
    {
        // The guard replaces the maker under this name until the end of the block. A maker that
        // returns null must come out as no panel.
        PanelMakerGuard nothing(QStringLiteral("NSSavePanel"), QStringLiteral("savePanel"), [] { return nullptr; });
        EXPECT_FALSE(makeSavePanel());
    }
    {
        // An object of the wrong class is refused as well: an open panel where a save panel is
        // wanted, and below it a bare QObject where an open panel is.
        PanelMakerGuard wrong(QStringLiteral("NSSavePanel"), QStringLiteral("savePanel"), [] { return new OpenPanel; });
        EXPECT_FALSE(makeSavePanel());
        PanelMakerGuard plain(QStringLiteral("NSOpenPanel"), QStringLiteral("openPanel"), [] { return new QObject; });
        EXPECT_FALSE(makeOpenPanel());
    }
    // The guards put the real makers back.
    EXPECT_TRUE(makeSavePanel());
    EXPECT_TRUE(makeOpenPanel());
}

// Puts the standard folders into a known state before each test. Some tests delete a folder, and
// one that stopped early would leave it missing for the next.
class Fallbacks : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const auto location : {QStandardPaths::PicturesLocation, QStandardPaths::DesktopLocation,
                                    QStandardPaths::DownloadLocation})
            QDir().mkpath(QStandardPaths::writableLocation(location));
        desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        // Files left on the Desktop would take names and shift the free name a test expects.
        for (const QString &name : QDir(desktop).entryList(QDir::Files))
            QFile::remove(QDir(desktop).filePath(name));
    }
    QString desktop;
};

// Answers 0 to 2 pick the folders in button order. Cancel at 3 and a dismissal both give no URL.
TEST_F(Fallbacks, TheOpenFallbackOffersThreeFolders)
{
    const struct {
        std::optional<int> answer;
        std::optional<QStandardPaths::StandardLocation> folder;
    } cases[] = {
        {0, QStandardPaths::PicturesLocation},
        {1, QStandardPaths::DesktopLocation},
        {2, QStandardPaths::DownloadLocation},
        {3, std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        // The fallback takes no prompter as an argument, so the scripted one must exist before the
        // call. A new one for each row keeps the count of alerts at one.
        ScriptedPrompter prompter;
        prompter.answer(c.answer);
        const std::optional<QUrl> chosen = openPanelFallback();
        if (c.folder)
            EXPECT_EQ(chosen, QUrl::fromLocalFile(QStandardPaths::writableLocation(*c.folder)));
        else
            EXPECT_FALSE(chosen);
        ASSERT_EQ(prompter.alerts().size(), 1);
        const Alert &alert = prompter.alerts().first();
        EXPECT_EQ(alert.message, "The system could not show the window for choosing files.");
        EXPECT_EQ(alert.informativeText,
                  "You can look through one of these folders, or drag a picture or folder from the file manager onto "
                  "a Kolvane window. If this keeps happening, restarting the computer may help.");
        EXPECT_EQ(alert.buttons, (QStringList{"Pictures", "Desktop", "Downloads", "Cancel"}));
        EXPECT_FALSE(alert.window);
    }
}

// The button is still offered when its folder is gone, but choosing it gives no URL rather than a
// path that does not exist.
TEST_F(Fallbacks, AMissingFolderIsNoFolder)
{
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    ASSERT_TRUE(QDir(downloads).removeRecursively());
    ScriptedPrompter prompter;
    prompter.choose(QStringLiteral("Downloads"));
    EXPECT_FALSE(openPanelFallback());
    // Put back for whatever runs next, since the folder is shared.
    QDir().mkpath(downloads);
}

TEST_F(Fallbacks, TheSaveFallbackOffersAFreeNameOnTheDesktop)
{
    // Takes the plain name. “Holiday.jpeg” saved as PNG becomes “Holiday.png”, which now exists,
    // so “Holiday 2.png” is offered.
    touch(QDir(desktop).filePath(QStringLiteral("Holiday.png")));
    ScriptedPrompter prompter;
    // The answers are used up in order, one for each of the three calls below: accept, cancel,
    // dismiss.
    prompter.choose(QStringLiteral("Save to Desktop")).choose(QStringLiteral("Cancel")).dismiss();
    EXPECT_EQ(savePanelFallback(QStringLiteral("Holiday.jpeg"), PictureType::png()),
              QUrl::fromLocalFile(QDir(desktop).filePath(QStringLiteral("Holiday 2.png"))));
    EXPECT_FALSE(savePanelFallback(QStringLiteral("Holiday.jpeg"), PictureType::png()));
    EXPECT_FALSE(savePanelFallback(QStringLiteral("Holiday.jpeg"), PictureType::png()));
    ASSERT_EQ(prompter.alerts().size(), 3);
    const Alert &alert = prompter.alerts().first();
    EXPECT_EQ(alert.message, "The system could not show the window for saving files.");
    EXPECT_EQ(alert.informativeText, "Kolvane can save “Holiday 2.png” to your Desktop instead. If this keeps "
                                     "happening, restarting the computer may help.");
    EXPECT_EQ(alert.buttons, (QStringList{"Save to Desktop", "Cancel"}));
    // Nothing is written by the fallback itself.
    EXPECT_FALSE(QFileInfo::exists(QDir(desktop).filePath(QStringLiteral("Holiday 2.png"))));
}

// With nowhere to save, there is nothing to offer, so the user is not asked at all. The prompter
// is there to show that no alert reached it.
TEST_F(Fallbacks, WithoutADesktopThereIsNoAlert)
{
    ASSERT_TRUE(QDir(desktop).removeRecursively());
    ScriptedPrompter prompter;
    EXPECT_FALSE(savePanelFallback(QStringLiteral("x"), PictureType::png()));
    EXPECT_TRUE(prompter.alerts().isEmpty());
    QDir().mkpath(desktop);
}

// The old extension gives way to that of the type, then a number from 2 upwards is added while the
// name is taken. A taken “Holiday 2.png” does not matter if “Holiday.png” is free. Only the last
// extension goes, so “a.b.c” keeps “a.b”, and a leading dot starts no extension. Slashes become
// dashes, and an empty name or “..” becomes “Untitled”.
TEST(FreeFileName, TakenNamesCountUpAndNamesStayInTheFolder)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("free-names"));
    const struct {
        const char *name;
        QString type;
        QStringList existing;
        const char *expected;
    } cases[] = {
        {"Holiday.jpeg", PictureType::png(), {"Holiday.png", "Holiday 2.png"}, "Holiday 3.png"},
        {"Holiday.jpeg", PictureType::png(), {}, "Holiday.png"},
        {"Holiday.jpeg", PictureType::png(), {"Holiday 2.png"}, "Holiday.png"},
        {"Untitled", PictureType::jpeg(), {}, "Untitled.jpg"},
        {"Untitled", PictureType::layerPackage(), {}, "Untitled.kvp"},
        {"a.b.c", PictureType::gif(), {}, "a.b.gif"},
        {".hidden", PictureType::png(), {}, ".hidden.png"},
        {"../../x", PictureType::png(), {}, "..-..-x.png"},
        {"a/b", PictureType::png(), {}, "a-b.png"},
        {"..", PictureType::png(), {}, "Untitled.png"},
        {"", PictureType::png(), {}, "Untitled.png"},
        {".png", PictureType::png(), {}, ".png.png"},
    };
    for (const auto &c : cases) {
        // Each row starts with an empty folder: the files of the first would otherwise turn the
        // second’s “Holiday.png” into “Holiday 3.png”. Names with a leading dot are listed only
        // with the Hidden flag.
        for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(QDir(folder).filePath(name));
        for (const QString &name : c.existing)
            touch(QDir(folder).filePath(name));
        const QUrl url = freeFileName(QString::fromLatin1(c.name), c.type, folder);
        EXPECT_EQ(QFileInfo(url.toLocalFile()).fileName(), c.expected) << c.name;
        // The parent must be the folder itself, so that a name like “../../x” cannot lead out of
        // it.
        EXPECT_EQ(QFileInfo(url.toLocalFile()).absolutePath(), folder) << c.name;
    }
    EXPECT_EQ(removingPathExtension(QStringLiteral("Holiday.jpeg")), "Holiday");
    EXPECT_EQ(removingPathExtension(QStringLiteral("a.b.c")), "a.b");
    EXPECT_EQ(removingPathExtension(QStringLiteral("plain")), "plain");
    EXPECT_EQ(removingPathExtension(QStringLiteral(".hidden")), ".hidden");
}

// This case cannot stand in the table above, whose names are C strings and would end at the NUL.
// The name is therefore built from three pieces.
TEST(FreeFileName, NulBecomesADash)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("free-names-nul"));
    QString name = QStringLiteral("a");
    name.append(QChar(u'\0'));
    name.append(QStringLiteral("b"));
    EXPECT_EQ(QFileInfo(freeFileName(name, PictureType::png(), folder).toLocalFile()).fileName(), "a-b.png");
}

} // namespace
