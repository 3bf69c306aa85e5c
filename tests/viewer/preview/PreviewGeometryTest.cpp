// The panel's size from the shown file's pixels, where it stands near the pointer, on which
// screen, and how it keeps its corner when the content changes size.
#include "PreviewFixture.h"

#include "support/QtPrinters.h"
#include "viewer/preview/PreviewModel.h"
#include "viewer/preview/PreviewPanel.h"

#include <QGuiApplication>
#include <QScreen>

#include <limits>

namespace {

using PreviewGeometry = PreviewFixture;
using PreviewPlacementTwoScreens = PreviewFixture;

} // namespace

// Each expected size is the fitted picture plus 24 points of width and 24 + 34 of height: 4000 ×
// 3000 shrinks by 480 / 4000 to 480 × 360, which gives 504 × 418. A picture that already fits
// keeps its own size, and the sums are raised to at least 260 × 178, so 100 × 50 does not end at
// 124 × 108.
TEST(PreviewPanelSize, FollowsThePixelsFittedInto480AndNeverEnlarged)
{
    // Ordered comparisons with NaN are false, so a check such as width <= 0 would let it through;
    // NaN and infinity therefore have cases of their own.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        const char *name;
        std::optional<QSizeF> pixels;
        QSizeF expected;
    };
    // The cases from "no size" on share one fallback, 320 × 254: a single unusable side is enough
    // to reject the whole size, even when the other side is a normal number.
    const Case cases[] = {
        {"landscape photo", QSizeF(4000, 3000), QSizeF(504, 418)},
        {"portrait photo", QSizeF(3000, 4000), QSizeF(384, 538)},
        {"small picture, not enlarged, at the minimum sizes", QSizeF(100, 50), QSizeF(260, 178)},
        {"a video's placeholder", QSizeF(1280, 720), QSizeF(504, 328)},
        {"a half rounded away from zero", QSizeF(960, 1), QSizeF(504, 178)},
        {"no size", std::nullopt, QSizeF(320, 254)},
        {"no width", QSizeF(0, 10), QSizeF(320, 254)},
        {"a negative height", QSizeF(10, -5), QSizeF(320, 254)},
        {"not a number", QSizeF(nan, 300), QSizeF(320, 254)},
        {"infinite", QSizeF(infinity, 300), QSizeF(320, 254)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PreviewPanel::panelSize(c.pixels), c.expected);
    }
}

// Y grows downwards here: the panel stands 14 points right of and below the pointer and flips
// to the other side where it would come within 8 points of the visible area's edge.
TEST(PreviewPanelFrame, StandsBesideThePointerAndFlipsAwayFromNearEdges)
{
    const QRectF desk(0, 0, 1920, 1080);
    const QSizeF landscape(504, 418);
    struct Case {
        const char *name;
        QSizeF size;
        QPointF pointer;
        QRectF visible;
        QRect expected;
    };
    // Near the right edge 1800 + 14 + 504 = 2318 passes 1912, so x becomes 1800 - 14 - 504 = 1282.
    // A panel too large for both sides is pinned instead: vertically the top edge wins (y = 8),
    // horizontally the right one (1912 - 2000 = -88). In the last case the exact frame starts at
    // 1939.5, 24.25 and ends at 2443.5, 442.25; rounding outwards to whole points makes it one
    // point larger each way.
    const Case cases[] = {
        {"room on both sides", landscape, {100, 100}, desk, QRect(114, 114, 504, 418)},
        {"near the right edge: left of the pointer", landscape, {1800, 100}, desk, QRect(1282, 114, 504, 418)},
        {"near the bottom edge: above the pointer", landscape, {100, 1000}, desk, QRect(114, 568, 504, 418)},
        {"in the corner: both", landscape, {1800, 1000}, desk, QRect(1282, 568, 504, 418)},
        {"exactly 8 points from the right edge stays", landscape, {1920 - 8 - 504 - 14, 100}, desk,
         QRect(1408, 114, 504, 418)},
        {"a pointer left of the area is clamped in", landscape, {-50, 100}, desk, QRect(8, 114, 504, 418)},
        {"taller than the area: pinned 8 below its top", QSizeF(504, 1200), {100, 100}, desk, QRect(114, 8, 504, 1200)},
        {"wider than the area: pinned 8 left of its right", QSizeF(2000, 418), {100, 100}, desk, QRect(-88, 114, 2000, 418)},
        {"an area away from the origin, made integral", landscape, {1925.5, 10.25}, QRectF(1920, 0, 1280, 1024),
         QRect(1939, 24, 505, 419)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PreviewPanel::frameNearPoint(c.size, c.pointer, c.visible), c.expected);
    }
}

// The model reads the size before placement: the panel stands at its final size at once.
TEST_F(PreviewGeometry, APicturesPanelHasItsSizeBeforeItsThumbnailAndKeepsItsCornerWhenSteppingToATallerOne)
{
    const QStringList files{picture(QStringLiteral("wide.jpg"), 800, 600), picture(QStringLiteral("tall.jpg"), 600, 800)};
    PreviewPanel::show(urls(files), QPointF(100, 100));
    PreviewPanel *panel = PreviewPanel::current();
    ASSERT_TRUE(panel);
    // Checked before settle(), so the size cannot depend on the thumbnail: 800 × 600 fits as 480 ×
    // 360 and gives 504 × 418.
    EXPECT_EQ(panel->geometry(), QRect(114, 114, 504, 418));
    settle();
    ASSERT_FALSE(PreviewPanel::currentModel()->image().isNull());
    PreviewPanel::handleKey(PreviewPanel::Step{1});
    // 600 × 800 fits as 360 × 480. The top left corner stays at 114, 114 because 114 + 538 = 652
    // is still well inside the screen. The second check, after settle(), shows that the arriving
    // thumbnail does not move or resize the panel again.
    EXPECT_EQ(panel->geometry(), QRect(114, 114, 384, 538));
    settle();
    EXPECT_EQ(panel->geometry(), QRect(114, 114, 384, 538));
}

// Fitting keeps the corner but not a frame that would leave the screen: it comes back inside.
TEST_F(PreviewGeometry, FittingClampsToThePanelsScreenWithoutFlipping)
{
    const QStringList files{picture(QStringLiteral("small.png"), 100, 50), picture(QStringLiteral("tall.jpg"), 600, 800)};
    PreviewPanel::show(urls(files), QPointF(1600, 900));
    PreviewPanel *panel = PreviewPanel::current();
    ASSERT_TRUE(panel);
    // Only the vertical direction flips at first: 1614 + 260 = 1874 stays within 1912, but 914 +
    // 178 = 1092 passes 1072, so the panel stands above the pointer at y = 708.
    EXPECT_EQ(panel->geometry(), QRect(1614, 900 - 14 - 178, 260, 178));
    // Placing the taller panel afresh beside the pointer would flip it to x = 1600 - 14 - 384 =
    // 1202. The expected x of 1528 proves that a step only pushes the existing frame back inside.
    PreviewPanel::handleKey(PreviewPanel::Step{1});
    // 1614 + 384 passes 1912: moved left to 1528; 708 + 538 passes 1072: moved up to 534.
    EXPECT_EQ(panel->geometry(), QRect(1920 - 8 - 384, 1080 - 8 - 538, 384, 538));
}

TEST_F(PreviewPlacementTwoScreens, ThePanelStandsOnTheScreenUnderThePointer)
{
    // With a single screen the expected positions beyond x = 1920 cannot occur, so the test skips
    // instead of failing.
    if (QGuiApplication::screens().size() < 2)
        GTEST_SKIP() << "runs on the two-screen offscreen platform (its own ctest entries)";
    const QString file = picture(QStringLiteral("wide.jpg"), 800, 600);
    struct Case {
        const char *name;
        QPointF pointer;
        QRect expected;
    };
    // The lower edge case tells the screens apart: 600 + 14 + 418 = 1032 would still fit above the
    // first screen's limit of 1072, so the flip to 600 - 14 - 418 = 168 must come from the second
    // screen's own height. For the pointer under no screen, the panel ends 8 points inside the
    // main screen's corner: 1920 - 8 - 504 = 1408 and 1080 - 8 - 418 = 654.
    const Case cases[] = {
        {"on the second screen", {2000, 100}, QRect(2014, 114, 504, 418)},
        {"near the second screen's right edge: flipped there", {3150, 100}, QRect(2632, 114, 504, 418)},
        {"near the second screen's lower bottom edge: above the pointer", {2000, 600}, QRect(2014, 168, 504, 418)},
        {"under no screen: clamped into the main one", {5000, 5000}, QRect(1408, 654, 504, 418)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PreviewPanel::show(urls({file}), c.pointer);
        ASSERT_TRUE(PreviewPanel::current());
        EXPECT_EQ(PreviewPanel::current()->geometry(), c.expected);
    }
}
