// Our encoders against the Debian tools doing the same job in the same run: JPEG against
// cjpeg, PNG and animated GIF against ImageMagick, HEIC against heif-enc. The tools' times are
// wall-clock times of the whole process; ImageMagick's own read of its memory-mapped cache
// (measured by copying that cache) is subtracted.
#include "platform/codec/PictureEncoder.h"
#include "platform/codec/PictureType.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

namespace {

// Both the JPEG benchmark of our encoder and the one for cjpeg draw on this picture, so they
// compress the same pixels. It is built on the first call, which both make ahead of their measured
// loop, so the cost of making it lands in neither time.
const QImage &jpegPicture()
{
    static const QImage image = BenchSupport::photo(6000, 4000, 1);  // 24 megapixels
    return image;
}

const QImage &pngPicture()
{
    static const QImage image = BenchSupport::photo(3000, 2000, 2);
    return image;
}

const QImage &heicPicture()
{
    static const QImage image = BenchSupport::photo(3000, 2000, 3);
    return image;
}

// Twenty different frames, the last argument running from 10 to 29. They are built once and shared
// by the plain and the loaded GIF benchmarks. The 0.1 seconds a frame matches the `-delay 10`
// given to ImageMagick, which counts in hundredths of a second.
const QList<TimedImage> &gifFrames()
{
    static const QList<TimedImage> frames = [] {
        QList<TimedImage> list;
        for (int i = 0; i < 20; ++i)
            list.append(TimedImage{BenchSupport::photo(480, 360, 10 + i), 0.1});
        return list;
    }();
    return frames;
}

// QFile gives 0 for a file that does not exist, so a tool that wrote nothing shows up as a `bytes`
// counter of 0.
qint64 fileSize(const QString &path)
{
    return QFile(path).size();
}

// ImageMagick's memory-mapped pixel cache of a picture, and the time ImageMagick needs only to
// read it and write it out again as such.
QString magickCache(const QImage &image, const QString &name, double *readSeconds)
{
    // The PNG is only the way into ImageMagick: it is decoded here, outside any measured loop, so
    // the benchmarks can start from the pixel cache instead.
    const QString png = BenchSupport::scratchFile(name + QStringLiteral(".png"));
    image.save(png);
    const QString mpc = BenchSupport::scratchFile(name + QStringLiteral(".mpc"));
    BenchSupport::toolSeconds(QStringLiteral("convert"), {png, mpc});
    *readSeconds = BenchSupport::toolSeconds(QStringLiteral("convert"), {mpc, BenchSupport::scratchFile(name + QStringLiteral("-copy.mpc"))});
    return mpc;
}

// Encodes the whole list once per iteration and reports the size of the last result. The caller
// makes `images` before the call, so only the encoding is inside the loop. One quality is passed
// for every type, the lossless ones too.
void ours(benchmark::State &state, const QList<TimedImage> &images, const QString &type, double quality)
{
    qint64 size = 0;
    for (auto _ : state) {
        const Result<QByteArray> bytes = encodePicture(images, 0, type, std::nullopt, quality);
        if (!bytes) {
            // After an error the loop has to be left at once, as the benchmark library demands;
            // returning also keeps the `bytes` counter from being set for a failed run.
            state.SkipWithError(bytes.error().message.toUtf8().constData());
            return;
        }
        size = bytes->size();
        benchmark::DoNotOptimize(bytes->constData());
    }
    state.counters["bytes"] = double(size);
}

void BM_OursJPEG24MP(benchmark::State &state)
{
    // Quality 0.92 on our scale from 0 to 1 stands against `-quality 92` for cjpeg below.
    ours(state, {TimedImage{jpegPicture(), 0.1}}, PictureType::jpeg(), 0.92);
}
BENCHMARK(BM_OursJPEG24MP)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CjpegJPEG24MP(benchmark::State &state)
{
    const QString ppm = BenchSupport::scratchFile(QStringLiteral("jpeg.ppm"));
    // PPM holds three channels without alpha, so the picture is brought to RGB888 first. Writing
    // it before the loop leaves only the cjpeg process in the time.
    jpegPicture().convertToFormat(QImage::Format_RGB888).save(ppm);
    const QString out = BenchSupport::scratchFile(QStringLiteral("cjpeg.jpg"));
    for (auto _ : state)
        state.SetIterationTime(BenchSupport::toolSeconds(QStringLiteral("cjpeg"), {QStringLiteral("-quality"), QStringLiteral("92"),
                                                                    QStringLiteral("-outfile"), out, ppm}));
    state.counters["bytes"] = double(fileSize(out));
}
BENCHMARK(BM_CjpegJPEG24MP)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OursPNG6MP(benchmark::State &state)
{
    ours(state, {TimedImage{pngPicture(), 0.1}}, PictureType::png(), 0.92);
}
BENCHMARK(BM_OursPNG6MP)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MagickPNG6MP(benchmark::State &state)
{
    double readSeconds = 0;
    // The cache and its read time are made once, ahead of the loop, and the same `readSeconds` is
    // taken off each iteration. If convert takes 2.0 s and the copy took 0.3 s, 1.7 s is reported;
    // a negative difference caused by noise becomes 0.
    const QString mpc = magickCache(pngPicture(), QStringLiteral("png"), &readSeconds);
    const QString out = BenchSupport::scratchFile(QStringLiteral("magick.png"));
    for (auto _ : state)
        state.SetIterationTime(std::max(0.0, BenchSupport::toolSeconds(QStringLiteral("convert"), {mpc, out}) - readSeconds));
    state.counters["bytes"] = double(fileSize(out));
}
BENCHMARK(BM_MagickPNG6MP)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OursGIF20Frames(benchmark::State &state)
{
    ours(state, gifFrames(), PictureType::gif(), 0.92);
}
// With real time the wall clock is what counts. The library's default is the CPU time of the main
// thread, which would leave out work on other threads and waiting for a core.
BENCHMARK(BM_OursGIF20Frames)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_MagickGIF20Frames(benchmark::State &state)
{
    QStringList caches;
    double readSeconds = 0;
    // Every frame gets its own cache and its own measured copy; the sum of the twenty is what
    // comes off the single convert run that reads them all.
    for (int i = 0; i < gifFrames().size(); ++i) {
        double one = 0;
        caches.append(magickCache(gifFrames()[i].image, QStringLiteral("gif%1").arg(i), &one));
        readSeconds += one;
    }
    const QString out = BenchSupport::scratchFile(QStringLiteral("magick.gif"));
    // These settings must come before the picture names, since ImageMagick applies `-delay` to the
    // pictures it reads afterwards. A loop count of 0 means endless repetition.
    QStringList arguments{QStringLiteral("-delay"), QStringLiteral("10"), QStringLiteral("-loop"), QStringLiteral("0")};
    arguments += caches;
    arguments.append(out);
    for (auto _ : state)
        state.SetIterationTime(std::max(0.0, BenchSupport::toolSeconds(QStringLiteral("convert"), arguments) - readSeconds));
    state.counters["bytes"] = double(fileSize(out));
}
BENCHMARK(BM_MagickGIF20Frames)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Fifteen processes spinning for the length of a benchmark, as on a machine busy with other work.
class BusyLoad {
public:
    BusyLoad()
    {
        // The shell loops never end by themselves, so the destructor has to kill them. Waiting for
        // each start makes sure the load exists before the benchmark begins.
        for (int i = 0; i < 15; ++i) {
            auto *spinner = new QProcess;
            spinner->start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
            spinner->waitForStarted();
            m_spinners.append(spinner);
        }
    }
    ~BusyLoad()
    {
        // `std::as_const` keeps the loop from detaching the list. Each process is killed and then
        // waited for before its object is deleted, so no spinner outlives the benchmark and
        // disturbs the next one.
        for (QProcess *spinner : std::as_const(m_spinners)) {
            spinner->kill();
            spinner->waitForFinished();
            delete spinner;
        }
    }
    // The list holds owning raw pointers, so a copy would delete the same processes twice.
    BusyLoad(const BusyLoad &) = delete;
    BusyLoad &operator=(const BusyLoad &) = delete;

private:
    QList<QProcess *> m_spinners;
};

void BM_OursGIF20FramesUnderLoad(benchmark::State &state)
{
    const BusyLoad load;
    ours(state, gifFrames(), PictureType::gif(), 0.92);
}
BENCHMARK(BM_OursGIF20FramesUnderLoad)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_MagickGIF20FramesUnderLoad(benchmark::State &state)
{
    // The load lives until the function returns, so the cache reads measured inside the called
    // benchmark run under it as well. The time subtracted is therefore slowed by the same load as
    // the time it is subtracted from.
    const BusyLoad load;
    BM_MagickGIF20Frames(state);
}
BENCHMARK(BM_MagickGIF20FramesUnderLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OursHEIC6MP(benchmark::State &state)
{
    // The check comes before the picture is asked for, so a machine without the encoder skips at
    // once.
    if (!canEncodeHEIC()) {
        state.SkipWithError("no HEVC encoder");
        return;
    }
    ours(state, {TimedImage{heicPicture(), 0.1}}, PictureType::heic(), 0.92);
}
BENCHMARK(BM_OursHEIC6MP)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_HeifEncHEIC6MP(benchmark::State &state)
{
    // heif-enc gets a PNG without alpha, written before the loop. Its reading of that PNG is part
    // of the reported time, as nothing is subtracted here.
    const QString png = BenchSupport::scratchFile(QStringLiteral("heic.png"));
    heicPicture().convertToFormat(QImage::Format_RGB888).save(png);
    const QString out = BenchSupport::scratchFile(QStringLiteral("heif-enc.heic"));
    for (auto _ : state)
        state.SetIterationTime(BenchSupport::toolSeconds(QStringLiteral("heif-enc"), {QStringLiteral("-q"), QStringLiteral("92"),
                                                                       QStringLiteral("-o"), out, png}));
    state.counters["bytes"] = double(fileSize(out));
}
BENCHMARK(BM_HeifEncHEIC6MP)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

