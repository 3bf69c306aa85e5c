#include "ModelFixtures.h"

#include "model/Adjustment.h"
#include "support/ProcessLimits.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

using Kind = Adjustment::Kind;

namespace {

// Every channel varies, alpha too, so every kind changes something.
QImage varied(int w, int h)
{
    QImage image(w, h, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uchar *p = image.scanLine(y) + x * 4;
            const int a = (x + y) % 5 == 0 ? 160 : 255;
            p[0] = uchar((x * 13 + y * 5) % 256 * a / 255);
            p[1] = uchar((x * 3 + y * 29) % 256 * a / 255);
            p[2] = uchar((x * 71 + y * 17) % 256 * a / 255);
            p[3] = uchar(a);
        }
    return image;
}

// Values well away from each parameter's starting one, so no kind is a no-op.
std::vector<double> strongValues(Kind kind)
{
    std::vector<double> values;
    for (const Adjustment::Param &p : params(kind))
        values.push_back(p.lower + (p.upper - p.lower) * (p.initial > (p.lower + p.upper) / 2 ? 0.2 : 0.8));
    return values;
}

std::unique_ptr<ModelHarness> modelWith(const QImage &image)
{
    auto h = std::make_unique<ModelHarness>(CanvasModel::blank(image.width(), image.height()));
    h->model->activeLayer().replaceBacking(image);
    return h;
}

void select(CanvasModel &model, QRectF rect)
{
    model.applySelection(*Selection::fromPath(rectPath(rect), false, model.width, model.height),
                         SelectionMode::replace, QStringLiteral("Select"));
}

} // namespace

// What the preview shows is what applying gives, byte for byte: without a selection, with a
// selection near an object that a blur reaches but applying leaves as an object, and with a
// floating selection, which alone changes.
TEST(AdjustmentPreview, EqualsTheAppliedPixelsForEveryKind)
{
    enum class Scene { noSelection, objectWithinReach, floating };
    for (Kind kind : allCases<Kind>()) {
        for (Scene scene : {Scene::noSelection, Scene::objectWithinReach, Scene::floating}) {
            SCOPED_TRACE(rawValue(kind).toStdString() + " scene " + std::to_string(int(scene)));
            auto h = modelWith(varied(40, 30));
            CanvasModel &model = *h->model;
            model.activeLayer().objects = {filledBox({21, 5, 4, 4}, QColor(250, 20, 120)),
                                           filledBox({3, 22, 5, 5}, QColor(10, 200, 40))};
            model.activeLayer().objectsDidChange();
            std::vector<double> values = strongValues(kind);
            if (scene == Scene::objectWithinReach && (kind == Kind::blur || kind == Kind::motionBlur))
                values[0] = 40;  // reaches the object beside the selection
            if (scene != Scene::noSelection)
                select(model, {0, 0, 20, 20});
            if (scene == Scene::floating) {
                model.liftSelection(false);
                ASSERT_TRUE(model.floating);
            }
            const Adjustment adjustment{kind, values, false, scene != Scene::noSelection};
            ASSERT_FALSE(adjustment.hasNoEffect());

            ASSERT_TRUE(model.previewAdjustment(adjustment));
            QImage preview;
            if (scene == Scene::floating) {
                EXPECT_TRUE(model.adjustPreviews.isEmpty());
                ASSERT_TRUE(model.adjustFloatingPreview);
                preview = model.adjustFloatingPreview->image.copy();
            } else {
                ASSERT_EQ(model.adjustPreviews.size(), 1);
                preview = model.adjustPreviews.value(model.activeLayer().id).copy();
            }
            const QImage layerBefore = model.activeLayer().renderedImage().copy();
            const QImage floatingBefore = model.floating ? model.floating->flattened().image.copy() : QImage();

            ASSERT_TRUE(model.applyAdjustment(adjustment));
            const QImage applied =
                scene == Scene::floating ? model.floating->image : model.activeLayer().renderedImage();
            ASSERT_EQ(preview.size(), applied.size());
            ASSERT_EQ(preview.format(), applied.format());
            int differing = 0;
            for (int y = 0; y < applied.height(); ++y)
                differing += std::memcmp(preview.constScanLine(y), applied.constScanLine(y), size_t(applied.width()) * 4) != 0;
            EXPECT_EQ(differing, 0) << "rows differ";
            EXPECT_NE(applied, scene == Scene::floating ? floatingBefore : layerBefore) << "the kind changed nothing";
            if (scene == Scene::floating) {
                EXPECT_TRUE(model.activeLayer().renderedImage() == layerBefore);
            }
        }
    }
}

namespace {

// In the child: caps the address space just above what it uses, so no working copy of the
// picture fits, and applies a blur. Answers 0 when the apply reported failure and left the
// layer, its objects and the history as they were.
int blurUnderCap(ModelHarness &h, const QImage &before)
{
    if (!ProcessLimits::capAddressSpaceAboveUse(16u << 20))  // less than one 36 MB bitmap
        return 2;
    const bool done = h.model->applyAdjustment({Kind::blur, {30}, false, false});
    const bool untouched = h.model->activeLayer().objects.size() == 1 && h.edits == 0 && !h.undo.canUndo()
        && h.model->activeLayer().pixelImage().constBits() == before.constBits();
    std::fflush(nullptr);
    return !done && untouched ? 0 : 1;
}

} // namespace

TEST(AdjustmentApplyDeathTest, AFilterWithoutMemoryChangesNothingAndSaysSo)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers reserve terabytes of shadow memory, so an address-space cap says nothing.
    GTEST_SKIP() << "address-space caps cannot be used under a sanitizer";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto h = modelWith(TestImages::filled(3000, 3000, Qt::white));
    h->model->activeLayer().objects = {filledBox({2, 2, 8, 8}, Qt::blue)};
    h->model->activeLayer().objectsDidChange();
    const QImage before = h->model->activeLayer().pixelImage();
    EXPECT_EXIT(_exit(blurUnderCap(*h, before)), ::testing::ExitedWithCode(0), "");
    // Without the cap the same blur works.
    EXPECT_TRUE(h->model->applyAdjustment({Kind::blur, {30}, false, false}));
    EXPECT_TRUE(h->model->activeLayer().objects.isEmpty());
}
