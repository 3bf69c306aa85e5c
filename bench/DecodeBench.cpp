// Decoding speed against the Debian tools doing the same job, in the same run:
//   24-megapixel JPEG: decodePicture vs djpeg; 1/4 subsampled vs djpeg -scale 1/4;
//   12-megapixel HEIC: decodePicture (libheif's threads) vs heif-convert;
//   24-megapixel PNG: decodePicture vs ImageMagick reading it;
//   3840 × 2160 screenshot-like PNG (flat areas, text, a photo inset): decodePicture vs
//   ImageMagick and vips copy.
// Fixtures are made once in a temporary folder (pixels in code, encoded by cjpeg, ImageMagick
// and heif-enc).
#include "platform/codec/PictureDecoder.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QGuiApplication>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

struct Fixtures {
    QTemporaryDir folder;
    QString jpeg, png, heic, screenshot;
    QByteArray jpegBytes, pngBytes, heicBytes, screenshotBytes;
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
        f->screenshot = dir + QStringLiteral("/screenshot.png");
        const QString screenshotPpm = dir + QStringLiteral("/screenshot.ppm");
        screenshotLike(3840, 2160).save(screenshotPpm, "PPM");
        runTool(imageMagick(), {screenshotPpm, f->screenshot});
        f->screenshotBytes = readFile(f->screenshot);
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

} // namespace

BENCHMARK(BM_Jpeg24MP_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Jpeg24MP_Djpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JpegQuarter_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JpegQuarter_Djpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Heic12MP_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Heic12MP_HeifConvert)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Png24MP_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Png24MP_ImageMagick)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK(BM_Screenshot4K_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Screenshot4K_ImageMagick)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Screenshot4K_Vips)->Unit(benchmark::kMillisecond)->UseRealTime();
