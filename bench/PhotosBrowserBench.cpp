// The Photos Library window on a library of 10,000 small JPEG photos (dates spread over the
// years, 20 albums of 500), against Debian tools doing the same job in the same run:
//   the album list (PhotosLibrary::albums), the whole library's fetch (assets("all")) and
//   showPhotosLibrary to the first painted grid, vs find -maxdepth 1 -type f | sort -V over a
//   folder of the same 10,000 files;
//   scrolling the grid from top to bottom by wheel notches at 60 a second while thumbnails
//   arrive: the slowest frame and the 99th percentile (counters, milliseconds);
//   thumbnails of all 10,000 at 130 points × 2 with fill from a cold cache, and again warm, vs
//   vipsthumbnail -s 260x260 --smartcrop centre on the same files.
#include "files/PhotosLibrary.h"
#include "platform/codec/PictureType.h"
#include "platform/decoding/DecoderPool.h"
#include "platform/photos/PhotoImageManager.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/photos/picker/PhotoGridView.h"
#include "viewer/photos/PhotosBrowserModel.h"
#include "viewer/photos/PhotosBrowserPane.h"
#include "viewer/photos/PhotosBrowserView.h"
#include "viewer/photos/PhotosLibraryWindow.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QThread>
#include <QWheelEvent>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

constexpr int photoCount = 10000;
constexpr int albumCount = 20;

// The library, its flat twin for the tools, and a flag that tells whether both were completed. The
// Fixtures object owns the library that is set as the shared one, so it has to outlive every
// benchmark that uses PhotosLibrary.
struct Fixtures {
    QString root;        // the library
    QString flat;        // the same JPEG files, hard-linked into one folder
    QStringList flatFiles;
    std::unique_ptr<PhotoLibrary> library;
    // Stays false when the setup returns early; ready() turns that into a skipped benchmark.
    bool made = false;
};

// Runs a whole command line through /bin/sh, which the pipes need. It gives up after 30 minutes
// (1,800,000 ms) and accepts only a normal exit with status 0.
bool runShell(const QString &command)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    return process.waitForFinished(1800000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Makes a path one word for the shell. Inside single quotes only the quote itself is special, so
// each one closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
QString quoted(const QString &path)
{
    return QLatin1Char('\'') + QString(path).replace(QLatin1Char('\''), QStringLiteral("'\\''")) + QLatin1Char('\'');
}

// Small JPEGs of a few colour bands each, as a camera's library might hold them shrunk.
QByteArray smallJpeg(int seed)
{
    QImage image(480, 360, QImage::Format_RGB32);
    // The generator is seeded from the photo's number, so a given photo has the same colours in
    // every run.
    QRandomGenerator random(quint32(seed) * 7919u + 1);
    QPainter painter(&image);
    for (int band = 0; band < 4; ++band)
        painter.fillRect(QRect(0, band * 90, 480, 90), QColor::fromHsv(int(random.bounded(360)), 150, 200));
    // Painting has to be finished before the image is encoded below.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

// Builds everything once, on the first call: the photos and their records by hand, then the index,
// then the albums. The order matters, since the albums are filled from a fetch on the opened
// index. A step that fails returns at once with made still false.
Fixtures &fixtures()
{
    static Fixtures made = [] {
        Fixtures f;
        const QString scratch = BenchSupport::scratchFolder();
        // The thumbnail cache and the settings of this run stay in the scratch folder.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(scratch + QStringLiteral("/cache")));
        // Both variables are set before the library object is created, so code that looks the
        // folders up from then on finds the scratch ones.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratch + QStringLiteral("/config")));
        f.root = scratch + QStringLiteral("/Browser Library.photoslibrary");
        f.flat = scratch + QStringLiteral("/flat");
        QDir().mkpath(f.root + QStringLiteral("/assets"));
        QDir().mkpath(f.flat);
        const QDateTime start(QDate(2012, 1, 1), QTime(0, 0), Qt::UTC);
        for (int i = 0; i < photoCount; ++i) {
            const QByteArray bytes = smallJpeg(i);
            PhotoAsset asset;
            asset.uuid = newPhotoUuid();
            asset.originalName = QStringLiteral("IMG_%1.jpg").arg(i, 5, 10, QLatin1Char('0'));
            asset.originalType = PictureType::jpeg();
            asset.pixelWidth = 480;
            asset.pixelHeight = 360;
            // Spread over the years, not in name order.
            asset.creationDate = start.addSecs(qint64((i * 7919) % photoCount) * 3 * 3600);
            // The capture date was set just above, so reading the optional here is valid.
            asset.modificationDate = asset.addedDate = *asset.creationDate;
            const QString folder = f.root + QStringLiteral("/assets/") + asset.uuid;
            QDir().mkpath(folder + QStringLiteral("/original"));
            const QString original = folder + QStringLiteral("/original/") + asset.originalName;
            QFile file(original);
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
                return f;
            file.close();
            QFile record(folder + QStringLiteral("/asset.json"));
            if (!record.open(QIODevice::WriteOnly))
                return f;
            record.write(QJsonDocument(asset.toJson()).toJson(QJsonDocument::Compact));
            const QString flatFile = f.flat + QLatin1Char('/') + asset.originalName;
            // A hard link gives the tools the very same bytes without a second copy on the disk.
            // It needs both folders on one file system, which holds as both lie in the scratch
            // folder.
            if (::link(QFile::encodeName(original).constData(), QFile::encodeName(flatFile).constData()) != 0)
                return f;
            f.flatFiles.append(flatFile);
        }
        f.library = std::make_unique<PhotoLibrary>(f.root);
        // The pointer stays good when the Fixtures object is returned, because moving a unique_ptr
        // doesn't move what it points to.
        PhotoLibrary::setShared(f.library.get());
        if (!f.library->openIndex())
            return f;
        const PhotoFetchResult all = f.library->fetchAssets(PhotoFetchOptions{});
        for (int a = 0; a < albumCount; ++a) {
            Result<QString> album = f.library->createAlbum(QStringLiteral("Album %1").arg(a + 1));
            if (!album)
                return f;
            // Each album takes the next 500 photos of the fetch: the third one (a = 2) starts at
            // 1,000 and ends at 1,499. No photo is in two albums, and the 20 albums together hold
            // all 10,000.
            const QStringList ids = all.page(qsizetype(a) * (photoCount / albumCount), photoCount / albumCount);
            if (!f.library->addAssetsToAlbum(*album, ids))
                return f;
        }
        DecoderPool::installShared();
        // The last check: the fetch must have found every photo that was written.
        f.made = all.count() == photoCount;
        return f;
    }();
    return made;
}

// CPU time of the calling thread alone, in seconds. Time spent waiting, or used by other threads
// and processes, isn't in it, so a difference of two calls shows what the thread itself did.
double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Called before the timed loop, so the first benchmark to run makes the library here and not
// within its measurement. On false the caller must return without entering the loop.
bool ready(benchmark::State &state)
{
    if (!fixtures().made) {
        state.SkipWithError("the 10,000-photo library could not be made");
        return false;
    }
    return true;
}

// Lets closed windows really go. Objects given to deleteLater() aren't deleted by processEvents()
// when no event loop is running, so those events are sent by name. Three rounds let work that was
// queued by the round before run as well.
void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

void BM_AlbumList(benchmark::State &state)
{
    if (!ready(state))
        return;
    for (auto _ : state) {
        const QList<PhotosLibrary::Album> albums = PhotosLibrary::albums();
        benchmark::DoNotOptimize(albums.size());
    }
}
BENCHMARK(BM_AlbumList)->Unit(benchmark::kMillisecond);

void BM_FetchWholeLibrary(benchmark::State &state)
{
    if (!ready(state))
        return;
    for (auto _ : state) {
        const PhotoFetchResult all = PhotosLibrary::assets(QStringLiteral("all"));
        benchmark::DoNotOptimize(all.count());
    }
}
BENCHMARK(BM_FetchWholeLibrary)->Unit(benchmark::kMillisecond);

// Watches the grid's viewport for its first paint with pictures to show.
class GridPainted : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // An event filter sees the paint before the viewport does. The flag is thus set just ahead
        // of the drawing, but processEvents() returns only after it, so the measured time includes
        // the paint.
        if (event->type() == QEvent::Paint)
            if (auto *viewport = qobject_cast<QWidget *>(watched))
                if (auto *grid = qobject_cast<PhotoGridView *>(viewport->parentWidget()); grid && !grid->assets().isEmpty())
                    painted = true;
        // Nothing is held back: the filter only looks, and the events go on to their receivers.
        return false;
    }
};

void BM_ShowToFirstPaintedGrid(benchmark::State &state)
{
    if (!ready(state))
        return;
    for (auto _ : state) {
        GridPainted watch;
        // The filter sits on the application because the grid's viewport may not exist until the
        // window is shown; there it sees the events of all widgets in the main thread.
        qApp->installEventFilter(&watch);
        QElapsedTimer clock;
        clock.start();
        showPhotosLibrary();
        // Each turn handles events for about 5 ms at most and then looks at the flag again; after
        // 30 seconds the wait ends and the round is reported as an error.
        while (!watch.painted && clock.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        qApp->removeEventFilter(&watch);
        // Closing and deleting the window are outside the reported time, which was already set by
        // hand above.
        state.PauseTiming();
        if (PhotosLibraryWindow *window = photosLibraryWindow())
            window->close();
        settle();
        state.ResumeTiming();
        if (!watch.painted)
            state.SkipWithError("no painted grid within 30 s");
    }
}
BENCHMARK(BM_ShowToFirstPaintedGrid)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_FindSortV(benchmark::State &state)
{
    if (!ready(state))
        return;
    const QString command = QStringLiteral("find %1 -maxdepth 1 -type f | sort -V").arg(quoted(fixtures().flat));
    for (auto _ : state)
        if (!runShell(command))
            state.SkipWithError("find | sort -V failed");
}
BENCHMARK(BM_FindSortV)->Unit(benchmark::kMillisecond);

// One scroll of the whole library, a wheel notch every 1/60 s; each frame is the work the main
// thread does in it: the thumbnails that arrived, the notch and the paint.
void BM_ScrollWholeLibraryByWheel(benchmark::State &state)
{
    if (!ready(state))
        return;
    for (auto _ : state) {
        showPhotosLibrary();
        PhotosLibraryWindow *window = photosLibraryWindow();
        QElapsedTimer waiting;
        waiting.start();
        // The scroll may only start once there is something to scroll, so the albums are awaited
        // first, for up to 30 seconds.
        while (window->model()->albums().isEmpty() && waiting.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (window->model()->albums().isEmpty()) {
            state.SkipWithError("the albums did not load");
            return;
        }
        settle();
        PhotoGridView *grid = window->view()->browser()->grid();
        QWidget *viewport = grid->viewport();
        QList<double> frames;
        // Wall time and CPU time are kept side by side: a frame that is long in the first but
        // short in the second was waiting or pushed aside, not busy.
        QList<double> cpu;  // the main thread's own time in each frame, whatever the machine's load
        QElapsedTimer clock;
        clock.start();
        qint64 next = 0;
        // The maximum is read anew each time round, so a range that changes during the scroll is
        // followed to its real end.
        while (grid->verticalScrollBar()->value() < grid->verticalScrollBar()->maximum()) {
            while (clock.nsecsElapsed() < next)
                QThread::usleep(200);
            // Deadlines advance by a fixed 16,666,666 ns from the start and not from the end of
            // the last frame. After a slow frame the next ones run without waiting until the
            // schedule is caught up. The first deadline is 0, so the first frame starts at once.
            next += 1000000000LL / 60;
            QElapsedTimer frame;
            frame.start();
            const double cpuStart = threadSeconds();
            // Runs first in the frame so that results which came in since the last one are handled
            // within its time.
            QCoreApplication::processEvents();
            const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
            // Wheel angles are in eighths of a degree, so 120 is one ordinary notch of 15 degrees;
            // the minus sign scrolls down.
            QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(viewport, &wheel);
            // repaint() draws at once, where update() would only queue the paint and let its cost
            // fall into the next frame.
            viewport->repaint();
            frames.append(double(frame.nsecsElapsed()) / 1e6);
            cpu.append((threadSeconds() - cpuStart) * 1e3);
        }
        // The counters below pick by position, so both lists must be in rising order. They are
        // sorted apart, so the slowest frame by wall time need not be the slowest by CPU time.
        std::sort(frames.begin(), frames.end());
        std::sort(cpu.begin(), cpu.end());
        // With 500 frames the index is floor(499 × 0.99) = 494, which leaves five slower frames
        // above it. An empty list, as when the grid needs no scrolling, gives 0.
        state.counters["cpu_p99_ms"] = cpu.isEmpty() ? 0 : cpu[qsizetype(std::floor((cpu.size() - 1) * 0.99))];
        state.counters["cpu_slowest_ms"] = cpu.isEmpty() ? 0 : cpu.last();
        state.counters["frames"] = double(frames.size());
        state.counters["slowest_ms"] = frames.isEmpty() ? 0 : frames.last();
        state.counters["p99_ms"] = frames.isEmpty() ? 0 : frames[qsizetype(std::floor((frames.size() - 1) * 0.99))];
        // For an even number of frames this is the upper of the two middle ones: index 250 of 500.
        state.counters["median_ms"] = frames.isEmpty() ? 0 : frames[frames.size() / 2];
        state.PauseTiming();
        window->close();
        settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ScrollWholeLibraryByWheel)->Unit(benchmark::kSecond)->Iterations(1);

// Every photo's thumbnail at 260 × 260 pixels with fill, all asked at once; a new cache folder
// each round (cold), or the round before's (warm).
void thumbnailsOfAll(benchmark::State &state, bool warm)
{
    if (!ready(state))
        return;
    const PhotoFetchResult all = PhotosLibrary::assets(QStringLiteral("all"));
    int round = 0;
    const QString warmFolder = BenchSupport::scratchFile(QStringLiteral("thumbs-warm"));
    if (warm) {
        // Filled once before timing.
        PhotoImageManager images(*fixtures().library, warmFolder);
        PhotoImageRequestOptions options;
        options.deliveryMode = PhotoDeliveryMode::highQuality;
        std::atomic<int> done{0};
        for (qsizetype i = 0; i < all.count(); ++i)
            images.requestImage(all.at(i), QSize(260, 260), PhotoContentMode::aspectFill, options,
                                [&done](const QImage &, bool) { ++done; });
        // The callbacks hold a reference to done, so they must all have finished before this block
        // ends. The manager made here goes with the block too; what the timed rounds take over is
        // the folder.
        images.waitForDone();
        settle();
    }
    for (auto _ : state) {
        // Cold rounds count up to a folder name of their own (thumbs-cold-0, thumbs-cold-1), so no
        // round finds the thumbnails of the one before.
        const QString folder = warm ? warmFolder : BenchSupport::scratchFile(QStringLiteral("thumbs-cold-%1").arg(round++));
        PhotoImageManager images(*fixtures().library, folder);
        PhotoImageRequestOptions options;
        options.deliveryMode = PhotoDeliveryMode::highQuality;
        int done = 0;
        int failed = 0;
        for (qsizetype i = 0; i < all.count(); ++i)
            images.requestImage(all.at(i), QSize(260, 260), PhotoContentMode::aspectFill, options,
                                [&done, &failed](const QImage &image, bool) {
                                    ++done;
                                    // A null image adds one to failed but has been counted in done
                                    // as well, so failures show in the counter and don't keep the
                                    // loop below waiting.
                                    failed += image.isNull();
                                });
        // Ends only when the callbacks have counted up to the number of photos; they write to
        // locals of this round, so it can't be left sooner.
        while (done < all.count())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.counters["failed"] = failed;
    }
    // Lets the report give photos per second, which can be compared directly with the
    // vipsthumbnail run.
    state.SetItemsProcessed(state.iterations() * all.count());
}

void BM_ThumbnailsColdCache(benchmark::State &state)
{
    thumbnailsOfAll(state, false);
}
// Wall time counts here, as decoding may happen outside the main thread.
BENCHMARK(BM_ThumbnailsColdCache)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

void BM_ThumbnailsWarmCache(benchmark::State &state)
{
    thumbnailsOfAll(state, true);
}
BENCHMARK(BM_ThumbnailsWarmCache)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

void BM_VipsThumbnail(benchmark::State &state)
{
    if (!ready(state))
        return;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString out = BenchSupport::scratchFile(QStringLiteral("vips-%1").arg(round++));
        QDir().mkpath(out);
        // The 10,000 names go to vipsthumbnail in 20 runs of 500. arg() replaces %1 and %2 only;
        // %s is left for vipsthumbnail, which puts each file's base name there. Cropping from the
        // centre matches the fill mode of the library's thumbnails.
        QString command = QStringLiteral("cd %1 && ls | xargs -n 500 vipsthumbnail -s 260x260 --smartcrop centre -o %2/%s.jpg")
                              .arg(quoted(fixtures().flat), quoted(out));
        state.ResumeTiming();
        // Only the shell command is timed; the output folder and the command text were made with
        // the clock stopped.
        if (!runShell(command))
            state.SkipWithError("vipsthumbnail failed");
    }
    state.SetItemsProcessed(state.iterations() * photoCount);
}
BENCHMARK(BM_VipsThumbnail)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

} // namespace
