/*
 * Checks a scrolling thumbnail grid against a generated library of 400 photos: what it requests,
 * how many decodes that costs, selection, painting, retries and arrow keys. The fixture builds
 * library, image manager and grid on top of each other, and giving the grid its assets starts the
 * requests. Answers arrive through the event loop, so tests that look at thumbnails first wait for
 * the grid's pending count to reach zero.
 */
#include "platform/photos/PhotoImageManager.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/photos/picker/PhotoGridView.h"
#include "support/TestImages.h"
#include "support/Waiting.h"
#include "support/photos/PhotoFixtures.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <algorithm>

namespace {

class PhotoGridViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString folder = TestImages::freshFolder("grid");
        const QString root = folder + QStringLiteral("/Library.photoslibrary");
        PhotoFixtures::writeManyPhotos(root, 400);
        library = std::make_unique<PhotoLibrary>(root);
        images = std::make_unique<PhotoImageManager>(*library, folder + QStringLiteral("/Thumbnails"));
        PhotoFetchOptions options;
        options.ignoreAccess = true;
        grid = std::make_unique<PhotoGridView>(*images);
        grid->resize(420, 300);
        grid->setCellSide(100);
        grid->show();
        grid->setAssets(library->fetchAssets(options));
    }
    // The grid goes first so it can ask for nothing more; the manager, still alive, then finishes
    // what is running.
    void TearDown() override
    {
        grid.reset();
        images->waitForDone();
    }

    // Members are destroyed in reverse order, and each later one was built on a reference to the
    // one before, so this order must stay.
    std::unique_ptr<PhotoLibrary> library;
    std::unique_ptr<PhotoImageManager> images;
    std::unique_ptr<PhotoGridView> grid;
};

} // namespace

TEST_F(PhotoGridViewTest, OnlyTheCellsInViewAreAskedFor)
{
    ASSERT_EQ(grid->assets().count(), 400);
    const QList<qsizetype> visible = grid->visibleIndexes();
    ASSERT_FALSE(visible.isEmpty());
    // About four 100-wide cells fit across 420 and three or four rows in 300, some 16 cells; 20
    // leaves slack yet is far below 400.
    EXPECT_LT(visible.size(), 20);
    ASSERT_TRUE(waitUntil([&] { return grid->pendingRequestCount() == 0; }, 20000));
    for (const qsizetype index : visible)
        EXPECT_TRUE(grid->hasThumbnail(index)) << index;
    EXPECT_FALSE(grid->hasThumbnail(visible.last() + 10));
    // Equality rules out both decoding ahead of the view and decoding a cell twice.
    EXPECT_EQ(images->decodeCount(), visible.size());
}

TEST_F(PhotoGridViewTest, AGridScrolledFastDecodesOnlyWhereItStops)
{
    // Lets the first view's decodes finish, so they count in before and not in the difference.
    images->waitForDone();
    const int before = images->decodeCount();
    // Through the whole grid without letting the workers' answers in, as a fling does.
    QScrollBar *bar = grid->verticalScrollBar();
    for (int value = 0; value <= bar->maximum(); value += 40)
        bar->setValue(value);
    // Steps of 40 can stop short of the end: a maximum of 990 would leave the bar at 960.
    bar->setValue(bar->maximum());
    ASSERT_TRUE(waitUntil([&] { return grid->pendingRequestCount() == 0; }, 20000));
    // A cancelled request is no longer pending for the grid, but its decode may still be running
    // and would change the count.
    images->waitForDone();
    const QList<qsizetype> visible = grid->visibleIndexes();
    for (const qsizetype index : visible)
        EXPECT_TRUE(grid->hasThumbnail(index)) << index;
    // The cells passed on the way were cancelled before their turn came; a few already running
    // may finish, far fewer than the cells the grid went by.
    EXPECT_LT(images->decodeCount() - before, int(visible.size()) + 40);
    EXPECT_FALSE(grid->hasThumbnail(0));
}

TEST_F(PhotoGridViewTest, ClicksSelectAndAReplacedPainterDrawsTheCells)
{
    grid->setSelectedIndexes({0, 2, 5});
    EXPECT_EQ(grid->selectedIndexes(), (QList<qsizetype>{0, 2, 5}));
    EXPECT_EQ(grid->selectedIdentifiers().size(), 3);
    int painted = 0;
    grid->setCellPainter([&](QPainter &, const QRect &, const QImage &, bool) { ++painted; });
    (void)grid->grab();
    EXPECT_EQ(painted, int(grid->visibleIndexes().size()));
    EXPECT_EQ(grid->indexAt(grid->cellRect(3).center()), 3);
}

TEST_F(PhotoGridViewTest, AThumbnailThatFailedIsAskedForAgainAfterAWhile)
{
    // A requester that fails each cell's first request and then gives a picture.
    QHash<QString, int> asked;
    const QImage picture = TestImages::filled(100, 100, Qt::blue);
    // A null image stands for failure. The zero timer answers only after the requester has
    // returned, so its lambda holds handler, count and picture by value.
    grid->setThumbnailRequester([&](const QString &asset, std::function<void(const QImage &, bool)> handler) {
        const int count = ++asked[asset];
        QTimer::singleShot(0, [handler, count, picture] { handler(count == 1 ? QImage() : picture, false); });
        return count;
    });
    PhotoFetchOptions options;
    options.ignoreAccess = true;
    grid->setAssets(library->fetchAssets(options));
    const QList<qsizetype> visible = grid->visibleIndexes();
    ASSERT_FALSE(visible.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return grid->pendingRequestCount() == 0; }));
    for (const qsizetype index : visible)
        EXPECT_FALSE(grid->hasThumbnail(index)) << "the first try failed";
    // Without any scrolling, every failed cell comes back with its picture.
    ASSERT_TRUE(waitUntil(
        [&] {
            return std::all_of(visible.begin(), visible.end(), [&](qsizetype index) { return grid->hasThumbnail(index); });
        },
        10000));
    // One failure plus one success makes 2; a 3 would mean a cell was asked for again after it had
    // its picture.
    for (const qsizetype index : visible)
        EXPECT_EQ(asked.value(grid->assets().at(index)), 2) << index;
}

TEST_F(PhotoGridViewTest, TheArrowKeysMoveTheSelectionAndTheViewFollows)
{
    // Counts the cells that share the first row's top edge: with four columns, cell 4 is the first
    // lower one, so perRow ends at 4.
    qsizetype perRow = 1;
    while (grid->cellRect(perRow).top() == grid->cellRect(0).top())
        ++perRow;
    ASSERT_GE(perRow, 3);
    grid->setFocus();
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QList<qsizetype> selected;
    };
    // Each step starts from the selection the previous one left. With perRow 4 the selected cell
    // goes 0, 1, 5, 4, 0, 0, and Shift then grows the selection to cell 2.
    const QList<Step> steps{
        {Qt::Key_Right, {}, {0}},  // the first arrow selects the first cell
        {Qt::Key_Right, {}, {1}},
        {Qt::Key_Down, {}, {1 + perRow}},
        {Qt::Key_Left, {}, {perRow}},
        {Qt::Key_Up, {}, {0}},
        {Qt::Key_Left, {}, {0}},  // held at the first cell
        {Qt::Key_Right, Qt::ShiftModifier, {0, 1}},
        {Qt::Key_Right, Qt::ShiftModifier, {0, 1, 2}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(int(step.key));
        QTest::keyClick(grid.get(), step.key, step.modifiers);
        EXPECT_EQ(grid->selectedIndexes(), step.selected);
    }
    EXPECT_EQ(grid->verticalScrollBar()->value(), 0);
    // Down through the rows: the selected cell stays in view.
    for (int i = 0; i < 12; ++i)
        QTest::keyClick(grid.get(), Qt::Key_Down);
    const qsizetype selected = grid->selectedIndexes().value(0, -1);
    // Plain Down drops the Shift selection and moves on from its last cell, 2. With perRow 4 that
    // gives 2 + 48 = 50, well below 400, so the last row does not cut the move short.
    EXPECT_EQ(selected, 2 + 12 * perRow);
    EXPECT_GT(grid->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(grid->viewport()->rect().contains(grid->cellRect(selected)));
}
