// A photo editing session in the real module, loaded by the host's PhotoExtensionLoader from
// build/lib/kolvane/plugins, on a 6000 × 4000 photo of a library made here, after one stroke:
//   finishing (finishContentEditing to the completion, the JPEG written) vs ImageMagick's
//   convert writing the same pixels at quality 95 from its pixel cache (its read taken off),
//   with the main thread's share of finishing as a counter;
//   starting on the photo's full-size file to the first paint of the fitted canvas;
//   Done in the host's window (PhotoEditingHost, committing through the library on a worker)
//   to the session's end with the version committed.
#include "platform/photoediting/PhotoEditingExtension.h"
#include "platform/photoediting/PhotoEditingHost.h"
#include "platform/photoediting/PhotoExtensionLoader.h"
#include "platform/photos/PhotoLibrary.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QPushButton>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace {

constexpr int photoWidth = 6000;
constexpr int photoHeight = 4000;

struct Session {
    QString folder;
    std::unique_ptr<PhotoLibrary> library;
    PhotoEditingInput input;
    PhotoEditingExtension *module = nullptr;
    std::unique_ptr<PhotoEditingController> controller;
    std::unique_ptr<QWidget> window;
    QString error;
};

void spin(const std::function<bool()> &done, int ms = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The canvas on show (a canvas retired by a new start is hidden until its tree goes).
QWidget *canvasOf(QWidget &view)
{
    for (QWidget *widget : view.findChildren<QWidget *>())
        if (qstrcmp(widget->metaObject()->className(), "CanvasView") == 0 && !widget->isHidden())
            return widget;
    return nullptr;
}

// The first paint of the canvas after the work queued now has run (the start's fit is queued
// before it).
struct PaintWatch : QObject {
    bool armed = false;
    bool painted = false;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (armed && event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

// One brush stroke across the middle of the picture, by mouse events on the module's canvas.
void strokeAcross(QWidget &canvas)
{
    const QPointF from(canvas.width() * 0.3, canvas.height() * 0.5);
    const QPointF to(canvas.width() * 0.7, canvas.height() * 0.55);
    auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, canvas.mapTo(canvas.window(), at), canvas.mapToGlobal(at), button, buttons,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(&canvas, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= 40; ++i)
        send(QEvent::MouseMove, from + (to - from) * (i / 40.0), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    spin([] { return true; }, 0);
}

Session &session()
{
    static Session *made = [] {
        auto *s = new Session;
        s->folder = BenchSupport::scratchFolder() + QStringLiteral("/photo-editing");
        QDir(s->folder).removeRecursively();
        QDir().mkpath(s->folder + QStringLiteral("/config"));
        // The module's settings go to a folder of the run's own.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(s->folder + QStringLiteral("/config")));

        s->library = std::make_unique<PhotoLibrary>(s->folder + QStringLiteral("/Kolvane Library.photoslibrary"));
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        BenchSupport::photo(photoWidth, photoHeight, 7).save(&buffer, "JPEG", 92);
        PhotoCreationOptions options;
        options.name = QStringLiteral("Harbour.jpg");
        Result<QString> id = s->library->createAsset(jpeg, options);
        if (!id) {
            s->error = id.error().message;
            return s;
        }
        Result<PhotoEditingInput> input =
            s->library->contentEditingInput(*id, [](const PhotoAdjustmentData &) { return false; });
        if (!input) {
            s->error = input.error().message;
            return s;
        }
        s->input = *input;

        // The real module, from the one place the host takes it from.
        static PhotoExtensionLoader loader;
        Result<PhotoEditingExtension *> loaded = loader.load();
        if (!loaded) {
            s->error = loaded.error().message;
            return s;
        }
        s->module = *loaded;
        s->controller = s->module->makeController();
        if (!s->controller) {
            s->error = QStringLiteral("the module made no controller");
            return s;
        }
        s->window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(s->window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(s->controller->view());
        s->window->resize(1100, 760);
        s->window->show();
        s->controller->startContentEditing(s->input, QImage());
        spin([] { return true; }, 200);
        QWidget *canvas = canvasOf(*s->controller->view());
        if (!canvas) {
            s->error = QStringLiteral("no canvas");
            return s;
        }
        strokeAcross(*canvas);
        if (!s->controller->canUndo())
            s->error = QStringLiteral("the stroke made no step");
        return s;
    }();
    return *made;
}

struct Answer {
    std::mutex mutex;
    std::optional<std::optional<PhotoEditingOutput>> output;
};

// Finishes and waits; the seconds the call itself took (the main thread's share) and the output.
std::optional<PhotoEditingOutput> finishOnce(Session &s, double *mainSeconds, double *wholeSeconds)
{
    auto answer = std::make_shared<Answer>();
    const auto begin = std::chrono::steady_clock::now();
    s.controller->finishContentEditing([answer](std::optional<PhotoEditingOutput> output) {
        std::lock_guard lock(answer->mutex);
        answer->output = std::move(output);
    });
    const auto returned = std::chrono::steady_clock::now();
    for (;;) {
        {
            std::lock_guard lock(answer->mutex);
            if (answer->output)
                break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const auto done = std::chrono::steady_clock::now();
    *mainSeconds = std::chrono::duration<double>(returned - begin).count();
    *wholeSeconds = std::chrono::duration<double>(done - begin).count();
    std::lock_guard lock(answer->mutex);
    return *answer->output;
}

void BM_FinishToRenderedJpeg(benchmark::State &state)
{
    Session &s = session();
    if (!s.error.isEmpty()) {
        state.SkipWithError(s.error.toUtf8().constData());
        return;
    }
    double worstMain = 0;
    for (auto _ : state) {
        double mainSeconds = 0, wholeSeconds = 0;
        const std::optional<PhotoEditingOutput> output = finishOnce(s, &mainSeconds, &wholeSeconds);
        if (!output) {
            state.SkipWithError("no output");
            return;
        }
        state.SetIterationTime(wholeSeconds);
        worstMain = std::max(worstMain, mainSeconds);
        state.counters["bytes"] = double(QFile(output->renderedPath).size());
        QFile::remove(output->renderedPath);
    }
    state.counters["mainThreadMs"] = worstMain * 1000;
}
BENCHMARK(BM_FinishToRenderedJpeg)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MagickJpeg95(benchmark::State &state)
{
    Session &s = session();
    if (!s.error.isEmpty()) {
        state.SkipWithError(s.error.toUtf8().constData());
        return;
    }
    // The same pixels: the picture as finishing renders it (the stroke included).
    double mainSeconds = 0, wholeSeconds = 0;
    const std::optional<PhotoEditingOutput> output = finishOnce(s, &mainSeconds, &wholeSeconds);
    if (!output) {
        state.SkipWithError("no output");
        return;
    }
    const QImage picture(output->renderedPath);
    QFile::remove(output->renderedPath);
    const QString png = BenchSupport::scratchFile(QStringLiteral("photo-editing.png"));
    picture.save(png);
    const QString mpc = BenchSupport::scratchFile(QStringLiteral("photo-editing.mpc"));
    BenchSupport::toolSeconds(QStringLiteral("convert"), {png, mpc});
    // The read alone: the cache decoded into nothing. (Copying the cache to another one would
    // count writing 96 MB as reading and leave less than nothing for the JPEG.)
    double readSeconds = 0;
    for (int i = 0; i < 3; ++i)
        readSeconds += BenchSupport::toolSeconds(QStringLiteral("convert"), {mpc, QStringLiteral("null:")}) / 3;
    const QString out = BenchSupport::scratchFile(QStringLiteral("photo-editing-magick.jpg"));
    double whole = 0;
    for (auto _ : state) {
        whole = BenchSupport::toolSeconds(QStringLiteral("convert"), {mpc, QStringLiteral("-quality"), QStringLiteral("95"), out});
        state.SetIterationTime(std::max(0.0, whole - readSeconds));
    }
    state.counters["bytes"] = double(QFile(out).size());
    state.counters["withReadMs"] = whole * 1000;
    state.counters["readMs"] = readSeconds * 1000;
}
BENCHMARK(BM_MagickJpeg95)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StartToFittedPaint(benchmark::State &state)
{
    Session &s = session();
    if (!s.error.isEmpty()) {
        state.SkipWithError(s.error.toUtf8().constData());
        return;
    }
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        s.controller->startContentEditing(s.input, QImage());
        QWidget *canvas = canvasOf(*s.controller->view());
        if (!canvas) {
            state.SkipWithError("no canvas");
            return;
        }
        PaintWatch watch;
        const QPointer<QWidget> watched(canvas);
        canvas->installEventFilter(&watch);
        QMetaObject::invokeMethod(&watch, [&watch] { watch.armed = true; }, Qt::QueuedConnection);
        spin([&] { return watch.painted; });
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (watched)
            watched->removeEventFilter(&watch);
    }
    // Leave the session as the other measurements expect it: one stroke on the photo.
    spin([] { return true; }, 100);
    if (QWidget *canvas = canvasOf(*s.controller->view()))
        strokeAcross(*canvas);
}
BENCHMARK(BM_StartToFittedPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DoneToCommittedVersion(benchmark::State &state)
{
    Session &s = session();
    if (!s.error.isEmpty()) {
        state.SkipWithError(s.error.toUtf8().constData());
        return;
    }
    // The editor's view moves from the bench's window into the host's.
    s.window.reset();
    PhotoLibrary *library = s.library.get();
    for (auto _ : state) {
        // Each round edits the version the last one committed: a new start and one stroke.
        Result<PhotoEditingInput> next =
            library->contentEditingInput(s.input.assetId, [](const PhotoAdjustmentData &) { return false; });
        if (!next) {
            state.SkipWithError(next.error().message.toUtf8().constData());
            return;
        }
        s.input = *next;
        const int before = s.input.baseVersion;
        PhotoEditingHost host(*s.controller, QStringLiteral("Harbour.jpg"),
                              [library](PhotoEditingOutput output, std::function<void(Result<void>)> completion) {
                                  library->performContentEdit(std::move(output), std::move(completion));
                              });
        bool ended = false;
        QObject::connect(&host, &PhotoEditingHost::ended, [&ended](PhotoEditingHost::Outcome) { ended = true; });
        host.resize(1100, 820);
        host.show();
        s.controller->startContentEditing(s.input, QImage());
        spin([] { return true; }, 200);
        if (QWidget *canvas = canvasOf(*s.controller->view()))
            strokeAcross(*canvas);

        QElapsedTimer timer;
        timer.start();
        host.doneButton()->click();
        spin([&] { return ended; });
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        const std::optional<PhotoAsset> asset = library->fetchAsset(s.input.assetId);
        if (!ended || !asset || asset->currentVersion <= before) {
            state.SkipWithError("the version was not committed");
            return;
        }
    }
}
BENCHMARK(BM_DoneToCommittedVersion)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
