// An editor window on a 24-megapixel JPEG, already read with its quick copy: from making the
// window to the first canvas painted at the fitted zoom, against djpeg reading the same file at
// an eighth and at full size in the same run. Counters: the window's share of that time and the
// memory the window adds beyond the layers and the quick copy (resident and heap).
//
// Run it on a Full HD screen, as a window would open on one:
//   QT_QPA_PLATFORM="offscreen:configfile=tests/editor/offscreen-1920x1080.json" build/bin/kolvane_bench_EditorWindowBench
#include "canvas/CanvasView.h"
#include "documents/ImageDocument.h"
#include "editor/EditorWindowController.h"
#include "editor/status/EditorStatus.h"
#include "model/CanvasModel.h"
#include "platform/windows/WindowFrame.h"
#include "platform/windows/WindowTabs.h"

#include "BenchDocuments.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>

#include <malloc.h>
#include <unistd.h>

namespace {

constexpr int width = 6000;
constexpr int height = 4000;

const QString &photoFile()
{
    static const QString path = BenchSupport::jpegPhotoFile(QStringLiteral("window-photo24.jpg"), width, height, 11);
    return path;
}

double residentMB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

double heapMB()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

// Notes the first paint of a canvas view at a zoom other than 1: the fitted picture.
class FittedPaintWatch : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            if (auto *canvas = qobject_cast<CanvasView *>(watched); canvas && canvas->zoom() != 1)
                painted = true;
        return false;
    }
};

// The documents get editor windows while it lives.
struct Setting {
    BenchSupport::ImageDocuments documents{QStringLiteral("editor-window")};
    ImageDocument::WindowControllerMaker previousMaker = EditorWindowController::install();
    ~Setting() { ImageDocument::setWindowControllerMaker(std::move(previousMaker)); }
};

void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

void BM_WindowToFirstFittedPaint24MPJPEG(benchmark::State &state)
{
    Setting setting;
    FittedPaintWatch watch;
    qApp->installEventFilter(&watch);
    double made = 0, shown = 0, resident = 0, heap = 0;
    int runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ImageDocument *document = setting.documents.open(photoFile());
        if (!document || !document->canvas()->screenSeed) {
            state.SkipWithError("no document or no quick copy");
            break;
        }
        settle();
        const double residentBefore = residentMB();
        const double heapBefore = heapMB();
        watch.painted = false;
        state.ResumeTiming();

        QElapsedTimer timer;
        timer.start();
        document->makeWindowControllers();
        const qint64 madeAt = timer.nsecsElapsed();
        document->showWindows();
        while (!watch.painted && timer.elapsed() < 10000)
            QCoreApplication::processEvents();
        const qint64 shownAt = timer.nsecsElapsed();

        state.PauseTiming();
        if (!watch.painted) {
            state.SkipWithError("the canvas never painted fitted");
            break;
        }
        made += double(madeAt) / 1e6;
        shown += double(shownAt - madeAt) / 1e6;
        resident += residentMB() - residentBefore;
        heap += heapMB() - heapBefore;
        ++runs;
        document->close();
        settle();
        state.ResumeTiming();
    }
    qApp->removeEventFilter(&watch);
    if (runs) {
        state.counters["make ms"] = made / runs;
        state.counters["show to fitted paint ms"] = shown / runs;
        state.counters["resident MB added"] = resident / runs;
        state.counters["heap MB added"] = heap / runs;
    }
}
BENCHMARK(BM_WindowToFirstFittedPaint24MPJPEG)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_DjpegEighthScale24MP(benchmark::State &state)
{
    for (auto _ : state)
        state.SetIterationTime(BenchSupport::djpegSeconds(photoFile(), QStringLiteral("1/8")));
}
BENCHMARK(BM_DjpegEighthScale24MP)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DjpegFull24MP(benchmark::State &state)
{
    for (auto _ : state)
        state.SetIterationTime(BenchSupport::djpegSeconds(photoFile()));
}
BENCHMARK(BM_DjpegFull24MP)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
