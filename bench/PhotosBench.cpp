// The photo library against Debian tools doing the same job, in the same run:
//   loadPicture of a 24-megapixel JPEG photo vs PictureFile::open of the same file vs djpeg;
//   rebuilding the index of a 10,000-photo library vs cat of their asset.json records;
//   Add to Photos of a 24-megapixel picture: the main thread's part (the snapshot) and the
//   whole (encoding at quality 0.92 and the library's add) vs cjpeg -quality 92.
// Pictures are decoded in the program's decoder helpers, installed as the program installs them.
#include "files/EncodeForExport.h"
#include "files/PhotosLibrary.h"
#include "files/PictureFile.h"
#include "model/CanvasModel.h"
#include "platform/codec/PictureType.h"
#include "platform/decoding/DecoderPool.h"
#include "platform/photos/PhotoLibrary.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QUrl>

namespace {

// One set of test data for the whole run, made on the first call of fixtures() and shared by
// reference. The photo exists three ways with the same source pixels: as loose files for the
// tools, as an asset in a library, and as a canvas snapshot for the add benchmarks.
struct Fixtures {
    QString jpeg;       // the 24-megapixel photo as a file
    QString ppm;        // the same pixels for cjpeg
    QString libraryRoot;
    QString photoId;    // the photo in the library
    QString manyRoot;   // 10,000 photos' records and originals, no index
    QStringList records;
    CanvasSnapshot picture;
};

// True only if the program started, ended by itself within ten minutes (600,000 ms) and returned
// 0. Its standard output is thrown away, so a benchmark doesn't pay for reading it, while its
// errors still reach the console.
bool runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    return process.waitForFinished(600000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Writes the folders by hand as assets/<uuid>/original/<name> with an asset.json beside the
// original folder. PhotoLibrary isn't used, so no index comes into being here and the rebuild has
// to start from the records. The path of each record is collected for cat.
void writeManyPhotos(const QString &root, int count, QStringList &records)
{
    // A single grey pixel serves as the original of all the photos, which keeps the making of
    // 10,000 files short.
    QImage pixel(1, 1, QImage::Format_RGB32);
    pixel.fill(Qt::gray);
    QDir().mkpath(root + QStringLiteral("/assets"));
    const QDateTime start(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
    for (int i = 0; i < count; ++i) {
        PhotoAsset asset;
        asset.uuid = newPhotoUuid();
        // The number is padded to five digits: i = 42 gives IMG_00042.png.
        asset.originalName = QStringLiteral("IMG_%1.png").arg(i, 5, 10, QLatin1Char('0'));
        asset.originalType = PictureType::png();
        asset.pixelWidth = asset.pixelHeight = 1;
        // Photos are one minute apart, so no two share a date; the last of 10,000 falls 9,999
        // minutes after the start, on 7 January 2020 at 22:39.
        asset.creationDate = asset.modificationDate = asset.addedDate = start.addSecs(i * 60);
        const QString folder = root + QStringLiteral("/assets/") + asset.uuid;
        QDir().mkpath(folder + QStringLiteral("/original"));
        pixel.save(folder + QStringLiteral("/original/") + asset.originalName, "PNG");
        QFile record(folder + QStringLiteral("/asset.json"));
        if (record.open(QIODevice::WriteOnly))
            record.write(QJsonDocument(asset.toJson()).toJson(QJsonDocument::Compact));
        records.append(record.fileName());
    }
}

// The static is initialised once, on the first call, and the object is never deleted, so
// references to it hold until the process ends. Benchmarks that take their reference before the
// loop keep this long setup out of their times.
Fixtures &fixtures()
{
    static Fixtures *made = [] {
        DecoderPool::installShared();
        auto *f = new Fixtures;
        const QImage photo = BenchSupport::photo(6000, 4000, 7);
        f->jpeg = BenchSupport::scratchFile(QStringLiteral("photo.jpg"));
        f->ppm = BenchSupport::scratchFile(QStringLiteral("photo.ppm"));
        // Both files come from the same image: the JPEG is what the loading benchmarks and djpeg
        // decode, the PPM is uncompressed input for cjpeg.
        photo.save(f->jpeg, "JPEG", 92);
        photo.save(f->ppm, "PPM");
        f->libraryRoot = BenchSupport::scratchFile(QStringLiteral("Library.photoslibrary"));
        auto *library = new PhotoLibrary(f->libraryRoot);
        // The whole-add benchmark reaches this library through PhotoLibrary::shared(), so it is
        // set here and left alive for the rest of the run.
        PhotoLibrary::setShared(library);
        QFile file(f->jpeg);
        file.open(QIODevice::ReadOnly);
        // If the photo can't be added, photoId is left empty and the setup goes on, so the other
        // benchmarks still get their data.
        f->photoId = library->createAsset(file.readAll()).value_or(QString());
        f->manyRoot = BenchSupport::scratchFile(QStringLiteral("Many.photoslibrary"));
        writeManyPhotos(f->manyRoot, 10000, f->records);
        // The conversion to premultiplied RGBA is done once here and so doesn't count in the times
        // of the add benchmarks.
        f->picture = CanvasSnapshot::fromImages({TimedImage{photo.convertToFormat(QImage::Format_RGBA8888_Premultiplied), 0.1}}, 0,
                                                std::nullopt);
        return f;
    }();
    return *made;
}

void BM_LoadPicture24MP_Library(benchmark::State &state)
{
    const Fixtures &f = fixtures();
    for (auto _ : state) {
        Result<PictureFile> picture = PhotosLibrary::loadPicture(f.photoId, QStringLiteral("all"));
        if (!picture) {
            state.SkipWithError("loadPicture failed");
            return;
        }
        // Using the width keeps the compiler from dropping the result as unused.
        benchmark::DoNotOptimize(picture->snapshot.width);
    }
    // Read once after the loop from the shared pool, with no starting value taken off.
    state.counters["helpers started"] = double(DecoderPool::shared().startedCount());
}

void BM_LoadPicture24MP_File(benchmark::State &state)
{
    const QUrl url = QUrl::fromLocalFile(fixtures().jpeg);
    for (auto _ : state) {
        Result<PictureFile> picture = PictureFile::open(url);
        if (!picture) {
            state.SkipWithError("open failed");
            return;
        }
        benchmark::DoNotOptimize(picture->snapshot.width);
    }
    state.counters["helpers started"] = double(DecoderPool::shared().startedCount());
}

// Each iteration starts a new process, so the time includes the start of djpeg as well as its
// decoding.
void BM_LoadPicture24MP_Djpeg(benchmark::State &state)
{
    for (auto _ : state)
        if (!runTool(QStringLiteral("djpeg"), {QStringLiteral("-outfile"), QStringLiteral("/dev/null"), fixtures().jpeg})) {
            state.SkipWithError("djpeg failed");
            return;
        }
}

void BM_RebuildIndex10000_Library(benchmark::State &state)
{
    const QString root = fixtures().manyRoot;
    for (auto _ : state) {
        state.PauseTiming();
        // All three files have to go: SQLite keeps the write-ahead log and its shared memory
        // beside the database, and they belong to the index being removed. This is done with the
        // clock stopped.
        for (const char *name : {"/library.sqlite", "/library.sqlite-wal", "/library.sqlite-shm"})
            QFile::remove(root + QLatin1String(name));
        state.ResumeTiming();
        // The library object is made, opened and destroyed within the timed part, so closing the
        // index counts too.
        PhotoLibrary library(root);
        if (!library.openIndex()) {
            state.SkipWithError("rebuild failed");
            return;
        }
    }
}

void BM_RebuildIndex10000_Cat(benchmark::State &state)
{
    for (auto _ : state)
        if (!runTool(QStringLiteral("cat"), fixtures().records)) {
            state.SkipWithError("cat failed");
            return;
        }
}

ExportOptions addOptions()
{
    ExportOptions options;
    options.type = PictureType::jpeg();
    // 0.92 here stands against -quality 92 in the cjpeg run.
    options.quality = 0.92;
    return options;
}

// The main thread's part of Add to Photos: the picture taken from the canvas.
void BM_AddToPhotos24MP_MainThread(benchmark::State &state)
{
    // The model is built before the loop, which leaves only the taking of the snapshot to be
    // timed.
    CanvasModel model(fixtures().picture);
    for (auto _ : state) {
        CanvasSnapshot snapshot = model.snapshot();
        benchmark::DoNotOptimize(snapshot.width);
    }
}

void BM_AddToPhotos24MP_Whole(benchmark::State &state)
{
    CanvasModel model(fixtures().picture);
    for (auto _ : state) {
        Result<QByteArray> bytes = encodeForExport(model.snapshot(), std::nullopt, addOptions());
        // A failed encoding passes its error on as the result of the add, so the one check below
        // covers both steps.
        Result<QString> added = bytes ? PhotoLibrary::shared().createAsset(*bytes) : Result<QString>(fail(bytes.error()));
        if (!added) {
            state.SkipWithError("add failed");
            return;
        }
    }
}

void BM_AddToPhotos24MP_Cjpeg(benchmark::State &state)
{
    for (auto _ : state)
        if (!runTool(QStringLiteral("cjpeg"), {QStringLiteral("-quality"), QStringLiteral("92"), QStringLiteral("-outfile"),
                                               QStringLiteral("/dev/null"), fixtures().ppm})) {
            state.SkipWithError("cjpeg failed");
            return;
        }
}

} // namespace

// Wall time is used throughout because the tools, and the decoder helpers, work in other
// processes, whose CPU time the main thread's clock would miss.
BENCHMARK(BM_LoadPicture24MP_Library)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadPicture24MP_File)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadPicture24MP_Djpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RebuildIndex10000_Library)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_RebuildIndex10000_Cat)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AddToPhotos24MP_MainThread)->Unit(benchmark::kMillisecond)->UseRealTime();
// Three iterations are fixed because each one adds another 24-megapixel photo to the shared
// library and nothing takes it out again.
BENCHMARK(BM_AddToPhotos24MP_Whole)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_AddToPhotos24MP_Cjpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
