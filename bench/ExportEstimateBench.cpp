// The export sheet's live estimate on a 24-megapixel photo: its exactness against the file the
// export writes, the time from the last change to the size text (against the Debian tool doing
// the same full encode in the same run: cjpeg, ImageMagick's convert from its cache with the
// read taken off, heif-enc), the main thread's longest absence while a PNG estimate runs and
// the user types, and the encodes a real quality-slider drag starts.
#include "controls/NumberField.h"
#include "controls/ValueSlider.h"
#include "export/ExportSheet.h"
#include "export/ExportState.h"
#include "files/EncodeForExport.h"
#include "platform/AtomicWrite.h"
#include "platform/codec/PictureEncoder.h"
#include "platform/codec/PictureType.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

#include <algorithm>
#include <atomic>

namespace {

const QImage &picture()
{
    static const QImage image = BenchSupport::photo(6000, 4000, 1);
    return image;
}

CanvasSnapshot snapshot()
{
    return CanvasSnapshot::fromImages({TimedImage{picture(), 0.1}}, 0, true);
}

ExportOptions optionsFor(const QString &type)
{
    ExportOptions options;
    options.type = type;
    options.quality = 0.92;
    return options;
}

// Runs the event loop until `done` holds (or five minutes pass: a 24-megapixel PNG takes long).
void loopUntil(const std::function<bool()> &done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 300000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// From a change of the quality through the state to the size text, with the event loop
// running; also the estimate against the size of the file the export writes.
void estimate(benchmark::State &run, const QString &type)
{
    if (type == PictureType::heic() && !canEncodeHEIC()) {
        run.SkipWithError("no HEVC encoder");
        return;
    }
    ExportState state(snapshot(), std::nullopt, optionsFor(type));
    loopUntil([&] { return state.estimatedBytes().has_value(); });
    for (auto _ : run) {
        QElapsedTimer clock;
        clock.start();
        state.setQuality(0.92);
        loopUntil([&] { return state.estimatedBytes().has_value(); });
        run.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
    const QString file = BenchSupport::scratchFile(QStringLiteral("estimate.") + fileExtensionForType(type));
    const Result<QByteArray> bytes = encodeForExport(state.snapshot(), state.metadata(), state.options());
    if (!bytes || !writeFileAtomically(file, *bytes)) {
        run.SkipWithError("the export failed");
        return;
    }
    run.counters["estimate_bytes"] = double(state.estimatedBytes().value_or(-1));
    run.counters["file_bytes"] = double(QFile(file).size());
    run.counters["difference"] = double(state.estimatedBytes().value_or(-1) - QFile(file).size());
}

void BM_EstimateJPEG24MP(benchmark::State &run) { estimate(run, PictureType::jpeg()); }
BENCHMARK(BM_EstimateJPEG24MP)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_EstimatePNG24MP(benchmark::State &run) { estimate(run, PictureType::png()); }
BENCHMARK(BM_EstimatePNG24MP)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_EstimateHEIC24MP(benchmark::State &run) { estimate(run, PictureType::heic()); }
BENCHMARK(BM_EstimateHEIC24MP)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_CjpegJPEG24MP(benchmark::State &run)
{
    const QString ppm = BenchSupport::scratchFile(QStringLiteral("estimate.ppm"));
    picture().convertToFormat(QImage::Format_RGB888).save(ppm);
    const QString out = BenchSupport::scratchFile(QStringLiteral("cjpeg.jpg"));
    for (auto _ : run)
        run.SetIterationTime(BenchSupport::toolSeconds(QStringLiteral("cjpeg"), {QStringLiteral("-quality"), QStringLiteral("92"),
                                                                               QStringLiteral("-outfile"), out, ppm}));
}
BENCHMARK(BM_CjpegJPEG24MP)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MagickPNG24MP(benchmark::State &run)
{
    const QString mpc = BenchSupport::magickCopy(picture(), QStringLiteral("estimate"));
    // ImageMagick's own read and write of its cache, taken off each run.
    const double readSeconds = BenchSupport::convertSeconds({mpc, BenchSupport::scratchFile(QStringLiteral("estimate-copy.mpc"))});
    const QString out = BenchSupport::scratchFile(QStringLiteral("magick.png"));
    for (auto _ : run)
        run.SetIterationTime(std::max(0.0, BenchSupport::convertSeconds({mpc, out}) - readSeconds));
}
BENCHMARK(BM_MagickPNG24MP)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_HeifEncHEIC24MP(benchmark::State &run)
{
    const QString png = BenchSupport::scratchFile(QStringLiteral("estimate-heic.png"));
    picture().convertToFormat(QImage::Format_RGB888).save(png);
    const QString out = BenchSupport::scratchFile(QStringLiteral("heif-enc.heic"));
    for (auto _ : run)
        run.SetIterationTime(BenchSupport::toolSeconds(QStringLiteral("heif-enc"), {QStringLiteral("-q"), QStringLiteral("92"),
                                                                                  QStringLiteral("-o"), out, png}));
}
BENCHMARK(BM_HeifEncHEIC24MP)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// A key typed into a widget, as the window system hands it on.
void typeKey(QWidget *widget, Qt::Key key, const QString &text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(widget, &release);
}

void sendMouse(QWidget *widget, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// A sheet in a window, with an encoder that counts the real encodes it runs.
struct ShownSheet {
    explicit ShownSheet(const QString &type)
        : state(new ExportState(snapshot(), std::nullopt, optionsFor(type),
                                [count = encodes](const CanvasSnapshot &s, const std::optional<ImageMetadata> &m,
                                                  const ExportOptions &o) {
                                    ++*count;
                                    return encodeForExport(s, m, o);
                                })),
          sheet(state.get())
    {
        sheet.show();
        sheet.activateWindow();
        loopUntil([this] { return sheet.isActiveWindow(); });
    }

    std::shared_ptr<std::atomic<int>> encodes = std::make_shared<std::atomic<int>>(0);
    std::unique_ptr<ExportState> state;
    ExportSheet sheet;
};

// While a PNG estimate runs, a key into the width field every 50 ms; a 1 ms timer measures the
// main thread's longest absence from its event loop.
void BM_TypingDuringAPNGEstimate(benchmark::State &run)
{
    for (auto _ : run) {
        ShownSheet shown(PictureType::png());
        NumberField *field = shown.sheet.widthField();
        field->setFocus(Qt::MouseFocusReason);
        // Wait for the first encode to start, then type through it.
        loopUntil([&] { return shown.encodes->load() >= 1; });
        QElapsedTimer beat;
        qint64 longest = 0;
        beat.start();
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker, &QTimer::timeout, [&] { longest = std::max(longest, beat.restart()); });
        ticker.start(1);
        QTimer typist;
        int typed = 0;
        QObject::connect(&typist, &QTimer::timeout, [&] {
            if (typed % 2)
                typeKey(field, Qt::Key_Backspace, QString());
            else
                typeKey(field, Qt::Key_5, QStringLiteral("5"));
            ++typed;
        });
        typist.start(50);
        QElapsedTimer clock;
        clock.start();
        loopUntil([&] { return clock.elapsed() > 2000; });
        ticker.stop();
        typist.stop();
        run.counters["longest_gap_ms"] = double(longest);
        run.counters["keys"] = double(typed);
    }
}
BENCHMARK(BM_TypingDuringAPNGEstimate)->Unit(benchmark::kMillisecond)->Iterations(1);

// A real drag of the quality slider: ten steps 100 ms apart; the encodes it starts after the
// sheet's first estimate.
void BM_QualityDragOfTenSteps(benchmark::State &run)
{
    for (auto _ : run) {
        ShownSheet shown(PictureType::jpeg());
        loopUntil([&] { return shown.state->estimatedBytes().has_value(); });
        const int before = shown.encodes->load();
        ValueSlider *slider = shown.sheet.qualitySlider();
        const QPoint start(slider->width() / 4, slider->height() / 2);
        sendMouse(slider, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        for (int step = 1; step <= 10; ++step) {
            QElapsedTimer pause;
            pause.start();
            loopUntil([&] { return pause.elapsed() >= 100; });
            sendMouse(slider, QEvent::MouseMove, start + QPoint(step * 4, 0), Qt::NoButton, Qt::LeftButton);
        }
        sendMouse(slider, QEvent::MouseButtonRelease, start + QPoint(40, 0), Qt::LeftButton, Qt::NoButton);
        loopUntil([&] { return shown.state->estimatedBytes().has_value(); });
        QElapsedTimer settle;
        settle.start();
        loopUntil([&] { return settle.elapsed() > 600; });
        run.counters["encodes"] = double(shown.encodes->load() - before);
    }
}
BENCHMARK(BM_QualityDragOfTenSteps)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
