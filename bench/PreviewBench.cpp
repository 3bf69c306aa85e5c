// The quick preview from PreviewPanel::show to its painted thumbnail, through the sandboxed
// decoder helpers, against Debian's tools making the same thumbnail from the same file:
//   a 24-megapixel JPEG (6000 × 4000): vipsthumbnail -s 480;
//   a 50-megapixel camera raw (a DNG of 8688 × 5792 with a textured mosaic): LibRaw's own
//   dcraw_emu -h -T, then vipsthumbnail -s 480 of its TIFF (Debian's libvips reads no raws);
//   the main thread's imagePixelSize of both files, which the panel is sized by before it shows.
#include "BenchSupport.h"

#include "platform/codec/InProcessDecoding.h"
#include "platform/decoding/DecoderPool.h"
#include "viewer/preview/PreviewImageView.h"
#include "viewer/preview/PreviewModel.h"
#include "viewer/preview/PreviewPanel.h"
#include "viewer/preview/PreviewView.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QProcess>
#include <QUrl>

#include <tiffio.h>

#include <vector>

namespace {

// A DNG of one RGGB mosaic at 12 bits with a texture on every scale (a rough picture, not a
// flat field the decoder could skip over), no preview image.
bool writeDng(const QString &path, int width, int height)
{
    TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tiff)
        return false;
    static const uint8_t version[4] = {1, 4, 0, 0};
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, 0);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, 32803);  // colour filter array
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 64);
    TIFFSetField(tiff, TIFFTAG_MAKE, "Kolvane");
    TIFFSetField(tiff, TIFFTAG_MODEL, "Bench Camera");
    TIFFSetField(tiff, TIFFTAG_UNIQUECAMERAMODEL, "Kolvane Bench Camera");
    TIFFSetField(tiff, TIFFTAG_DNGVERSION, version);
    TIFFSetField(tiff, TIFFTAG_DNGBACKWARDVERSION, version);
    static const float matrix[9] = {1.0f, 0, 0, 0, 1.0f, 0, 0, 0, 1.0f};
    TIFFSetField(tiff, TIFFTAG_COLORMATRIX1, 9, matrix);
    TIFFSetField(tiff, TIFFTAG_CALIBRATIONILLUMINANT1, 21);
    static const float neutral[3] = {1.0f, 1.0f, 1.0f};
    TIFFSetField(tiff, TIFFTAG_ASSHOTNEUTRAL, 3, neutral);
    static const uint16_t repeat[2] = {2, 2};
    static const uint8_t pattern[4] = {0, 1, 1, 2};
    TIFFSetField(tiff, TIFFTAG_CFAREPEATPATTERNDIM, repeat);
    TIFFSetField(tiff, TIFFTAG_CFAPATTERN, 4, pattern);
    const uint32_t white = 4095;
    TIFFSetField(tiff, TIFFTAG_WHITELEVEL, 1, &white);
    std::vector<uint16_t> row(static_cast<size_t>(width));
    uint32_t noise = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const int gradient = (x * 1800) / width + (y * 1200) / height;
            const int blocks = ((x / 97) ^ (y / 61)) & 7;
            row[size_t(x)] = uint16_t(std::min(4095, 400 + gradient + blocks * 60 + int(noise >> 25)));
        }
        if (TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) < 0) {
            TIFFClose(tiff);
            return false;
        }
    }
    TIFFClose(tiff);
    return true;
}

struct Fixtures {
    QString jpeg;
    QString raw;
    bool made = false;
};

const Fixtures &fixtures()
{
    static const Fixtures made = [] {
        Fixtures f;
        f.jpeg = BenchSupport::scratchFile(QStringLiteral("photo-24mp.jpg"));
        f.raw = BenchSupport::scratchFile(QStringLiteral("camera-50mp.dng"));
        f.made = BenchSupport::photo(6000, 4000, 7).save(f.jpeg, "JPEG", 90) && writeDng(f.raw, 8688, 5792);
        return f;
    }();
    return made;
}

void installPool()
{
    static const bool installed = [] {
        DecoderPool::installShared();
        return true;
    }();
    (void)installed;
}

// Shows the panel for the file and runs the event loop until its thumbnail is painted.
bool showAndPaint(const QString &file)
{
    PreviewPanel::show({QUrl::fromLocalFile(file)}, QPointF(100, 100));
    PreviewModel *model = PreviewPanel::currentModel();
    if (!model)
        return false;
    QElapsedTimer waited;
    waited.start();
    // Sleeps until the next event (the answer, or the spinner's next turn): no busy wait
    // competing with the helper for a core.
    while (model->image().isNull() && !model->problem() && waited.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (model->image().isNull())
        return false;
    PreviewPanel::current()->view()->imageView()->repaint();
    return true;
}

void closePanel()
{
    PreviewPanel::close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void showToThumbnail(benchmark::State &state, const QString &file)
{
    if (!fixtures().made) {
        state.SkipWithError("fixture missing");
        return;
    }
    installPool();
    // A warm helper, as after the program's first picture.
    if (!showAndPaint(file)) {
        state.SkipWithError("no thumbnail");
        return;
    }
    closePanel();
    for (auto _ : state) {
        if (!showAndPaint(file)) {
            state.SkipWithError("no thumbnail");
            return;
        }
        state.PauseTiming();
        closePanel();
        state.ResumeTiming();
    }
}

void runEach(benchmark::State &state, const QList<std::pair<QString, QStringList>> &steps)
{
    if (!fixtures().made) {
        state.SkipWithError("fixture missing");
        return;
    }
    for (auto _ : state)
        for (const auto &[program, arguments] : steps)
            if (BenchSupport::toolSeconds(program, arguments) < 0) {
                state.SkipWithError("tool failed");
                return;
            }
}

QString thumbnailOut()
{
    const QString folder = BenchSupport::scratchFile(QStringLiteral("thumbs"));
    QDir().mkpath(folder);
    return folder + QStringLiteral("/%s.jpg");
}

void BM_Jpeg24MP_ShowToThumbnail(benchmark::State &state) { showToThumbnail(state, fixtures().jpeg); }
void BM_Jpeg24MP_Vipsthumbnail(benchmark::State &state)
{
    runEach(state, {{QStringLiteral("vipsthumbnail"),
                     {QStringLiteral("-s"), QStringLiteral("480"), QStringLiteral("-o"), thumbnailOut(), fixtures().jpeg}}});
}

void BM_Raw50MP_ShowToThumbnail(benchmark::State &state) { showToThumbnail(state, fixtures().raw); }
void BM_Raw50MP_DcrawEmuThenVipsthumbnail(benchmark::State &state)
{
    // dcraw_emu writes its TIFF beside the raw, as <name>.tiff.
    const QString tiff = fixtures().raw + QStringLiteral(".tiff");
    runEach(state, {{QStringLiteral("dcraw_emu"), {QStringLiteral("-h"), QStringLiteral("-T"), fixtures().raw}},
                    {QStringLiteral("vipsthumbnail"),
                     {QStringLiteral("-s"), QStringLiteral("480"), QStringLiteral("-o"), thumbnailOut(), tiff}}});
}

void pixelSize(benchmark::State &state, const QString &file)
{
    if (!fixtures().made) {
        state.SkipWithError("fixture missing");
        return;
    }
    installPool();
    const QUrl url = QUrl::fromLocalFile(file);
    if (!PreviewModel::imagePixelSize(url)) {
        state.SkipWithError("no size");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(PreviewModel::imagePixelSize(url));
}
void BM_Jpeg24MP_ImagePixelSize(benchmark::State &state) { pixelSize(state, fixtures().jpeg); }
void BM_Raw50MP_ImagePixelSize(benchmark::State &state) { pixelSize(state, fixtures().raw); }

// Where the raw's time goes: the same header probe of the mapped file in this process (the
// bench's own file), without the copy into the helper's sealed memory.
void BM_Raw50MP_HeaderProbeInProcess(benchmark::State &state)
{
    if (!fixtures().made) {
        state.SkipWithError("fixture missing");
        return;
    }
    QFile file(fixtures().raw);
    uchar *mapped = file.open(QIODevice::ReadOnly) ? file.map(0, file.size()) : nullptr;
    if (!mapped) {
        state.SkipWithError("cannot map");
        return;
    }
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), qsizetype(file.size()));
    for (auto _ : state)
        benchmark::DoNotOptimize(InProcessDecoding::probePictureHeader(bytes, true));
    file.unmap(mapped);
}

} // namespace

BENCHMARK(BM_Jpeg24MP_ShowToThumbnail)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Jpeg24MP_Vipsthumbnail)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Raw50MP_ShowToThumbnail)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Raw50MP_DcrawEmuThenVipsthumbnail)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Jpeg24MP_ImagePixelSize)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Raw50MP_ImagePixelSize)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Raw50MP_HeaderProbeInProcess)->Unit(benchmark::kMicrosecond)->UseRealTime();
