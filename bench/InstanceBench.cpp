// Handing a file to the running copy: from the second process's start to its exit, against the
// same program refusing an unknown option (the floor of a process start) in the same run. And an
// open in the same tab of a 24-megapixel JPEG into an untouched window against opening it as a
// new document; both read on the main thread, so their times are how long it is blocked.
//
// The copies it starts get a private home, settings and runtime folder; so does this process.
//   QT_QPA_PLATFORM="offscreen:configfile=tests/editor/offscreen-1920x1080.json" build/bin/kolvane_bench_InstanceBench
#include "app/PictureController.h"
#include "documents/ImageDocument.h"
#include "documents/Recovery.h"
#include "editor/EditorWindowController.h"
#include "model/CanvasModel.h"
#include "objects/ToolSettings.h"
#include "platform/instance/InstancePlaces.h"

#include "BenchDocuments.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <cstdlib>

namespace {

// Before anything reads the settings: this process and its children never touch the user's.
const QString sandbox = [] {
    char pattern[] = "/tmp/kolvane-instance-bench-XXXXXX";
    const QString root = QString::fromLocal8Bit(::mkdtemp(pattern));
    for (const char *sub : {"home", "config", "data", "cache", "runtime", "tmp"})
        QDir(root).mkpath(QString::fromLatin1(sub));
    QFile::setPermissions(root + QStringLiteral("/runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const std::pair<const char *, const char *> places[] = {{"HOME", "home"},       {"XDG_CONFIG_HOME", "config"},
                                                            {"XDG_DATA_HOME", "data"}, {"XDG_CACHE_HOME", "cache"},
                                                            {"XDG_RUNTIME_DIR", "runtime"}, {"TMPDIR", "tmp"}};
    for (const auto &[name, sub] : places)
        ::setenv(name, QFile::encodeName(root + QLatin1Char('/') + QLatin1String(sub)).constData(), 1);
    return root;
}();

// The sandbox goes with the run.
const struct SandboxRemoval {
    ~SandboxRemoval() { QDir(sandbox).removeRecursively(); }
} sandboxRemoval;

double runSeconds(const QStringList &arguments, int expectedStatus)
{
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(QStringLiteral(KOLVANE_BINARY), arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != expectedStatus)
        return -1;
    return double(timer.nsecsElapsed()) / 1e9;
}

void BM_HandOverToTheRunningCopy(benchmark::State &state)
{
    const QString file = sandbox + QStringLiteral("/handed.png");
    QImage(64, 48, QImage::Format_RGB32).save(file, "PNG");
    QProcess primary;
    primary.start(QStringLiteral(KOLVANE_BINARY), {});
    const QString socket = InstancePlaces::prepare()->socketPath;
    for (int i = 0; i < 400 && !QFileInfo::exists(socket); ++i)
        QThread::msleep(25);
    if (!QFileInfo::exists(socket)) {
        state.SkipWithError("the first copy never listened");
        return;
    }
    for (auto _ : state) {
        const double seconds = runSeconds({file}, 0);
        if (seconds < 0) {
            state.SkipWithError("the second copy did not hand over");
            break;
        }
        state.SetIterationTime(seconds);
    }
    primary.kill();
    primary.waitForFinished();
}
BENCHMARK(BM_HandOverToTheRunningCopy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_RefusingAnUnknownOption(benchmark::State &state)
{
    for (auto _ : state) {
        const double seconds = runSeconds({QStringLiteral("--bogus")}, 2);
        if (seconds < 0) {
            state.SkipWithError("the program did not refuse the option");
            break;
        }
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_RefusingAnUnknownOption)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

constexpr int width = 6000;
constexpr int height = 4000;

// A picture controller with editor windows, a window on a small untouched picture, and two
// 24-megapixel JPEGs to open in turn.
struct Routing {
    DefaultsStore store{QStringLiteral("bench.instance"), sandbox + QStringLiteral("/defaults")};
    Recovery recovery{sandbox + QStringLiteral("/Recovery")};
    Recovery *previousRecovery = Recovery::setShared(&recovery);
    PictureController controller{&store};
    ImageDocument::WindowControllerMaker previousMaker = EditorWindowController::install();
    QStringList photos{BenchSupport::jpegPhotoFile(QStringLiteral("same-tab-a.jpg"), width, height, 5),
                       BenchSupport::jpegPhotoFile(QStringLiteral("same-tab-b.jpg"), width, height, 6)};
    OpenIn previousOpenIn = ToolSettings::shared()->openIn();

    Routing()
    {
        recovery.mouseButtonsDown = [] { return false; };
        controller.setDocumentMaker(
            []() -> Result<std::unique_ptr<Document>> {
                Result<std::unique_ptr<ImageDocument>> made = ImageDocument::make();
                if (!made)
                    return std::unexpected(made.error());
                return std::unique_ptr<Document>(std::move(*made));
            },
            PictureType::png());
    }
    ~Routing()
    {
        for (Document *document : QList(controller.documents()))
            document->close();
        settle();
        ToolSettings::shared()->setOpenIn(previousOpenIn);
        ImageDocument::setWindowControllerMaker(std::move(previousMaker));
        Recovery::setShared(previousRecovery);
    }
    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }
    // How long the routing of one open held the main thread, in seconds; negative on failure.
    double open(const QString &path)
    {
        bool opened = false;
        QElapsedTimer timer;
        timer.start();
        controller.routeOpen(QUrl::fromLocalFile(path), true,
                             [&](Document *document, bool, const std::optional<Error> &error) { opened = document && !error; });
        const qint64 blocked = timer.nsecsElapsed();
        settle();
        return opened ? double(blocked) / 1e9 : -1;
    }
};

void BM_SameTab24MPJPEG(benchmark::State &state)
{
    Routing routing;
    const QString small = sandbox + QStringLiteral("/small.png");
    QImage(64, 48, QImage::Format_RGB32).save(small, "PNG");
    ToolSettings::shared()->setOpenIn(OpenIn::newTab);
    if (routing.open(small) < 0) {
        state.SkipWithError("no window to reuse");
        return;
    }
    ToolSettings::shared()->setOpenIn(OpenIn::sameTab);
    int turn = 0;
    for (auto _ : state) {
        const double seconds = routing.open(routing.photos.at(turn++ % 2));
        if (seconds < 0 || routing.controller.documents().size() != 1) {
            state.SkipWithError("the window was not reused");
            break;
        }
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_SameTab24MPJPEG)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_NewDocument24MPJPEG(benchmark::State &state)
{
    Routing routing;
    ToolSettings::shared()->setOpenIn(OpenIn::newTab);
    for (auto _ : state) {
        const double seconds = routing.open(routing.photos.first());
        if (seconds < 0) {
            state.SkipWithError("no document");
            break;
        }
        state.SetIterationTime(seconds);
        state.PauseTiming();
        for (Document *document : QList(routing.controller.documents()))
            document->close();
        Routing::settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_NewDocument24MPJPEG)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
