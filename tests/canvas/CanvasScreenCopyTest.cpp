/*
 * Checks when a canvas view shows a large picture through a reduced copy, and where that copy
 * comes from. Each call of screenCopy can reuse the cached copy, scale a smaller one from it,
 * adopt a seed stored in the model, composite the layers anew, or give nothing. The probe's render
 * count rises only for compositing, which tells these paths apart. The cache lives in the view, so
 * the order of zooms and calls within a test matters.
 */
#include "CanvasTestWindow.h"
#include "CanvasViewProbe.h"
#include "SharedSettingsGuard.h"

#include "support/QtPrinters.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

namespace {

// A view in no window, so the copy is made for two device pixels per point.
struct Alone {
    explicit Alone(int width, int height) : model(CanvasModel::blank(width, height, QColor(Qt::darkCyan)))
    {
        view = std::make_unique<CanvasView>(*model, status);
    }
    // The view refers to the model and the status, so it goes first, while both still exist.
    ~Alone() { view.reset(); }
    std::unique_ptr<CanvasModel> model;
    EditorStatus status;
    std::unique_ptr<CanvasView> view;
};

TEST(CanvasScreenCopy, ALargePictureShownSmallUsesAReducedCopyReusedWhileItFits)
{
    SharedSettingsGuard guard;
    Alone alone(2000, 1000);
    CanvasView &view = *alone.view;
    // The sizes below depend on this factor: zoom 0.3 of 2000 pixels at two device pixels per
    // point wants 1200.
    ASSERT_EQ(view.screenScale(), 2);
    struct Step {
        double zoom;
        std::optional<QSize> size;
        int composites;  // reduced copies composited from the layers so far
    };
    // The rows run on one view and build on each other's cache. A new copy is a quarter wider than
    // wanted, 1500 for 1200 and 500 for 400, which leaves room for small zoom changes.
    const Step steps[] = {
        {0.3, QSize(1500, 750), 1},  // wanted 1200
        {0.2, QSize(1500, 750), 1},  // wanted 800: reused
        {0.1, QSize(500, 250), 1},   // wanted 400, limit 1000: scaled from the 1500 one
        {0.4, std::nullopt, 1},      // 0.8 on screen: none, and the cache is emptied
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.zoom);
        view.setZoom(step.zoom);
        const std::optional<QImage> copy = view.screenCopy();
        EXPECT_EQ(copy ? std::optional<QSize>(copy->size()) : std::nullopt, step.size);
        EXPECT_EQ(CanvasViewProbe::screenCopyRenders(view), step.composites);
        EXPECT_EQ(CanvasViewProbe::screenCopyCache(view).has_value(), step.size.has_value());
    }
    // The copy shows the picture.
    view.setZoom(0.3);
    const std::optional<QImage> copy = view.screenCopy();
    ASSERT_TRUE(copy);
    EXPECT_EQ(TestImages::pixel(*copy, 700, 300), QColor(Qt::darkCyan));
}

TEST(CanvasScreenCopy, AnyChangeOfWhatShowsMakesANewCopy)
{
    SharedSettingsGuard guard;
    Alone alone(2000, 1000);
    CanvasView &view = *alone.view;
    view.setZoom(0.3);
    ASSERT_TRUE(view.screenCopy());
    // The opacity is written without telling the view, so the next call has to notice the
    // difference by itself.
    alone.model->layers.front()->opacity = 0.5;  // a new fingerprint
    ASSERT_TRUE(view.screenCopy());
    EXPECT_EQ(CanvasViewProbe::screenCopyRenders(view), 2);

    // Nothing is used while something floats, a preview or an adjustment preview shows.
    alone.model->floating = FloatingSelection{TestImages::filled(4, 4, Qt::red), QRectF(0, 0, 4, 4), {}, false, {}};
    EXPECT_FALSE(view.screenCopy());
    EXPECT_FALSE(CanvasViewProbe::screenCopyCache(view));
    // Each state is cleared before the next is set, so every refusal has a single cause.
    alone.model->floating.reset();
    CanvasViewProbe::pending(view) = DrawSpec{};
    EXPECT_FALSE(view.screenCopy());
    CanvasViewProbe::pending(view).reset();
    alone.model->adjustPreviews.insert(alone.model->layers.front()->id, QImage(2000, 1000, QImage::Format_RGBA8888_Premultiplied));
    EXPECT_FALSE(view.screenCopy());
}

TEST(CanvasScreenCopy, APictureUnderAMillionPixelsNeverUsesOne)
{
    SharedSettingsGuard guard;
    // 999 by 1000 is 999,000 pixels, just under the limit. The zoom is small enough for a copy, so
    // only the picture's size can rule it out.
    Alone alone(999, 1000);
    alone.view->setZoom(0.05);
    EXPECT_FALSE(alone.view->screenCopy());
}

TEST(CanvasScreenCopy, AMatchingSeedIsAdoptedWithoutCompositing)
{
    SharedSettingsGuard guard;
    Alone alone(2000, 1000);
    CanvasView &view = *alone.view;
    // The seed is 1400 wide, where a copy made by the view would be 1500, so size and colour both
    // show which one was used.
    const QImage seed = TestImages::filled(1400, 700, Qt::magenta);
    alone.model->screenSeed = CanvasModel::ScreenSeed{{1, 2, 3}, seed};  // another key
    view.setZoom(0.3);
    std::optional<QImage> copy = view.screenCopy();
    ASSERT_TRUE(copy);
    EXPECT_EQ(CanvasViewProbe::screenCopyRenders(view), 1);
    EXPECT_NE(TestImages::pixel(*copy, 5, 5), QColor(Qt::magenta));

    // The copy composited above would otherwise be reused and the seed never looked at.
    CanvasViewProbe::screenCopyCache(view).reset();
    alone.model->screenSeed = CanvasModel::ScreenSeed{alone.model->renderSeed(), seed};
    copy = view.screenCopy();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->size(), seed.size());
    // Still 1 from the mismatched key above: adopting the seed did not composite.
    EXPECT_EQ(CanvasViewProbe::screenCopyRenders(view), 1);
    // And a smaller copy later comes from it, still without compositing.
    view.setZoom(0.1);
    copy = view.screenCopy();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->size(), QSize(500, 250));
    EXPECT_EQ(TestImages::pixel(*copy, 5, 5), QColor(Qt::magenta));
    EXPECT_EQ(CanvasViewProbe::screenCopyRenders(view), 1);
}

} // namespace
