// Video on 1080p clips made in the run (H.264 in MP4 with B-frames and key frames 2 s apart;
// VP9 in WebM), against ffmpeg on the same file: a frame step until the stage paints it, an
// exact frame grab, the time to the first painted frame, and the frames a scan shows a second.
#include "files/PictureFile.h"
#include "platform/media/MediaAsset.h"
#include "viewer/MediaPlayback.h"
#include "viewer/stage/PlayerSurface.h"
#include "viewer/stage/VideoStage.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>

#include <cmath>
#include <memory>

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

} // namespace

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
