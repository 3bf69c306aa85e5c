// Playing a 1080p H.264 clip in the program, against mpv playing the same file in the same
// run: processor time over 10 s of playback (user and system time from /proc/PID/stat) and
// peak resident memory (VmHWM), each player a process of its own on the X server of DISPLAY.
#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <optional>

#include <unistd.h>

namespace {

// Settings, caches and the instance socket of the program in a folder of the run's own.
const QString sandbox = [] {
    char pattern[] = "/tmp/kolvane-video-bench-XXXXXX";
    const QString root = QString::fromLocal8Bit(::mkdtemp(pattern));
    for (const char *sub : {"home", "config", "data", "cache", "runtime", "tmp"})
        QDir(root).mkpath(QString::fromLatin1(sub));
    QFile::setPermissions(root + QStringLiteral("/runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return root;
}();

const struct SandboxRemoval {
    ~SandboxRemoval() { QDir(sandbox).removeRecursively(); }
} sandboxRemoval;

QString clip()
{
    static const QString path = [] {
        const QString out = BenchSupport::scratchFile(QStringLiteral("play-1080p30.mp4"));
        BenchSupport::toolSeconds(QStringLiteral("ffmpeg"),
                                  {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=30:d=20", "-c:v", "libx264",
                                   "-preset", "veryfast", "-g", "60", "-bf", "3", "-pix_fmt", "yuv420p", out});
        return out;
    }();
    return path;
}

// User plus system time of the process so far, in seconds.
std::optional<double> processorSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = stat.readAll();
    // The command name in parentheses may hold spaces: fields are counted after its end.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return std::nullopt;
    const double ticks = double(fields[11].toLongLong() + fields[12].toLongLong());
    return ticks / double(::sysconf(_SC_CLK_TCK));
}

// The process's peak resident memory in megabytes.
double peakMegabytes(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    return -1;
}

void measure(benchmark::State &state, const QString &program, const QStringList &arguments)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("needs an X server (DISPLAY)");
        return;
    }
    const QString file = clip();
    for (auto _ : state) {
        QProcess player;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        const std::pair<const char *, const char *> places[] = {{"HOME", "home"},       {"XDG_CONFIG_HOME", "config"},
                                                                {"XDG_DATA_HOME", "data"}, {"XDG_CACHE_HOME", "cache"},
                                                                {"XDG_RUNTIME_DIR", "runtime"}, {"TMPDIR", "tmp"}};
        for (const auto &[name, sub] : places)
            environment.insert(QString::fromLatin1(name), sandbox + QLatin1Char('/') + QLatin1String(sub));
        player.setProcessEnvironment(environment);
        player.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        player.start(program, arguments + QStringList{file});
        if (!player.waitForStarted(10000)) {
            state.SkipWithError("the player did not start");
            return;
        }
        const qint64 pid = player.processId();
        // Started, window shown, playing.
        QThread::msleep(3000);
        const std::optional<double> before = processorSeconds(pid);
        QThread::msleep(10000);
        const std::optional<double> after = processorSeconds(pid);
        const double peak = peakMegabytes(pid);
        player.terminate();
        if (!player.waitForFinished(5000)) {
            player.kill();
            player.waitForFinished(5000);
        }
        if (!before || !after) {
            state.SkipWithError("the player ended before the measurement");
            return;
        }
        state.SetIterationTime(10);
        state.counters["cpu_percent"] = (*after - *before) / 10 * 100;
        state.counters["peak_rss_MB"] = peak;
    }
}

void BM_PlayHd1080pKolvane(benchmark::State &state)
{
    measure(state, QStringLiteral(KOLVANE_BINARY), {});
}

void BM_PlayHd1080pMpv(benchmark::State &state)
{
    measure(state, QStringLiteral("mpv"), {"--vo=x11", "--no-audio", "--no-config", "--loop=inf", "--really-quiet"});
}

BENCHMARK(BM_PlayHd1080pKolvane)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_PlayHd1080pMpv)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
