// The Photos Library window over a fixture library, driven with real events.
#include "PhotosWindowFixture.h"

#include "controls/ValueSlider.h"
#include "documents/DocumentController.h"
#include "editor/shell/EditorShell.h"
#include "editor/status/EditorStatus.h"
#include "files/VideoTimeText.h"
#include "objects/ToolSettings.h"
#include "panels/palette/Palette.h"
#include "platform/BundleInfo.h"
#include "platform/DefaultsStore.h"
#include "platform/photos/PhotoImageManager.h"
#include "platform/photos/picker/PhotoGridView.h"
#include "platform/windows/WindowFrame.h"
#include "support/TestImages.h"
#include "support/TestPalettes.h"
#include "support/Waiting.h"
#include "support/WidgetGrab.h"
#include "viewer/photos/PhotoCellMenu.h"
#include "viewer/photos/PhotoEditingLauncher.h"
#include "viewer/photos/PhotoThumb.h"
#include "viewer/photos/PhotosAlbumList.h"
#include "viewer/photos/PhotosBrowserModel.h"
#include "viewer/photos/PhotosBrowserPane.h"
#include "viewer/photos/PhotosBrowserView.h"
#include "viewer/photos/PhotosLibraryWindow.h"
#include "viewer/photos/PhotosPermissionScreen.h"
#include "viewer/photos/PhotosImporter.h"
#include "platform/photos/picker/PhotoPickerDialog.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>

#include <cmath>

namespace {

using Access = PhotosBrowserModel::Access;

class PhotosLibraryWindowTest : public PhotosWindowFixture {
protected:
    // A misspelt name does not stop the test here; value() returns a default string, and the
    // mistake shows at a later lookup or comparison.
    QString id(const char *name) const { return fixture.ids.value(QString::fromLatin1(name)); }
    static int libraryWindows()
    {
        // Hidden windows are left out, because Qt's list of top-level widgets also holds those
        // that are not shown. The cast gives null for other kinds of window, and each match adds
        // one through the bool.
        int count = 0;
        for (QWidget *widget : QApplication::topLevelWidgets())
            count += qobject_cast<PhotosLibraryWindow *>(widget) && widget->isVisible();
        return count;
    }
    // Chooses the album's row of the sidebar with a click.
    static void clickAlbum(PhotosBrowserPane *browser, const QString &albumId)
    {
        PhotosAlbumList *list = browser->albumList();
        const int row = list->rowOf(albumId);
        // A failed assertion leaves this helper alone and the calling test runs on, so a missing
        // album is reported here first and again by the caller's own expectations.
        ASSERT_GE(row, 0);
        // The rectangle is in viewport coordinates, so the click has to go to the viewport and not
        // to the list itself, whose origin may differ by its frame.
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    }
    static void clickCell(PhotosBrowserPane *browser, qsizetype index, bool twice = false)
    {
        PhotoGridView *grid = browser->grid();
        // The cell must be in view: the point is taken as the grid is scrolled now, and nothing
        // here scrolls to the cell first.
        const QPoint point = grid->cellRect(index).center();
        if (twice)
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, point);
        else
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, point);
    }
    // A new document of the program that shows a photo; none yet.
    ImageDocument *photoDocument(const QString &asset) const
    {
        // The first match in the controller's order is returned. Pictures that did not come from
        // the library have no photo set, so that is tested before the asset is compared.
        for (Document *document : controller->documents())
            if (auto *image = qobject_cast<ImageDocument *>(document); image && image->photo && image->photo->asset == asset)
                return image;
        // Null is an ordinary answer, which lets the tests poll this method with waitUntil while a
        // photo is still opening.
        return nullptr;
    }
    // The grid's viewport as it shows.
    static QImage gridPicture(PhotosBrowserPane *browser)
    {
        // The image is in device pixels. Callers multiply a cell's coordinates by the image's
        // devicePixelRatio before they read a colour; at a ratio of 2, the point (10, 20) is read
        // at (20, 40).
        return browser->grid()->viewport()->grab().toImage();
    }
    // Puts a blue version of the 64 × 48 red favourite in place of its picture.
    void editRed()
    {
        // Goes through the library's own editing steps: take the editing input, make an output
        // from it, write the new picture to the output's path, attach the adjustment data and
        // commit. The tests can then revert the edit as they would one made in the program.
        PhotoLibrary &library = *fixture.library;
        Result<PhotoEditingOutput> output = library.makeEditingOutput(*library.contentEditingInput(id("Red.png"), {}));
        ASSERT_TRUE(output && output->renderedContentPath("public.png"));
        QFile file(output->renderedPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(PhotoFixtures::pngBytes(64, 48, Qt::blue));
        // Closed before the commit so that the buffered bytes are on disk by the time the library
        // is given the output.
        file.close();
        output->adjustmentData = PhotoAdjustmentData{"com.lowmarsh.kolvane", "1", "Edited in Kolvane"};
        ASSERT_TRUE(library.commitContentEdit(*output));
    }
};

} // namespace

TEST_F(PhotosLibraryWindowTest, OneWindowThatComesForwardWithAPhotoAndIsMadeAnewAfterItCloses)
{
    PhotosLibraryWindow *window = shownWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->size(), PhotosLibraryWindow::contentSize);
    EXPECT_EQ(window->minimumSize(), PhotosLibraryWindow::minimumContentSize);
    EXPECT_TRUE(window->testAttribute(Qt::WA_DeleteOnClose));
    const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
    // The Manhattan length adds the horizontal and vertical distances, so a window 15 to the right
    // and 20 below the centre counts 35 and still passes.
    EXPECT_LE((window->geometry().center() - centre).manhattanLength(), 40);
    PhotosBrowserModel *model = window->model();

    // Another window in front, then a show with a photo: the same window, in front, at the photo.
    EditorWindowController *editor = untitledShown(QSize(300, 200));
    // The library window must really have lost the activation first. Otherwise the later wait for
    // it to be active could succeed at once without proving that the show brought it forward.
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == editor->frame(); }, 5000));
    showPhotosLibrary(PhotoRef{id("Large.jpg"), fixture.winterAlbum});
    EXPECT_EQ(photosLibraryWindow(), window);
    EXPECT_EQ(window->model(), model);
    EXPECT_EQ(libraryWindows(), 1);
    EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == window; }, 5000));
    EXPECT_EQ(model->album(), fixture.winterAlbum);
    EXPECT_EQ(model->selected(), id("Large.jpg"));

    // Closed, it is gone with its model; the next one reads the access again.
    const QPointer<PhotosLibraryWindow> closed(window);
    // QPointers turn null when their object is destroyed. After the close the plain window and
    // model pointers dangle, so the checks go through these two.
    const QPointer<PhotosBrowserModel> oldModel(model);
    window->close();
    // Deletion on close is deferred to the event loop, so the loop has to run once before the
    // pointers can be null.
    turn();
    EXPECT_FALSE(closed);
    EXPECT_FALSE(oldModel);
    EXPECT_EQ(photosLibraryWindow(), nullptr);
    PhotoLibrary::setAuthorizationOverride(PhotoAuthorizationStatus::denied);
    showPhotosLibrary();
    ASSERT_TRUE(photosLibraryWindow());
    EXPECT_EQ(photosLibraryWindow()->model()->access(), Access::denied);
    EXPECT_TRUE(photosLibraryWindow()->view()->permissionScreen());
}

TEST_F(PhotosLibraryWindowTest, TheTitleNamesTheAlbumAllForTheLibraryAndForAnAlbumNotYetListed)
{
    // The title takes the second field, 2417. The first, 2.4, differs from it so that a mix-up of
    // the two would show.
    BundleInfo::useForTesting(BundleInfo{QStringLiteral("2.4"), QStringLiteral("2417"), std::nullopt});
    const QList<PhotosLibrary::Album> albums{{QStringLiteral("all"), QStringLiteral("All Photos"), 3, {}, true},
                                             {QStringLiteral("album/A"), QStringLiteral("Summer"), 1, {}, false}};
    // The whole library is titled \"All\" and not by its name in the list, \"All Photos\"; other
    // albums use their name as it stands.
    EXPECT_EQ(photosLibraryTitle(QStringLiteral("all"), albums), QStringLiteral("Kolvane 2417 - Photos Library - All"));
    EXPECT_EQ(photosLibraryTitle(QStringLiteral("album/A"), albums), QStringLiteral("Kolvane 2417 - Photos Library - Summer"));
    // album/B is not in the list, so the title falls back to the library's instead of showing a
    // raw identifier.
    EXPECT_EQ(photosLibraryTitle(QStringLiteral("album/B"), albums), QStringLiteral("Kolvane 2417 - Photos Library - All"));
    BundleInfo::useForTesting(BundleInfo{});
    // Without a build number its place stays empty but the spaces around it remain, hence the two
    // spaces after the program's name.
    EXPECT_EQ(photosLibraryTitle(QStringLiteral("all"), {}), QStringLiteral("Kolvane  - Photos Library - All"));
    BundleInfo::useForTesting(BundleInfo{QStringLiteral("2.4"), QStringLiteral("2417"), std::nullopt});

    // A new window at a photo of an album: "All" until the list holds the album.
    showPhotosLibrary(PhotoRef{id("Red.png"), fixture.summerAlbum});
    PhotosLibraryWindow *window = photosLibraryWindow();
    ASSERT_TRUE(window);
    // Read straight after the show, without a wait in between, to catch the title before the album
    // list has arrived.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Kolvane 2417 - Photos Library - All"));
    ASSERT_TRUE(waitUntil([&] { return window->windowTitle().endsWith(QStringLiteral(" - Summer")); }, 10000));
    // The replacement is set through a static call and is not tied to this window, so it is taken
    // back for the tests that follow.
    BundleInfo::useForTesting(std::nullopt);
}

TEST_F(PhotosLibraryWindowTest, TheSidebarCountsAndTheOpenButtonFollowTheChosenAlbum)
{
    PhotosLibraryWindow *window = shownWindow();
    PhotosBrowserPane *browser = browserOf(window);
    ASSERT_TRUE(browser);
    // Headings and albums share one list. The two headings carry no count, which is how they can
    // be told apart here, and an empty album of the user's own is still listed, with 0.
    EXPECT_EQ(browser->albumList()->rowTexts(),
              (QStringList{"Library", "All Photos 8", "Favorites 1", "Screenshots 1", "Videos 1", "My Albums", "Empty 0",
                           "Summer 2", "Winter 1", "Album 1"}));
    EXPECT_EQ(browser->albumList()->width(), 220);
    EXPECT_EQ(browser->albumList()->currentIndex().row(), 1) << "All Photos is chosen at first";
    // Row 0 is the Library heading. It must not be selectable, or a click on it would choose a row
    // that stands for no album.
    EXPECT_FALSE(browser->albumList()->model()->index(0, 0).flags() & Qt::ItemIsSelectable);
    EXPECT_EQ(browser->countLabel()->text(), QStringLiteral("8 items"));
    EXPECT_FALSE(browser->openButton()->isEnabled());
    EXPECT_TRUE(browser->openButton()->isDefault());

    struct Case {
        QString album;
        QString count;
        bool empty;
    };
    // Neighbouring cases have different counts, so a label that stopped updating would be caught.
    // They also cover the singular for 1 and the plural for 0. Summer comes last because the click
    // on a cell after the loop relies on its order.
    const Case cases[] = {{fixture.winterAlbum, QStringLiteral("1 item"), false},
                          {fixture.emptyAlbum, QStringLiteral("0 items"), true},
                          {fixture.summerAlbum, QStringLiteral("2 items"), false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count.toStdString());
        clickAlbum(browser, c.album);
        EXPECT_EQ(window->model()->album(), c.album);
        EXPECT_EQ(browser->countLabel()->text(), c.count);
        EXPECT_EQ(browser->emptyLabel()->isVisible(), c.empty);
        // The text is the same in all three cases; what changes with the album is whether the
        // label is visible.
        EXPECT_EQ(browser->emptyLabel()->text(), QStringLiteral("No pictures in this album"));
    }
    // A click selects and enables Open; another album clears both.
    clickCell(browser, 1);
    EXPECT_EQ(window->model()->selected(), id("Red.png"));
    EXPECT_TRUE(browser->openButton()->isEnabled());
    EXPECT_EQ(browser->grid()->selectedIndexes(), QList<qsizetype>{1});
    clickAlbum(browser, fixture.winterAlbum);
    // The selection belongs to the album it was made in, so it is dropped on the change instead of
    // pointing at a photo that the new album may not hold.
    EXPECT_EQ(window->model()->selected(), std::nullopt);
    EXPECT_FALSE(browser->openButton()->isEnabled());
    EXPECT_TRUE(browser->grid()->selectedIndexes().isEmpty());
    // The bar's slider writes the size at each step.
    ValueSlider *slider = browser->sizeSlider();
    EXPECT_EQ(slider->width(), 110);
    EXPECT_EQ(slider->minimumValue(), 80);
    EXPECT_EQ(slider->maximumValue(), 260);
    const QString key = QString::fromLatin1(PhotosBrowserModel::thumbSizeKey);
    // On a slider 110 wide these are x = 22 and x = 88, one near each end. The size 130 lies 50 of
    // 180 steps along the range of 80 to 260, about 0.28, so both clicks have to move away from
    // it.
    for (const double at : {0.2, 0.8}) {
        QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, QPoint(int(slider->width() * at), slider->height() / 2));
        EXPECT_NE(window->model()->thumbSize(), 130);
        // Compared inside the loop, after each click, so a size that was stored just once at the
        // end would fail.
        EXPECT_EQ(ToolSettings::sharedDefaults()->realValue(key), window->model()->thumbSize());
    }
}

TEST_F(PhotosLibraryWindowTest, ASizeChangeScalesTheShownCellsAndOnlyCellsComingIntoViewAsk)
{
    PhotosLibraryWindow *window = shownWindow();
    PhotosBrowserPane *browser = browserOf(window);
    PhotoGridView *grid = browser->grid();
    ASSERT_TRUE(waitForThumbnails(browser));
    // Counted once the first thumbnails are in; decodes still under way would otherwise be taken
    // for ones caused by the size change.
    const int decodes = window->model()->images().decodeCount();
    const int before = grid->laidOutSide();
    EXPECT_GE(before, 130);
    // The laid-out side may be larger than the wanted size but not smaller: for 130 the test
    // allows up to 195, which is half as much again.
    EXPECT_LE(before, 195);
    // Smaller: every cell still in view keeps its picture, and nothing is asked.
    window->model()->setThumbSize(80);
    EXPECT_LT(grid->laidOutSide(), before);
    EXPECT_GE(grid->laidOutSide(), 80);
    // Checked before the events are worked off, so a request made by the size change itself would
    // still be pending and be seen here.
    EXPECT_EQ(grid->pendingRequestCount(), 0);
    for (const qsizetype index : grid->visibleIndexes()) {
        // The package has no thumbnail.
        EXPECT_TRUE(index == 6 || grid->hasThumbnail(index)) << index;
    }
    // The decode count is compared again after settling, which catches a request that was merely
    // put off.
    settleAll();
    EXPECT_EQ(window->model()->images().decodeCount(), decodes);
    // Larger in a short window: the cells that come into view by scrolling ask at the new size.
    window->resize(700, 430);
    window->model()->setThumbSize(260);
    settleAll();
    // Cell 4 must be out of view at this point. If the resize alone had shown it, the later decode
    // would prove nothing about cells that arrive by scrolling.
    EXPECT_FALSE(grid->visibleIndexes().contains(4));
    grid->scrollToCentre(4);  // the large photo: a new size is a new decode
    ASSERT_TRUE(waitForThumbnails(browser));
    EXPECT_TRUE(grid->hasThumbnail(4));
    EXPECT_GT(window->model()->images().decodeCount(), decodes);
}

TEST_F(PhotosLibraryWindowTest, ALibraryWithoutAlbumsOfItsOwnHasNoMyAlbums)
{
    const QString root = TestImages::freshFolder("noAlbums") + QStringLiteral("/Library.photoslibrary");
    PhotoLibrary plain(root);
    ASSERT_TRUE(plain.createAsset(PhotoFixtures::pngBytes(20, 10, Qt::green)));
    // The library is a local object that is shared by address. The window using it has to be
    // closed and settled, and the fixture's library shared again, before this function returns and
    // destroys it.
    PhotoLibrary::setShared(&plain);
    PhotosLibraryWindow *window = shownWindow();
    // The one asset is no favourite, screenshot or video, and those rows are missing along with
    // the My Albums heading.
    EXPECT_EQ(browserOf(window)->albumList()->rowTexts(), (QStringList{"Library", "All Photos 1", "Recently Added 1"}));
    EXPECT_EQ(browserOf(window)->countLabel()->text(), QStringLiteral("1 item"));
    window->close();
    settleAll();
    PhotoLibrary::setShared(fixture.library.get());
}

namespace {

// The relative luminance of an sRGB colour as WCAG defines it: each channel is made linear and
// then weighted by how bright the eye finds it. The weights add up to 1, so black gives 0 and
// white gives 1.
double luminance(QColor colour)
{
    auto channel = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

// The WCAG contrast ratio. The lighter colour goes on top, so the order of the arguments does not
// matter. Equal colours give 1, and black on white gives 1.05 / 0.05 = 21.
double contrast(QColor a, QColor b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

TEST_F(PhotosLibraryWindowTest, TheSidebarHeadersAreReadableInBothPalettes)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // The palette holds for one round of the loop. The window is made under it and closed
        // before it ends, so each round tests a window that has known a single palette.
        TestPalettes::ScopedAppPalette palette(dark ? TestPalettes::dark() : TestPalettes::light());
        PhotosLibraryWindow *window = shownWindow();
        ASSERT_TRUE(window);
        PhotosAlbumList *list = browserOf(window)->albumList();
        settleAll();
        const QImage shown = list->grab().toImage();
        const qreal ratio = shown.devicePixelRatio();
        // The picture covers the whole list with its frame, while visualRect counts from the
        // viewport, so the viewport's position is added before pixels are looked up.
        const QRect header = list->visualRect(list->model()->index(0, 0)).translated(list->viewport()->pos());
        ASSERT_EQ(list->model()->index(0, 0).data().toString(), QStringLiteral("Library"));
        // Taken two points in from the top right corner, away from the heading's text, which is
        // looked for in the left half.
        const QColor background = shown.pixelColor(QPoint(header.right() - 2, header.top() + 2) * ratio);
        // The text's strongest pixel against the row's background.
        double best = 1;
        // Antialiased glyph edges are blends of text and background, so the highest contrast found
        // stands for the text's colour. The loops run over device pixels, and bottom() is the last
        // row inside the rectangle, hence the + 1.
        for (int y = int(header.top() * ratio); y < int((header.bottom() + 1) * ratio); ++y)
            for (int x = int(header.left() * ratio); x < int((header.left() + header.width() / 2) * ratio); ++x)
                best = std::max(best, contrast(shown.pixelColor(x, y), background));
        // WCAG asks for at least 4.5 to 1 for text of normal size at level AA.
        EXPECT_GE(best, 4.5);
        window->close();
        settleAll();
    }
}

TEST_F(PhotosLibraryWindowTest, AScreenReaderReadsEachCellsNameAndDateAndItsSelection)
{
    PhotosLibraryWindow *window = shownWindow();
    ASSERT_TRUE(window);
    PhotosBrowserPane *browser = browserOf(window);
    settleAll();
    PhotoGridView *grid = browser->grid();
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(grid);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->role(), QAccessible::List);
    // The children follow the album's assets and not the cells in view, so a reader can reach
    // photos that are scrolled away.
    ASSERT_EQ(list->childCount(), int(grid->assets().count()));
    ASSERT_GE(list->childCount(), 2);
    for (int i : {0, 1}) {
        QAccessibleInterface *cell = list->child(i);
        ASSERT_TRUE(cell && cell->isValid());
        EXPECT_EQ(cell->role(), QAccessible::ListItem);
        // Child and index must lead back to each other, or a screen reader would lose its place
        // when it moves to a neighbouring cell.
        EXPECT_EQ(list->indexOfChild(cell), i);
        const PhotoAsset asset = *fixture.library->fetchAsset(grid->assets().at(i));
        // A photo without a creation date is read out with the date it was added. Both are turned
        // into local time before the text is made.
        const QDateTime date = asset.creationDate.value_or(asset.addedDate).toLocalTime();
        // completeBaseName cuts the last suffix alone, so Red.png is read as Red, then a comma,
        // the long date and the short time in the user's locale.
        EXPECT_EQ(cell->text(QAccessible::Name), QFileInfo(asset.originalName).completeBaseName() + QStringLiteral(", ") +
                                                     QLocale().toString(date.date(), QLocale::LongFormat) + QLatin1Char(' ') +
                                                     QLocale().toString(date.time(), QLocale::ShortFormat));
        // Accessibility rectangles are in screen coordinates, so the cell's centre is mapped from
        // the viewport before the two are compared.
        EXPECT_EQ(cell->rect().center(), grid->viewport()->mapToGlobal(grid->cellRect(i).center()));
    }
    clickCell(browser, 1);
    EXPECT_TRUE(list->child(1)->state().selected);
    EXPECT_FALSE(list->child(0)->state().selected);
    EXPECT_EQ(list->focusChild(), list->child(1));
    window->close();
    settleAll();
}

TEST_F(PhotosLibraryWindowTest, CellsShowTheHeartOfAFavouriteAndTheLengthOfAVideo)
{
    // The badges' texts.
    EXPECT_EQ(durationText(65), QStringLiteral("1:05"));
    // 3661 seconds are 3600 + 60 + 1. Once there are hours, the minutes take two digits, while 65
    // seconds stay at 1:05 without an hour part.
    EXPECT_EQ(durationText(3661), QStringLiteral("1:01:01"));

    // Painted on a grey cell: white only where the badges stand.
    struct Case {
        PhotoThumbFacts facts;
        bool heart;
        bool video;
    };
    // All four combinations of the two badges, so that neither can depend on the other being
    // drawn.
    const Case cases[] = {{{false, false, 0}, false, false},
                          {{true, false, 0}, true, false},
                          {{false, true, 65}, false, true},
                          {{true, true, 3661}, true, true}};
    const QRect cell(0, 0, 130, 130);
    QImage grey(130, 130, QImage::Format_ARGB32_Premultiplied);
    grey.fill(QColor(90, 90, 90));
    // Searches the area, with its last row and column included, for a pixel lighter than 240 of
    // 255. The grey cell lies at 90, far below, so a hit has to come from a badge.
    auto whiteIn = [](const QImage &image, const QRect &area) {
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (QColor(image.pixel(x, y)).lightness() > 240)
                    return true;
        return false;
    };
    for (const Case &c : cases) {
        QImage image(130, 130, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        PhotoThumb::paint(painter, cell, grey, false, &c.facts, TestPalettes::light());
        // The painter is ended before the image is read, so that all drawing has reached the
        // pixels.
        painter.end();
        // The heart is expected in the bottom right, from 110 to 125 in both directions, and the
        // length of a video in the bottom left, from x = 4 to 53. The middle of the cell must stay
        // free of white.
        EXPECT_EQ(whiteIn(image, QRect(110, 110, 16, 16)), c.heart);
        EXPECT_EQ(whiteIn(image, QRect(4, 110, 50, 16)), c.video);
        EXPECT_FALSE(whiteIn(image, QRect(20, 20, 90, 80)));
    }
    // The long video's text reaches further than the short one's.
    auto widthOfText = [&](double seconds) {
        QImage image(130, 130, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        // Not a favourite, because the scan below covers the full width and a heart at the right
        // would be taken for the end of the text.
        const PhotoThumbFacts facts{false, true, seconds};
        PhotoThumb::paint(painter, cell, grey, false, &facts, TestPalettes::light());
        painter.end();
        int right = 0;
        // The columns run from left to right, so the last one with a light pixel is what remains.
        // Without any text the result is 0.
        for (int x = 0; x < 130; ++x)
            for (int y = 110; y < 126; ++y)
                if (QColor(image.pixel(x, y)).lightness() > 240)
                    right = x;
        return right;
    };
    EXPECT_GT(widthOfText(3661), widthOfText(65) + 10);

    // The window reads the facts from the library: the favourite and the 2 s clip.
    PhotosBrowserPane *browser = browserOf(shownWindow());
    ASSERT_TRUE(waitForThumbnails(browser));
    const PhotoThumbFactsCache &facts = browser->facts();
    // The facts arrive separately from the thumbnails, so they get a wait of their own before the
    // results of find are dereferenced.
    ASSERT_TRUE(waitUntil([&] { return facts.find(id("Red.png")) && facts.find(id("Clip.mp4")); }, 5000));
    EXPECT_EQ(*facts.find(id("Red.png")), (PhotoThumbFacts{true, false, 0}));
    EXPECT_TRUE(facts.find(id("Clip.mp4"))->video);
    EXPECT_NEAR(facts.find(id("Clip.mp4"))->duration, 2, 0.1);
}

TEST_F(PhotosLibraryWindowTest, TurningVideosOnReloadsTheBrowserButNotAPermissionScreen)
{
    // Set before the window is made, so its first load already leaves the clip out: 7 items
    // instead of 8, and no Videos row.
    ToolSettings::shared()->setIncludeVideos(false);
    PhotosLibraryWindow *window = shownWindow();
    PhotosBrowserPane *browser = browserOf(window);
    EXPECT_EQ(browser->albumList()->rowTexts().mid(0, 5),
              (QStringList{"Library", "All Photos 7", "Favorites 1", "Screenshots 1", "My Albums"}));
    ToolSettings::shared()->setIncludeVideos(true);
    ASSERT_TRUE(waitForLoad(*window->model()));
    EXPECT_EQ(browser->albumList()->rowTexts().mid(0, 5),
              (QStringList{"Library", "All Photos 8", "Favorites 1", "Screenshots 1", "Videos 1"}));
    EXPECT_EQ(browser->countLabel()->text(), QStringLiteral("8 items"));
    window->close();
    turn();

    PhotoLibrary::setAuthorizationOverride(PhotoAuthorizationStatus::notDetermined);
    showPhotosLibrary();
    window = photosLibraryWindow();
    // The spy starts after the window is shown, so it counts just the loads that the changes of
    // the setting would cause.
    QSignalSpy loads(window->model(), &PhotosBrowserModel::albumsLoaded);
    ToolSettings::shared()->setIncludeVideos(false);
    // Off and on again gives two changes and leaves the setting as it was before this part.
    ToolSettings::shared()->setIncludeVideos(true);
    // A load that must not happen cannot be waited for by a condition, so a fixed time is allowed
    // for one to turn up.
    waitFor(300);
    settleAll();
    EXPECT_EQ(loads.size(), 0);
}

TEST_F(PhotosLibraryWindowTest, APhotoRevealedInTheShownAlbumIsCentredAndOutlined)
{
    // Many photos, so that the grid scrolls.
    const QString root = TestImages::freshFolder("manyPhotos") + QStringLiteral("/Library.photoslibrary");
    // With 300 photos, number 150 lies far from both ends, so the grid has room to centre it
    // exactly.
    PhotoFixtures::writeManyPhotos(root, 300);
    PhotoLibrary many(root);
    PhotoLibrary::setShared(&many);
    PhotosLibraryWindow *window = shownWindow();
    PhotosBrowserPane *browser = browserOf(window);
    PhotoGridView *grid = browser->grid();
    ASSERT_EQ(grid->assets().count(), 300);
    EXPECT_EQ(grid->verticalScrollBar()->value(), 0);
    const QString target = grid->assets().at(150);
    showPhotosLibrary(PhotoRef{target, QStringLiteral("all")});
    // The index is known at once, while the scrolling may follow later and is waited for below.
    EXPECT_EQ(window->model()->revealIndex(), qsizetype(150));
    ASSERT_TRUE(waitUntil([&] { return grid->verticalScrollBar()->value() > 0; }, 2000));
    const QRect cell = grid->cellRect(150);
    // The cell's rectangle is read after the scroll and counts from the viewport's top. One point
    // of difference is allowed because halving odd heights rounds.
    EXPECT_LE(std::abs(cell.center().y() - grid->viewport()->height() / 2), 1);
    EXPECT_EQ(grid->selectedIndexes(), QList<qsizetype>{150});
    // The outline in the accent, 3 points inside the cell's edge.
    const QImage shown = gridPicture(browser);
    const qreal ratio = shown.devicePixelRatio();
    const QColor accent = Palette::accent.resolve(QGuiApplication::palette());
    // One point in from the left edge at mid-height is inside the outline's 3 points and clear of
    // its corners.
    const QColor edge = shown.pixelColor(int((cell.left() + 1) * ratio), int(cell.center().y() * ratio));
    // The differences of the three channels are added up, so small shifts from painting and
    // scaling pass while another colour does not.
    EXPECT_LE(std::abs(edge.red() - accent.red()) + std::abs(edge.green() - accent.green()) +
                  std::abs(edge.blue() - accent.blue()), 12);
    window->close();
    settleAll();
    PhotoLibrary::setShared(fixture.library.get());
}

TEST_F(PhotosLibraryWindowTest, ADoubleClickOpensThePhotoInAViewerWindowAndThisWindowStays)
{
    PhotosLibraryWindow *window = shownWindow();
    PhotosBrowserPane *browser = browserOf(window);
    clickAlbum(browser, fixture.summerAlbum);
    clickCell(browser, 1, true);
    EXPECT_EQ(window->model()->selected(), id("Red.png"));
    ASSERT_TRUE(waitUntil([&] { return photoDocument(id("Red.png")); }, 10000));
    ImageDocument *document = photoDocument(id("Red.png"));
    // The document keeps the album it was opened from as well as the asset, which is what lets a
    // later return show the photo in the same album.
    EXPECT_EQ(document->photo->album, fixture.summerAlbum);
    EditorWindowController *editor = windowOf(document);
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->status().viewing());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(photosLibraryWindow(), window);
}

TEST_F(PhotosLibraryWindowTest, ReturnPressesTheShownScreensDefaultButton)
{
    // The question: Return asks for access, and the answer shows the browser.
    PhotoLibrary::setAuthorizationOverride(PhotoAuthorizationStatus::notDetermined);
    showPhotosLibrary();
    PhotosLibraryWindow *window = photosLibraryWindow();
    // The window must be active before the key is sent, since a default button's handling of
    // Return depends on the window and its focus.
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == window; }, 5000));
    PhotosPermissionScreen *screen = window->view()->permissionScreen();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->titleLabel()->text(), QStringLiteral("See your Photos library in Kolvane"));
    EXPECT_EQ(screen->defaultButton()->text(), QStringLiteral("Allow Access…"));
    EXPECT_EQ(screen->importButton()->text(), QStringLiteral("Import from Photos…"));
    EXPECT_LE(screen->messageLabel()->width(), 440);
    // Changed after the screen is up, so the answer can reach the model just through the button's
    // request. Limited access counts as granted.
    PhotoLibrary::setAuthorizationOverride(PhotoAuthorizationStatus::limited);
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return window->model()->access() == Access::granted; }, 5000));
    EXPECT_FALSE(window->view()->permissionScreen());
    ASSERT_TRUE(window->view()->browser());
    // The browser appears before its albums are loaded, and the click on a cell below needs the
    // cells to exist.
    ASSERT_TRUE(waitUntil([&] { return !window->model()->albums().isEmpty(); }, 10000));

    // The browser: Return does nothing while Open is disabled, then opens the selection.
    PhotosBrowserPane *browser = window->view()->browser();
    // The number of documents is noted first, because a Return that does nothing can be shown
    // solely by the number staying the same.
    const qsizetype documents = controller->documents().size();
    QTest::keyClick(window, Qt::Key_Return);
    settleAll();
    EXPECT_EQ(controller->documents().size(), documents);
    clickCell(browser, 4);
    // This time the keypad's Enter is sent to the grid, which has the focus after a click.
    // Together with the Return sent to the window this covers both keys and both places where they
    // may arrive.
    QTest::keyClick(browser->grid()->viewport(), Qt::Key_Enter);
    ASSERT_TRUE(waitUntil([&] { return photoDocument(id("Large.jpg")); }, 10000));
    EXPECT_EQ(photoDocument(id("Large.jpg"))->photo->album, QStringLiteral("all"));
}

TEST_F(PhotosLibraryWindowTest, TheDeniedScreenShowsTheLibraryFolderAndBothScreensImport)
{
    PhotoLibrary::setAuthorizationOverride(PhotoAuthorizationStatus::denied);
    showPhotosLibrary();
    PhotosLibraryWindow *window = photosLibraryWindow();
    PhotosPermissionScreen *screen = window->view()->permissionScreen();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->titleLabel()->text(), QStringLiteral("Kolvane may not use your Photos library"));
    EXPECT_EQ(screen->defaultButton()->text(), QStringLiteral("Show Library Folder"));
    EXPECT_TRUE(screen->messageLabel()->text().startsWith(QStringLiteral("Check the permissions of its folder")));
    QTest::mouseClick(screen->importButton(), Qt::LeftButton);
    // The window belongs to the shared importer and not to the screen. It is asserted first
    // because the next line dereferences it.
    ASSERT_TRUE(PhotosImporter::shared().window());
    EXPECT_TRUE(PhotosImporter::shared().window()->isVisible());
}

TEST_F(PhotosLibraryWindowTest, GoingBackFromAPhotoShowsItSelectedAndCentredAndClosesTheEditorWindow)
{
    EditorShell shell = EditorShell::shared();
    // An empty album stands for the whole library here and is turned into \"all\", the identifier
    // the model uses for it.
    shell.showPhotosLibrary = [](const QString &asset, const QString &album) {
        showPhotosLibrary(PhotoRef{asset, album.isEmpty() ? QStringLiteral("all") : album});
    };
    // install returns the shell that was in place, which is put back at the end so that later
    // tests do not run with this one.
    const EditorShell previous = EditorShell::install(shell);
    PhotosLibraryWindow *window = shownWindow();
    clickCell(browserOf(window), 4, true);
    ASSERT_TRUE(waitUntil([&] { return photoDocument(id("Large.jpg")); }, 10000));
    QPointer<ImageDocument> document = photoDocument(id("Large.jpg"));
    EditorWindowController *editor = windowOf(document);
    ASSERT_TRUE(editor && editor->status().viewing());
    // The library window is closed first, so that going back has to make a new window and cannot
    // just raise the old one.
    window->close();
    turn();
    ASSERT_FALSE(photosLibraryWindow());

    editor->goBack();
    settleAll();
    window = photosLibraryWindow();
    ASSERT_TRUE(window);
    // The QPointer is null once the document is destroyed, which shows that the editor window took
    // its document along.
    EXPECT_FALSE(document);
    EXPECT_EQ(window->model()->selected(), id("Large.jpg"));
    EXPECT_EQ(window->model()->revealIndex(), qsizetype(4));
    PhotoGridView *grid = browserOf(window)->grid();
    EXPECT_EQ(grid->selectedIndexes(), QList<qsizetype>{4});
    // Centred as far as the grid scrolls: the top rows cannot come lower than the top.
    const int wanted = std::clamp(grid->cellRect(4).center().y() + grid->verticalScrollBar()->value() -
                                      grid->viewport()->height() / 2,
                                  0, grid->verticalScrollBar()->maximum());
    // The cell's centre plus the scroll value is its place in the whole grid; less half the
    // viewport's height, that is the scroll value that centres it. A centre at 200 in a viewport
    // 500 high would give -50, which the clamp turns into 0.
    EXPECT_EQ(grid->verticalScrollBar()->value(), wanted);
    EditorShell::install(previous);
}

TEST_F(PhotosLibraryWindowTest, RevertToOriginalBringsBackTheOriginalsPixelsAndThumbnail)
{
    // Edited before the window opens, so the first thumbnail made for the cell is already the blue
    // one.
    editRed();
    PhotosLibraryWindow *window = shownWindow();
    PhotosBrowserPane *browser = browserOf(window);
    ASSERT_TRUE(waitForThumbnails(browser));
    // Red.png has index 2 in All Photos. The rectangle is kept for the whole test, which holds as
    // long as the grid does not scroll; the last check makes sure of that.
    const QRect cell = browser->grid()->cellRect(2);
    // Grabs the grid anew at each call, so it can be polled until the reverted thumbnail is
    // painted.
    auto middle = [&] {
        const QImage shown = gridPicture(browser);
        return shown.pixelColor(cell.center() * shown.devicePixelRatio());
    };
    EXPECT_EQ(middle(), QColor(Qt::blue));

    // The menu of the edited photo offers the revert; an unedited photo's does not.
    std::unique_ptr<QMenu> unedited(PhotoCellMenu::build(id("Large.jpg"), window));
    ASSERT_EQ(unedited->actions().size(), 2);
    EXPECT_EQ(unedited->actions()[0]->text(), QStringLiteral("Revert to Original"));
    EXPECT_FALSE(unedited->actions()[0]->isEnabled());
    // Deleted before the lookup by name below, which has to find the menu opened by the right
    // click and not this one.
    unedited.reset();
    QSignalSpy menus(browser->grid(), &QWidget::customContextMenuRequested);
    // The event carries the same point twice, in the viewport's coordinates and in the screen's.
    // It is sent directly, so the menu can be looked up as soon as sendEvent returns.
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, cell.center(), browser->grid()->viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(browser->grid()->viewport(), &rightClick);
    ASSERT_EQ(menus.size(), 1);
    QMenu *menu = window->findChild<QMenu *>(QStringLiteral("photoCellMenu"));
    ASSERT_TRUE(menu);
    QAction *revert = menu->findChild<QAction *>(QStringLiteral("revertToOriginal"));
    ASSERT_TRUE(revert);
    EXPECT_TRUE(revert->isEnabled());
    revert->trigger();
    menu->close();

    // The thumbnail follows the revert after a delay, so the red pixel is waited for and the
    // library is asked afterwards.
    ASSERT_TRUE(waitUntil([&] { return middle() == QColor(Qt::red); }, 10000));
    const std::optional<PhotoAsset> asset = fixture.library->fetchAsset(id("Red.png"));
    ASSERT_TRUE(asset);
    EXPECT_EQ(asset->currentVersion, 0);
    // After the revert the current file is the original itself and not a copy of it, which the
    // equal paths show along with version 0.
    EXPECT_EQ(*fixture.library->currentPath(*asset), *fixture.library->originalPath(*asset));
    EXPECT_EQ(browser->grid()->verticalScrollBar()->value(), 0);
}

// Edit in Kolvane Photos: offered for pictures, not for a video, and it starts the editing host
// with the photo's id as the one argument after "--".
TEST_F(PhotosLibraryWindowTest, EditInKolvanePhotosStartsTheHostForAPicture)
{
    PhotosLibraryWindow *window = shownWindow();
    const QString folder = TestImages::freshFolder(QStringLiteral("editHost"));
    const QString host = folder + QStringLiteral("/kolvane-photos-host");
    const QString seen = folder + QStringLiteral("/arguments");
    {
        QFile script(host);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1.part' && mv '%1.part' '%1'\n").arg(seen).toUtf8());
        // Closed before it is started, because Linux refuses to execute a file that is still open
        // for writing.
        script.close();
        ASSERT_TRUE(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    PhotoEditingLauncher::setHostProgramForTests(host);
    struct Case {
        const char *name;
        bool enabled;
    };
    // Two pictures of different formats and the clip, so the action is shown to depend on the kind
    // of asset and not on one file type.
    for (const Case &c : {Case{"Red.png", true}, Case{"Large.jpg", true}, Case{"Clip.mp4", false}}) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QMenu> menu(PhotoCellMenu::build(id(c.name), window));
        QAction *edit = menu->findChild<QAction *>(QStringLiteral("editInKolvanePhotos"));
        ASSERT_TRUE(edit);
        EXPECT_EQ(edit->text(), QStringLiteral("Edit in Kolvane Photos"));
        EXPECT_EQ(edit->isEnabled(), c.enabled);
    }
    std::unique_ptr<QMenu> menu(PhotoCellMenu::build(id("Red.png"), window));
    menu->findChild<QAction *>(QStringLiteral("editInKolvanePhotos"))->trigger();
    // The result is kept instead of asserted here, so that the host program is reset below even
    // when the wait fails; a failed assertion would leave the test at once.
    const bool started = waitUntil([&] { return QFile::exists(seen); }, 10000);
    PhotoEditingLauncher::setHostProgramForTests({});
    ASSERT_TRUE(started);
    QFile arguments(seen);
    ASSERT_TRUE(arguments.open(QIODevice::ReadOnly));
    // Exactly two lines are expected, so an additional argument, or an id split in two, would fail
    // the comparison.
    EXPECT_EQ(QString::fromUtf8(arguments.readAll()), QStringLiteral("--\n") + id("Red.png") + QStringLiteral("\n"));
}

TEST_F(PhotosLibraryWindowTest, APictureAddedFromAnEditorWindowIsTheFirstCellWithinASecond)
{
    PhotosLibraryWindow *window = shownWindow();
    PhotosBrowserPane *browser = browserOf(window);
    EditorWindowController *editor = pictureShown(TestImages::filled(40, 30, Qt::magenta));
    ASSERT_TRUE(editor);
    settleAll();
    // The first cell's asset is remembered, since the newest picture goes to the front and pushes
    // this one to index 1.
    const QString first = browser->grid()->assets().at(0);
    QElapsedTimer clock;
    clock.start();
    editor->addToPhotos(nullptr);
    ASSERT_TRUE(waitUntil([&] { return browser->grid()->assets().at(0) != first; }, 1000))
        << "after " << clock.elapsed() << " ms";
    EXPECT_EQ(browser->countLabel()->text(), QStringLiteral("9 items"));
    // The thumbnail gets what is left of the same second: if the new cell took 300 ms to appear,
    // 700 ms remain.
    EXPECT_TRUE(waitUntil([&] { return browser->grid()->hasThumbnail(0); }, 1000 - int(clock.elapsed())));
}

TEST_F(PhotosLibraryWindowTest, TheFrameIsSavedAtMovesAndResizesAndComesBackWhenAScreenShowsIt)
{
    PhotosLibraryWindow *window = shownWindow();
    const QString key = QString::fromLatin1(PhotosLibraryWindow::frameKey);
    window->setGeometry(QRect(100, 120, 800, 500));
    turn();
    // The frame is stored as text in the order x, y, width, height, and it is there while the
    // window is still open, not first at its close.
    EXPECT_EQ(ToolSettings::sharedDefaults()->stringValue(key), QStringLiteral("100 120 800 500"));
    window->close();
    turn();
    showPhotosLibrary();
    EXPECT_EQ(photosLibraryWindow()->geometry(), QRect(100, 120, 800, 500));
    photosLibraryWindow()->close();
    turn();
    // Off every screen: centred as at first.
    (void)ToolSettings::sharedDefaults()->setValue(key, PlistValue(QStringLiteral("-9000 -9000 800 500")));
    // A frame out of sight must not be restored, or the window would open where the user cannot
    // reach it.
    showPhotosLibrary();
    const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
    EXPECT_LE((photosLibraryWindow()->geometry().center() - centre).manhattanLength(), 40);
    // The stored size is dropped together with the position: the window has its first size again
    // and not 800 by 500.
    EXPECT_EQ(photosLibraryWindow()->size(), PhotosLibraryWindow::contentSize);
}

// Saved where KOLVANE_SCREENSHOTS names a folder: the browser with a selected favourite and
// the video's badge, and the two permission screens, light and dark.
TEST_F(PhotosLibraryWindowTest, Screenshots)
{
    for (const bool dark : {false, true}) {
        const TestPalettes::ScopedAppPalette palette(dark ? TestPalettes::dark() : TestPalettes::light());
        const QString look = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        PhotosLibraryWindow *window = shownWindow();
        // Shown a second time with a photo, which selects it in the open window, so the picture
        // has both a selection and a heart in it.
        showPhotosLibrary(PhotoRef{id("Red.png"), QStringLiteral("all")});
        ASSERT_TRUE(waitForThumbnails(browserOf(window)));
        waitFor(100);
        WidgetGrab::saveScreenshots(*window, QStringLiteral("photos-library-browser") + look);
        window->close();
        turn();
        // The access is read when a window is made, so each status is set before the show and each
        // window is closed before the next one.
        for (const auto status : {PhotoAuthorizationStatus::notDetermined, PhotoAuthorizationStatus::denied}) {
            PhotoLibrary::setAuthorizationOverride(status);
            showPhotosLibrary();
            turn();
            WidgetGrab::saveScreenshots(*photosLibraryWindow(),
                                        (status == PhotoAuthorizationStatus::denied ? QStringLiteral("photos-library-denied")
                                                                                    : QStringLiteral("photos-library-unknown")) +
                                            look);
            photosLibraryWindow()->close();
            turn();
        }
        // The override is lifted at the end of each round, so that the next round's first window
        // shows the browser again and not the denied screen.
        PhotoLibrary::setAuthorizationOverride(std::nullopt);
    }
}
