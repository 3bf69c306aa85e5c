// The canvas view's drawing against its floors in the same run: a full repaint of a 1920 × 1080
// viewport over a 6000 × 4000, five-layer picture at zoom 0.15 (the reduced copy), 1 and 8 (the
// grid), against one QPainter::drawImage of the picture composited beforehand; a 200 × 200
// partial repaint with a stroke preview; building the reduced copy against `vips resize` to the
// same size; the area an ants tick and a brush hover repaint; the cursor hit test over 1000
// objects against one pass over their bounding rects.
#include "canvas/CanvasScrollView.h"
#include "canvas/CanvasView.h"
#include "canvas/CenteringClipView.h"
#include "editor/status/EditorStatus.h"
#include "model/CanvasModel.h"
#include "objects/ToolSettings.h"

#include "BenchSupport.h"
#include "CanvasViewport.h"
#include "PaintArea.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPaintEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTimer>
#include <QUuid>

#include <memory>

// The benchmark's own key to the view's state fields (the tests have theirs).
struct CanvasViewProbe {
    static std::optional<DrawSpec> &pending(CanvasView &v) { return v.m_pending; }
    static std::optional<QPointF> &hoverView(CanvasView &v) { return v.m_hoverView; }
    static void stopAnts(CanvasView &v) { v.m_antsTimer->stop(); }
};

namespace {

constexpr int width = 6000;
constexpr int height = 4000;

QImage layerImage(int index)
{
    if (index == 0)
        return BenchSupport::photo(width, height, 7);
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QRandomGenerator rng{quint32(index)};
    for (int i = 0; i < 10; ++i) {
        const QColor colour = QColor::fromHsv(int(rng.bounded(360)), 200, 230, 120 + int(rng.bounded(120)));
        painter.setPen(QPen(colour, 10 + rng.bounded(40)));
        painter.setBrush(i % 2 ? QBrush(colour) : Qt::NoBrush);
        painter.drawEllipse(QRectF(rng.bounded(width), rng.bounded(height), 300 + rng.bounded(1500), 300 + rng.bounded(1500)));
    }
    return image;
}

const QList<QImage> &layerImages()
{
    static const QList<QImage> images = [] {
        QList<QImage> out;
        for (int i = 0; i < 5; ++i)
            out.append(layerImage(i));
        return out;
    }();
    return images;
}

std::unique_ptr<CanvasModel> fiveLayers()
{
    auto model = CanvasModel::blank(width, height);
    model->layers.clear();
    for (int i = 0; i < 5; ++i)
        model->layers.push_back(Layer::fromImage(QUuid::createUuid(), QStringLiteral("Layer %1").arg(i + 1),
                                                 layerImages()[i], width, height, QPointF(0, 0), 1, true, {}, false));
    model->setActiveIndex(4);
    return model;
}

// The five-layer picture in the 1920 × 1080 window.
struct Viewport : CanvasViewport {
    explicit Viewport(double zoom) : CanvasViewport(fiveLayers(), zoom, true) {}
};

void BM_FullRepaint(benchmark::State &state)
{
    const double zoom = state.range(0) / 100.0;
    Viewport viewport(zoom);
    const QRect visible = viewport.visible();
    viewport.repaint(visible);  // the reduced copy is made once, outside the timing
    for (auto _ : state)
        viewport.repaint(visible);
    state.counters["zoom"] = zoom;
    state.counters["pixels"] = double(visible.width()) * visible.height();
}
BENCHMARK(BM_FullRepaint)->Arg(15)->Arg(100)->Arg(800)->Unit(benchmark::kMillisecond);

// The floor: the picture composited once beforehand, drawn with one drawImage at the zoom.
void BM_FullRepaintFloor(benchmark::State &state)
{
    const double zoom = state.range(0) / 100.0;
    QImage composite(width, height, QImage::Format_RGBA8888_Premultiplied);
    composite.fill(Qt::transparent);
    {
        QPainter painter(&composite);
        for (const QImage &layer : layerImages())
            painter.drawImage(0, 0, layer);
    }
    QImage target(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&target);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, zoom < 2);
        painter.scale(zoom, zoom);
        painter.drawImage(0, 0, composite);
    }
    state.counters["zoom"] = zoom;
}
BENCHMARK(BM_FullRepaintFloor)->Arg(15)->Arg(100)->Arg(800)->Unit(benchmark::kMillisecond);

// A 200 × 200 repaint with a stroke preview set (so no reduced copy): its cost follows the
// repainted area, not the picture.
void BM_RepaintWithPreview(benchmark::State &state)
{
    const bool partial = state.range(0) != 0;
    Viewport viewport(0.15);
    QPainterPath stroke;
    stroke.moveTo(1000, 1000);
    stroke.lineTo(2000, 1500);
    CanvasViewProbe::pending(*viewport.canvas) = DrawSpec{.path = stroke, .stroke = Qt::red, .lineWidth = 30};
    const QRect visible = viewport.visible();
    const QRect area = partial ? QRect(visible.center() - QPoint(100, 100), QSize(200, 200)) : visible;
    viewport.repaint(area);
    for (auto _ : state)
        viewport.repaint(area);
    state.counters["pixels"] = double(area.width()) * area.height();
}
// 1: the 200 × 200 partial repaint; 0: the whole viewport with the same preview, for scale.
BENCHMARK(BM_RepaintWithPreview)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The reduced copy at zoom 0.15 on one pixel per point: wanted 900, factor 0.1875, 1125 × 750.
void BM_ReducedCopy(benchmark::State &state)
{
    auto model = fiveLayers();
    EditorStatus status;
    QWidget window;
    auto *canvas = new CanvasView(*model, status);
    canvas->setParent(&window);
    window.show();
    canvas->setZoom(0.15);
    for (auto _ : state) {
        // A changed fingerprint each time, so a new copy is composited from the layers.
        model->layers.front()->opacity = model->layers.front()->opacity == 1 ? 0.999 : 1;
        const std::optional<QImage> copy = canvas->screenCopy();
        if (!copy || copy->size() != QSize(1125, 750))
            state.SkipWithError("unexpected copy");
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_ReducedCopy)->Unit(benchmark::kMillisecond)->Iterations(5);

// vips resizing the composited picture to the same size, whole process, from its own format.
void BM_ReducedCopyVips(benchmark::State &state)
{
    const QString vips = QStandardPaths::findExecutable(QStringLiteral("vips"));
    if (vips.isEmpty()) {
        state.SkipWithError("vips is not installed");
        return;
    }
    const QString raw = BenchSupport::scratchFile(QStringLiteral("canvas.rgba"));
    const QString in = BenchSupport::scratchFile(QStringLiteral("canvas.v"));
    const QString out = BenchSupport::scratchFile(QStringLiteral("canvas-small.v"));
    {
        QImage composite(width, height, QImage::Format_RGBA8888_Premultiplied);
        composite.fill(Qt::transparent);
        QPainter painter(&composite);
        for (const QImage &layer : layerImages())
            painter.drawImage(0, 0, layer);
        painter.end();
        QFile file(raw);
        if (!file.open(QIODevice::WriteOnly))
            return state.SkipWithError("no scratch file");
        for (int y = 0; y < height; ++y)
            file.write(reinterpret_cast<const char *>(composite.constScanLine(y)), qint64(width) * 4);
    }
    BenchSupport::toolSeconds(vips, {QStringLiteral("rawload"), raw, in, QString::number(width), QString::number(height),
                                     QStringLiteral("4")});
    for (auto _ : state)
        state.SetIterationTime(BenchSupport::toolSeconds(vips, {QStringLiteral("resize"), in, out, QStringLiteral("0.1875")}));
}
BENCHMARK(BM_ReducedCopyVips)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);


void BM_AntsTickAndHoverArea(benchmark::State &state)
{
    Viewport viewport(0.25);
    CanvasView &canvas = *viewport.canvas;
    QPainterPath outline;
    outline.addRect(QRectF(2000, 1500, 600, 400));
    viewport.model->selection = Selection::fromPath(outline, false, width, height);
    viewport.model->onSelectionChange();
    CanvasViewProbe::stopAnts(canvas);
    ToolSettings::shared()->setTool(Tool::brush);
    QCoreApplication::processEvents();
    PaintArea ants;
    PaintArea hover;
    const double whole = double(viewport.visible().width()) * viewport.visible().height();
    for (auto _ : state) {
        canvas.installEventFilter(&ants);
        canvas.antsTick();
        QCoreApplication::processEvents();
        canvas.removeEventFilter(&ants);
        canvas.installEventFilter(&hover);
        canvas.trackPointer(canvas.viewPoint(QPointF(3000 + state.iterations() % 50, 2000)));
        QCoreApplication::processEvents();
        canvas.removeEventFilter(&hover);
    }
    state.counters["ants_share"] = double(ants.area) / double(state.iterations()) / whole;
    state.counters["hover_share"] = double(hover.area) / double(state.iterations()) / whole;
}
BENCHMARK(BM_AntsTickAndHoverArea)->Iterations(50)->Unit(benchmark::kMillisecond);

// The Move tool's cursor over a layer of 1000 objects, at a point that misses them all (every
// object is tried).
std::unique_ptr<CanvasModel> thousandObjects()
{
    auto model = CanvasModel::blank(4000, 3000);
    QRandomGenerator rng{5};
    for (int i = 0; i < 1000; ++i) {
        const QPointF a(rng.bounded(3800.0), rng.bounded(2800.0));
        model->activeLayer().objects.append(
            MarkObject{.tool = i % 2 ? Tool::rectangle : Tool::ellipse, .a = a, .b = a + QPointF(30 + rng.bounded(150.0), 30 + rng.bounded(150.0)),
                       .left = QStringLiteral("#000000"), .size = 4});
    }
    model->activeLayer().objectsDidChange();
    return model;
}

void BM_CursorOverObjects(benchmark::State &state)
{
    auto model = thousandObjects();
    EditorStatus status;
    CanvasView canvas(*model, status);
    ToolSettings::shared()->setTool(Tool::move);
    const QPointF miss = canvas.viewPoint(QPointF(-50, -50));
    for (auto _ : state)
        benchmark::DoNotOptimize(canvas.cursorAt(miss));
}
BENCHMARK(BM_CursorOverObjects)->Unit(benchmark::kMicrosecond);

void BM_CursorFloorBoundingRects(benchmark::State &state)
{
    auto model = thousandObjects();
    QList<QRectF> rects;
    for (const MarkObject &object : model->activeLayer().objects)
        rects.append(object.rect());
    const QPointF miss(-50, -50);
    for (auto _ : state) {
        int hit = -1;
        for (int i = int(rects.size()) - 1; i >= 0; --i)
            if (rects[i].contains(miss)) {
                hit = i;
                break;
            }
        benchmark::DoNotOptimize(hit);
    }
}
BENCHMARK(BM_CursorFloorBoundingRects)->Unit(benchmark::kMicrosecond);

} // namespace
