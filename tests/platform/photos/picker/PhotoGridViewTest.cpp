#include "platform/photos/PhotoImageManager.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/photos/picker/PhotoGridView.h"
#include "support/TestImages.h"
#include "support/Waiting.h"
#include "support/photos/PhotoFixtures.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QScrollBar>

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
    void TearDown() override
    {
        grid.reset();
        images->waitForDone();
    }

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
    EXPECT_LT(visible.size(), 20);
    ASSERT_TRUE(waitUntil([&] { return grid->pendingRequestCount() == 0; }, 20000));
    for (const qsizetype index : visible)
        EXPECT_TRUE(grid->hasThumbnail(index)) << index;
    EXPECT_FALSE(grid->hasThumbnail(visible.last() + 10));
    EXPECT_EQ(images->decodeCount(), visible.size());
}

TEST_F(PhotoGridViewTest, AGridScrolledFastDecodesOnlyWhereItStops)
{
    images->waitForDone();
    const int before = images->decodeCount();
    // Through the whole grid without letting the workers' answers in, as a fling does.
    QScrollBar *bar = grid->verticalScrollBar();
    for (int value = 0; value <= bar->maximum(); value += 40)
        bar->setValue(value);
    bar->setValue(bar->maximum());
    ASSERT_TRUE(waitUntil([&] { return grid->pendingRequestCount() == 0; }, 20000));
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
