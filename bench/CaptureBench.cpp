// Screen capture: File ▸ Capture Screen ▸ Whole Screen from the command to the new picture
// window's first paint, with the 0.4 s our windows get to step aside and without it, against
// ImageMagick's `import -window root` of the same screen; and an area capture's overlay, from
// the end of that wait to its first paint. The grab road needs an X server (no portal: run it
// without a session bus):
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" env -u DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM=xcb
//       build/bin/kolvane_bench_CaptureBench        (again with -screen 0 3840x2160x24)
#include "BenchSupport.h"

#include "app/AppDelegate.h"
#include "app/PictureController.h"
#include "app/ScreenCapture.h"
#include "documents/Document.h"
#include "documents/ImageDocument.h"
#include "platform/DefaultsStore.h"
#include "platform/capture/AreaOverlay.h"
#include "platform/codec/DecodeRoute.h"
#include "platform/decoding/DecoderPool.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QSet>
#include <QThread>

#include <functional>
#include <memory>
#include <optional>

namespace {

void settle(int milliseconds = 50)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

// Notes the first paint of a top-level window that was not there when it started listening.
class FirstPaint : public QObject {
public:
    FirstPaint()
    {
        for (QWidget *window : QApplication::topLevelWidgets())
            m_before.insert(window);
        qApp->installEventFilter(this);
    }
    ~FirstPaint() override { qApp->removeEventFilter(this); }

    bool seen() const { return m_seen; }
    // The new window whose paint was seen.
    QWidget *window() const { return m_window.data(); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_seen && event->type() == QEvent::Paint && watched->isWidgetType()) {
            QWidget *window = static_cast<QWidget *>(watched)->window();
            if (!m_before.contains(window)) {
                m_seen = true;
                m_window = window;
            }
        }
        return false;
    }

private:
    QSet<QWidget *> m_before;
    QPointer<QWidget> m_window;
    bool m_seen = false;
};

// The program's pieces a capture reaches: a document controller on a scratch defaults store, the
// delegate with its window makers, and a decoder pool for the captured file.
struct Program {
    Program()
        : store(QStringLiteral("bench.capture"), BenchSupport::scratchFile(QStringLiteral("capture-defaults"))),
          controller(&store)
    {
        previousRoute = DecodeRoute::install(&pool);
        delegate.installMakers();
    }
    ~Program()
    {
        closeDocuments();
        AppDelegate::setScheduler({});
        DecodeRoute::install(previousRoute);
    }
    void closeDocuments()
    {
        for (Document *document : QList(controller.documents()))
            document->close();
        settle();
    }

    DefaultsStore store;
    PictureController controller;
    AppDelegate delegate;
    DecoderPool pool;
    DecodeRoute *previousRoute = nullptr;
};

bool grabRoad(benchmark::State &state)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        state.SkipWithError("needs an X server (QT_QPA_PLATFORM=xcb under xvfb-run)");
        return false;
    }
    return true;
}

// One Whole Screen capture up to the new window's first paint, in seconds; none when it did not
// come within ten seconds.
std::optional<double> wholeScreenToFirstPaint()
{
    FirstPaint paint;
    QElapsedTimer clock;
    clock.start();
    ScreenCapture::captureScreen(CaptureMode::wholeScreen);
    while (!paint.seen() && clock.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!paint.seen())
        return std::nullopt;
    return double(clock.nsecsElapsed()) / 1e9;
}

void wholeScreen(benchmark::State &state, bool withWait)
{
    if (!grabRoad(state))
        return;
    Program program;
    if (!withWait)
        AppDelegate::setScheduler([](int, std::function<void()> block) { block(); });
    const QSize screen = QGuiApplication::primaryScreen()->size();
    for (auto _ : state) {
        const std::optional<double> seconds = wholeScreenToFirstPaint();
        if (!seconds) {
            state.SkipWithError("no window painted the capture");
            return;
        }
        state.SetIterationTime(*seconds);
        state.PauseTiming();
        program.closeDocuments();
        state.ResumeTiming();
    }
    state.counters["screen_w"] = screen.width();
    state.counters["screen_h"] = screen.height();
}

void BM_WholeScreenToFirstPaint(benchmark::State &state)
{
    wholeScreen(state, true);
}
BENCHMARK(BM_WholeScreenToFirstPaint)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(8);

void BM_WholeScreenToFirstPaintWithoutTheWait(benchmark::State &state)
{
    wholeScreen(state, false);
}
BENCHMARK(BM_WholeScreenToFirstPaintWithoutTheWait)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(8);

// The peer: ImageMagick's whole-screen grab into a PNG file.
void BM_ImportWindowRoot(benchmark::State &state)
{
    if (!grabRoad(state))
        return;
    const QString out = BenchSupport::scratchFile(QStringLiteral("import-root.png"));
    for (auto _ : state)
        state.SetIterationTime(BenchSupport::toolSeconds(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), out}));
}
BENCHMARK(BM_ImportWindowRoot)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(8);

// Area: from the end of the wait (the delayed step run by hand) to the overlay's first paint;
// the overlay is then closed, which cancels.
void BM_AreaOverlayFirstPaintAfterTheWait(benchmark::State &state)
{
    if (!grabRoad(state))
        return;
    Program program;
    std::function<void()> held;
    AppDelegate::setScheduler([&held](int, std::function<void()> block) { held = std::move(block); });
    for (auto _ : state) {
        held = {};
        ScreenCapture::captureScreen(CaptureMode::area);
        if (!held) {
            state.SkipWithError("the capture did not start");
            return;
        }
        FirstPaint paint;
        QElapsedTimer clock;
        clock.start();
        std::exchange(held, {})();
        while (!paint.seen() && clock.elapsed() < 10000)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!paint.seen() || !dynamic_cast<AreaOverlay *>(paint.window())) {
            state.SkipWithError("no overlay painted");
            return;
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        state.PauseTiming();
        paint.window()->close();
        QElapsedTimer ending;
        ending.start();
        while (ScreenCapture::captureInProgress() && ending.elapsed() < 5000)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AreaOverlayFirstPaintAfterTheWait)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(8);

} // namespace
