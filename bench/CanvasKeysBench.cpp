// Sixty Move-tool arrow nudges of a whole 24-megapixel layer, each its own "Nudge" step: the
// memory their undo steps hold, against the size of the one layer in the same run. The first
// nudge lifts the layer (its pixels before, the emptied layer, the lifted copy); the later ones
// only move the floating selection, so their snapshots share those buffers.
#include "BenchSupport.h"
#include "CanvasViewport.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QKeyEvent>

#include <malloc.h>

namespace {

constexpr int width = 6000;
constexpr int height = 4000;

double allocatedMiB()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1 << 20);
}

std::unique_ptr<CanvasModel> photoModel()
{
    auto model = CanvasModel::blank(width, height);
    model->layers.clear();
    model->layers.push_back(Layer::fromImage(QUuid::createUuid(), QStringLiteral("Layer 1"),
                                             BenchSupport::photo(width, height, 3), width, height, QPointF(0, 0), 1,
                                             true, {}, false));
    model->setActiveIndex(0);
    return model;
}

void BM_SixtyMoveToolNudges(benchmark::State &state)
{
    ToolSettings::shared()->setTool(Tool::move);
    for (auto _ : state) {
        state.PauseTiming();
        CanvasViewport viewport(photoModel(), 0.25, false);
        viewport.model->activeLayer().backingForWriting();  // decoded before the count
        QCoreApplication::processEvents();
        const double start = allocatedMiB();
        int steps = 0;
        QObject::connect(&viewport.undo, &UndoManager::changeDone, [&] { ++steps; });
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 60; ++i) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
            QCoreApplication::sendEvent(viewport.canvas, &press);
        }
        const double seconds = clock.nsecsElapsed() / 1e9;
        state.PauseTiming();
        const double layerMiB = double(width) * height * 4 / (1 << 20);
        QCoreApplication::processEvents();
        state.counters["steps"] = steps;
        state.counters["msPerNudge"] = seconds * 1000 / 60;
        state.counters["layerMiB"] = layerMiB;
        state.counters["historyMiB"] = double(viewport.undo.totalCost()) / (1 << 20);
        state.counters["historyInLayers"] = double(viewport.undo.totalCost()) / (1 << 20) / layerMiB;
        state.counters["allocatorMiB"] = allocatedMiB() - start;
        state.counters["allocatorInLayers"] = (allocatedMiB() - start) / layerMiB;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SixtyMoveToolNudges)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
