// Crash-recovery copies and opening through the document controller, against Debian's tools in
// the same run: the main-thread share of a recovery tick for three edited 24-megapixel,
// five-layer documents and the background write of one copy (against ImageMagick writing the
// five layers as PNG files); opening a 24-megapixel JPEG until the model has its screen seed
// (against djpeg -scale 1/2) and until the full pixels are there (against djpeg).
#include "documents/DocumentController.h"
#include "documents/ImageDocument.h"
#include "documents/Recovery.h"
#include "model/CanvasModel.h"
#include "platform/DefaultsStore.h"
#include "platform/codec/PictureEncoder.h"
#include "platform/codec/PictureType.h"

#include "BenchDocuments.h"
#include "BenchPicture.h"
#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QRandomGenerator>
#include <QUuid>

namespace {

// 6000 × 4000 is 24 million pixels, the 24MP in the benchmark names; the layered picture and the
// JPEG photo both take their size from these two values.
constexpr int width = 6000;
constexpr int height = 4000;

const CanvasSnapshot &picture()
{
    return BenchSupport::fiveLayerPicture(width, height);
}

// Only copyEdited() is inside the timer: waiting for the queue, counting a change in each document
// and checking the pixels afterwards stay out of the reported time.
void BM_RecoveryTickMainThreadPerDocument24MPFiveLayers(benchmark::State &state)
{
    BenchSupport::ImageDocuments setting(QStringLiteral("recovery"));
    QList<ImageDocument *> documents;
    for (int i = 0; i < 3; ++i) {
        std::unique_ptr<ImageDocument> document = std::move(*ImageDocument::make());
        document->installCanvas(std::make_unique<CanvasModel>(picture()));
        // The plain pointer is taken before release() gives up ownership, so the loop below can
        // still reach the document.
        documents << document.get();
        setting.controller.addDocument(document.release());
    }
    bool shared = true;
    for (auto _ : state) {
        state.PauseTiming();
        // Lets the background writes queued by the tick before finish, so that they don't compete
        // with the one about to be timed.
        setting.recovery.queue().waitUntilIdle();
        for (ImageDocument *document : documents)
            document->updateChangeCount({ChangeKind::done});
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        setting.recovery.copyEdited();
        // One tick covers three documents, so a tick of 6 ms is reported as 2 ms. The divisor has
        // to follow the number of documents added above.
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9 / 3);
        // The copy shares the layers' pixels: the snapshot of a settled canvas is no copy.
        const CanvasSnapshot settled = documents.first()->canvas()->settledSnapshot();
        // Addresses are compared, not contents, so equal pixels in a second buffer count as a
        // copy. One mismatch keeps the flag false for the rest of the run.
        shared = shared && settled.frames.first().layers.first().pixels.constBits() ==
                               documents.first()->canvas()->layers.front()->backing().constBits();
    }
    // The last tick's writes have no later iteration to wait for them, so they are drained here,
    // before the setting is destroyed.
    setting.recovery.queue().waitUntilIdle();
    state.counters["pixels shared"] = shared ? 1 : 0;
}
BENCHMARK(BM_RecoveryTickMainThreadPerDocument24MPFiveLayers)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RecoveryWriteOneCopy24MPFiveLayers(benchmark::State &state)
{
    const QString folder = BenchSupport::scratchFile(QStringLiteral("RecoveryWrite"));
    const RecoveryInfo info{QStringLiteral("Bench"), QDateTime::currentDateTimeUtc(), 1};
    for (auto _ : state) {
        // Each iteration writes under a new UUID, so no write reuses the identifier of an earlier
        // one.
        const Result<void> written = Recovery::write(folder, QUuid::createUuid(), picture(), std::nullopt, info);
        if (!written) {
            state.SkipWithError(written.error().message.toUtf8().constData());
            return;
        }
    }
}
BENCHMARK(BM_RecoveryWriteOneCopy24MPFiveLayers)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_MagickWriteFiveLayerPNGs24MP(benchmark::State &state)
{
    // ImageMagick's own pixel caches, so that its time is the PNG writing, less its cache read.
    QStringList caches;
    // Seconds, summed over the five layers and taken off each timed run below.
    double cacheRead = 0;
    for (int l = 0; l < 5; ++l) {
        const QString png = BenchSupport::scratchFile(QStringLiteral("recovery-layer%1.png").arg(l));
        QFile out(png);
        out.open(QIODevice::WriteOnly);
        out.write(*encodePicture({TimedImage{picture().frames[0].layers[l].pixels, 0.1}}, 0, PictureType::png(),
                                 std::nullopt, 1));
        // Closing flushes what QFile still buffers, so the converter started next reads a complete
        // PNG.
        out.close();
        const QString mpc = BenchSupport::scratchFile(QStringLiteral("recovery-layer%1.mpc").arg(l));
        // This conversion only makes the cache, and its time is dropped; the cache-to-cache one
        // below is what gets added up.
        BenchSupport::convertSeconds({png, mpc});
        caches << mpc;
        cacheRead += BenchSupport::convertSeconds({mpc, BenchSupport::scratchFile(QStringLiteral("recovery-copy%1.mpc").arg(l))});
    }
    for (auto _ : state) {
        QStringList arguments = caches;
        // With +adjoin ImageMagick writes one file per image, putting the image's number in place
        // of %d.
        arguments << QStringLiteral("+adjoin") << BenchSupport::scratchFile(QStringLiteral("recovery-magick-%d.png"));
        // A run of 2.5 s with 0.4 s of cache reading counts as 2.1 s; the floor of 0 keeps timing
        // noise from giving a negative time.
        state.SetIterationTime(std::max(0.0, BenchSupport::convertSeconds(arguments) - cacheRead));
    }
}
BENCHMARK(BM_MagickWriteFiveLayerPNGs24MP)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

const QString &photoFile()
{
    // A static local, so the path is made once and the opening and djpeg benchmarks decode the
    // same file.
    static const QString path = BenchSupport::jpegPhotoFile(QStringLiteral("photo24.jpg"), width, height, 7);
    return path;
}

void openPhoto(benchmark::State &state, bool fullPixels)
{
    BenchSupport::ImageDocuments setting(QStringLiteral("recovery-open"));
    for (auto _ : state) {
        ImageDocument *opened = setting.open(photoFile());
        if (!opened || !opened->canvas()->screenSeed) {
            state.SkipWithError("no document or no screen seed");
            return;
        }
        // The one step that differs between the two opening benchmarks: it asks for the front
        // layer's backing pixels, and DoNotOptimize keeps the compiler from dropping the unused
        // pointer.
        if (fullPixels)
            benchmark::DoNotOptimize(opened->canvas()->layers.front()->backing().constBits());
        // Closing and deleting are left out of the time, and no document stays open into the next
        // iteration.
        state.PauseTiming();
        opened->close();
        delete opened;
        state.ResumeTiming();
    }
}

void BM_OpenJPEG24MPUntilScreenSeed(benchmark::State &state)
{
    openPhoto(state, false);
}
BENCHMARK(BM_OpenJPEG24MPUntilScreenSeed)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_OpenJPEG24MPUntilFullPixels(benchmark::State &state)
{
    openPhoto(state, true);
}
BENCHMARK(BM_OpenJPEG24MPUntilFullPixels)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_DjpegHalfScale24MP(benchmark::State &state)
{
    // Half scale decodes 6000 × 4000 to 3000 × 2000. The time is the one djpegSeconds returns, so
    // making the photo on first use isn't counted.
    for (auto _ : state)
        state.SetIterationTime(BenchSupport::djpegSeconds(photoFile(), QStringLiteral("1/2")));
}
BENCHMARK(BM_DjpegHalfScale24MP)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DjpegFull24MP(benchmark::State &state)
{
    for (auto _ : state)
        state.SetIterationTime(BenchSupport::djpegSeconds(photoFile()));
}
BENCHMARK(BM_DjpegFull24MP)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
