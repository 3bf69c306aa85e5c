// The desktop side of the services, each against a Debian tool in the same run:
// - the File Types window's reload (eight rows, its queries started together) on the main
//   thread, against one `xdg-mime query default image/png`;
// - the launch's registration when nothing changed (every file read and compared, no tool run),
//   against one `update-desktop-database` on the applications folder it would refresh;
// - on an X server (DISPLAY), "Open in Kolvane" with Kolvane running, from starting
//   `kolvane --service open -- photo.jpg` (24 megapixels) to the running copy's window for it on
//   the root window, against ImageMagick's `display photo.jpg` to its window; both polled with
//   xdotool on the root window's tree.
//
// The run gets a private home and XDG folders; nothing of the user's is read or written.
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/kolvane_bench_ServicesBench
#include "app/FileTypes.h"
#include "app/ServiceRegistration.h"
#include "app/ServicesDeclaration.h"
#include "platform/DefaultsStore.h"
#include "platform/desktop/RunTool.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <cstdlib>

namespace {

// Before anything reads the settings or the desktop's lists.
const QString sandbox = [] {
    char pattern[] = "/tmp/kolvane-services-bench-XXXXXX";
    const QString root = QString::fromLocal8Bit(::mkdtemp(pattern));
    for (const char *sub : {"home", "config", "data", "cache", "tmp", "runtime"})
        QDir(root).mkpath(QString::fromLatin1(sub));
    QFile::setPermissions(root + QStringLiteral("/runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const std::pair<const char *, const char *> places[] = {{"HOME", "home"}, {"XDG_CONFIG_HOME", "config"},
                                                            {"XDG_DATA_HOME", "data"}, {"XDG_CACHE_HOME", "cache"},
                                                            {"TMPDIR", "tmp"}, {"XDG_RUNTIME_DIR", "runtime"}};
    for (const auto &[name, sub] : places)
        ::setenv(name, QFile::encodeName(root + QLatin1Char('/') + QLatin1String(sub)).constData(), 1);
    ::setenv("XDG_CURRENT_DESKTOP", "X-Generic", 1);
    // The X server stays for the window benchmarks, but xdg-mime must not ask it for a desktop.
    if (const char *display = std::getenv("DISPLAY"))
        ::setenv("KOLVANE_BENCH_DISPLAY", display, 1);
    for (const char *name : {"DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "KDE_FULL_SESSION", "KDE_SESSION_VERSION",
                             "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID", "DESKTOP_SESSION"})
        ::unsetenv(name);
    return root;
}();

const struct SandboxRemoval {
    ~SandboxRemoval() { QDir(sandbox).removeRecursively(); }
} sandboxRemoval;

ServiceRegistration::Setup registrationSetup()
{
    ServiceRegistration::Setup setup;
    setup.program = QStringLiteral("/usr/bin/kolvane");
    setup.fileManagers = {QStringLiteral("dolphin"), QStringLiteral("nautilus"), QStringLiteral("nemo"), QStringLiteral("caja")};
    setup.declaration = ServicesDeclaration::program();
    setup.statusFolder = sandbox + QStringLiteral("/config/Kolvane");
    setup.tool = [](const QString &tool, const QStringList &arguments) {
        const QString found = QStandardPaths::findExecutable(tool);
        return found.isEmpty() ? -1 : runTool(found, arguments);
    };
    return setup;
}

void BM_FileTypesReload(benchmark::State &state)
{
    DefaultsStore store(QStringLiteral("com.lowmarsh.kolvane"), sandbox + QStringLiteral("/config/Kolvane"));
    FileTypes::Registry registry = FileTypes::Registry::system();
    registry.store = &store;
    FileTypes types(registry);
    for (auto _ : state) {
        types.reload();
        benchmark::DoNotOptimize(types.rows().size());
    }
}
BENCHMARK(BM_FileTypesReload)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_OneXdgMimeQuery(benchmark::State &state)
{
    for (auto _ : state)
        state.SetIterationTime(BenchSupport::toolSeconds(QStringLiteral("xdg-mime"),
                                                         {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("image/png")}));
}
BENCHMARK(BM_OneXdgMimeQuery)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_RegistrationWithNothingChanged(benchmark::State &state)
{
    const ServiceRegistration::Setup setup = registrationSetup();
    ServiceRegistration::run(setup);  // the first run writes everything
    for (auto _ : state) {
        const ServiceRegistration::Outcome outcome = ServiceRegistration::run(setup);
        if (!outcome.written.isEmpty() || !outcome.toolsRun.isEmpty()) {
            state.SkipWithError("a second registration changed something");
            return;
        }
    }
}
BENCHMARK(BM_RegistrationWithNothingChanged)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_UpdateDesktopDatabase(benchmark::State &state)
{
    const QString applications = sandbox + QStringLiteral("/data/applications");
    QDir().mkpath(applications);
    for (auto _ : state)
        state.SetIterationTime(BenchSupport::toolSeconds(QStringLiteral("update-desktop-database"), {QStringLiteral("-q"), applications}));
}
BENCHMARK(BM_UpdateDesktopDatabase)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// A child on the X server the run was started with.
QProcessEnvironment onDisplay()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), qEnvironmentVariable("KOLVANE_BENCH_DISPLAY"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return environment;
}

// Whether a window whose name matches `pattern` is on the root window now.
bool windowShown(const QString &pattern)
{
    QProcess search;
    search.setProcessEnvironment(onDisplay());
    search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), pattern});
    return search.waitForFinished(5000) && search.exitCode() == 0 && !search.readAllStandardOutput().trimmed().isEmpty();
}

// Seconds until a window matching `pattern` shows (polled), or -1 after 60 s.
double secondsUntilShown(const QElapsedTimer &timer, const QString &pattern)
{
    while (timer.elapsed() < 60000) {
        if (windowShown(pattern))
            return double(timer.nsecsElapsed()) / 1e9;
        QThread::msleep(5);
    }
    return -1;
}

const QString &photo24MP()
{
    static const QString path = [] {
        const QString file = BenchSupport::scratchFile(QStringLiteral("photo.jpg"));
        BenchSupport::photo(6000, 4000, 7).save(file, "JPEG", 90);
        return file;
    }();
    return path;
}

void BM_OpenServiceWithKolvaneRunning(benchmark::State &state)
{
    if (qEnvironmentVariableIsEmpty("KOLVANE_BENCH_DISPLAY")) {
        state.SkipWithError("no X server (DISPLAY)");
        return;
    }
    const QString photo = photo24MP();
    const QString socket = sandbox + QStringLiteral("/runtime/Kolvane/com.lowmarsh.kolvane.openPicture");
    for (auto _ : state) {
        QProcess primary;
        primary.setProcessEnvironment(onDisplay());
        primary.start(QStringLiteral(KOLVANE_BINARY), {});
        QElapsedTimer waiting;
        waiting.start();
        while (!QFileInfo::exists(socket) && waiting.elapsed() < 30000)
            QThread::msleep(20);
        QThread::msleep(1500);  // the launch over, its welcome window shown
        QElapsedTimer timer;
        timer.start();
        QProcess service;
        service.setProcessEnvironment(onDisplay());
        service.start(QStringLiteral(KOLVANE_BINARY), {QStringLiteral("--service"), QStringLiteral("open"), QStringLiteral("--"), photo});
        const double seconds = secondsUntilShown(timer, QStringLiteral("^photo\\.jpg"));
        service.waitForFinished(10000);
        primary.kill();
        primary.waitForFinished(10000);
        if (seconds < 0) {
            state.SkipWithError("the running copy never showed the photo");
            return;
        }
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_OpenServiceWithKolvaneRunning)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DisplayFirstFrame(benchmark::State &state)
{
    if (qEnvironmentVariableIsEmpty("KOLVANE_BENCH_DISPLAY")) {
        state.SkipWithError("no X server (DISPLAY)");
        return;
    }
    const QString photo = photo24MP();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QProcess display;
        display.setProcessEnvironment(onDisplay());
        display.start(QStringLiteral("display"), {photo});
        const double seconds = secondsUntilShown(timer, QStringLiteral("photo\\.jpg"));
        display.kill();
        display.waitForFinished(10000);
        if (seconds < 0) {
            state.SkipWithError("display never showed the photo");
            return;
        }
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_DisplayFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
