// Viewer mode in a real editor window on a folder of 24-megapixel JPEGs: from asking for the next
// picture to the new picture painted, with read-ahead (the step decodes nothing; counters give
// the decodes during the step and the decoded pictures the browser holds) and without it,
// against djpeg decoding the same file in full and at a quarter of its size (the size of a
// quick copy) in the same run. And opening a folder of 10,000
// files until the first picture's window has painted, against find piped into sort -V and then
// djpeg of the first file. And a picture opened in a window of its own without read-ahead, until
// something of it shows.
//
// Pictures are decoded in the program's decoder helpers, installed as the program installs them.
//
// Run it on a Full HD screen, as a window would open on one:
//   QT_QPA_PLATFORM="offscreen:configfile=tests/editor/offscreen-1920x1080.json" build/bin/kolvane_bench_ViewerWindowBench
#include "app/AppDelegate.h"
#include "canvas/CanvasView.h"
#include "documents/ImageDocument.h"
#include "editor/EditorWindowController.h"
#include "editor/status/EditorStatus.h"
#include "files/PictureFile.h"
#include "files/QuickCopy.h"
#include "objects/ToolSettings.h"
#include "platform/Dispatch.h"
#include "platform/decoding/DecoderPool.h"
#include "platform/windows/WindowTabs.h"
#include "viewer/FolderBrowser.h"

#include "BenchDocuments.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace {

constexpr int width = 6000;
constexpr int height = 4000;
constexpr int pictureCount = 4;

// Four different photos in a folder of their own.
const QString &photoFolder()
{
    static const QString folder = [] {
        const QString path = BenchSupport::scratchFile(QStringLiteral("viewer-photos"));
        QDir().mkpath(path);
        for (int i = 0; i < pictureCount; ++i) {
            const QString file = BenchSupport::jpegPhotoFile(QStringLiteral("viewer-photo%1.jpg").arg(i), width, height, 20 + i);
            QFile::copy(file, QStringLiteral("%1/photo%2.jpg").arg(path).arg(i));
        }
        return path;
    }();
    return folder;
}

// The helpers the program starts when it is given a file: two, for a large JPEG's full decode
// and its quick copy side by side.
void installDecoderPool()
{
    static const bool installed = [] {
        DecoderPool::installShared(2);
        return true;
    }();
    (void)installed;
}

// Notes paints of the canvas views.
class PaintWatch : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && qobject_cast<CanvasView *>(watched))
            ++paints;
        return false;
    }
};

// The documents get editor windows while it lives, and the shared settings are put back.
struct Setting {
    BenchSupport::ImageDocuments documents{QStringLiteral("viewer-window")};
    ImageDocument::WindowControllerMaker previousMaker = EditorWindowController::install();
    bool readAhead = ToolSettings::shared()->readAhead();
    bool cacheBehind = ToolSettings::shared()->cacheBehind();
    bool startInViewer = ToolSettings::shared()->startInViewer();
    ~Setting()
    {
        for (Document *document : QList(documents.controller.documents()))
            document->close();
        ImageDocument::setWindowControllerMaker(std::move(previousMaker));
        ToolSettings::shared()->setReadAhead(readAhead);
        ToolSettings::shared()->setCacheBehind(cacheBehind);
        ToolSettings::shared()->setStartInViewer(startInViewer);
    }
};

void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

void settle(FolderBrowser &browser)
{
    for (int i = 0; i < 5; ++i) {
        browser.waitUntilIdle();
        settle();
    }
}

void stepToTheNextPicture(benchmark::State &state, bool readAhead)
{
    installDecoderPool();
    Setting setting;
    ToolSettings::shared()->setReadAhead(readAhead);
    ToolSettings::shared()->setCacheBehind(readAhead);
    ToolSettings::shared()->setStartInViewer(true);
    const QString folder = photoFolder();
    ImageDocument *document = nullptr;
    setting.documents.controller.openDocumentWithContentsOfURL(
        QUrl::fromLocalFile(folder + QStringLiteral("/photo0.jpg")), true,
        [&](Document *opened, bool, const std::optional<Error> &) { document = qobject_cast<ImageDocument *>(opened); });
    EditorWindowController *window = nullptr;
    for (WindowController *controller : document ? document->windowControllers() : QList<WindowController *>())
        window = qobject_cast<EditorWindowController *>(controller);
    if (!window) {
        state.SkipWithError("no window");
        return;
    }
    // Decodes of the picture being stepped to (the next read-ahead starts during the step too).
    auto decodes = std::make_shared<std::atomic<int>>(0);
    auto wantedName = std::make_shared<QString>();
    auto wantedMutex = std::make_shared<std::mutex>();
    FolderBrowser &browser = window->browser();
    browser.setOpener([decodes, wantedName, wantedMutex](const QUrl &url, const PictureFile::LookSink &firstLook) {
        {
            std::lock_guard lock(*wantedMutex);
            if (url.fileName() == *wantedName)
                ++*decodes;
        }
        return PictureFile::open(url, firstLook);
    });
    settle();
    browser.open(*document->sourceURL());  // listed again, with the counting reader
    settle(browser);

    PaintWatch watch;
    qApp->installEventFilter(&watch);
    int stepDecodes = 0, steps = 0;
    double callMs = 0, layerMs = 0;
    qsizetype held = 0;
    // Forwards to the last picture, then back, so every step has its read-ahead (or, at the
    // turn, the picture behind) ready when there is one.
    int direction = 1;
    for (auto _ : state) {
        const qsizetype at = browser.target() ? browser.files().indexOf(*browser.target()) : -1;
        if (at < 0)
            break;
        if (at + direction < 0 || at + direction >= browser.files().size())
            direction = -direction;
        const int decodesBefore = *decodes;
        const QString wanted = browser.files().at(at + direction).fileName();
        {
            std::lock_guard lock(*wantedMutex);
            *wantedName = wanted;
        }
        watch.paints = 0;
        QElapsedTimer timer;
        timer.start();
        window->browse(direction);
        const double called = double(timer.nsecsElapsed()) / 1e6;
        // Until the new picture is in the document and the canvas has painted it.
        while (timer.elapsed() < 20000) {
            QCoreApplication::processEvents();
            if (document->fileURL().fileName() == wanted && watch.paints > 0)
                break;
            if (document->fileURL().fileName() != wanted)
                watch.paints = 0;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        // A picture shown from its quick copy first: until its layer is there.
        while (timer.elapsed() < 20000 && document->hasPendingLayer())
            QCoreApplication::processEvents();
        layerMs += double(timer.nsecsElapsed()) / 1e6;
        stepDecodes += *decodes - decodesBefore;
        callMs += called;
        ++steps;
        if (document->fileURL().fileName() != wanted) {
            state.SkipWithError("the next picture never showed");
            break;
        }
        settle(browser);  // the next read-ahead, outside the timing
        held = std::max(held, browser.cache().size());
    }
    qApp->removeEventFilter(&watch);
    state.counters["decodes during the step"] = steps ? double(stepDecodes) / steps : 0;
    state.counters["decoded pictures held"] = double(held);
    // With read-ahead the picture is put in within the step's call; the rest is painting.
    state.counters["browse call ms"] = steps ? callMs / steps : 0;
    state.counters["layer in ms"] = steps ? layerMs / steps : 0;
    state.counters["helpers started"] = double(DecoderPool::shared().startedCount());
}

void BM_NextPictureReadAhead24MP(benchmark::State &state)
{
    stepToTheNextPicture(state, true);
}
BENCHMARK(BM_NextPictureReadAhead24MP)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

void BM_NextPictureNotReadAhead24MP(benchmark::State &state)
{
    stepToTheNextPicture(state, false);
}
BENCHMARK(BM_NextPictureNotReadAhead24MP)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

// Without read-ahead a step shows the next picture's quick copy first (the time measured), then
// its layer ("layer in ms").
//
// A picture opened in a window of its own, read by nothing ahead: from the open to the first
// paint of its canvas (its quick copy, made beside the full decode), against djpeg at a quarter
// of the size in the same run. The counter gives when the full layer was in.
void BM_OpenNotReadAheadSomethingShown24MP(benchmark::State &state)
{
    installDecoderPool();
    QuickCopy::measureScreens();
    Setting setting;
    setting.documents.controller.setReadsInBackground(true);
    ToolSettings::shared()->setReadAhead(false);
    ToolSettings::shared()->setStartInViewer(false);
    const QUrl url = QUrl::fromLocalFile(photoFolder() + QStringLiteral("/photo1.jpg"));
    PaintWatch watch;
    qApp->installEventFilter(&watch);
    double fullMs = 0;
    int opens = 0;
    for (auto _ : state) {
        watch.paints = 0;
        bool done = false;
        QElapsedTimer timer;
        timer.start();
        double doneAt = 0;
        setting.documents.controller.openDocumentWithContentsOfURL(url, true, [&](Document *, bool, const std::optional<Error> &) {
            done = true;
            doneAt = double(timer.nsecsElapsed()) / 1e6;
        });
        while (timer.elapsed() < 20000 && watch.paints == 0)
            QCoreApplication::processEvents();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (watch.paints == 0) {
            state.SkipWithError("nothing was shown");
            break;
        }
        state.PauseTiming();
        while (timer.elapsed() < 20000 && !done)
            QCoreApplication::processEvents();
        fullMs += doneAt;
        ++opens;
        for (Document *document : QList(setting.documents.controller.documents()))
            document->close();
        settle();
        state.ResumeTiming();
    }
    qApp->removeEventFilter(&watch);
    state.counters["full layer in ms"] = opens ? fullMs / opens : 0;
}
BENCHMARK(BM_OpenNotReadAheadSomethingShown24MP)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

void BM_DjpegFull24MP(benchmark::State &state)
{
    const QString file = photoFolder() + QStringLiteral("/photo1.jpg");
    for (auto _ : state)
        state.SetIterationTime(BenchSupport::djpegSeconds(file));
}
BENCHMARK(BM_DjpegFull24MP)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

void BM_DjpegQuarterScale24MP(benchmark::State &state)
{
    const QString file = photoFolder() + QStringLiteral("/photo1.jpg");
    for (auto _ : state)
        state.SetIterationTime(BenchSupport::djpegSeconds(file, QStringLiteral("1/4")));
}
BENCHMARK(BM_DjpegQuarterScale24MP)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

// 10,000 pictures by name: the first a real 24-megapixel photo, the rest empty files that the
// listing takes by their names.
const QString &bigFolder()
{
    static const QString folder = [] {
        const QString path = BenchSupport::scratchFile(QStringLiteral("ten-thousand-pictures"));
        QDir().mkpath(path);
        QFile::copy(BenchSupport::jpegPhotoFile(QStringLiteral("viewer-photo0.jpg"), width, height, 20),
                    path + QStringLiteral("/IMG_0.jpg"));
        for (int i = 1; i < 10000; ++i) {
            QFile file(QStringLiteral("%1/IMG_%2.jpg").arg(path).arg(i));
            file.open(QIODevice::WriteOnly);
        }
        return path;
    }();
    return folder;
}

void BM_OpenFolderOf10000ToFirstWindow(benchmark::State &state)
{
    installDecoderPool();
    Setting setting;
    ToolSettings::shared()->setReadAhead(false);
    const QString folder = bigFolder();
    PaintWatch watch;
    qApp->installEventFilter(&watch);
    for (auto _ : state) {
        watch.paints = 0;
        QElapsedTimer timer;
        timer.start();
        AppDelegate::openFolder(QUrl::fromLocalFile(folder));
        while (timer.elapsed() < 20000 && (setting.documents.controller.documents().isEmpty() || watch.paints == 0))
            QCoreApplication::processEvents();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (setting.documents.controller.documents().isEmpty()) {
            state.SkipWithError("no window");
            break;
        }
        state.PauseTiming();
        for (Document *document : QList(setting.documents.controller.documents()))
            document->close();
        settle();
        state.ResumeTiming();
    }
    qApp->removeEventFilter(&watch);
}
BENCHMARK(BM_OpenFolderOf10000ToFirstWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FindSortVThenDjpeg10000(benchmark::State &state)
{
    const QString folder = bigFolder();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QProcess find, sort;
        find.setStandardOutputProcess(&sort);
        sort.start(QStringLiteral("sort"), {QStringLiteral("-V")});
        find.start(QStringLiteral("find"), {folder, QStringLiteral("-maxdepth"), QStringLiteral("1"), QStringLiteral("-type"),
                                            QStringLiteral("f")});
        find.waitForFinished(-1);
        sort.waitForFinished(-1);
        const QString first = QString::fromLocal8Bit(sort.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0);
        const double listed = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(listed + BenchSupport::djpegSeconds(first));
    }
}
BENCHMARK(BM_FindSortVThenDjpeg10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
