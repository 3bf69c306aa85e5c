// The uninstaller's removal on a home of 20,000 files in 200 folders under the program's data
// folder plus 50 capture files, against `rm -rf` of an identical tree in the same run.
#include "app/Uninstaller.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QUuid>

#include <unistd.h>

namespace {

// Both benchmarks follow the same path: a Home is made once, filled again before each pass because
// the timed removal uses the tree up, then emptied by the uninstaller or by rm. Filling happens
// with the benchmark's clocks paused, and each pass hands its own measured seconds to
// SetIterationTime. Making a Home changes the environment of the whole process, so it has to come
// before the work that reads those variables.
constexpr int folders = 200;
constexpr int filesPerFolder = 100;
constexpr int captures = 50;

// Names are fixed, Stamps-0 to Stamps-199 each with 0.lmstamp to 99.lmstamp, so filling over
// leftovers rewrites the same files. A file that cannot be opened is passed over silently.
void makeTree(const QString &root)
{
    for (int f = 0; f < folders; ++f) {
        const QString folder = root + QStringLiteral("/Stamps-%1").arg(f);
        QDir().mkpath(folder);
        for (int i = 0; i < filesPerFolder; ++i) {
            QFile file(folder + QStringLiteral("/%1.lmstamp").arg(i));
            if (file.open(QIODevice::WriteOnly))
                file.write("stamp");
        }
    }
}

// A home of its own, so that nothing of the user's is near.
struct Home {
    QString root = BenchSupport::scratchFile(QStringLiteral("uninstall-home"));
    Uninstaller::Places places;

    Home()
    {
        for (const char *sub : {"home", "config", "data", "cache", "tmp"})
            QDir(root).mkpath(QString::fromLatin1(sub));
        // Uses root, which its member initializer has set before this body runs. The values must
        // agree with the places below.
        const auto set = [this](const char *name, const char *sub) {
            qputenv(name, QFile::encodeName(root + QLatin1Char('/') + QLatin1String(sub)));
        };
        set("HOME", "home");
        set("XDG_CONFIG_HOME", "config");
        set("XDG_DATA_HOME", "data");
        set("XDG_CACHE_HOME", "cache");
        set("TMPDIR", "tmp");
        places.home = root + QStringLiteral("/home");
        places.config = root + QStringLiteral("/config");
        places.data = root + QStringLiteral("/data");
        places.cache = root + QStringLiteral("/cache");
        places.temp = root + QStringLiteral("/tmp/kolvane-") + QString::number(::getuid());
        // A path meant not to exist, so the run has no program file to count among the removed.
        places.app = QStringLiteral("/nonexistent/kolvane");
    }
    void fill() const
    {
        makeTree(places.data + QStringLiteral("/Kolvane"));
        QDir().mkpath(*places.temp);
        QFile::setPermissions(*places.temp, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        for (int i = 0; i < captures; ++i) {
            // Fresh UUIDs keep the 50 names distinct, and a capture left from an earlier pass
            // would add to the count instead of being overwritten.
            QFile file(*places.temp + QStringLiteral("/Kolvane-") + QUuid::createUuid().toString(QUuid::WithoutBraces) +
                       QStringLiteral(".png"));
            if (file.open(QIODevice::WriteOnly))
                file.write("png");
        }
    }
};

void BM_UninstallerRun20000Files(benchmark::State &state)
{
    const Home home;
    for (auto _ : state) {
        state.PauseTiming();
        home.fill();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        const Uninstaller::Outcome outcome = Uninstaller::run(home.places, {});
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        // A whole removal lists 1 + 50 = 51 entries: the data folder counts once, whatever it
        // holds, and each capture once.
        if (!outcome.failures.isEmpty() || outcome.removed.size() != 1 + captures)
            state.SkipWithError("the tree was not removed whole");
    }
}
BENCHMARK(BM_UninstallerRun20000Files)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RmRf20000Files(benchmark::State &state)
{
    const Home home;
    for (auto _ : state) {
        state.PauseTiming();
        home.fill();
        state.ResumeTiming();
        state.SetIterationTime(BenchSupport::toolSeconds(
            QStringLiteral("rm"), {QStringLiteral("-rf"), home.places.data + QStringLiteral("/Kolvane"), *home.places.temp}));
    }
}
BENCHMARK(BM_RmRf20000Files)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
