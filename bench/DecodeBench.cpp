// Decoding speed against the Debian tools doing the same job, in the same run:
//   24-megapixel JPEG: decodePicture vs djpeg; 1/4 subsampled vs djpeg -scale 1/4;
//   12-megapixel HEIC: decodePicture (libheif's threads) vs heif-convert;
//   24-megapixel PNG: decodePicture vs ImageMagick reading it;
//   3840 × 2160 screenshot-like PNG (flat areas, text, a photo inset): decodePicture vs
//   ImageMagick and vips copy.
//   300 thumbnails at 256 px of 12-megapixel JPEGs: the decoder helpers vs vipsthumbnail;
//   the first decode on a fresh helper vs the same decode on a warm one;
//   the resident memory a 24-megapixel picture costs this process, held as it comes back.
// Each decode runs both roads, in process (_Ours) and through the sandboxed decoder helpers
// (_Pool), whose answer is mapped, not copied; "first read ms" is what reading a byte of every
// page of the pixels costs after the decode, outside its time.
// Fixtures are made once in a temporary folder, removed at exit (pixels in code, encoded by
// cjpeg, ImageMagick and heif-enc).
#include "platform/codec/InProcessDecoding.h"
#include "platform/codec/PictureDecoder.h"
#include "platform/decoding/DecoderPool.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QGuiApplication>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <unistd.h>

namespace {

struct Fixtures {
    QTemporaryDir folder;
    QString jpeg, png, heic, screenshot;
    QByteArray jpegBytes, pngBytes, heicBytes, screenshotBytes;
    QStringList thumbnailSources;  // 12-megapixel JPEGs
    QList<QByteArray> thumbnailBytes;
};

// Distinct 12-megapixel JPEGs behind the 300 thumbnails (each made 10 times).
constexpr int thumbnailSourceCount = 30;
constexpr int thumbnailCount = 300;

bool runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    return process.waitForFinished(600000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The Debian ImageMagick itself, not a wrapper earlier on the path.
QString imageMagick()
{
    return QFile::exists(QStringLiteral("/usr/bin/convert")) ? QStringLiteral("/usr/bin/convert") : QStringLiteral("convert");
}

// A photo-like picture: smooth colour fields with fine detail, so that encoders do real work.
QImage photoLike(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const double fx = x / double(width), fy = y / double(height);
            const int detail = int((x * 7 + y * 13) ^ (x * y)) & 31;
            row[3 * x] = uchar(std::clamp(128 + 100 * std::sin(fx * 9 + fy * 3) + detail - 16, 0.0, 255.0));
            row[3 * x + 1] = uchar(std::clamp(128 + 100 * std::cos(fy * 7 - fx * 2) + detail - 16, 0.0, 255.0));
            row[3 * x + 2] = uchar(std::clamp(128 + 90 * std::sin((fx + fy) * 5) - detail + 16, 0.0, 255.0));
        }
    }
    return image;
}

// A desktop screenshot: flat window backgrounds and bars, lines of text, and a photo inset.
QImage screenshotLike(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(QColor(236, 236, 240));
    QPainter painter(&image);
    painter.fillRect(0, 0, width, 56, QColor(45, 48, 56));
    painter.fillRect(0, 56, 420, height - 56, QColor(250, 250, 252));
    painter.fillRect(440, 90, width - 480, height - 140, Qt::white);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(22);
    painter.setFont(font);
    painter.setPen(QColor(30, 30, 30));
    for (int line = 0; line < 60; ++line)
        painter.drawText(470, 130 + line * 30,
                         QStringLiteral("Line %1: the quick brown fox jumps over the lazy dog, 0123456789 (%2)")
                             .arg(line)
                             .arg(line * 37));
    for (int item = 0; item < 40; ++item)
        painter.drawText(24, 100 + item * 40, QStringLiteral("Sidebar item %1").arg(item));
    painter.drawImage(QRect(width - 1400, 300, 1200, 800), photoLike(1200, 800).convertToFormat(QImage::Format_RGB888));
    painter.end();
    return image;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

Fixtures &fixtures()
{
    // Destroyed at exit, which removes the folder with every fixture made in it.
    static const std::unique_ptr<Fixtures> made = [] {
        auto f = std::make_unique<Fixtures>();
        const QString dir = f->folder.path();
        const QString ppm = dir + QStringLiteral("/photo.ppm");
        photoLike(6000, 4000).save(ppm, "PPM");
        f->jpeg = dir + QStringLiteral("/photo.jpg");
        runTool(QStringLiteral("cjpeg"), {QStringLiteral("-quality"), QStringLiteral("90"), QStringLiteral("-outfile"), f->jpeg, ppm});
        f->png = dir + QStringLiteral("/photo.png");
        runTool(imageMagick(), {ppm, f->png});
        const QString small = dir + QStringLiteral("/photo12.png");
        photoLike(4000, 3000).save(small, "PNG");
        f->heic = dir + QStringLiteral("/photo.heic");
        runTool(QStringLiteral("heif-enc"), {QStringLiteral("-q"), QStringLiteral("85"), small, QStringLiteral("-o"), f->heic});
        f->screenshot = dir + QStringLiteral("/screenshot.png");
        const QString screenshotPpm = dir + QStringLiteral("/screenshot.ppm");
        screenshotLike(3840, 2160).save(screenshotPpm, "PPM");
        runTool(imageMagick(), {screenshotPpm, f->screenshot});
        f->screenshotBytes = readFile(f->screenshot);
        f->jpegBytes = readFile(f->jpeg);
        f->pngBytes = readFile(f->png);
        f->heicBytes = readFile(f->heic);
        for (int i = 0; i < thumbnailSourceCount; ++i) {
            const QString source = dir + QStringLiteral("/thumb-%1.ppm").arg(i);
            QImage picture = photoLike(4000, 3000);
            QPainter(&picture).fillRect(i * 100, i * 60, 400, 300, QColor::fromHsv(i * 12, 200, 200));
            picture.save(source, "PPM");
            const QString jpeg = dir + QStringLiteral("/thumb-%1.jpg").arg(i);
            runTool(QStringLiteral("cjpeg"), {QStringLiteral("-quality"), QStringLiteral("90"), QStringLiteral("-outfile"), jpeg, source});
            QFile::remove(source);
            f->thumbnailSources.append(jpeg);
            f->thumbnailBytes.append(readFile(jpeg));
        }
        return f;
    }();
    return *made;
}

// The program's pool, as the program makes it: helpers beside this binary, started on first use.
DecoderPool &pool()
{
    static DecoderPool *made = new DecoderPool;
    return *made;
}

enum class Road { inProcess, pool };

Result<DecodedPicture> decodeOn(Road road, const QByteArray &bytes)
{
    return road == Road::pool ? pool().decodePicture(bytes, {}) : InProcessDecoding::decodePicture(bytes);
}

void decodeOurs(benchmark::State &state, const QByteArray &bytes, Road road = Road::inProcess)
{
    if (bytes.isEmpty()) {
        state.SkipWithError("fixture missing");
        return;
    }
    // The helper is warm, as it is after the program's first picture.
    (void)decodeOn(road, bytes);
    double firstReadMs = 0;
    for (auto _ : state) {
        auto decoded = decodeOn(road, bytes);
        if (!decoded) {
            state.SkipWithError("decode failed");
            return;
        }
        benchmark::DoNotOptimize(decoded->frames.first().image.constBits());
        // What the first reader of the pixels (the main thread, painting) pays on top, apart:
        // a byte of every page of the first frame.
        state.PauseTiming();
        QElapsedTimer reading;
        reading.start();
        const QImage &image = decoded->frames.first().image;
        const auto *pixels = static_cast<const volatile uchar *>(image.constBits());
        uchar sum = 0;
        for (qsizetype at = 0; at < image.sizeInBytes(); at += 4096)
            sum = uchar(sum + pixels[at]);
        benchmark::DoNotOptimize(sum);
        firstReadMs += double(reading.nsecsElapsed()) / 1e6;
        state.ResumeTiming();
    }
    state.counters["first read ms"] = state.iterations() ? firstReadMs / double(state.iterations()) : 0;
}

void runEach(benchmark::State &state, const QString &program, const QStringList &arguments)
{
    for (auto _ : state) {
        if (!runTool(program, arguments)) {
            state.SkipWithError("tool failed");
            return;
        }
    }
}

void BM_Jpeg24MP_Ours(benchmark::State &state) { decodeOurs(state, fixtures().jpegBytes); }
void BM_Jpeg24MP_Pool(benchmark::State &state) { decodeOurs(state, fixtures().jpegBytes, Road::pool); }
void BM_Jpeg24MP_Djpeg(benchmark::State &state)
{
    runEach(state, QStringLiteral("djpeg"), {QStringLiteral("-outfile"), QStringLiteral("/dev/null"), fixtures().jpeg});
}

void subsampleOurs(benchmark::State &state, Road road)
{
    const QByteArray &bytes = fixtures().jpegBytes;
    auto reduce = [&] {
        return road == Road::pool ? pool().decodeSubsampledJPEG(bytes, 4, {}) : InProcessDecoding::decodeSubsampledJPEG(bytes, 4);
    };
    (void)reduce();
    for (auto _ : state) {
        auto reduced = reduce();
        if (!reduced) {
            state.SkipWithError("decode failed");
            return;
        }
        benchmark::DoNotOptimize(reduced->constBits());
    }
}
void BM_JpegQuarter_Ours(benchmark::State &state) { subsampleOurs(state, Road::inProcess); }
void BM_JpegQuarter_Pool(benchmark::State &state) { subsampleOurs(state, Road::pool); }
void BM_JpegQuarter_Djpeg(benchmark::State &state)
{
    runEach(state, QStringLiteral("djpeg"),
            {QStringLiteral("-scale"), QStringLiteral("1/4"), QStringLiteral("-outfile"), QStringLiteral("/dev/null"), fixtures().jpeg});
}

void BM_Heic12MP_Ours(benchmark::State &state) { decodeOurs(state, fixtures().heicBytes); }
void BM_Heic12MP_Pool(benchmark::State &state) { decodeOurs(state, fixtures().heicBytes, Road::pool); }
void BM_Heic12MP_HeifConvert(benchmark::State &state)
{
    // y4m output: writing it costs next to nothing, unlike PNG or JPEG.
    const QString out = fixtures().folder.path() + QStringLiteral("/out.y4m");
    runEach(state, QStringLiteral("heif-convert"), {fixtures().heic, out});
}

void BM_Png24MP_Ours(benchmark::State &state) { decodeOurs(state, fixtures().pngBytes); }
void BM_Png24MP_Pool(benchmark::State &state) { decodeOurs(state, fixtures().pngBytes, Road::pool); }
void BM_Png24MP_ImageMagick(benchmark::State &state)
{
    runEach(state, imageMagick(), {fixtures().png, QStringLiteral("null:")});
}

void BM_Screenshot4K_Ours(benchmark::State &state) { decodeOurs(state, fixtures().screenshotBytes); }
void BM_Screenshot4K_ImageMagick(benchmark::State &state)
{
    runEach(state, imageMagick(), {fixtures().screenshot, QStringLiteral("null:")});
}
void BM_Screenshot4K_Vips(benchmark::State &state)
{
    // vips copy to its own format: decoding is the work, the write is a memory dump.
    const QString out = fixtures().folder.path() + QStringLiteral("/screenshot.v");
    runEach(state, QStringLiteral("vips"), {QStringLiteral("copy"), fixtures().screenshot, out});
}

// 300 thumbnails from as many threads as the pool has foreground helpers.
void BM_Thumbnails300_Pool(benchmark::State &state)
{
    const Fixtures &f = fixtures();
    const int threads = std::clamp(QThread::idealThreadCount(), 1, 4);
    for (const QByteArray &bytes : f.thumbnailBytes.mid(0, threads))
        (void)pool().decodeThumbnail(bytes, 256, {});
    for (auto _ : state) {
        std::atomic<int> next = 0, failed = 0;
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([&] {
                for (int i = next++; i < thumbnailCount; i = next++) {
                    auto thumbnail = pool().decodeThumbnail(f.thumbnailBytes[i % thumbnailSourceCount], 256, {});
                    if (!thumbnail || std::max(thumbnail->width(), thumbnail->height()) != 256)
                        ++failed;
                }
            });
        for (std::thread &worker : workers)
            worker.join();
        if (failed) {
            state.SkipWithError("thumbnail failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * thumbnailCount);
}
void BM_Thumbnails300_Vipsthumbnail(benchmark::State &state)
{
    const Fixtures &f = fixtures();
    const QString out = f.folder.path() + QStringLiteral("/thumbs");
    QDir().mkpath(out);
    QStringList arguments{QStringLiteral("-s"), QStringLiteral("256"), QStringLiteral("-o"), out + QStringLiteral("/%s-%d.jpg")};
    for (int i = 0; i < thumbnailCount; ++i)
        arguments.append(f.thumbnailSources[i % thumbnailSourceCount]);
    runEach(state, QStringLiteral("vipsthumbnail"), arguments);
    state.SetItemsProcessed(state.iterations() * thumbnailCount);
}

// The first decode after start, on a helper that has just been started, against the same
// decode on a warm one: the difference is what starting a helper costs a user.
void firstDecode(benchmark::State &state, bool cold)
{
    const QByteArray &bytes = fixtures().thumbnailBytes.first();
    DecoderPool warm;
    (void)warm.decodeThumbnail(bytes, 256, {});
    for (auto _ : state) {
        if (cold) {
            DecoderPool fresh;
            benchmark::DoNotOptimize(fresh.decodeThumbnail(bytes, 256, {}));
        } else {
            benchmark::DoNotOptimize(warm.decodeThumbnail(bytes, 256, {}));
        }
    }
}
void BM_FirstDecode_ColdHelper(benchmark::State &state) { firstDecode(state, true); }
// As the program has it: its first helper started with the pool, while the windows come up
// (a quarter of a second here, less than the program's own start).
void BM_FirstDecode_PrestartedHelper(benchmark::State &state)
{
    const QByteArray &bytes = fixtures().thumbnailBytes.first();
    for (auto _ : state) {
        state.PauseTiming();
        auto fresh = std::make_unique<DecoderPool>();
        fresh->prestart();
        QThread::msleep(250);
        state.ResumeTiming();
        benchmark::DoNotOptimize(fresh->decodeThumbnail(bytes, 256, {}));
        state.PauseTiming();
        fresh.reset();
        state.ResumeTiming();
    }
}
void BM_FirstDecode_WarmHelper(benchmark::State &state) { firstDecode(state, false); }

qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

// What holding a decoded 24-megapixel picture adds to this process's resident memory, with
// the pixels read once as the canvas reads them: the pool's mapped answer should cost no more
// than the in-process decode's own buffer.
void heldPicture(benchmark::State &state, Road road)
{
    const QByteArray &bytes = fixtures().jpegBytes;
    (void)decodeOn(road, bytes);
    qint64 added = 0;
    for (auto _ : state) {
        const qint64 before = residentBytes();
        auto decoded = decodeOn(road, bytes);
        if (!decoded) {
            state.SkipWithError("decode failed");
            return;
        }
        const QImage &image = decoded->frames.first().image;
        quint64 sum = 0;
        for (int y = 0; y < image.height(); y += 1)
            sum += image.constScanLine(y)[0];
        benchmark::DoNotOptimize(sum);
        added = residentBytes() - before;
    }
    state.counters["added_MB"] = double(added) / (1 << 20);
}
void BM_Held24MP_Ours(benchmark::State &state) { heldPicture(state, Road::inProcess); }
void BM_Held24MP_Pool(benchmark::State &state) { heldPicture(state, Road::pool); }

} // namespace

BENCHMARK(BM_Jpeg24MP_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Jpeg24MP_Pool)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Jpeg24MP_Djpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JpegQuarter_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JpegQuarter_Pool)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JpegQuarter_Djpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Heic12MP_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Heic12MP_Pool)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Heic12MP_HeifConvert)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Png24MP_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Png24MP_Pool)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Png24MP_ImageMagick)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Thumbnails300_Pool)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_Thumbnails300_Vipsthumbnail)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_FirstDecode_ColdHelper)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FirstDecode_PrestartedHelper)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FirstDecode_WarmHelper)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Held24MP_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Held24MP_Pool)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK(BM_Screenshot4K_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Screenshot4K_ImageMagick)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Screenshot4K_Vips)->Unit(benchmark::kMillisecond)->UseRealTime();
