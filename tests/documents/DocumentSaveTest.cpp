// Save, Save As, Save To and Revert: what is written, what the document becomes, and what a
// failure leaves behind.
#include "DocumentsFixture.h"

#include "documents/SavePanel.h"
#include "documents/support/ModalDriver.h"
#include "documents/support/ScriptedPanels.h"
#include "documents/support/ScriptedPrompter.h"
#include "platform/UndoManager.h"
#include "platform/codec/PictureType.h"
#include "platform/windows/WindowGeometry.h"
#include "support/QtPrinters.h"
#include "support/Waiting.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QLineEdit>
#include <QStandardPaths>

#include <csignal>
#include <sys/resource.h>

namespace {

// A file that cannot be opened reads as empty, just like an empty one, so a missing file shows up
// as a mismatch with the expected bytes and not as an error of its own.
QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes beyond `bytes` fail while it lives (CI runs as root, so permissions cannot stop it).
class FileSizeLimit {
public:
    // The limit and the signal handler belong to the whole process, so keep the guard's scope down
    // to the one save under test. Any other file written while it lives is cut off at the same
    // size.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        // Writing past the limit raises SIGXFSZ, whose default action ends the process. With the
        // signal ignored, the write call returns an error instead, which is the failure the test
        // wants. This has to come before the limit is lowered.
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = m_saved;
        // Just the soft limit goes down. The hard limit stays as saved, so the destructor may
        // raise the soft one again without special rights.
        small.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit()
    {
        // The limit is lifted before the old handler returns, the reverse of the constructor, so
        // the default action is never in force together with the small limit.
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }

private:
    rlimit m_saved{};
    void (*m_handler)(int) = nullptr;
};

// The copy gets the edited content while URL, type, name and edited state stay those of a.png,
// whose bytes on disk remain "old". Save To therefore must not count as a save of the document.
TEST_F(DocumentsFixture, SaveToWritesACopyAndLeavesTheDocumentAlone)
{
    ScriptedPrompter prompter;
    ScriptedSavePanels panels;
    TestDocument *document = open(writeDocumentFile(QStringLiteral("a.png"), "old"));
    ASSERT_TRUE(document);
    document->edit("new");
    const QString copy = path(QStringLiteral("copy.jpg"));
    panels.answer(QUrl::fromLocalFile(copy));
    // Starts false, so the check after the call also fails if the callback has not run by the time
    // saveDocumentTo returns.
    bool saved = false;
    document->saveDocumentTo([&](bool ok) { saved = ok; });
    EXPECT_TRUE(saved);
    EXPECT_EQ(bytesOf(copy), TestDocument::fileBytes("new"));
    EXPECT_EQ(document->fileURL(), QUrl::fromLocalFile(path(QStringLiteral("a.png"))));
    EXPECT_EQ(document->fileType(), PictureType::png());
    EXPECT_EQ(document->displayName(), "a.png");
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_EQ(bytesOf(path(QStringLiteral("a.png"))), TestDocument::fileBytes("old"));
}

// Save As moves everything over: after it the document's URL, type and recent entry are those of
// b.jpg, and the edit counts as saved.
TEST_F(DocumentsFixture, SaveAsBindsTheDocumentToTheNewFileAndType)
{
    ScriptedPrompter prompter;
    ScriptedSavePanels panels;
    TestDocument *document = open(writeDocumentFile(QStringLiteral("a.png"), "old"));
    ASSERT_TRUE(document);
    document->edit("new");
    // The type chosen in the panel's type menu is the type saved.
    panels.duringRun = [](SavePanel *panel) {
        // The type menu is found by its class inside the accessory view, and its entries carry the
        // type identifier as item data. That way the test depends neither on the order of the
        // entries nor on their titles.
        auto *menu = panel->accessoryView()->findChild<QComboBox *>();
        ASSERT_TRUE(menu);
        menu->setCurrentIndex(menu->findData(PictureType::jpeg()));
    };
    panels.answer(QUrl::fromLocalFile(path(QStringLiteral("b.jpg"))));
    // An empty callback is allowed here; the result is read from the document and the recorded
    // panel run.
    document->saveDocumentAs({});
    ASSERT_EQ(panels.runs.size(), 1);
    EXPECT_EQ(panels.runs.first().name, "a.jpg");  // the name followed the chosen type
    // A document that has a file proposes that file's folder, here the fixture's fresh one.
    EXPECT_EQ(panels.runs.first().directory, folder);
    EXPECT_EQ(document->fileURL(), QUrl::fromLocalFile(path(QStringLiteral("b.jpg"))));
    EXPECT_EQ(document->fileType(), PictureType::jpeg());
    EXPECT_FALSE(document->isDocumentEdited());
    // A successful Save As reports its change as cleared, the last one the document records.
    EXPECT_EQ(document->changes.last(), (ChangeType{ChangeKind::cleared}));
    EXPECT_EQ(bytesOf(path(QStringLiteral("b.jpg"))), TestDocument::fileBytes("new"));
    EXPECT_EQ(controller->recentDocumentURLs().first(), document->fileURL());
}

// Three ways to fail, at different stages: the content cannot be encoded, the bytes cannot all be
// written, or the target's folder is no folder. Each must end in the same state: old bytes on
// disk, one alert, one presented error, and a document still edited and bound to its old file.
TEST_F(DocumentsFixture, AFailedSaveKeepsTheOldFilePresentsOnceAndStaysEdited)
{
    enum class Failure { encoding, writing, folderIsAFile };
    for (const Failure failure : {Failure::encoding, Failure::writing, Failure::folderIsAFile}) {
        SCOPED_TRACE(int(failure));
        // A new prompter for each pass starts the alert count at zero, so the check for exactly
        // one alert holds in every pass.
        ScriptedPrompter prompter;
        prompter.answer(0);  // the error's "OK"
        const QString file = writeDocumentFile(QStringLiteral("keep.png"), "old");
        TestDocument *document = open(file);
        ASSERT_TRUE(document);
        // 4096 bytes of content are well over the 1024 allowed in the writing case, so that save
        // is sure to hit the limit. A short content such as "new" could fit and succeed.
        document->edit(QByteArray(4096, 'n'));
        // Starts true, so a callback that never comes fails the check just as a wrong result does.
        bool saved = true;
        if (failure == Failure::encoding) {
            document->failEncoding = true;
            document->saveDocument([&](bool ok) { saved = ok; });
        } else if (failure == Failure::writing) {
            // The guard ends with this branch. The save has to finish inside it, and the checks
            // below and the next pass's writeDocumentFile() run without the limit.
            FileSizeLimit limit(1024);
            document->saveDocument([&](bool ok) { saved = ok; });
        } else {
            // Save As into a "folder" that is a regular file.
            ScriptedSavePanels panels;
            // The path becomes keep.png/inside.png. Since keep.png is a regular file, nothing can
            // be created below it, whatever rights the process has.
            panels.answer(QUrl::fromLocalFile(file + QStringLiteral("/inside.png")));
            document->saveDocumentAs([&](bool ok) { saved = ok; });
        }
        EXPECT_FALSE(saved);
        EXPECT_EQ(bytesOf(file), TestDocument::fileBytes("old"));
        EXPECT_EQ(prompter.alerts().size(), 1);
        EXPECT_EQ(document->presentedErrors, 1);
        EXPECT_TRUE(document->isDocumentEdited());
        EXPECT_EQ(document->fileURL(), QUrl::fromLocalFile(file));
        // The next pass writes and opens keep.png again, so this pass's document is closed and its
        // deferred deletion run first.
        document->close();
        settle();
    }
}

// Opening and saving go through the symbolic link. The new bytes must land in the file it points
// to, with that file's mode kept, while the document goes on using the link's own URL.
TEST_F(DocumentsFixture, ASaveKeepsPermissionBitsAndWritesThroughALink)
{
    const QString real = writeDocumentFile(QStringLiteral("real.png"), "old");
    // This is mode 0640. A new file commonly gets other bits from the umask, so a save that made a
    // new file without copying the mode would show.
    ASSERT_TRUE(QFile::setPermissions(real, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
    const QString link = path(QStringLiteral("link.png"));
    ASSERT_TRUE(QFile::link(real, link));
    TestDocument *document = open(link);
    ASSERT_TRUE(document);
    document->edit("new");
    bool saved = false;
    document->saveDocument([&](bool ok) { saved = ok; });
    EXPECT_TRUE(saved);
    // Replacing the path by a rename would turn the link into a regular file and leave real.png
    // with the old bytes; this check and the next one rule that out.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(bytesOf(real), TestDocument::fileBytes("new"));
    // Qt also reports what the current user may do, as the User flags. Those depend on who runs
    // the test, so they are masked off and the owner, group and other bits are compared.
    EXPECT_EQ(QFile::permissions(real) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    EXPECT_EQ(document->fileURL(), QUrl::fromLocalFile(link));
}

// A plain save of a document without a file has to ask for one through the panel. Cancelling it
// reports false exactly once and leaves the document without a URL.
TEST_F(DocumentsFixture, AnUntitledDocumentProposesItsNameWithTheTypesExtension)
{
    ScriptedPrompter prompter;
    ScriptedSavePanels panels;
    panels.cancel();
    Result<std::unique_ptr<Document>> made = controller->makeUntitledDocumentOfType(PictureType::jpeg());
    ASSERT_TRUE(made);
    // release() gives up the unique_ptr's hold, so from here on the test must not delete the
    // document; it is handed to the controller as a plain pointer.
    Document *document = made->release();
    controller->addDocument(document);
    bool saved = true;
    // Counting the calls tells a single answer of false from no answer and from a repeated one,
    // which the flag alone could not.
    int calls = 0;
    document->saveDocument([&](bool ok) {
        saved = ok;
        ++calls;
    });
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(saved);
    ASSERT_EQ(panels.runs.size(), 1);
    EXPECT_EQ(panels.runs.first().name, "Untitled.jpg");
    EXPECT_EQ(panels.runs.first().allowedTypes, QStringList{PictureType::jpeg()});
    // There is no file whose folder could be proposed, and the fixture clears the remembered panel
    // folder after each test, so the proposal falls back to the user's Pictures folder.
    EXPECT_EQ(panels.runs.first().directory, QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
    EXPECT_TRUE(document->fileURL().isEmpty());
}

// Having no panel to show counts like a cancelled save: the callback still gets its one false, and
// the user sees no alert.
TEST_F(DocumentsFixture, NoSavePanelMeansNotSavedWithoutAnAlert)
{
    ScriptedPrompter prompter;
    // An empty maker is set for the save panel while the guard lives, so the save finds no panel
    // to run.
    PanelMakerGuard none(QStringLiteral("NSSavePanel"), QStringLiteral("savePanel"), {});
    TestDocument *document = addUntitled();
    int calls = 0;
    bool saved = true;
    document->saveDocumentAs([&](bool ok) {
        saved = ok;
        ++calls;
    });
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(saved);
    EXPECT_TRUE(prompter.alerts().isEmpty());
}

// Drives the real dialog through one declined and one accepted replacement, all within a single
// saveDocumentAs() call.
TEST_F(DocumentsFixture, TheRealPanelAsksBeforeReplacingAnExistingFile)
{
    const QString existing = writeDocumentFile(QStringLiteral("Holiday.png"), "old");
    TestDocument *document = addUntitled();
    document->setDisplayName(QStringLiteral("Holiday"));
    document->setFileType(PictureType::png());
    // The panel must open in the fixture's folder; otherwise the name typed below would not meet
    // the existing Holiday.png and no question would come.
    Document::setLastPanelFolder(folder);
    ScriptedPrompter prompter;
    // The answers are used in order: the first alert is declined, the second one replaces the
    // file.
    prompter.choose(QStringLiteral("Cancel")).choose(QStringLiteral("Replace"));
    int accepts = 0;
    std::function<void(QWidget *)> drive = [&](QWidget *widget) {
        auto *dialog = static_cast<QFileDialog *>(widget);
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(name);
        EXPECT_EQ(name->text(), "Holiday.png");
        // The extension is left off on purpose. The alert's text further down names “Holiday.png”,
        // so the panel has to complete the name before it looks for an existing file.
        name->setText(QStringLiteral("Holiday"));
        // QFileDialog declares accept() protected while QDialog has it public, hence the cast. The
        // call is virtual, so the file dialog's own handling still runs.
        static_cast<QDialog *>(dialog)->accept();
        // The counter is raised once per call of this function, so the second accept is sent just
        // once, from the first call, after the declined question has returned here.
        if (++accepts == 1) {
            // Declined: back in the panel, nothing written; accept again and replace.
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_EQ(bytesOf(existing), TestDocument::fileBytes("old"));
            static_cast<QDialog *>(dialog)->accept();
        }
    };
    whenModal("QFileDialog", drive);
    // The content is set directly, without edit(), since no undo step is needed for what this test
    // checks.
    document->content = "new";
    bool saved = false;
    document->saveDocumentAs([&](bool ok) { saved = ok; });
    EXPECT_TRUE(saved);
    // Two accepts give two questions: declining the first must not silence the second.
    ASSERT_EQ(prompter.alerts().size(), 2);
    EXPECT_EQ(prompter.alerts().first().message, "“Holiday.png” already exists. Do you want to replace it?");
    EXPECT_EQ(prompter.alerts().first().buttons, (QStringList{"Replace", "Cancel"}));
    EXPECT_EQ(bytesOf(existing), TestDocument::fileBytes("new"));
}

// The save panel opens at the size the user last left a save panel at, else at its first
// size, never larger than the screen's visible frame and inside it; it keeps a size only when
// the user changed it, and a stored value that is no size counts as none.
TEST_F(DocumentsFixture, TheRealSavePanelOpensAtItsRememberedSizeWithinTheScreen)
{
    // The available geometry leaves out space the desktop reserves, such as docks and menu bars,
    // so it may not start at (0, 0).
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    auto sizeValue = [](int width, int height) {
        PlistDictionary size;
        size.insert(QStringLiteral("width"), PlistValue(width));
        size.insert(QStringLiteral("height"), PlistValue(height));
        return PlistValue(size);
    };
    // Each case names what the store holds before, the size expected before window decorations are
    // taken off, an optional resize by the user, and what the store must hold afterwards.
    struct Case {
        const char *name;
        std::optional<PlistValue> stored;
        QSize opens;
        std::optional<QSize> userSize;  // the user's resize before closing
        std::optional<PlistValue> kept;
    };
    // On a small screen the first size itself is cut down, so the expectation is cut the same way.
    const QSize first = SavePanel::firstSize.boundedTo(screen.size());
    // The stored 3000 by 2000 opens at the screen's size yet stays stored as it was, because the
    // cut is not the user's doing. The text "880 540" and the width of 0 both count as no size:
    // the first stays stored until the user resizes, and the second is replaced by 600 by 400. The
    // third case expects a screen no larger than 3000 by 2000.
    const Case cases[] = {
        {"nothing stored", std::nullopt, first, std::nullopt, std::nullopt},
        {"a size the user left", sizeValue(700, 500), QSize(700, 500), QSize(720, 480), sizeValue(720, 480)},
        {"larger than the screen", sizeValue(3000, 2000), screen.size(), std::nullopt, sizeValue(3000, 2000)},
        {"unchanged by the user", sizeValue(640, 480), QSize(640, 480), std::nullopt, sizeValue(640, 480)},
        {"no size", PlistValue(QStringLiteral("880 540")), first, std::nullopt, PlistValue(QStringLiteral("880 540"))},
        {"a side of 0", sizeValue(0, 500), first, QSize(600, 400), sizeValue(600, 400)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        (void)store->remove(SavePanel::sizeKey);
        if (c.stored)
            (void)store->setValue(SavePanel::sizeKey, *c.stored);
        SavePanel panel;
        panel.setRememberedSize(store.get(), SavePanel::sizeKey, SavePanel::firstSize);
        panel.setDirectory(folder);
        QSize opened;
        QRect frame;
        QMargins margins;
        whenModal("QFileDialog", [&](QWidget *dialog) {
            // Gives the window system time to place and decorate the window before size, frame and
            // margins are read.
            waitFor(50);
            opened = dialog->size();
            frame = dialog->frameGeometry();
            margins = WindowGeometry::frameMargins(dialog);
            if (c.userSize)
                dialog->resize(*c.userSize);
            // The panel is always closed by rejecting it, so the cases with a user size also show
            // that the size is kept after a cancel.
            static_cast<QDialog *>(dialog)->reject();
        });
        EXPECT_FALSE(panel.run());
        // The frame's decorations come off a panel as large as the screen.
        EXPECT_EQ(opened, c.opens.boundedTo(screen.size().shrunkBy(margins)));
        // The frame includes title bar and borders, so a panel whose content fits but whose title
        // bar lies off the screen fails here.
        EXPECT_TRUE(screen.contains(frame)) << testing::PrintToString(frame);
        EXPECT_EQ(store->value(SavePanel::sizeKey), c.kept);
    }
}

TEST(SavePanelNames, TheNameFollowsTheTypeItIsSavedAs)
{
    // An extension that already fits the type is kept as typed, even as .PNG or .jpeg. One that
    // belongs to another picture type is replaced, so Holiday.tif becomes Holiday.kvp. Anything
    // else is taken as part of the name: my.notes gets .png added, and so does .hidden, whose
    // leading dot starts no extension.
    const struct {
        const char *name;
        QString type;
        const char *expected;
    } cases[] = {
        {"Holiday", PictureType::png(), "Holiday.png"},
        {"Holiday.png", PictureType::png(), "Holiday.png"},
        {"Holiday.PNG", PictureType::png(), "Holiday.PNG"},
        {"Holiday.jpeg", PictureType::jpeg(), "Holiday.jpeg"},
        {"Holiday.png", PictureType::jpeg(), "Holiday.jpg"},
        {"Holiday.kvp", PictureType::gif(), "Holiday.gif"},
        {"Holiday.tif", PictureType::layerPackage(), "Holiday.kvp"},
        {"my.notes", PictureType::png(), "my.notes.png"},
        {".hidden", PictureType::png(), ".hidden.png"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SavePanel::nameForType(QString::fromLatin1(c.name), c.type), c.expected) << c.name;
}

// Reverting asks first, then reads the file again. The undo steps have to go too, since they
// describe content that is no longer there.
TEST_F(DocumentsFixture, RevertAsksThenReadsTheFileAndForgetsTheSteps)
{
    ScriptedPrompter prompter;
    prompter.choose(QStringLiteral("Revert"));
    TestDocument *document = open(writeDocumentFile(QStringLiteral("a.png"), "saved"));
    ASSERT_TRUE(document);
    document->edit("changed");
    bool reverted = false;
    document->revertDocumentToSaved([&](bool ok) { reverted = ok; });
    EXPECT_TRUE(reverted);
    ASSERT_EQ(prompter.alerts().size(), 1);
    EXPECT_EQ(prompter.alerts().first().message, "Do you want to revert to the saved version of “a.png”?");
    EXPECT_EQ(prompter.alerts().first().informativeText, "Your current changes will be lost.");
    EXPECT_EQ(document->content, "saved");
    EXPECT_FALSE(document->undoManager()->canUndo());
    EXPECT_FALSE(document->isDocumentEdited());
}

// The user agrees to revert, but the file no longer reads. The second alert is the error, and
// content, undo steps and edited state must all survive, so the read has to succeed before
// anything is thrown away.
TEST_F(DocumentsFixture, RevertToAFileThatNoLongerReadsChangesNothing)
{
    ScriptedPrompter prompter;
    // The first answer agrees to the revert, the second dismisses the error that follows.
    prompter.choose(QStringLiteral("Revert")).answer(0);
    const QString file = writeDocumentFile(QStringLiteral("a.png"), "saved");
    TestDocument *document = open(file);
    ASSERT_TRUE(document);
    document->edit("changed");
    QFile replaced(file);
    // WriteOnly empties the file on opening, so no byte of the saved document is left in it.
    ASSERT_TRUE(replaced.open(QIODevice::WriteOnly));
    replaced.write("garbage");
    // Closing flushes the buffered bytes; without it the revert could still read an empty file.
    replaced.close();
    bool reverted = true;
    document->revertDocumentToSaved([&](bool ok) { reverted = ok; });
    EXPECT_FALSE(reverted);
    ASSERT_EQ(prompter.alerts().size(), 2);
    EXPECT_EQ(prompter.alerts().last().message, "The test document is corrupt.");
    EXPECT_EQ(document->content, "changed");
    EXPECT_TRUE(document->undoManager()->canUndo());
    EXPECT_TRUE(document->isDocumentEdited());
}

// The document recognises an action by its object name. The result has three states: true, false,
// or no value for an action it does not handle.
TEST_F(DocumentsFixture, RevertAndSaveActionsAreValidated)
{
    TestDocument *document = open(writeDocumentFile(QStringLiteral("a.png"), "saved"));
    ASSERT_TRUE(document);
    QAction revert;
    revert.setObjectName(QStringLiteral("revertDocumentToSaved"));
    QAction save;
    save.setObjectName(QStringLiteral("saveDocument"));
    QAction duplicate;
    duplicate.setObjectName(QStringLiteral("duplicateDocument"));
    QAction other;
    other.setObjectName(QStringLiteral("toggleViewer"));
    EXPECT_EQ(document->validateUserInterfaceItem(&revert), false);
    document->edit("changed");
    // Lets the undo step opened by the edit close, so the change is counted before the actions are
    // validated.
    QCoreApplication::processEvents();
    EXPECT_EQ(document->validateUserInterfaceItem(&revert), true);
    EXPECT_EQ(document->validateUserInterfaceItem(&save), true);
    EXPECT_EQ(document->validateUserInterfaceItem(&duplicate), true);
    // No value, unlike false, leaves the decision on this action to someone else.
    EXPECT_EQ(document->validateUserInterfaceItem(&other), std::nullopt);
    // A new untitled document has neither a file to go back to nor a change to give up.
    EXPECT_EQ(addUntitled()->validateUserInterfaceItem(&revert), false);
}

} // namespace
