// The metadata, layer-package and export commands on a real window.
#include "EditorCommandFixture.h"

#include "documents/SavePanel.h"
#include "documents/support/ModalDriver.h"
#include "documents/support/PanelColumns.h"
#include "documents/support/ScriptedPanels.h"
#include "documents/support/ScriptedPrompter.h"
#include "files/MetadataStore.h"
#include "platform/Dispatch.h"
#include "platform/UndoManager.h"
#include "platform/codec/ImageMetadata.h"
#include "platform/codec/PictureDecoder.h"
#include "platform/codec/PictureType.h"
#include "platform/windows/WindowFrame.h"
#include "objects/ToolSettings.h"
#include "platform/DefaultsStore.h"
#include "support/AsNobody.h"
#include "support/TestImages.h"

#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QFile>
#include <QStandardPaths>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Wraps attributes in an XMP packet. The opening tag of rdf:Description is left unfinished, so the
// argument must end it itself, as in photoshop:City="Lyon"/>. Prefixes other than rdf, exif,
// photoshop and dc are not declared here.
std::optional<ImageMetadata> metadataWith(const char *description)
{
    return ImageMetadata::fromXmpPacket(
        QByteArray("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                   "<rdf:Description rdf:about=\"\" xmlns:exif=\"http://ns.adobe.com/exif/1.0/\" "
                   "xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" ") +
        description + "</rdf:RDF></x:xmpmeta>");
}

// Gives an empty array for a file that cannot be opened, so a missing copy shows up as a failed
// decode or comparison in the caller.
QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class EditorFileCommands : public EditorCommandFixture {
protected:
    // Quality and background are the same for each type, so the tests' exports differ in the type
    // alone.
    static ExportOptions optionsFor(const QString &type)
    {
        ExportOptions options;
        options.type = type;
        options.quality = 0.92;
        options.background = QColor(255, 255, 255);
        return options;
    }
    // Waits for the export's background work and its answer on the main thread.
    static void finishExports()
    {
        // The order matters: the background work has to be finished before the turn in which its
        // answer is handled on the main thread. The wait gives up after 20 seconds.
        ASSERT_TRUE(Dispatch::waitUntilIdle(Dispatch::Priority::userInitiated, 20000));
        turn();
    }
    // Removes the desktop folder with its contents and makes it anew, so that the lists of files
    // checked later hold nothing but what the test and the export put there.
    static QString freshDesktop()
    {
        const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        QDir(desktop).removeRecursively();
        QDir().mkpath(desktop);
        return desktop;
    }
};

TEST_F(EditorFileCommands, MetadataCommandsShowTheInfoTab)
{
    // Without metadata only the tab shows.
    run("stripMetadata");
    turn();
    EXPECT_EQ(status().drawerTab(), DrawerTab::info);
    // There was nothing to strip, so no undo step may be registered.
    EXPECT_EQ(steps, 0);

    // Another tab is chosen first; otherwise the check below would pass even if the command did
    // nothing.
    status().setDrawerTab(DrawerTab::layers);
    run("showMetadata");
    EXPECT_EQ(status().drawerTab(), DrawerTab::info);
    EXPECT_TRUE(status().sideOpen());

    MetadataStore &store = *document().metadata();
    // Holds a place and a format, so that stripping the location removes one and leaves the other.
    store.setValue(metadataWith("photoshop:City=\"Lyon\" dc:format=\"image/png\"/>"));
    status().setDrawerTab(DrawerTab::layers);
    run("stripLocation");
    turn();
    EXPECT_EQ(status().drawerTab(), DrawerTab::info);
    EXPECT_EQ(document().undoManager()->undoActionName(), QStringLiteral("Strip Location"));
    // The store still has a value because the format is left; had the city been the only entry,
    // this would not tell stripping the location from stripping everything.
    ASSERT_TRUE(store.value());
    EXPECT_FALSE(store.value()->hasTag(QStringLiteral("photoshop:City")));

    // The same command as at the start, now with metadata to remove: the store ends up empty and
    // an undo step gets its name.
    run("stripMetadata");
    turn();
    EXPECT_FALSE(store.value());
    EXPECT_EQ(document().undoManager()->undoActionName(), QStringLiteral("Strip Metadata"));
}

TEST_F(EditorFileCommands, SaveLayerPackageIsSaveAsWithThePackagePreselected)
{
    ScriptedSavePanels panels;
    // The answer is queued before the command, since the panel is run and answered inside it.
    panels.cancel();
    run("savePackage");
    ASSERT_EQ(panels.runs.size(), 1);
    EXPECT_EQ(panels.runs.first().allowedTypes, QStringList{PictureType::layerPackage()});
    // The preselected type is meant for one panel. Left set, it would also steer the next ordinary
    // Save As.
    EXPECT_FALSE(document().fileTypeForNextPanel) << "used up by the panel";
}

TEST_F(EditorFileCommands, TheExportPanelProposesTheNameTypeAndFolder)
{
    EditorWindowController *first = untitledShown();
    EditorWindowController *second = untitledShown();
    ASSERT_TRUE(first && second);
    // The second untitled document is numbered, and the first case below relies on that name.
    ASSERT_EQ(second->imageDocument()->displayName(), QStringLiteral("Untitled 2"));

    // The picture's own file: photo.heic, exported as PNG.
    const QString heic = path(QStringLiteral("photo.heic"));
    // From here on the fixture's own document has a file in the test folder, so its panel proposes
    // that folder. The untitled ones have no file and propose none.
    document().setFileURL(QUrl::fromLocalFile(heic));

    struct Case {
        EditorWindowController *window;
        QString type;
        std::optional<QString> displayName;  // set first
        QString name;
        QString directory;
    };
    // The cases run in this order and a display name stays once set, so each case on the first
    // window sets its own.
    const Case cases[] = {
        {second, PictureType::jpeg(), std::nullopt, QStringLiteral("Untitled 2.jpg"), QString()},
        {window, PictureType::png(), std::nullopt, QStringLiteral("photo.png"), folder},
        {first, PictureType::gif(), QStringLiteral("../x"), QStringLiteral("x.gif"), QString()},
        {first, PictureType::png(), QStringLiteral("/"), QStringLiteral("Untitled.png"), QString()},
        {first, PictureType::tiff(), QStringLiteral("a/b.c.png"), QStringLiteral("b.c.tiff"), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        if (c.displayName)
            c.window->imageDocument()->setDisplayName(*c.displayName);
        // New scripted panels for each case, so that the count of runs starts from zero.
        ScriptedSavePanels panels;
        panels.cancel();
        c.window->exportWithSavePanel(optionsFor(c.type));
        ASSERT_EQ(panels.runs.size(), 1);
        EXPECT_EQ(panels.runs.first().name, c.name);
        EXPECT_EQ(panels.runs.first().directory, c.directory);
        EXPECT_EQ(panels.runs.first().allowedTypes, QStringList{c.type}) << "only that type";
        EXPECT_TRUE(panels.runs.first().hadWindow);
    }
}

// The proposed name is one component of at most 255 bytes, whatever the display name holds.
TEST(ExportFileName, IsOneComponentWithTheTypesExtension)
{
    struct Case {
        QString displayName;
        QString type;
        QString name;
    };
    const QString png = PictureType::png();
    // An extension is replaced, but a leading dot does not start one, and the empty one of “x.”
    // leaves its dot in place. The long names are measured in UTF-8: é takes two bytes, so 125 of
    // them and “.jpg” make 254, and one more would make 256. With x, 251 and “.png” make exactly
    // 255.
    const Case cases[] = {
        {QStringLiteral("Beach Day"), png, QStringLiteral("Beach Day.png")},
        {QStringLiteral("photo.heic"), PictureType::jpeg(), QStringLiteral("photo.jpg")},
        {QStringLiteral("a/b.c.png"), PictureType::tiff(), QStringLiteral("b.c.tiff")},
        {QStringLiteral("../../etc/x"), PictureType::gif(), QStringLiteral("x.gif")},
        {QStringLiteral(".hidden"), png, QStringLiteral(".hidden.png")},
        {QStringLiteral("x."), png, QStringLiteral("x..png")},
        {QStringLiteral("/"), png, QStringLiteral("Untitled.png")},
        {QStringLiteral("a/b/"), png, QStringLiteral("Untitled.png")},
        {QString(), png, QStringLiteral("Untitled.png")},
        {QStringLiteral("."), png, QStringLiteral("Untitled.png")},
        {QStringLiteral(".."), png, QStringLiteral("Untitled.png")},
        {QStringLiteral("a/.."), png, QStringLiteral("Untitled.png")},
        {QStringLiteral("x") + QChar(0) + QStringLiteral("y"), png, QStringLiteral("xy.png")},
        // Cut between characters so that the extension still fits.
        {QString(300, u'é') + QStringLiteral(".heic"), PictureType::jpeg(), QString(125, u'é') + QStringLiteral(".jpg")},
        {QString(400, u'x'), png, QString(251, u'x') + QStringLiteral(".png")},
    };
    for (const Case &c : cases) {
        // Shortened, as the longest names would flood the trace.
        SCOPED_TRACE(c.displayName.left(40).toStdString());
        const QString name = EditorWindowController::exportFileName(c.displayName, c.type);
        EXPECT_EQ(name, c.name);
        // Counted in bytes and not in characters, since that is how file systems limit a name.
        EXPECT_LE(name.toUtf8().size(), 255);
    }
}

// The real save panel at its first size on a Full HD screen shows the browser's name, size,
// type and date whole; it then opens at the size the user left it at.
TEST_F(EditorFileCommands, TheSavePanelFirstShowsItsColumnsWholeThenOpensAsTheUserLeftIt)
{
    // The remembered size is removed before the first panel, so that it opens at its first size,
    // and again at the end, so that other tests do not inherit the one set here.
    DefaultsStore *defaults = DefaultsStore::forDomain(ToolSettings::applicationDomain());
    (void)defaults->remove(SavePanel::sizeKey);
    const QString shown = folder + QStringLiteral("/panel");
    ASSERT_TRUE(QDir().mkpath(shown));
    // A long name and a size of 50 KB give the browser's columns realistic text to fit.
    QFile listed(shown + QStringLiteral("/Screenshot 2026-12-24 at 20.40.56.png"));
    ASSERT_TRUE(listed.open(QIODevice::WriteOnly));
    listed.write(QByteArray(50 * 1024, 'x'));
    listed.close();
    // Puts the document's file in the folder just filled, so the panel opens there and lists the
    // screenshot.
    document().setFileURL(QUrl::fromLocalFile(shown + QStringLiteral("/photo.png")));

    QSize opened;
    whenModal("QFileDialog", [&](QWidget *widget) {
        auto *dialog = static_cast<QFileDialog *>(widget);
        // Read before the resize below, so it holds the size the panel opened with.
        opened = dialog->size();
        EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(dialog->frameGeometry()));
        EXPECT_TRUE(columnsShowWhole(*dialog));
        // The panel is resized and then cancelled: the size must be remembered even when nothing
        // is saved.
        dialog->resize(1000, 640);
        dialog->reject();
    });
    window->exportWithSavePanel(optionsFor(PictureType::png()));
    EXPECT_EQ(opened, SavePanel::firstSize);

    // The second panel gets a handler of its own, which just notes the size it opens with.
    whenModal("QFileDialog", [&](QWidget *widget) {
        opened = widget->size();
        static_cast<QDialog *>(widget)->reject();
    });
    window->exportWithSavePanel(optionsFor(PictureType::png()));
    EXPECT_EQ(opened, QSize(1000, 640));
    (void)defaults->remove(SavePanel::sizeKey);
}

TEST_F(EditorFileCommands, ExportWritesACopyAndLeavesTheDocumentAsItWas)
{
    // An unsaved change, so that the test can tell whether exporting wrongly marks the document as
    // saved.
    model().newLayer();
    turn();
    ASSERT_TRUE(document().isDocumentEdited());
    // Noted after the turn, when the title already reflects the edit.
    const QString title = window->frame()->windowTitle();
    const QUrl file = document().fileURL();
    const QString png = path(QStringLiteral("copy.png"));
    ScriptedSavePanels panels;
    panels.answer(QUrl::fromLocalFile(png));

    // Through the command: the proposal goes straight to the save panel.
    run("exportImage");
    ASSERT_EQ(panels.runs.size(), 1);
    EXPECT_EQ(panels.runs.first().allowedTypes, QStringList{PictureType::png()});
    finishExports();
    // Decoding the file shows that it is a whole picture, which its mere existence would not.
    const Result<DecodedPicture> written = decodePicture(bytesOf(png));
    ASSERT_TRUE(written);
    EXPECT_FALSE(written->isJPEG);
    EXPECT_EQ(written->frames.first().image.size(), QSize(400, 300));

    // The panel asked before replacing a file, so the copy replaces it.
    const QString jpg = writeFile(QStringLiteral("copy.jpg"), "old");
    panels.answer(QUrl::fromLocalFile(jpg));
    window->exportWithSavePanel(optionsFor(PictureType::jpeg()));
    finishExports();
    // The old content was the word “old”, which does not decode, so a successful decode proves
    // that the file was replaced.
    const Result<DecodedPicture> jpeg = decodePicture(bytesOf(jpg));
    ASSERT_TRUE(jpeg);
    EXPECT_TRUE(jpeg->isJPEG);

    // An export is a copy: the document must not take over its URL, type or name, and its changes
    // stay unsaved.
    EXPECT_EQ(document().fileURL(), file);
    EXPECT_EQ(document().fileType(), PictureType::png());
    EXPECT_EQ(document().displayName(), QStringLiteral("a.png"));
    EXPECT_TRUE(document().isDocumentEdited());
    EXPECT_EQ(window->frame()->windowTitle(), title);
}

TEST_F(EditorFileCommands, AnExportThatCannotBeWrittenIsASheetOnTheWindow)
{
    ScriptedSavePanels panels;
    // None of these folders exists, so the write fails when it is tried and not in the panel.
    panels.answer(QUrl::fromLocalFile(path(QStringLiteral("no/such/folder/copy.png"))));
    ScriptedPrompter prompter;
    // The answer for the alert is queued beforehand, as the alert appears while the export is
    // being finished.
    prompter.answer(0);
    window->exportWithSavePanel(optionsFor(PictureType::png()));
    finishExports();
    ASSERT_EQ(prompter.alerts().size(), 1);
    // The alert belongs to the exporting window, which makes it a sheet there.
    EXPECT_EQ(prompter.alerts().first().window, window->window());
    EXPECT_EQ(prompter.alerts().first().message, QStringLiteral("“copy.png” couldn’t be exported."));
    EXPECT_EQ(prompter.alerts().first().informativeText, QStringLiteral("The file “copy.png” couldn’t be saved."));
}

// Root may write anywhere: the test runs as nobody, for whom the folder's modes hold.
TEST_F(EditorFileCommands, AnExportIntoAReadOnlyFolderGivesTheSystemsReason)
{
    if (::geteuid() == 0) {
        runAgainAsNobody();
        return;
    }
    const QString folder = path(QStringLiteral("read-only"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // Reading and entering stay allowed and writing is not, so the failure comes from creating the
    // copy and not from finding the folder.
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    ScriptedSavePanels panels;
    panels.answer(QUrl::fromLocalFile(folder + QStringLiteral("/copy.png")));
    ScriptedPrompter prompter;
    prompter.answer(0);
    window->exportWithSavePanel(optionsFor(PictureType::png()));
    finishExports();
    // Write permission is given back before the assertions, since a failed one returns at once and
    // would leave a folder whose contents cannot be removed.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ASSERT_EQ(prompter.alerts().size(), 1);
    EXPECT_EQ(prompter.alerts().first().message, QStringLiteral("“copy.png” couldn’t be exported."));
    EXPECT_EQ(prompter.alerts().first().informativeText,
              QStringLiteral("The file “copy.png” couldn’t be saved because you don’t have permission."));
    // A failed export must not leave a partly written file either, hidden ones included.
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(EditorFileCommands, WithoutASavePanelTheCopyGoesToAFreeNameOnTheDesktop)
{
    // An empty maker stands in for the save panel while the guard lives, so the export finds no
    // panel and has to ask what to do instead.
    PanelMakerGuard none(QStringLiteral("NSSavePanel"), QStringLiteral("savePanel"), {});
    const QString desktop = freshDesktop();
    // The name the export would choose first is already taken by a file with known content.
    QFile taken(desktop + QStringLiteral("/a.png"));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.write("keep me");
    taken.close();

    ScriptedPrompter prompter;
    prompter.choose(QStringLiteral("Save to Desktop"));
    window->exportWithSavePanel(optionsFor(PictureType::png()));
    finishExports();
    EXPECT_EQ(prompter.messages(), QStringList{QStringLiteral("The system could not show the window for saving files.")});
    // No panel asked the user about replacing, so the existing file must keep its bytes and the
    // copy gets the next free name.
    EXPECT_EQ(bytesOf(desktop + QStringLiteral("/a.png")), QByteArray("keep me"));
    EXPECT_TRUE(decodePicture(bytesOf(desktop + QStringLiteral("/a 2.png"))));
    // QDir lists by name, and a space sorts before a full stop, so “a 2.png” comes first.
    EXPECT_EQ(QDir(desktop).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("a 2.png"), QStringLiteral("a.png")}));
    EXPECT_EQ(document().fileURL(), QUrl::fromLocalFile(path(QStringLiteral("a.png"))));
}

TEST_F(EditorFileCommands, AWriteCutShortLeavesNoFileUnderTheName)
{
    PanelMakerGuard none(QStringLiteral("NSSavePanel"), QStringLiteral("savePanel"), {});
    const QString desktop = freshDesktop();
    // Stripes, so the picture's file is far larger than the limit below.
    const QImage stripes = TestImages::stripes(400, 300, 1);
    // Writes straight into the layer's pixels, in the format used for them, so the layer has to be
    // told afterwards that they changed.
    model().activeLayer().backingForWriting() = stripes.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    model().activeLayer().pixelsDidChange();

    ScriptedPrompter prompter;
    // Two answers for two alerts: the first picks the desktop when there is no panel, the second
    // dismisses the message about the failed write.
    prompter.choose(QStringLiteral("Save to Desktop"));
    prompter.answer(0);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing past the size limit raises SIGXFSZ, which by default ends the process. With the
    // signal ignored, the write returns an error that the export can report. This has to come
    // before the limit is set.
    auto *handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered. The hard one stays as it was, so the process may raise the
    // soft limit again afterwards.
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    window->exportWithSavePanel(optionsFor(PictureType::png()));
    // The result is kept and asserted further down: an assertion here could return with the limit
    // and the signal handler still changed for the tests that follow.
    const bool idle = Dispatch::waitUntilIdle(Dispatch::Priority::userInitiated, 20000);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, handler);
    ASSERT_TRUE(idle);
    turn();

    EXPECT_TRUE(QDir(desktop).entryList(QDir::Files | QDir::Hidden).isEmpty()) << "neither a.png nor a leftover";
    // The question about the missing panel and then the failure, in that order, which is why
    // last() is the one examined.
    ASSERT_EQ(prompter.alerts().size(), 2);
    EXPECT_EQ(prompter.alerts().last().message, QStringLiteral("“a.png” couldn’t be exported."));
    // Reaching the size limit is told to the user in the same words as a full disk.
    EXPECT_EQ(prompter.alerts().last().informativeText,
              QStringLiteral("The file “a.png” couldn’t be saved because there isn’t enough space."));
    EXPECT_FALSE(prompter.alerts().last().window) << "application-modal";
}

} // namespace
