// Import from Photos and opening photos of the library, on real windows over a fixture library.
#include "EditorFixture.h"

#include "documents/support/ScriptedPrompter.h"

#include "editor/status/EditorStatus.h"
#include "files/PhotosLibrary.h"
#include "objects/PhotoRef.h"
#include "platform/Dispatch.h"
#include "platform/StandardFolders.h"
#include "platform/photos/PhotoImageManager.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/photos/picker/PhotoGridView.h"
#include "platform/photos/picker/PhotoPickerDialog.h"
#include "platform/windows/WindowFrame.h"
#include "support/TestImages.h"
#include "support/Waiting.h"
#include "support/WidgetGrab.h"
#include "support/photos/PhotoFixtures.h"
#include "viewer/photos/PhotosImporter.h"
#include "viewer/photos/PhotosLibraryOpen.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTreeWidget>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// lstat() describes a link itself, not its target. The mask drops the file type and keeps the
// permission and special bits: 0100600 becomes 0600. If the call fails, the zeroed struct yields 0
// after the reported failure.
unsigned modeOf(const QString &path)
{
    struct stat info {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 07777;
}

QString photosBase()
{
    // Holds the user's id, so each user has a base of their own. It has to match the folder the
    // importer copies into, since the tests look for the copies here.
    return QDir::tempPath() + QStringLiteral("/kolvane-%1/Kolvane/Photos").arg(::getuid());
}

// Every file copied for picks so far.
QStringList copiedFiles()
{
    // The base is shared by the tests of a run, so a caller takes this list before picking and
    // subtracts it afterwards.
    QStringList files;
    QDirIterator it(photosBase(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    files.sort();
    return files;
}

// Each test gets its own photo library, installed as the shared one that importer and picker read.
// The importer is a singleton that outlives the test, so TearDown() closes its picker and finishes
// all work before the library is withdrawn.
class PhotosImporterTest : public EditorFixture {
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        prompter = std::make_unique<ScriptedPrompter>();
        fixture = PhotoFixtures::make(TestImages::freshFolder("importLibrary") + QStringLiteral("/Kolvane Library.photoslibrary"));
        // Only a raw pointer is handed over: the fixture keeps the library, and TearDown()
        // withdraws it before the fixture goes.
        PhotoLibrary::setShared(fixture.library.get());
        // As the program does at start: the layer package gets a picture in the grid.
        PhotosLibrary::installThumbnailMakers();
    }
    void TearDown() override
    {
        // A test may end with the picker open, above all when an ASSERT returns early; left alone,
        // it would come forward again in the next test.
        if (PhotoPickerDialog *picker = PhotosImporter::shared().window())
            picker->reject();
        settleAll();
        // Thumbnails still being made read the fixture's library, which goes with the test.
        PhotoImageManager::defaultManager().waitForDone();
        // Finished thumbnails may still have results to deliver, so events run once more while the
        // library is there.
        settleAll();
        // The override is global: a test that denied access would otherwise deny it to the next
        // one.
        PhotoLibrary::setAuthorizationOverride(std::nullopt);
        PhotoLibrary::setShared(nullptr);
        prompter.reset();
        EditorFixture::TearDown();
    }
    static void settleAll()
    {
        // A finished job may hand its result to the main thread, which may then start another job;
        // several rounds of waiting and turning follow such a chain.
        for (int i = 0; i < 5; ++i) {
            Dispatch::waitUntilIdle(Dispatch::Priority::userInitiated, 20000);
            turn();
        }
    }
    // The picker's grid with its pictures' names, in order.
    static QStringList gridNames(const PhotoPickerDialog &picker, const PhotoLibrary &library)
    {
        QStringList names;
        // The grid's own assets are read, so the order is the one shown. Each of them must still
        // exist in the library, as the fetched asset is dereferenced unchecked.
        const PhotoFetchResult &assets = picker.grid()->assets();
        for (qsizetype i = 0; i < assets.count(); ++i)
            names.append(library.fetchAsset(assets.at(i))->originalName);
        return names;
    }
    // Selects the cells of the grid with real clicks, Ctrl held after the first.
    static void clickCells(PhotoGridView *grid, const QList<qsizetype> &indexes)
    {
        // The plain first click replaces any earlier selection and the Ctrl clicks add to it. Ctrl
        // on a selected cell would take it out again, so the indexes should differ from one
        // another.
        bool first = true;
        for (const qsizetype index : indexes) {
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, first ? Qt::NoModifier : Qt::ControlModifier,
                              grid->cellRect(index).center());
            first = false;
        }
    }
    // Imported pictures are the documents with neither a file nor a link to a library photo. The
    // first blank document fits that too and is left out by its flag.
    QList<ImageDocument *> untitledDocuments() const
    {
        QList<ImageDocument *> list;
        for (Document *document : controller->documents())
            if (auto *image = qobject_cast<ImageDocument *>(document); image && image->fileURL().isEmpty() && !image->photo &&
                                                                        !image->isFirstBlank)
                list.append(image);
        return list;
    }

    PhotoFixtures::Library fixture;
    // An alert nobody expects fails the test instead of waiting for a click.
    std::unique_ptr<ScriptedPrompter> prompter;
};

} // namespace

TEST_F(PhotosImporterTest, TheOnePickerComesForwardAndListsAlbumsOfImages)
{
    PhotosImporter &importer = PhotosImporter::shared();
    importer.show();
    PhotoPickerDialog *picker = importer.window();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->windowTitle(), QStringLiteral("Import from Photos"));
    EXPECT_EQ(picker->size(), PhotoPickerDialog::contentSize);
    EXPECT_EQ(picker->importButton()->text(), QStringLiteral("Import"));
    EXPECT_TRUE(picker->importButton()->isDefault());
    EXPECT_FALSE(picker->importButton()->isEnabled());
    EXPECT_EQ(picker->cancelButton()->text(), QStringLiteral("Cancel"));
    // A second show() must bring back the same dialog, not build another.
    importer.show();
    EXPECT_EQ(importer.window(), picker);
    int pickers = 0;
    // Counted over the whole application as well, because window() alone would not tell of a stray
    // second dialog.
    for (QWidget *widget : QApplication::topLevelWidgets())
        pickers += qobject_cast<PhotoPickerDialog *>(widget) && widget->isVisible();
    EXPECT_EQ(pickers, 1);

    // Images only, newest first; albums with their counts, folders flattened.
    EXPECT_EQ(gridNames(*picker, *fixture.library),
              (QStringList{"Screenshot 1.png", "Red.png", "Spin.gif", "Large.jpg", "Raw.dng", "Layers.kvp", "Shared.jpg"}));
    QStringList rows;
    for (int i = 0; i < picker->albumList()->topLevelItemCount(); ++i)
        rows.append(picker->albumList()->topLevelItem(i)->text(0) + QLatin1Char(' ') +
                    picker->albumList()->topLevelItem(i)->text(1));
    // The counts are of images only: Summer says 1 although the album also holds Clip.mp4.
    EXPECT_EQ(rows, (QStringList{"All Photos 7", "Favorites 1", "Screenshots 1", "Empty 0", "Summer 1", "Winter 1", "Album 1"}));
    // Row 4, counted from 0, is Summer in the list above.
    picker->showAlbum(4);
    EXPECT_EQ(gridNames(*picker, *fixture.library), QStringList{"Red.png"});

    // Without the user's read-write access the picker still lists.
    picker->reject();
    settleAll();
    PhotoLibrary::setAuthorizationOverride(PhotoAuthorizationStatus::denied);
    importer.show();
    ASSERT_TRUE(importer.window());
    EXPECT_EQ(importer.window()->grid()->assets().count(), 7);
}

TEST_F(PhotosImporterTest, ASheetOnAKeyEditorWindowElseACentredWindow)
{
    EditorWindowController *editor = untitledShown(QSize(300, 200));
    ASSERT_TRUE(editor);
    // The form of the picker depends on which window is active, and activation arrives later than
    // the show, so it is waited for.
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == editor->frame(); }, 5000));
    PhotosImporter::shared().show();
    PhotoPickerDialog *sheet = PhotosImporter::shared().window();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->parentWidget(), editor->window());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    // The thumbnails arrive one by one; the screenshot waits until none is outstanding.
    EXPECT_TRUE(waitUntil([&] { return sheet->grid()->pendingRequestCount() == 0; }, 20000));
    WidgetGrab::saveScreenshots(*sheet, QStringLiteral("photo-picker-sheet"));

    // The sheet ends at once on Cancel; then a plain window is key: a centred window.
    sheet->reject();
    settleAll();
    EXPECT_FALSE(PhotosImporter::shared().window());
    // Takes the activation away from the editor window, which would otherwise get a sheet again.
    QWidget plain;
    plain.resize(200, 100);
    plain.show();
    plain.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &plain; }, 5000));
    PhotosImporter::shared().show();
    PhotoPickerDialog *standalone = PhotosImporter::shared().window();
    ASSERT_TRUE(standalone);
    EXPECT_EQ(standalone->parentWidget(), nullptr);
    EXPECT_NE(standalone->windowModality(), Qt::WindowModal);
    const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
    // The distance is the sum of both axes: 10 across and 25 down make 35, which passes.
    EXPECT_LE((standalone->geometry().center() - centre).manhattanLength(), 40);
}

TEST_F(PhotosImporterTest, CancelOpensNothing)
{
    const qsizetype before = controller->documents().size();
    PhotosImporter::shared().show();
    // A QPointer becomes null when the dialog is destroyed, so the check below proves it is gone;
    // a raw pointer would dangle.
    QPointer<PhotoPickerDialog> picker = PhotosImporter::shared().window();
    ASSERT_TRUE(picker);
    // Cells are selected first, so that Cancel has picks to throw away.
    clickCells(picker->grid(), {0, 1});
    QTest::mouseClick(picker->cancelButton(), Qt::LeftButton);
    settleAll();
    EXPECT_FALSE(picker);
    EXPECT_FALSE(PhotosImporter::shared().window());
    EXPECT_EQ(controller->documents().size(), before);
}

TEST_F(PhotosImporterTest, ThreePicksOpenThreeUntitledDocumentsFromPrivateCopies)
{
    // Taken before the import, so that copies made by earlier tests can be subtracted below.
    const QStringList earlier = copiedFiles();
    PhotosImporter::shared().show();
    QPointer<PhotoPickerDialog> picker = PhotosImporter::shared().window();
    ASSERT_TRUE(picker);
    picker->show();
    // These cells are Screenshot 1.png, Red.png and Large.jpg in the newest-first order; leaving
    // out cell 2 shows that a gap in the selection is kept.
    clickCells(picker->grid(), {0, 1, 3});
    EXPECT_EQ(picker->grid()->selectedIndexes(), (QList<qsizetype>{0, 1, 3}));
    EXPECT_TRUE(picker->importButton()->isEnabled());
    EXPECT_TRUE(waitUntil([&] { return picker->grid()->pendingRequestCount() == 0; }, 20000));
    WidgetGrab::saveScreenshots(*picker, QStringLiteral("photo-picker-three-selected"));
    QTest::mouseClick(picker->importButton(), Qt::LeftButton);
    // A standalone picker is hidden at once and closed after the last pick has opened.
    ASSERT_TRUE(picker);
    EXPECT_FALSE(picker->isVisible());
    settleAll();
    EXPECT_FALSE(picker);

    QStringList names;
    for (ImageDocument *document : untitledDocuments()) {
        names.append(document->displayName());
        EXPECT_TRUE(document->fileURL().isEmpty()) << "saving asks for a place";
        EXPECT_FALSE(windowOf(document) == nullptr);
    }
    // Sorted, so the test does not depend on the order in which the documents opened.
    names.sort();
    EXPECT_EQ(names, (QStringList{"Large", "Red", "Screenshot 1"}));

    QStringList copies = copiedFiles();
    for (const QString &copy : earlier)
        copies.removeAll(copy);
    ASSERT_EQ(copies.size(), 3);
    // Upper-case hexadecimal in groups of 8, 4, 4, 4 and 12, anchored at both ends so that a
    // longer name does not match.
    const QRegularExpression uuid(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    for (const QString &copy : copies) {
        // A copy lies at base/UUID/file, so going up twice from it must give the base.
        EXPECT_EQ(QFileInfo(QFileInfo(copy).path()).path(), photosBase());
        EXPECT_TRUE(uuid.match(QFileInfo(copy).dir().dirName()).hasMatch()) << copy.toStdString();
        // Only the owner may enter the folder or read the copy; the exact modes are compared, so
        // an extra bit fails too.
        EXPECT_EQ(modeOf(QFileInfo(copy).path()), 0700u);
        EXPECT_EQ(modeOf(copy), 0600u);
    }
    // The list is sorted by full path, so if the first and last copies share a folder, the one
    // between them does too.
    EXPECT_EQ(QFileInfo(copies.first()).path(), QFileInfo(copies.last()).path()) << "one folder per batch";
}

TEST_F(PhotosImporterTest, SameNamedPicksBothOpen)
{
    PhotoCreationOptions options;
    options.name = QStringLiteral("IMG.jpg");
    // The grid lists the newest first, so a photo dated now and one dated a second earlier take
    // cells 0 and 1, ahead of the fixture's photos. The name is the same for both.
    options.creationDate = QDateTime::currentDateTimeUtc();
    ASSERT_TRUE(fixture.library->createAsset(PhotoFixtures::jpegBytes(40, 30), options));
    options.creationDate = QDateTime::currentDateTimeUtc().addSecs(-1);
    ASSERT_TRUE(fixture.library->createAsset(PhotoFixtures::jpegBytes(30, 40), options));
    const QStringList earlier = copiedFiles();
    PhotosImporter::shared().show();
    PhotoPickerDialog *picker = PhotosImporter::shared().window();
    ASSERT_TRUE(picker);
    // Checked before picking, as the selection below relies on these two positions.
    ASSERT_EQ(gridNames(*picker, *fixture.library).mid(0, 2), (QStringList{"IMG.jpg", "IMG.jpg"}));
    picker->grid()->setSelectedIndexes({0, 1});
    picker->accept();
    settleAll();
    QStringList names;
    for (ImageDocument *document : untitledDocuments())
        names.append(document->displayName());
    names.sort();
    // The second document is numbered; its copy carries the number before the extension, as
    // checked below.
    EXPECT_EQ(names, (QStringList{"IMG", "IMG 2"}));
    QStringList files;
    for (const QString &copy : copiedFiles())
        if (!earlier.contains(copy))
            files.append(QFileInfo(copy).fileName());
    files.sort();
    // "IMG 2.jpg" sorts first because a space comes before a full stop, whereas among the names
    // above the shorter "IMG" leads.
    EXPECT_EQ(files, (QStringList{"IMG 2.jpg", "IMG.jpg"}));
}

TEST_F(PhotosImporterTest, ALinkPlantedAsTheBaseGetsNothingWritten)
{
    const QString kolvane = QFileInfo(photosBase()).path();
    const QString elsewhere = QDir::tempPath() + QStringLiteral("/planted");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    // Shows that the temporary folder can be had while its path is still an ordinary one, so the
    // failure below is down to the link.
    ASSERT_TRUE(StandardFolders::temporaryFolder().has_value());
    // A link cannot be made where something already exists, so the real folder goes first.
    QDir(kolvane).removeRecursively();
    ASSERT_TRUE(QFile::link(elsewhere, kolvane));
    const qsizetype before = controller->documents().size();
    PhotosImporter::shared().show();
    PhotoPickerDialog *picker = PhotosImporter::shared().window();
    ASSERT_TRUE(picker);
    picker->grid()->setSelectedIndexes({0});
    // Read before accept(), after which the picker may be gone.
    const QString picked = fixture.library->fetchAsset(picker->grid()->assets().at(0))->originalName;
    // This alert is expected, so it gets a prompter with an answer ready; the one from SetUp() has
    // none.
    ScriptedPrompter failures;
    failures.answer(0);
    picker->accept();
    settleAll();
    // An empty target proves that nothing was written through the link.
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
    EXPECT_EQ(controller->documents().size(), before);
    // Said, not silent: which photo, and why.
    ASSERT_EQ(failures.alerts().size(), 1);
    // The alert uses the name without its extension: Red.png would appear as “Red”.
    EXPECT_EQ(failures.alerts().first().message,
              QStringLiteral("“") + QFileInfo(picked).completeBaseName() + QStringLiteral("” couldn’t be imported from Photos."));
    EXPECT_FALSE(failures.alerts().first().informativeText.isEmpty());
    // Removes the link itself and not its target, clearing the path for later tests.
    QFile::remove(kolvane);
}

// Every road by which a pick fails to open gives one alert naming the photo it is about.
TEST_F(PhotosImporterTest, APickThatFailsNamesItsPhoto)
{
    struct Case {
        const char *name;
        // Breaks the photo's stored file; its path is given.
        std::function<void(const QString &original)> breakIt;
        // Only the start is compared, since the rest of the text may give a reason that varies.
        QString message;  // its start
    };
    const QList<Case> cases{
        {"its file is gone", [](const QString &original) { QFile::remove(original); },
         QStringLiteral("“Harbour” couldn’t be imported from Photos.")},
        {"its file is no picture",
         [](const QString &original) {
             QFile file(original);
             // Write permission is given first, so that the truncating open is not refused because
             // of the stored file's mode.
             file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
             file.write("no picture at all");
         },
         QStringLiteral("The file “Harbour.jpg” couldn’t be opened")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PhotoCreationOptions options;
        options.name = QStringLiteral("Harbour.jpg");
        // A new photo for each case, so the file removed in the first does not affect the second.
        const Result<QString> id = fixture.library->createAsset(PhotoFixtures::jpegBytes(40, 30), options);
        ASSERT_TRUE(id);
        const Result<QString> original = fixture.library->originalPath(*fixture.library->fetchAsset(*id));
        ASSERT_TRUE(original);
        const qsizetype before = controller->documents().size();
        ScriptedPrompter failures;
        failures.answer(0);
        // Broken after it was listed, as another program may break it.
        c.breakIt(*original);
        // The importer is handed a pick directly, without a dialog, so the file is certain to be
        // broken before the import begins.
        PhotosImporter::shared().didFinishPicking(nullptr, {PhotoPickResult{*id, PhotoItemProvider(fixture.library.get(), *id)}});
        settleAll();
        EXPECT_EQ(controller->documents().size(), before) << "nothing opens";
        ASSERT_EQ(failures.alerts().size(), 1);
        EXPECT_EQ(failures.alerts().first().message.left(c.message.size()), c.message);
    }
}

TEST_F(PhotosImporterTest, OpeningAShownPhotoBringsItsDocumentForward)
{
    const QString red = fixture.ids.value(QStringLiteral("Red.png"));
    // Counted relative to what is open already, as the fixture may start with documents of its
    // own.
    const qsizetype before = controller->documents().size();
    PhotosLibrary::open(red, QStringLiteral("all"));
    settleAll();
    ASSERT_EQ(controller->documents().size(), before + 1);
    auto *document = qobject_cast<ImageDocument *>(controller->documents().last());
    ASSERT_TRUE(document);
    // An opened photo stays tied to its library asset, unlike an imported copy, which is untitled.
    ASSERT_TRUE(document->photo.has_value());
    EXPECT_EQ(document->photo->asset, red);
    EXPECT_EQ(document->displayName(), QStringLiteral("Red"));
    EditorWindowController *window = windowOf(document);
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->status().viewing()) << "a new photo's window starts in viewer mode";

    // Reached again through another album: the same document, no second one.
    PhotosLibrary::open(red, fixture.summerAlbum);
    settleAll();
    EXPECT_EQ(controller->documents().size(), before + 1);

    // A failure opens nothing.
    ScriptedPrompter failures;
    failures.answer(0);
    // An id with ".." in it must not lead anywhere outside the library: it gives one alert and no
    // document.
    PhotosLibrary::open(QStringLiteral("asset/../../x"), QStringLiteral("all"));
    settleAll();
    EXPECT_EQ(controller->documents().size(), before + 1);
    EXPECT_EQ(failures.alerts().size(), 1);
}
