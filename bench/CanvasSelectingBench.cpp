// The Move tool and the selection drags against their floors in the same run: a 200-event drag
// of 10 objects among 1000 (about 3000 guides per axis, gathered once) against one linear pass
// over the guide lists; moving a 3000 × 2000 floating selection on a 6000 × 4000 picture (time
// and repainted area per event) against a whole-viewport repaint; the rubber band's release
// over 1000 objects against one pass over their bounding rects.
#include "BenchSupport.h"
#include "CanvasViewport.h"
#include "PaintArea.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QUuid>

#include <cmath>

namespace {

constexpr int width = 6000;
constexpr int height = 4000;

// 1000 small filled rectangles and ellipses spread over the picture, on one transparent layer.
std::unique_ptr<CanvasModel> thousandObjects()
{
    auto model = CanvasModel::blank(width, height);
    QRandomGenerator rng{9};
    for (int i = 0; i < 1000; ++i) {
        const QPointF a(rng.bounded(width - 200.0), rng.bounded(height - 200.0));
        model->activeLayer().objects.append(MarkObject{
            .tool = i % 2 ? Tool::rectangle : Tool::ellipse, .a = a,
            .b = a + QPointF(30 + rng.bounded(150.0), 30 + rng.bounded(150.0)), .left = QStringLiteral("#000000"),
            .right = QStringLiteral("#808080"), .size = 4, .style = ShapeStyle::both});
    }
    model->activeLayer().objectsDidChange();
    return model;
}

void useTool(Tool tool)
{
    ToolSettings &settings = *ToolSettings::shared();
    settings.setTool(tool);
    settings.setSnaps(true);
}

// One iteration is a 200-event drag of the ten selected objects, press to release.
void BM_MoveTenOfAThousandObjects(benchmark::State &state)
{
    useTool(Tool::move);
    CanvasViewport viewport(thousandObjects(), 0.25, false);
    CanvasModel &model = *viewport.model;
    QList<QUuid> ten;
    for (int i = 0; i < 10; ++i)
        ten.append(model.activeLayer().objects[999 - i * 97].id);
    qint64 eventNanos = 0;
    qint64 handlingNanos = 0;
    for (auto _ : state) {
        // The topmost object is one of the ten: the press takes the ten along.
        const QPointF start = model.activeLayer().objects[999].rect().center();
        model.selectObjects(ten);
        viewport.press(start);
        if (!std::holds_alternative<CanvasDrag::MoveObjects>(viewport.canvas->drag()) || model.selectedObjects().size() != 10)
            return state.SkipWithError("the press did not take the ten objects");
        QElapsedTimer timer;
        for (int i = 1; i <= 200; ++i) {
            timer.start();
            viewport.drag(start + QPointF(i * 3.3, i * 1.7));
            handlingNanos += timer.nsecsElapsed();
            QCoreApplication::processEvents();
            eventNanos += timer.nsecsElapsed();
        }
        viewport.release(start + QPointF(660, 340));
        QCoreApplication::processEvents();
        viewport.undo.undo();  // the next round starts from the same place
    }
    state.counters["event_us"] = double(eventNanos) / 1e3 / double(state.iterations()) / 200;
    state.counters["handling_us"] = double(handlingNanos) / 1e3 / double(state.iterations()) / 200;
    state.counters["gathered_per_drag"] =
        double(viewport.canvas->guideGatherings()) / double(state.iterations());
}
BENCHMARK(BM_MoveTenOfAThousandObjects)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: the guides of the thousand objects, each axis walked once for one rect.
void BM_GuidePass(benchmark::State &state)
{
    auto model = thousandObjects();
    const SnapGuides guides = model->snapGuides({});
    const QRectF rect(1000, 1000, 200, 150);
    for (auto _ : state)
        benchmark::DoNotOptimize(guides.snap(rect, 24));
    state.counters["xs"] = double(guides.xs.size());
    state.counters["ys"] = double(guides.ys.size());
}
BENCHMARK(BM_GuidePass)->Unit(benchmark::kMicrosecond);

std::unique_ptr<CanvasModel> photoWithFloating()
{
    auto model = CanvasModel::blank(width, height);
    model->layers.clear();
    model->layers.push_back(Layer::fromImage(QUuid::createUuid(), QStringLiteral("Photo"),
                                             BenchSupport::photo(width, height, 5), width, height, QPointF(0, 0), 1,
                                             true, {}, false));
    QPainterPath outline;
    outline.addRect(QRectF(0, 0, 3000, 2000));
    model->floating = FloatingSelection{BenchSupport::photo(3000, 2000, 6), QRectF(1500, 1000, 3000, 2000), outline,
                                        false, {}};
    return model;
}

// Arg 0: one drag event of the floating selection and its repaint; 1: a whole-viewport repaint.
void BM_MoveFloating(benchmark::State &state)
{
    const bool whole = state.range(0) != 0;
    useTool(Tool::move);
    CanvasViewport viewport(photoWithFloating(), 0.25, false);
    const QPointF start(3000, 2000);
    viewport.press(start);
    QCoreApplication::processEvents();
    PaintArea painted;
    viewport.canvas->installEventFilter(&painted);
    const QRect visible = viewport.visible();
    int i = 0;
    for (auto _ : state) {
        ++i;
        if (whole) {
            viewport.repaint(visible);
        } else {
            viewport.drag(start + QPointF(i % 40 * 4, i % 30 * 3));
            QCoreApplication::processEvents();
        }
    }
    viewport.canvas->removeEventFilter(&painted);
    viewport.release(start);
    state.counters["area_share"] =
        double(painted.area) / double(state.iterations()) / (double(visible.width()) * visible.height());
}
BENCHMARK(BM_MoveFloating)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The release of a rubber band across the whole picture over a thousand objects.
void BM_RubberBandRelease(benchmark::State &state)
{
    useTool(Tool::move);
    CanvasViewport viewport(thousandObjects(), 0.25, false);
    CanvasModel &model = *viewport.model;
    // From well outside the canvas handles' reach, across the lower half.
    const QPointF from(-200, -200);
    const QPointF to(width + 200, height / 2.0);
    for (auto _ : state) {
        state.PauseTiming();
        model.setSelectedObjectID(std::nullopt);
        viewport.press(from, Qt::ShiftModifier);
        viewport.drag(to, Qt::ShiftModifier);
        state.ResumeTiming();
        viewport.release(to, Qt::ShiftModifier);
    }
    state.counters["picked"] = double(model.selectedObjects().size());
    if (model.width != width)
        state.SkipWithError("the press took a canvas handle");
}
BENCHMARK(BM_RubberBandRelease)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BoundingRectPass(benchmark::State &state)
{
    auto model = thousandObjects();
    QList<QRectF> rects;
    for (const MarkObject &object : model->activeLayer().objects)
        rects.append(object.rect());
    const QRectF band(-200, -200, width + 400, height / 2.0 + 200);
    for (auto _ : state) {
        int picked = 0;
        for (const QRectF &r : rects)
            picked += band.intersects(r);
        benchmark::DoNotOptimize(picked);
    }
}
BENCHMARK(BM_BoundingRectPass)->Unit(benchmark::kMicrosecond);

} // namespace
