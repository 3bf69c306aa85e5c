// The bucket fill and Remove Background on a 24-megapixel picture, against ImageMagick's flood
// fill with fuzz (its command-line tool on its own MPC format, a plain copy subtracted).
#include "model/CanvasModel.h"
#include "platform/UndoManager.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

namespace {

constexpr int W = 6000, H = 4000;

// A product shot: a light, slightly uneven background with an antialiased dark subject, so the
// removal has a long soft edge to refine.
const QImage &productPicture()
{
    static const QImage image = [] {
        QImage i(W, H, QImage::Format_RGBA8888_Premultiplied);
        for (int y = 0; y < H; ++y) {
            uchar *row = i.scanLine(y);
            for (int x = 0; x < W; ++x) {
                const uchar v = uchar(248 + ((x / 7 + y / 5) & 3));
                row[x * 4] = row[x * 4 + 1] = row[x * 4 + 2] = v;
                row[x * 4 + 3] = 255;
            }
        }
        QPainter p(&i);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 30, 25));
        p.drawEllipse(QRectF(1200.3, 700.7, 3600.4, 2600.2));
        p.setBrush(QColor(150, 20, 20));
        p.drawRoundedRect(QRectF(2500.5, 1500.5, 1000, 900), 200, 200);
        return i;
    }();
    return image;
}

CanvasSnapshot productSnapshot()
{
    return CanvasSnapshot::fromImages({TimedImage{productPicture(), 0.1}}, 0);
}

// Each iteration works on the same picture: the step is undone outside the timing.
template <typename Run>
void onModel(benchmark::State &state, Run run)
{
    CanvasModel model(productSnapshot());
    UndoManager undo;
    model.undoManager = &undo;
    for (auto _ : state) {
        run(model);
        state.PauseTiming();
        undo.undo();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * qint64(W) * H * 4);
}

void BM_BucketFill(benchmark::State &state)
{
    const int tolerance = int(state.range(0));
    const bool contiguous = state.range(1) != 0;
    onModel(state, [&](CanvasModel &m) { m.fill(QColor(Qt::red), tolerance, contiguous, QPointF(10, 10)); });
}
BENCHMARK(BM_BucketFill)->Args({4, 1})->Args({4, 0})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RemoveBackground(benchmark::State &state)
{
    const bool refine = state.range(0) != 0;
    onModel(state, [&](CanvasModel &m) { benchmark::DoNotOptimize(m.removeBackground(4, true, refine, QPointF(10, 10))); });
}
BENCHMARK(BM_RemoveBackground)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The removal alone, without the command around it (snapshot, thumbnails, undo).
void BM_RemoveRegion(benchmark::State &state)
{
    const bool refine = state.range(0) != 0;
    const auto mask = magicWandMask(productPicture(), 4, true, QPointF(10, 10));
    for (auto _ : state)
        benchmark::DoNotOptimize(CanvasModel::removeRegion(productPicture(), *mask, refine));
    state.SetBytesProcessed(state.iterations() * qint64(W) * H * 4);
}
BENCHMARK(BM_RemoveRegion)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Flood fill from the same corner with a fuzz that joins the background's four shades: "red"
// for the bucket fill, "none" (transparent) for Remove Background's hard cut.
void magickFloodFill(benchmark::State &state, const QString &fill)
{
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("in.png"));
    const QString mpc = dir.filePath(QStringLiteral("in.mpc"));
    productPicture().convertToFormat(QImage::Format_ARGB32).save(png);
    QProcess::execute(QStringLiteral("convert"), {png, mpc});
    const QString out = dir.filePath(QStringLiteral("out.mpc"));
    for (auto _ : state) {
        const double flood = BenchSupport::convertSeconds({mpc, QStringLiteral("-alpha"), QStringLiteral("set"), QStringLiteral("-fuzz"),
                                        QStringLiteral("2%"), QStringLiteral("-fill"), fill, QStringLiteral("-draw"),
                                        QStringLiteral("color 10,10 floodfill"), out});
        const double copy = BenchSupport::convertSeconds({mpc, QStringLiteral("-alpha"), QStringLiteral("set"), out});
        state.SetIterationTime(std::max(0.0, flood - copy));
    }
}

void BM_MagickFloodFillColour(benchmark::State &state)
{
    magickFloodFill(state, QStringLiteral("red"));
}
BENCHMARK(BM_MagickFloodFillColour)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MagickFloodFillTransparent(benchmark::State &state)
{
    magickFloodFill(state, QStringLiteral("none"));
}
BENCHMARK(BM_MagickFloodFillTransparent)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

