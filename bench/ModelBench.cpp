#include <malloc.h>
// The magic wand against ImageMagick's flood fill, and the memory undo steps cost.
#include "model/CanvasModel.h"
#include "model/Selection.h"
#include "objects/Tool.h"
#include "platform/CanvasPainter.h"
#include "platform/UndoManager.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstring>

namespace {

constexpr int W = 6000, H = 4000;

const QImage &uniformPicture()
{
    static const QImage image = [] {
        QImage i(W, H, QImage::Format_RGBA8888_Premultiplied);
        i.fill(QColor(40, 90, 160));
        return i;
    }();
    return image;
}

// Noise in the low bits: a tolerance of 8 still joins most pixels, with ragged runs.
const QImage &noisyPicture()
{
    static const QImage image = [] {
        QImage i(W, H, QImage::Format_RGBA8888_Premultiplied);
        QRandomGenerator rng(7);
        for (int y = 0; y < H; ++y) {
            uchar *row = i.scanLine(y);
            for (int x = 0; x < W; ++x) {
                const quint32 r = rng.generate();
                row[x * 4] = uchar(100 + (r & 15));
                row[x * 4 + 1] = uchar(100 + ((r >> 4) & 15));
                row[x * 4 + 2] = uchar(100 + ((r >> 8) & 15));
                row[x * 4 + 3] = 255;
            }
        }
        return i;
    }();
    return image;
}

void BM_WandContiguousUniform(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(magicWandMask(uniformPicture(), 0, true, QPointF(10, 10)));
    state.SetBytesProcessed(state.iterations() * qint64(W) * H * 4);
}
BENCHMARK(BM_WandContiguousUniform)->Unit(benchmark::kMillisecond);

void BM_WandContiguousNoisy(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(magicWandMask(noisyPicture(), 8, true, QPointF(10, 10)));
    state.SetBytesProcessed(state.iterations() * qint64(W) * H * 4);
}
BENCHMARK(BM_WandContiguousNoisy)->Unit(benchmark::kMillisecond);

// The floor: one read of the picture and one write of a mask.
void BM_OneMemoryPass(benchmark::State &state)
{
    QImage mask(W, H, QImage::Format_Grayscale8);
    for (auto _ : state) {
        const QImage &p = uniformPicture();
        const quint32 ref = *reinterpret_cast<const quint32 *>(p.constBits());
        for (int y = 0; y < H; ++y) {
            const quint32 *row = reinterpret_cast<const quint32 *>(p.constScanLine(y));
            uchar *m = mask.scanLine(y);
            for (int x = 0; x < W; ++x)
                m[x] = row[x] == ref ? 255 : 0;
        }
        benchmark::DoNotOptimize(mask.constBits());
    }
    state.SetBytesProcessed(state.iterations() * qint64(W) * H * 4);
}
BENCHMARK(BM_OneMemoryPass)->Unit(benchmark::kMillisecond);

// ImageMagick's flood fill on the same picture (its own MPC format, so decoding costs little),
// with a plain copy of the same file subtracted.

void magickFloodFill(benchmark::State &state, const QImage &picture, const QString &fuzz)
{
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("in.png"));
    const QString mpc = dir.filePath(QStringLiteral("in.mpc"));
    picture.convertToFormat(QImage::Format_RGB32).save(png);
    QProcess::execute(QStringLiteral("convert"), {png, mpc});
    const QString out = dir.filePath(QStringLiteral("out.mpc"));
    for (auto _ : state) {
        const double fill = BenchSupport::convertSeconds({mpc, QStringLiteral("-fuzz"), fuzz, QStringLiteral("-fill"),
                                       QStringLiteral("red"), QStringLiteral("-draw"),
                                       QStringLiteral("color 10,10 floodfill"), out});
        const double copy = BenchSupport::convertSeconds({mpc, out});
        state.SetIterationTime(std::max(0.0, fill - copy));
    }
}

void BM_MagickFloodFillUniform(benchmark::State &state)
{
    magickFloodFill(state, uniformPicture(), QStringLiteral("0"));
}
BENCHMARK(BM_MagickFloodFillUniform)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MagickFloodFillNoisy(benchmark::State &state)
{
    magickFloodFill(state, noisyPicture(), QStringLiteral("3.2%"));
}
BENCHMARK(BM_MagickFloodFillNoisy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The bytes the allocator has handed out and not had back (small blocks and mapped ones).
double allocatedMiB()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1 << 20);
}

// 60 brush-sized (30 × 30) pixel edits on one 24-megapixel layer, each registered as a step.
// `wholeSnapshots` keeps each step's before-state as the earlier design did (a snapshot sharing
// nothing once the layer is written); otherwise the steps are the model's own. Reported: the
// distinct pixel buffers the history holds, the allocator's own count of the bytes held, and
// the history's reckoning of its cost, all beyond the model's one layer.
void undoMemory(benchmark::State &state, bool wholeSnapshots)
{
    for (auto _ : state) {
        auto model = CanvasModel::blank(6000, 4000, QColor(Qt::white));
        UndoManager undo;
        undo.setLevelsOfUndo(60);
        model->undoManager = &undo;
        model->activeLayer().backingForWriting();  // the layer's own buffer exists before the count
        const double start = allocatedMiB();
        QList<CanvasSnapshot> held;
        for (int i = 0; i < 60; ++i) {
            const CanvasSnapshot before = model->snapshot();
            Layer &layer = model->activeLayer();
            {
                CanvasPainter cp(&layer.backingForWriting());
                cp.painter().fillRect(QRectF(i * 20, i * 20, 30, 30), Qt::red);
            }
            layer.pixelsDidChange();
            if (wholeSnapshots) {
                held.append(before);
                undo.registerUndo(model.get(), [] {});
            } else {
                model->registerUndo(before, QStringLiteral("Brush"), false);
            }
        }
        QSet<qint64> buffers;
        for (const CanvasSnapshot &s : held)
            buffers.insert(s.frames[0].layers[0].pixels.cacheKey());
        state.counters["heldLayerCopies"] = double(buffers.size());
        state.counters["allocatorMiB"] = allocatedMiB() - start;
        state.counters["historyMiB"] = wholeSnapshots ? double(buffers.size()) * 6000.0 * 4000 * 4 / (1 << 20)
                                                       : double(undo.totalCost()) / (1 << 20);
        state.counters["touchedMiB"] = 60.0 * 30 * 30 * 4 / (1 << 20);
    }
}

void BM_UndoMemory_WholeSnapshots(benchmark::State &state) { undoMemory(state, true); }
void BM_UndoMemory(benchmark::State &state) { undoMemory(state, false); }
BENCHMARK(BM_UndoMemory_WholeSnapshots)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_UndoMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

// Selection steps and object nudges share every pixel buffer with the model: they hold none.
void BM_UndoMemory_SharedSteps(benchmark::State &state)
{
    for (auto _ : state) {
        auto model = CanvasModel::blank(6000, 4000, QColor(Qt::white));
        UndoManager undo;
        undo.setLevelsOfUndo(60);
        model->undoManager = &undo;
        for (int i = 0; i < 60; ++i) {
            QPainterPath p;
            p.addRect(i * 10, i * 10, 200, 200);
            const CanvasSnapshot before = model->snapshot();
            model->selection = Selection::fromPath(p, false, 6000, 4000);
            model->registerUndo(before, QStringLiteral("Select"), true);
        }
        state.counters["selectionStepsMiB"] = double(undo.totalCost()) / (1 << 20);
        MarkObject arrow;
        arrow.tool = Tool::arrow;
        arrow.a = QPointF(10, 10);
        arrow.b = QPointF(300, 200);
        model->activeLayer().objects = {arrow};
        undo.removeAllActions();
        for (int i = 0; i < 60; ++i) {
            arrow = arrow.offsetBy(1, 0);
            model->closeObjectEdit();
            model->editObjects({arrow});
        }
        state.counters["nudgeStepsMiB"] = double(undo.totalCost()) / (1 << 20);
    }
}
BENCHMARK(BM_UndoMemory_SharedSteps)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

