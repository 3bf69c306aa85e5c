// The object tools on 24-megapixel pictures against their floors in the same run: a filled
// rectangle with a shadow painted through an antialiased elliptical selection (with the pixels
// its mask blend touched) against ImageMagick drawing the same rectangle; a Magnifier press on
// a five-layer picture against vips cutting out and enlarging the same square.
#include "canvas/CanvasView.h"
#include "canvas/LayerWrite.h"
#include "model/CanvasModel.h"
#include "model/Selection.h"
#include "objects/ToolSettings.h"

#include "BenchSupport.h"
#include "CanvasViewport.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QUuid>

#include <algorithm>

namespace {

constexpr int width = 6000;
constexpr int height = 4000;

const QImage &photo()
{
    static const QImage picture = BenchSupport::photo(width, height, 5);
    return picture;
}

std::unique_ptr<CanvasModel> pictureOf(const QList<QImage> &images)
{
    auto model = CanvasModel::blank(width, height);
    model->layers.clear();
    for (int i = 0; i < images.size(); ++i)
        model->layers.push_back(Layer::fromImage(QUuid::createUuid(), QStringLiteral("Layer %1").arg(i + 1),
                                                 images[i], width, height, QPointF(0, 0), 1, true, {}, false));
    model->setActiveIndex(int(images.size()) - 1);
    return model;
}

const QRectF rectangle(2400, 1500, 1200, 800);

MarkObject shadowedRectangle()
{
    return MarkObject{.tool = Tool::rectangle, .a = rectangle.topLeft(), .b = rectangle.bottomRight(),
                      .left = QStringLiteral("#C83C1E"), .right = QStringLiteral("#C83C1E"), .size = 8,
                      .style = ShapeStyle::both, .shadow = ObjectShadow{8, 10, 0.5}};
}

// ---- A painted rectangle through an antialiased elliptical selection -------------------------

// One iteration places the rectangle ("Editable" off): bake, paint through the mask, undo step,
// thumbnails (Arg 1), or only paints it (Arg 0). Counter: the pixels blended through the mask,
// against the layer's.
void BM_PaintedRectangleThroughSelection(benchmark::State &state)
{
    const bool whole = state.range(0) != 0;
    ToolSettings::shared()->setKeepsObjects(false);
    ToolSettings::shared()->setAddsOnNewLayer(false);
    CanvasViewport viewport(pictureOf({photo()}), 0.15, false);
    QPainterPath ellipse;
    ellipse.addEllipse(QRectF(300, 300, 5400, 3400));
    viewport.model->selection = Selection::fromPath(ellipse, true, width, height);
    const qint64 blendedBefore = LayerWrite::blendedPixels();
    for (auto _ : state) {
        if (whole)
            viewport.canvas->placeObject(shadowedRectangle());
        else
            viewport.canvas->bakeNewObject(shadowedRectangle());
    }
    const double blended = double(LayerWrite::blendedPixels() - blendedBefore) / double(state.iterations());
    state.counters["blended_px"] = blended;
    state.counters["blended_share_of_layer"] = blended / (double(width) * height);
    ToolSettings::shared()->setKeepsObjects(true);
}
BENCHMARK(BM_PaintedRectangleThroughSelection)->Arg(1)->Arg(0)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

// convert drawing the same rectangle (stroked and filled, no shadow, no mask), less the time it
// takes to read and write the same picture.
void BM_MagickRectangle(benchmark::State &state)
{
    if (QStandardPaths::findExecutable(QStringLiteral("convert")).isEmpty())
        return state.SkipWithError("ImageMagick is not installed");
    const QRectF r = rectangle;
    const QString box = QStringLiteral("rectangle %1,%2 %3,%4")
                            .arg(r.left())
                            .arg(height - r.bottom())
                            .arg(r.right())
                            .arg(height - r.top());
    const QStringList draw = {QStringLiteral("-fill"),   QStringLiteral("#C83C1E"),     QStringLiteral("-stroke"),
                              QStringLiteral("#C83C1E"), QStringLiteral("-strokewidth"), QStringLiteral("8"),
                              QStringLiteral("-draw"),   box};
    const QString picture = BenchSupport::magickCopy(photo(), QStringLiteral("objects-photo"));
    for (auto _ : state)
        state.SetIterationTime(BenchSupport::magickDrawSeconds(picture, draw));
}
BENCHMARK(BM_MagickRectangle)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// ---- A Magnifier press on a five-layer picture -------------------------------------------------

// One iteration is the press (the loupe made, its lens picture rendered from the five layers,
// the redraw asked for) and its release outside the timing.
void BM_MagnifierPress(benchmark::State &state)
{
    ToolSettings &settings = *ToolSettings::shared();
    settings.setTool(Tool::loupe);
    settings.setSize(140);
    settings.setMagnify(2);
    settings.setAddsOnNewLayer(false);
    CanvasViewport viewport(pictureOf(BenchSupport::fiveLayers(width, height)), 0.15, false);
    QCoreApplication::processEvents();
    const QPointF p(3000, 2000);
    for (auto _ : state) {
        viewport.press(p);
        state.PauseTiming();
        viewport.release(p);
        viewport.undo.undo();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MagnifierPress)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

// vips cutting the 70-pixel source square out of the composite and enlarging it to 140: two
// processes from vips's own format.
void BM_VipsExtractAndResize(benchmark::State &state)
{
    const QString vips = QStandardPaths::findExecutable(QStringLiteral("vips"));
    if (vips.isEmpty())
        return state.SkipWithError("vips is not installed");
    const QString raw = BenchSupport::scratchFile(QStringLiteral("five.rgba"));
    const QString in = BenchSupport::scratchFile(QStringLiteral("five.v"));
    const QString square = BenchSupport::scratchFile(QStringLiteral("five-square.v"));
    const QString lens = BenchSupport::scratchFile(QStringLiteral("five-lens.v"));
    {
        auto model = pictureOf(BenchSupport::fiveLayers(width, height));
        const QImage composite = model->flatten(false);
        QFile file(raw);
        if (!file.open(QIODevice::WriteOnly))
            return state.SkipWithError("no scratch file");
        for (int y = 0; y < height; ++y)
            file.write(reinterpret_cast<const char *>(composite.constScanLine(y)), qint64(width) * 4);
    }
    BenchSupport::toolSeconds(vips, {QStringLiteral("rawload"), raw, in, QString::number(width),
                                     QString::number(height), QStringLiteral("4")});
    for (auto _ : state) {
        const double cut = BenchSupport::toolSeconds(
            vips, {QStringLiteral("extract_area"), in, square, QStringLiteral("2965"), QStringLiteral("1965"),
                   QStringLiteral("70"), QStringLiteral("70")});
        const double enlarged =
            BenchSupport::toolSeconds(vips, {QStringLiteral("resize"), square, lens, QStringLiteral("2")});
        state.SetIterationTime(cut + enlarged);
    }
}
BENCHMARK(BM_VipsExtractAndResize)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
