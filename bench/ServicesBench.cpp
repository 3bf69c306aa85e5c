// The desktop side of the services, each against a Debian tool in the same run:
// - the File Types window's reload (eight rows, its queries started together) on the main
//   thread, against one `xdg-mime query default image/png`;
// - the launch's registration when nothing changed (every file read and compared, no tool run),
//   against one `update-desktop-database` on the applications folder it would refresh.
//
// The run gets a private home and XDG folders; nothing of the user's is read or written.
//   build/bin/kolvane_bench_ServicesBench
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
#include <QStandardPaths>

#include <cstdlib>

namespace {

// Before anything reads the settings or the desktop's lists.
const QString sandbox = [] {
    char pattern[] = "/tmp/kolvane-services-bench-XXXXXX";
    const QString root = QString::fromLocal8Bit(::mkdtemp(pattern));
    for (const char *sub : {"home", "config", "data", "cache", "tmp"})
        QDir(root).mkpath(QString::fromLatin1(sub));
    const std::pair<const char *, const char *> places[] = {{"HOME", "home"}, {"XDG_CONFIG_HOME", "config"},
                                                            {"XDG_DATA_HOME", "data"}, {"XDG_CACHE_HOME", "cache"},
                                                            {"TMPDIR", "tmp"}};
    for (const auto &[name, sub] : places)
        ::setenv(name, QFile::encodeName(root + QLatin1Char('/') + QLatin1String(sub)).constData(), 1);
    ::setenv("XDG_CURRENT_DESKTOP", "X-Generic", 1);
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

} // namespace
