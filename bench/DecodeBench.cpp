// Decoding speed against the Debian tools doing the same job, in the same run:
//   24-megapixel JPEG: decodePicture vs djpeg; 1/4 subsampled vs djpeg -scale 1/4;
//   12-megapixel HEIC: decodePicture (libheif's threads) vs heif-convert;
//   24-megapixel PNG: decodePicture vs ImageMagick reading it.
// Fixtures are made once in a temporary folder (pixels in code, encoded by cjpeg, ImageMagick
// and heif-enc).
#include "platform/codec/PictureDecoder.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

struct Fixtures {
    QTemporaryDir folder;
    QString jpeg, png, heic;
    QByteArray jpegBytes, pngBytes, heicBytes;
};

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

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

Fixtures &fixtures()
{
    static Fixtures *made = [] {
        auto *f = new Fixtures;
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
        f->jpegBytes = readFile(f->jpeg);
        f->pngBytes = readFile(f->png);
        f->heicBytes = readFile(f->heic);
        return f;
    }();
    return *made;
}

void decodeOurs(benchmark::State &state, const QByteArray &bytes)
{
    if (bytes.isEmpty()) {
        state.SkipWithError("fixture missing");
        return;
    }
    for (auto _ : state) {
        auto decoded = decodePicture(bytes);
        if (!decoded) {
            state.SkipWithError("decode failed");
            return;
        }
        benchmark::DoNotOptimize(decoded->frames.first().image.constBits());
    }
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
void BM_Jpeg24MP_Djpeg(benchmark::State &state)
{
    runEach(state, QStringLiteral("djpeg"), {QStringLiteral("-outfile"), QStringLiteral("/dev/null"), fixtures().jpeg});
}

void BM_JpegQuarter_Ours(benchmark::State &state)
{
    const QByteArray &bytes = fixtures().jpegBytes;
    for (auto _ : state) {
        auto reduced = decodeSubsampledJPEG(bytes, 4);
        if (!reduced) {
            state.SkipWithError("decode failed");
            return;
        }
        benchmark::DoNotOptimize(reduced->constBits());
    }
}
void BM_JpegQuarter_Djpeg(benchmark::State &state)
{
    runEach(state, QStringLiteral("djpeg"),
            {QStringLiteral("-scale"), QStringLiteral("1/4"), QStringLiteral("-outfile"), QStringLiteral("/dev/null"), fixtures().jpeg});
}

void BM_Heic12MP_Ours(benchmark::State &state) { decodeOurs(state, fixtures().heicBytes); }
void BM_Heic12MP_HeifConvert(benchmark::State &state)
{
    // y4m output: writing it costs next to nothing, unlike PNG or JPEG.
    const QString out = fixtures().folder.path() + QStringLiteral("/out.y4m");
    runEach(state, QStringLiteral("heif-convert"), {fixtures().heic, out});
}

void BM_Png24MP_Ours(benchmark::State &state) { decodeOurs(state, fixtures().pngBytes); }
void BM_Png24MP_ImageMagick(benchmark::State &state)
{
    runEach(state, imageMagick(), {fixtures().png, QStringLiteral("null:")});
}

} // namespace

BENCHMARK(BM_Jpeg24MP_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Jpeg24MP_Djpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JpegQuarter_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JpegQuarter_Djpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Heic12MP_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Heic12MP_HeifConvert)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Png24MP_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Png24MP_ImageMagick)->Unit(benchmark::kMillisecond)->UseRealTime();

