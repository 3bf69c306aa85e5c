// Video on 1080p clips made in the run (H.264 in MP4 with B-frames and key frames 2 s apart;
// VP9 in WebM), against ffmpeg on the same file: a frame step until the stage paints it, an
// exact frame grab, the time to the first painted frame, and the frames a scan shows a second.
//
// And the program started with a video, against mpv started with the same one in the same run:
// from starting the process until the video's first frame is on the X server of DISPLAY (the
// root window read every few milliseconds until the clip's four colours show), five starts
// each. Cold: the page cache is dropped before each start (needs root) and the pages this
// benchmark's own process maps (Qt and FFmpeg among them) are paged out first, so the players
// read their libraries and the clip from disk (libraries that other processes on the machine
// keep mapped stay cached whatever is done); the home is one an untimed start has used, as a
// user's is after a reboot. First ever: cold, in a home of its own each time, so GStreamer
// builds its plugin registry too. Warm: one untimed start first, everything cached. Hand-off:
// warm, a second start handing the video to a running copy, to the clip on the screen.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/kolvane_bench_VideoBench --benchmark_filter='Start|HandOff'
#include "files/PictureFile.h"
#include "platform/media/MediaAsset.h"
#include "viewer/MediaPlayback.h"
#include "viewer/stage/PlayerSurface.h"
#include "viewer/stage/VideoStage.h"

#include "BenchSupport.h"
#include "RootWindow.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>


namespace {

constexpr double rate = 25;

VideoSource sourceOf(const QString &path)
{
    const Result<PictureFile> opened = PictureFile::open(QUrl::fromLocalFile(path));
    if (!opened)
        qFatal("%s", qPrintable(opened.error().message));
    return *opened->video;
}

// Runs the event loop until `done` or ten seconds.
bool spinUntil(const std::function<bool()> &done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 10000)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// Runs the event loop for `ms` milliseconds.
void settleFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    spinUntil([&] { return timer.elapsed() >= ms; });
}

// A stage on the playback, shown, counting its painted frames.
struct Shown {
    std::shared_ptr<MediaPlayback> playback;
    std::unique_ptr<VideoStage> stage;
    std::shared_ptr<int> painted = std::make_shared<int>(0);

    Shown(const VideoSource &source, bool wantsPlay)
        : playback(std::make_shared<MediaPlayback>(source, wantsPlay, true)),
          stage(std::make_unique<VideoStage>(playback, [] {}, nullptr, [] { return nullptr; }))
    {
        stage->resize(960, 540);
        QObject::connect(stage->surface(), &VideoSurface::painted, stage.get(), [count = painted] { ++*count; });
        stage->show();
    }
};

// One step on a paused video until the stage paints the frame; `from` is the frame before.
void stepBench(benchmark::State &state, bool webm, int from)
{
    Shown shown(sourceOf(BenchSupport::hdClip(webm)), false);
    if (!spinUntil([&] { return shown.playback->ready(); }))
        return state.SkipWithError("not ready");
    for (auto _ : state) {
        state.PauseTiming();
        shown.playback->seekExactly(from / rate);
        const int before = *shown.painted;
        spinUntil([&] { return *shown.painted > before; });
        settleFor(100);
        const int settled = *shown.painted;
        state.ResumeTiming();
        shown.playback->step(1);
        const qint64 target = MediaPlayback::playerMilliseconds((from + 1) / rate);
        if (!spinUntil([&] { return *shown.painted > settled && shown.playback->mediaPlayer().position() >= target; }))
            return state.SkipWithError("the frame never painted");
        shown.stage->surface()->repaint();
    }
}

void BM_StepMidKeyInterval_Mp4(benchmark::State &state) { stepBench(state, false, 25); }
void BM_StepMidKeyInterval_Webm(benchmark::State &state) { stepBench(state, true, 25); }
void BM_StepJustAfterKeyFrame_Mp4(benchmark::State &state) { stepBench(state, false, 50); }
void BM_StepJustAfterKeyFrame_Webm(benchmark::State &state) { stepBench(state, true, 50); }

void ffmpegNull(benchmark::State &state, bool webm, double seconds)
{
    const QString path = BenchSupport::hdClip(webm);
    for (auto _ : state)
        state.SetIterationTime(BenchSupport::toolSeconds(
            QStringLiteral("ffmpeg"), {"-v", "error", "-ss", QString::number(seconds), "-i", path, "-frames:v", "1", "-f", "null", "-"}));
}
void BM_FfmpegFrameAt_Mp4(benchmark::State &state) { ffmpegNull(state, false, 26 / rate); }
void BM_FfmpegFrameAt_Webm(benchmark::State &state) { ffmpegNull(state, true, 26 / rate); }

void grabBench(benchmark::State &state, bool webm)
{
    const QString path = BenchSupport::hdClip(webm);
    const double seconds = 26 / rate;
    for (auto _ : state) {
        MediaAsset asset(path);
        Result<QImage> frame = asset.frameAt(seconds, qint64(1) << 28);
        if (!frame)
            return state.SkipWithError("no frame");
        benchmark::DoNotOptimize(frame->constBits());
    }
}
void BM_GrabFrame_Mp4(benchmark::State &state) { grabBench(state, false); }
void BM_GrabFrame_Webm(benchmark::State &state) { grabBench(state, true); }

void ffmpegRaw(benchmark::State &state, bool webm)
{
    const QString path = BenchSupport::hdClip(webm);
    for (auto _ : state)
        state.SetIterationTime(BenchSupport::toolSeconds(
            QStringLiteral("ffmpeg"), {"-v", "error", "-ss", QString::number(26 / rate), "-i", path, "-frames:v", "1", "-f",
                                       "rawvideo", "-pix_fmt", "rgba", "-"}));
}
void BM_FfmpegRawFrame_Mp4(benchmark::State &state) { ffmpegRaw(state, false); }
void BM_FfmpegRawFrame_Webm(benchmark::State &state) { ffmpegRaw(state, true); }

// From opening the file (facts and poster) to the stage's first painted frame, playing.
void BM_FirstPicture_Mp4(benchmark::State &state)
{
    const QString path = BenchSupport::hdClip(false);
    double posterSeconds = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const VideoSource source = sourceOf(path);
        posterSeconds += double(timer.nsecsElapsed()) / 1e9;
        Shown shown(source, true);
        if (!spinUntil([&] { return *shown.painted > 0; }))
            return state.SkipWithError("nothing painted");
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    state.counters["poster_s"] = benchmark::Counter(posterSeconds / double(state.iterations()));
}

void BM_FfprobeThenFirstFrame_Mp4(benchmark::State &state)
{
    const QString path = BenchSupport::hdClip(false);
    for (auto _ : state) {
        double seconds = BenchSupport::toolSeconds(QStringLiteral("ffprobe"), {"-v", "error", "-show_format", "-show_streams", path});
        seconds += BenchSupport::toolSeconds(QStringLiteral("ffmpeg"), {"-v", "error", "-i", path, "-frames:v", "1", "-f", "null", "-"});
        state.SetIterationTime(seconds);
    }
}

// The distinct frames a scan shows in a second, forwards from the start and backwards from the end.
void scanBench(benchmark::State &state, int speed)
{
    Shown shown(sourceOf(BenchSupport::hdClip(false)), false);
    if (!spinUntil([&] { return shown.playback->ready() && shown.playback->keyFrames().has_value(); }))
        return state.SkipWithError("not ready");
    double shownPerSecond = 0;
    for (auto _ : state) {
        shown.playback->seekExactly(speed > 0 ? 0 : shown.playback->source().duration - 0.1);
        settleFor(200);
        QSet<qint64> positions;
        QMetaObject::Connection counting = QObject::connect(shown.stage->surface(), &VideoSurface::painted, shown.stage.get(),
                                                            [&] { positions.insert(shown.playback->mediaPlayer().position()); });
        shown.playback->setSpeed(speed);
        QElapsedTimer timer;
        timer.start();
        spinUntil([&] { return timer.elapsed() >= 1000 || shown.playback->speed() == 0; });
        const double elapsed = double(timer.nsecsElapsed()) / 1e9;
        QObject::disconnect(counting);
        shown.playback->setSpeed(0);
        shownPerSecond += double(positions.size()) / elapsed;
    }
    state.counters["frames_per_s"] = benchmark::Counter(shownPerSecond / double(state.iterations()));
}
void BM_Scan20x(benchmark::State &state) { scanBench(state, 20); }
void BM_ScanBackwards20x(benchmark::State &state) { scanBench(state, -20); }

// The start benchmarks' four flat quadrants, 1080p at 30 fps, 10 s, H.264 in MP4.
QString quadrantClip()
{
    static const QString path = [] {
        const QString out = BenchSupport::scratchFile(QStringLiteral("start-quadrants.mp4"));
        QStringList colours;
        for (const ScreenColour &q : quadrantColours)
            colours << QStringLiteral("color=c=0x%1%2%3:s=960x540:r=30:d=10")
                           .arg(q.red, 2, 16, QLatin1Char('0'))
                           .arg(q.green, 2, 16, QLatin1Char('0'))
                           .arg(q.blue, 2, 16, QLatin1Char('0'));
        BenchSupport::toolSeconds(QStringLiteral("ffmpeg"),
                                  {"-v", "error", "-y", "-f", "lavfi", "-i", colours[0], "-f", "lavfi", "-i", colours[1], "-f",
                                   "lavfi", "-i", colours[2], "-f", "lavfi", "-i", colours[3], "-filter_complex",
                                   "[0][1]hstack[top];[2][3]hstack[bottom];[top][bottom]vstack", "-c:v", "libx264", "-preset",
                                   "veryfast", "-g", "60", "-pix_fmt", "yuv420p", out});
        return out;
    }();
    return path;
}

// Pages out what this process maps from files (its libraries, Qt's and FFmpeg's among them),
// so that a dropped cache does not keep them for the player being timed.
void pageOutOwnMappings()
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        unsigned long start = 0, end = 0;
        char path[4096] = {};
        if (std::sscanf(line.c_str(), "%lx-%lx %*s %*s %*s %*s %4095s", &start, &end, path) == 3 && path[0] == '/')
            ::madvise(reinterpret_cast<void *>(start), end - start, MADV_PAGEOUT);
    }
}

bool dropPageCache()
{
    ::sync();
    pageOutOwnMappings();
    const int fd = ::open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, "3", 1) == 1;
    ::close(fd);
    return written;
}

// Whether a process runs the executable at `program`: its pages stay cached whatever is dropped.
bool anotherCopyRuns(const QString &program)
{
    const QString wanted = QFileInfo(program).canonicalFilePath();
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        if (pid.toLongLong(&number) == ::getpid() || !number)
            continue;
        if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() == wanted)
            return true;
    }
    return false;
}

// Starts the command in a home of its own under `home`, as a process group of its own.
pid_t startIn(const QStringList &command, const QString &home)
{
    for (const char *folder : {"config", "data", "cache", "runtime", "tmp"})
        QDir(home).mkpath(QString::fromLatin1(folder));
    QFile::setPermissions(home + QStringLiteral("/runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    std::vector<QByteArray> words;
    for (const QString &word : command)
        words.push_back(QFile::encodeName(word));
    std::vector<char *> argv;
    for (QByteArray &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const QByteArray base = QFile::encodeName(home);
    const pid_t child = ::fork();
    if (child == 0) {
        ::setpgid(0, 0);
        ::setenv("HOME", base.constData(), 1);
        ::setenv("XDG_CONFIG_HOME", (base + "/config").constData(), 1);
        ::setenv("XDG_DATA_HOME", (base + "/data").constData(), 1);
        ::setenv("XDG_CACHE_HOME", (base + "/cache").constData(), 1);
        ::setenv("XDG_RUNTIME_DIR", (base + "/runtime").constData(), 1);
        ::setenv("TMPDIR", (base + "/tmp").constData(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        const int devNull = ::open("/dev/null", O_RDWR);
        ::dup2(devNull, STDIN_FILENO);
        ::dup2(devNull, STDOUT_FILENO);
        ::dup2(devNull, STDERR_FILENO);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::setpgid(child, child);
    return child;
}

// Ends the process group `child` leads and reaps its leader.
void endGroup(pid_t child)
{
    int status = 0;
    ::kill(-child, SIGKILL);
    ::waitpid(child, &status, 0);
}

// Seconds from starting the command (in a home of its own under `home`) to the clip's colours
// on the screen, or a negative number when they never showed (or the process ended first,
// unless it `leaves` by design, handing its file over); the process group is ended.
double secondsToFirstFrame(RootWindow &root, const QStringList &command, const QString &home, bool leaves = false)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = startIn(command, home);
    double seconds = -1;
    int status = 0;
    bool running = true;
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
        if (running && ::waitpid(child, &status, WNOHANG) == child) {
            running = false;
            if (!leaves)
                break;
        }
        if (root.showsQuadrants(30, 200)) {
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    if (running)
        endGroup(child);
    // The server forgets the last window before the next start.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return seconds;
}

enum class Start { firstEver, cold, warm };

void startToFirstFrame(benchmark::State &state, const QStringList &player, Start kind)
{
    const bool cold = kind != Start::warm;
    static RootWindow root;
    if (!root.ok())
        return state.SkipWithError("needs an X server of depth 24 (DISPLAY, run under xvfb-run)");
    if (cold && ::access("/proc/sys/vm/drop_caches", W_OK) != 0)
        return state.SkipWithError("cold starts drop the page cache, which needs root");
    const QString executable = player.first().startsWith(QLatin1Char('/')) ? player.first()
                                                                             : QStandardPaths::findExecutable(player.first());
    if (cold && anotherCopyRuns(executable))
        return state.SkipWithError("the player is already running: its pages stay cached, so no start would be cold");
    const QStringList command = player + QStringList{quadrantClip()};
    const QString homes = BenchSupport::scratchFile(QStringLiteral("start-homes"));
    QDir(homes).removeRecursively();
    const QString warmHome = homes + QStringLiteral("/warm");
    if (kind != Start::firstEver && secondsToFirstFrame(root, command, warmHome) < 0)
        return state.SkipWithError("the player never showed the clip");
    int serial = 0;
    for (auto _ : state) {
        const QString home = kind == Start::firstEver ? homes + QStringLiteral("/first-%1").arg(++serial) : warmHome;
        if (cold && !dropPageCache())
            return state.SkipWithError("the page cache could not be dropped");
        const double seconds = secondsToFirstFrame(root, command, home);
        if (seconds < 0)
            return state.SkipWithError("the player never showed the clip");
        state.SetIterationTime(seconds);
    }
    QDir(homes).removeRecursively();
}

const QStringList kolvane{QStringLiteral(KOLVANE_BINARY)};

// A running copy given a video: a copy started with no file in a home that has seen a start
// (untimed, left to settle), then from starting a second `kolvane FILE`, which hands the file
// over and leaves, until the clip's colours show. A fresh running copy for each start, as a
// user's copy that has shown no video yet; it ends after it. Warm: everything cached.
void BM_HandOffToFirstFrame_Kolvane(benchmark::State &state)
{
    static RootWindow root;
    if (!root.ok())
        return state.SkipWithError("needs an X server of depth 24 (DISPLAY, run under xvfb-run)");
    const QStringList command = kolvane + QStringList{quadrantClip()};
    const QString homes = BenchSupport::scratchFile(QStringLiteral("start-homes"));
    QDir(homes).removeRecursively();
    const QString home = homes + QStringLiteral("/warm");
    if (secondsToFirstFrame(root, command, home) < 0)
        return state.SkipWithError("the program never showed the clip");
    const QString socket = home + QStringLiteral("/runtime/Kolvane/com.lowmarsh.kolvane.openPicture");
    for (auto _ : state) {
        QFile::remove(socket);
        const pid_t primary = startIn(kolvane, home);
        const auto waiting = std::chrono::steady_clock::now();
        while (!QFileInfo::exists(socket) && std::chrono::steady_clock::now() - waiting < std::chrono::seconds(30))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Past its own start's work.
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const double seconds = QFileInfo::exists(socket) ? secondsToFirstFrame(root, command, home, true) : -1;
        endGroup(primary);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (seconds < 0)
            return state.SkipWithError("the running copy never showed the clip");
        state.SetIterationTime(seconds);
    }
    QDir(homes).removeRecursively();
}
const QStringList mpv{"mpv", "--vo=x11", "--no-config", "--really-quiet", "--keep-open=yes"};

void BM_StartToFirstFrameCold_Kolvane(benchmark::State &state) { startToFirstFrame(state, kolvane, Start::cold); }
void BM_StartToFirstFrameCold_Mpv(benchmark::State &state) { startToFirstFrame(state, mpv, Start::cold); }
void BM_StartToFirstFrameFirstEver_Kolvane(benchmark::State &state) { startToFirstFrame(state, kolvane, Start::firstEver); }
void BM_StartToFirstFrameFirstEver_Mpv(benchmark::State &state) { startToFirstFrame(state, mpv, Start::firstEver); }
void BM_StartToFirstFrameWarm_Kolvane(benchmark::State &state) { startToFirstFrame(state, kolvane, Start::warm); }
void BM_StartToFirstFrameWarm_Mpv(benchmark::State &state) { startToFirstFrame(state, mpv, Start::warm); }

} // namespace

// Five starts each, every one a repetition of its own, reported with their median.
#define START_BENCHMARK(name)                                                                                         \
    BENCHMARK(name)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(false)
START_BENCHMARK(BM_StartToFirstFrameCold_Kolvane);
START_BENCHMARK(BM_StartToFirstFrameCold_Mpv);
START_BENCHMARK(BM_StartToFirstFrameFirstEver_Kolvane);
START_BENCHMARK(BM_StartToFirstFrameFirstEver_Mpv);
START_BENCHMARK(BM_StartToFirstFrameWarm_Kolvane);
START_BENCHMARK(BM_StartToFirstFrameWarm_Mpv);
START_BENCHMARK(BM_HandOffToFirstFrame_Kolvane);

BENCHMARK(BM_StepMidKeyInterval_Mp4)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_StepJustAfterKeyFrame_Mp4)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_FfmpegFrameAt_Mp4)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();
BENCHMARK(BM_StepMidKeyInterval_Webm)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_StepJustAfterKeyFrame_Webm)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_FfmpegFrameAt_Webm)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();
BENCHMARK(BM_GrabFrame_Mp4)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_FfmpegRawFrame_Mp4)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();
BENCHMARK(BM_GrabFrame_Webm)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_FfmpegRawFrame_Webm)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();
BENCHMARK(BM_FirstPicture_Mp4)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(BM_FfprobeThenFirstFrame_Mp4)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(BM_Scan20x)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_ScanBackwards20x)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
