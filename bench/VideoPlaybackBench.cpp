// Playing a 1080p H.264 clip in the program, against mpv playing the same file in the same
// run: processor time over 10 s of playback (user and system time from /proc/PID/stat) and
// peak resident memory (VmHWM), each player a process of its own on the X server of DISPLAY;
// then how often a new picture settles on the screen over 3 s, read as fast as the server
// gives it: the frames a second that reach the screen.
#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <optional>

#include <xcb/xcb.h>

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

// How often a second a new picture settles on the root window, over `seconds`: a band across
// the screen's middle (above the controls and the time a player draws over its bottom) is read
// again and again (a read takes a few milliseconds), each picture told by a hash of its pixels; a picture counts once two reads in a row show it, so a frame caught half drawn
// is not counted (nor one shown for less than two reads).
double shownFramesPerSecond(double seconds)
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return -1;
    }
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    quint64 last = 0;
    quint64 settled = 0;
    int changes = 0;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < seconds * 1000) {
        const xcb_get_image_cookie_t cookie =
            xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, int16_t(screen->height_in_pixels / 4),
                          screen->width_in_pixels, uint16_t(screen->height_in_pixels / 4), ~0u);
        xcb_get_image_reply_t *reply = xcb_get_image_reply(connection, cookie, nullptr);
        if (!reply)
            break;
        const auto *words = reinterpret_cast<const quint64 *>(xcb_get_image_data(reply));
        const int count = xcb_get_image_data_length(reply) / 8;
        quint64 hash = 1469598103934665603ull;
        for (int i = 0; i < count; ++i)
            hash = (hash ^ words[i]) * 1099511628211ull;
        std::free(reply);
        if (hash == last && hash != settled) {
            settled = hash;
            ++changes;
        }
        last = hash;
    }
    const double elapsed = double(timer.nsecsElapsed()) / 1e9;
    xcb_disconnect(connection);
    return double(changes) / elapsed;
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
        const double framesPerSecond = shownFramesPerSecond(3);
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
        state.counters["shown_frames_per_s"] = framesPerSecond;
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
