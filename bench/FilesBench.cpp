// The layer package against ImageMagick in the same run: writing and reading a 24-megapixel,
// five-layer picture as one package, against ImageMagick writing and reading the same five
// layers as PNG files. And opening a 24-megapixel JPEG to its quick copy against the full decode.
// The tools' times are wall-clock times of the whole process; when ImageMagick writes, its own
// read of the memory-mapped pixel caches (measured by copying them) is subtracted.
#include "files/KVPFile.h"
#include "files/QuickCopy.h"
#include "platform/codec/PictureDecoder.h"
#include "platform/codec/PictureEncoder.h"
#include "platform/codec/PictureType.h"

#include "BenchPicture.h"
#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace {

// 6000 × 4000 makes the 24 megapixels in the benchmark names; both the layered picture and the
// JPEG photo use this size.
constexpr int width = 6000;
constexpr int height = 4000;

const CanvasSnapshot &picture()
{
    return BenchSupport::fiveLayerPicture(width, height);
}

// The five layers as PNG files (written once by us) and as ImageMagick pixel caches.
struct LayerFiles {
    // Both lists are in layer order, so index 2 is the same layer in each. The PNGs feed the read
    // benchmark and the caches feed the write benchmark.
    QStringList png;
    QStringList mpc;
    // The sum of five separate cache copies, one per layer, in seconds.
    double mpcReadSeconds = 0;
    // The total size of the five PNGs we wrote, reported as `bytes` by ImageMagick's read
    // benchmark.
    qint64 pngBytes = 0;
};

// The first call does all the preparation: five PNG encodes, five conversions to caches and five
// measured copies. Both callers fetch the reference before their loop, so none of it is measured,
// and the second caller finds it ready.
const LayerFiles &layerFiles()
{
    static const LayerFiles files = [] {
        LayerFiles f;
        QStringList copies;
        for (int l = 0; l < 5; ++l) {
            const QString png = BenchSupport::scratchFile(QStringLiteral("layer%1.png").arg(l));
            QFile out(png);
            out.open(QIODevice::WriteOnly);
            out.write(*encodePicture({TimedImage{picture().frames[0].layers[l].pixels, 0.1}}, 0, PictureType::png(),
                                     std::nullopt, 1));
            // Closing flushes the buffered bytes. Without it the size on the next line and the
            // convert run below could see a file that is cut short.
            out.close();
            f.pngBytes += QFile(png).size();
            f.png.append(png);
            const QString mpc = BenchSupport::scratchFile(QStringLiteral("layer%1.mpc").arg(l));
            BenchSupport::toolSeconds(QStringLiteral("convert"), {png, mpc});
            f.mpc.append(mpc);
            copies.append(BenchSupport::scratchFile(QStringLiteral("copy%1.mpc").arg(l)));
        }
        // The copies are measured in a loop of their own, after all five caches exist. The copies
        // themselves are thrown away; only their time is kept.
        for (int l = 0; l < 5; ++l)
            f.mpcReadSeconds += BenchSupport::toolSeconds(QStringLiteral("convert"), {f.mpc[l], copies[l]});
        return f;
    }();
    return files;
}

void BM_OursPackageWrite24MPFiveLayers(benchmark::State &state)
{
    qint64 size = 0;
    for (auto _ : state) {
        // The package is built as bytes in memory, so no disk write is part of our time.
        const Result<QByteArray> bytes = KVPFile::write(picture(), std::nullopt);
        if (!bytes) {
            state.SkipWithError(bytes.error().message.toUtf8().constData());
            return;
        }
        size = bytes->size();
        benchmark::DoNotOptimize(bytes->constData());
    }
    state.counters["bytes"] = double(size);
}
BENCHMARK(BM_OursPackageWrite24MPFiveLayers)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_MagickWriteFivePNGs24MP(benchmark::State &state)
{
    const LayerFiles &files = layerFiles();
    qint64 size = 0;
    for (auto _ : state) {
        QStringList arguments = files.mpc;
        // `+adjoin` makes ImageMagick write one file per picture, with `%d` replaced by the
        // picture's number. Five caches give magick-0.png to magick-4.png, the names read back
        // after the loop.
        arguments << QStringLiteral("+adjoin") << BenchSupport::scratchFile(QStringLiteral("magick-%d.png"));
        state.SetIterationTime(std::max(0.0, BenchSupport::toolSeconds(QStringLiteral("convert"), arguments) - files.mpcReadSeconds));
    }
    // Each iteration overwrites the same five files, so their sizes are added up once at the end,
    // outside the measured part.
    for (int l = 0; l < 5; ++l)
        size += QFile(BenchSupport::scratchFile(QStringLiteral("magick-%1.png").arg(l))).size();
    state.counters["bytes"] = double(size);
}
BENCHMARK(BM_MagickWriteFivePNGs24MP)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OursPackageRead24MPFiveLayers(benchmark::State &state)
{
    // The package is written once before the loop, so the iterations measure reading alone, from
    // memory.
    const QByteArray bytes = *KVPFile::write(picture(), std::nullopt);
    for (auto _ : state) {
        const Result<KVPFile::Contents> read = KVPFile::read(bytes);
        if (!read) {
            state.SkipWithError(read.error().message.toUtf8().constData());
            return;
        }
        // Touching the result through the library keeps the compiler from dropping a read whose
        // contents are otherwise unused.
        benchmark::DoNotOptimize(read->snapshot.frames.constData());
    }
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_OursPackageRead24MPFiveLayers)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_MagickReadFivePNGs24MP(benchmark::State &state)
{
    const LayerFiles &files = layerFiles();
    for (auto _ : state) {
        QStringList arguments = files.png;
        // The `null:` output discards the pictures, so convert decodes the five PNGs without
        // encoding anything. Nothing is subtracted, since reading is the job being measured.
        arguments << QStringLiteral("null:");
        state.SetIterationTime(BenchSupport::toolSeconds(QStringLiteral("convert"), arguments));
    }
    state.counters["bytes"] = double(files.pngBytes);
}
BENCHMARK(BM_MagickReadFivePNGs24MP)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Encoded once at quality 0.92 and shared by the two benchmarks below, so the quick copy and the
// full decode start from identical bytes. Both take the reference before their loop, which keeps
// the encoding out of the time.
const QByteArray &photoJPEG()
{
    static const QByteArray bytes = *encodePicture({TimedImage{BenchSupport::photo(width, height, 7), 0.1}}, 0, PictureType::jpeg(), std::nullopt, 0.92);
    return bytes;
}

void BM_OpenJPEG24MPToQuickCopy(benchmark::State &state)
{
    const QByteArray &bytes = photoJPEG();
    for (auto _ : state) {
        // The picture's full size is handed in by the caller. An empty optional means no copy
        // could be made and ends the benchmark with an error.
        const std::optional<QImage> copy = QuickCopy::make(bytes, width, height);
        if (!copy) {
            state.SkipWithError("no quick copy");
            return;
        }
        benchmark::DoNotOptimize(copy->constBits());
    }
}
BENCHMARK(BM_OpenJPEG24MPToQuickCopy)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_OpenJPEG24MPToFullDecode(benchmark::State &state)
{
    const QByteArray &bytes = photoJPEG();
    for (auto _ : state) {
        // The comparison for the quick copy: the same JPEG bytes, decoded completely to frames.
        const Result<DecodedPicture> decoded = decodePicture(bytes);
        if (!decoded) {
            state.SkipWithError(decoded.error().message.toUtf8().constData());
            return;
        }
        benchmark::DoNotOptimize(decoded->frames.constData());
    }
}
BENCHMARK(BM_OpenJPEG24MPToFullDecode)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

