/*
 * Gives each test a fresh photo library as the shared one, known settings and a scripted prompter,
 * then takes them away again. SetUp lends the library by raw pointer while the fixture member owns
 * it, so TearDown closes the windows and drains the work before it clears that pointer. The
 * helpers open the window, wait for its albums or thumbnails, and read the grid's names back.
 */
#include "PhotosWindowFixture.h"

#include "objects/ToolSettings.h"
#include "platform/DefaultsStore.h"
#include "platform/Dispatch.h"
#include "platform/photos/PhotoImageManager.h"
#include "platform/photos/picker/PhotoGridView.h"
#include "platform/photos/picker/PhotoPickerDialog.h"
#include "support/TestImages.h"
#include "support/Waiting.h"
#include "viewer/photos/PhotosBrowserModel.h"
#include "viewer/photos/PhotosBrowserPane.h"
#include "viewer/photos/PhotosBrowserView.h"
#include "viewer/photos/PhotosImporter.h"
#include "viewer/photos/PhotosLibraryWindow.h"

#include <QSignalSpy>

void PhotosWindowFixture::SetUp()
{
    EditorFixture::SetUp();
    prompter = std::make_unique<ScriptedPrompter>();
    fixture = PhotoFixtures::make(TestImages::freshFolder("browserLibrary") + QStringLiteral("/Kolvane Library.photoslibrary"));
    PhotoLibrary::setShared(fixture.library.get());
    ToolSettings::shared()->setIncludeVideos(true);
    DefaultsStore *defaults = ToolSettings::sharedDefaults();
    // A thumbnail size or window frame stored by an earlier test would otherwise carry over into
    // this one.
    for (const char *key : {PhotosBrowserModel::thumbSizeKey, PhotosLibraryWindow::frameKey})
        (void)defaults->remove(QString::fromLatin1(key));
}

void PhotosWindowFixture::TearDown()
{
    if (PhotosLibraryWindow *window = photosLibraryWindow())
        window->close();
    if (PhotoPickerDialog *picker = PhotosImporter::shared().window())
        picker->reject();
    // Settled on both sides of the image manager's wait, so that what it finishes is also
    // delivered before the shared library goes.
    settleAll();
    PhotoImageManager::defaultManager().waitForDone();
    settleAll();
    PhotoLibrary::setAuthorizationOverride(std::nullopt);
    PhotoLibrary::setShared(nullptr);
    prompter.reset();
    EditorFixture::TearDown();
}

void PhotosWindowFixture::settleAll()
{
    // Posted work can start new worker jobs, so one pass is not enough; five rounds are a fixed
    // bound, not a check for quiet.
    for (int i = 0; i < 5; ++i) {
        Dispatch::waitUntilIdle(Dispatch::Priority::userInitiated, 20000);
        turn();
    }
}

bool PhotosWindowFixture::waitForLoad(PhotosBrowserModel &model, int ms)
{
    QSignalSpy loaded(&model, &PhotosBrowserModel::albumsLoaded);
    return loaded.wait(ms);
}

PhotosLibraryWindow *PhotosWindowFixture::shownWindow()
{
    showPhotosLibrary();
    PhotosLibraryWindow *window = photosLibraryWindow();
    EXPECT_TRUE(window);
    if (!window)
        return nullptr;
    // Once the albums are in, their signal may have passed, and waitForLoad sees only signals sent
    // after its spy is made.
    if (window->model()->albums().isEmpty()) {
        EXPECT_TRUE(waitForLoad(*window->model()));
    }
    turn();
    return window;
}

PhotosBrowserPane *PhotosWindowFixture::browserOf(PhotosLibraryWindow *window)
{
    return window ? window->view()->browser() : nullptr;
}

QStringList PhotosWindowFixture::gridNames(PhotosLibraryWindow *window) const
{
    QStringList names;
    const PhotoFetchResult &assets = browserOf(window)->grid()->assets();
    for (qsizetype i = 0; i < assets.count(); ++i)
        names.append(fixture.library->fetchAsset(assets.at(i))->originalName);
    return names;
}

bool PhotosWindowFixture::waitForThumbnails(PhotosBrowserPane *browser, int ms)
{
    PhotoGridView *grid = browser->grid();
    // A package's cell keeps its placeholder: done is no request left in flight.
    return waitUntil([grid] { return grid->pendingRequestCount() == 0; }, ms);
}
