// A video's measurement and poster through the sandboxed decoder helper (the program's road),
// in this process, and by ffprobe and ffmpeg on the same 1080p clips in the same run: H.264 in
// MP4 with B-frames, VP9 in WebM.
#include "platform/codec/PictureEncoder.h"
#include "platform/decoding/DecoderPool.h"
#include "platform/decoding/HelperVideoReading.h"
#include "platform/media/MediaAsset.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include <memory>

namespace {

// The reader the program installs: its helpers, warm after the first request.
std::shared_ptr<VideoReading> helperReading()
{
    // The pool is never deleted, so the reading built on it cannot outlive it, whatever order
    // statics are destroyed in at exit. Both are made on the first call and shared by every
    // benchmark that comes through here.
    static DecoderPool *pool = new DecoderPool;
    static const std::shared_ptr<VideoReading> reading = std::make_shared<HelperVideoReading>(*pool);
    return reading;
}

// Swaps the process-wide reading for the length of a scope. The destructor puts the earlier one
// back on every way out, including the early returns after SkipWithError, so one benchmark's
// choice does not leak into the next.
class Road {
public:
    // A null reading selects decoding in this process. In that case helperReading() is not called,
    // so an in-process run on its own creates no pool.
    explicit Road(bool helper) : m_previous(VideoReading::install(helper ? helperReading() : nullptr)) {}
    ~Road() { VideoReading::install(m_previous); }

private:
    std::shared_ptr<VideoReading> m_previous;
};

void measure(benchmark::State &state, bool webm, bool helper)
{
    // The clip is fetched and the road installed before the loop, so neither counts towards the
    // measured time.
    const QString path = BenchSupport::hdClip(webm);
    Road road(helper);
    for (auto _ : state) {
        // A new asset for each iteration, so that no result kept in an earlier object can answer
        // the call.
        MediaAsset asset(path);
        const Result<VideoSizeAndDuration> measured = asset.loadSizeAndDuration();
        // SkipWithError returns void, which lets it be returned here. Leaving the loop early is
        // allowed once it has been called.
        if (!measured)
            return state.SkipWithError("not measured");
        benchmark::DoNotOptimize(measured->duration);
    }
}
// The flags are webm first, then helper.
void BM_Measure_Mp4_Helper(benchmark::State &state) { measure(state, false, true); }
void BM_Measure_Mp4_InProcess(benchmark::State &state) { measure(state, false, false); }
void BM_Measure_Webm_Helper(benchmark::State &state) { measure(state, true, true); }
void BM_Measure_Webm_InProcess(benchmark::State &state) { measure(state, true, false); }

void ffprobe(benchmark::State &state, bool webm)
{
    const QString path = BenchSupport::hdClip(webm);
    // The seconds handed over here become the reported time only because these benchmarks are
    // registered with UseManualTime.
    for (auto _ : state)
        state.SetIterationTime(BenchSupport::toolSeconds(QStringLiteral("ffprobe"),
                                                         {"-v", "error", "-show_format", "-show_streams", path}));
}
void BM_Ffprobe_Mp4(benchmark::State &state) { ffprobe(state, false); }
void BM_Ffprobe_Webm(benchmark::State &state) { ffprobe(state, true); }

void poster(benchmark::State &state, bool webm, bool helper)
{
    const QString path = BenchSupport::hdClip(webm);
    Road road(helper);
    for (auto _ : state) {
        MediaAsset asset(path);
        const Result<QImage> image = asset.posterImage();
        if (!image)
            return state.SkipWithError("no poster");
        // constBits() never detaches, whereas bits() could copy a shared image's pixels inside the
        // timed loop.
        benchmark::DoNotOptimize(image->constBits());
    }
}
void BM_Poster_Mp4_Helper(benchmark::State &state) { poster(state, false, true); }
void BM_Poster_Mp4_InProcess(benchmark::State &state) { poster(state, false, false); }
void BM_Poster_Webm_Helper(benchmark::State &state) { poster(state, true, true); }
void BM_Poster_Webm_InProcess(benchmark::State &state) { poster(state, true, false); }

// A fresh helper, warm for pictures: its first video poster (FFmpeg's first use in that
// process) against the second.
void BM_Poster_Mp4_FirstInAFreshHelper(benchmark::State &state)
{
    const QString path = BenchSupport::hdClip(false);
    // A tiny picture encoded once, ahead of the loop. Decoding it gets a helper running without
    // touching any video code.
    const QByteArray png = [] {
        QImage image(8, 8, QImage::Format_RGBA8888_Premultiplied);
        image.fill(Qt::red);
        return *encodePicture({TimedImage{image, 0}}, 0, QStringLiteral("public.png"), std::nullopt, 1);
    }();
    double second = 0;
    for (auto _ : state) {
        // The clock stands still while the pool is built, its reading installed and the small
        // picture decoded, so the helper's start is kept out of the first poster's time.
        state.PauseTiming();
        DecoderPool pool;
        const auto reading = std::make_shared<HelperVideoReading>(pool);
        const std::shared_ptr<VideoReading> previous = VideoReading::install(reading);
        if (!pool.decodePicture(png, {}))
            return state.SkipWithError("no helper");
        state.ResumeTiming();
        if (!MediaAsset(path).posterImage())
            return state.SkipWithError("no poster");
        state.PauseTiming();
        // The library's clock is paused here, so the second poster is timed separately and does
        // not add to the reported time.
        QElapsedTimer timer;
        timer.start();
        (void)MediaAsset(path).posterImage();
        // Nanoseconds to milliseconds: 5,000,000 ns adds 5.
        second += double(timer.nsecsElapsed()) / 1e6;
        // The installed reading was built on this iteration's pool, so the previous one goes back
        // before the pool is destroyed at the end of the scope.
        VideoReading::install(previous);
        state.ResumeTiming();
    }
    // A plain Counter is printed as given, so the average is taken here: 200 ms summed over 5
    // iterations shows as 40.
    state.counters["second_ms"] = benchmark::Counter(second / double(state.iterations()));
}

void ffmpegPoster(benchmark::State &state, bool webm)
{
    const QString path = BenchSupport::hdClip(webm);
    // One frame is decoded, converted to RGBA and written raw to standard output, so no image
    // compression enters the time.
    for (auto _ : state)
        state.SetIterationTime(BenchSupport::toolSeconds(
            QStringLiteral("ffmpeg"), {"-v", "error", "-i", path, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgba", "-"}));
}
void BM_FfmpegPoster_Mp4(benchmark::State &state) { ffmpegPoster(state, false); }
void BM_FfmpegPoster_Webm(benchmark::State &state) { ffmpegPoster(state, true); }

// A frame mid key-frame interval (1.04 s, the interval is 2 s).
void grab(benchmark::State &state, bool helper)
{
    const QString path = BenchSupport::hdClip(false);
    Road road(helper);
    for (auto _ : state) {
        MediaAsset asset(path);
        // The 25.0 forces floating-point division and gives 1.04; with two integers the result
        // would be 1.
        const Result<QImage> image = asset.frameAt(26 / 25.0, qint64(1) << 28);
        if (!image)
            return state.SkipWithError("no frame");
        benchmark::DoNotOptimize(image->constBits());
    }
}
void BM_Grab_Mp4_Helper(benchmark::State &state) { grab(state, true); }
void BM_Grab_Mp4_InProcess(benchmark::State &state) { grab(state, false); }

void BM_FfmpegGrab_Mp4(benchmark::State &state)
{
    const QString path = BenchSupport::hdClip(false);
    // With -ss ahead of -i, ffmpeg seeks in the input to a key frame at or before the time, then
    // decodes and drops frames up to it. With key frames at 0 s and 2 s, a request for 1.04 s
    // decodes from 0 s.
    for (auto _ : state)
        state.SetIterationTime(BenchSupport::toolSeconds(
            QStringLiteral("ffmpeg"), {"-v", "error", "-ss", QString::number(26 / 25.0), "-i", path, "-frames:v", "1", "-f",
                                       "rawvideo", "-pix_fmt", "rgba", "-"}));
}

} // namespace

// Wall-clock time is used because a helper works in another process, whose processor time would
// not show up in this one's. When everything runs in order, the shared pool's first request falls
// in this benchmark.
BENCHMARK(BM_Measure_Mp4_Helper)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
BENCHMARK(BM_Measure_Mp4_InProcess)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
BENCHMARK(BM_Ffprobe_Mp4)->Unit(benchmark::kMillisecond)->Iterations(20)->UseManualTime();
BENCHMARK(BM_Measure_Webm_Helper)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
BENCHMARK(BM_Measure_Webm_InProcess)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
BENCHMARK(BM_Ffprobe_Webm)->Unit(benchmark::kMillisecond)->Iterations(20)->UseManualTime();
BENCHMARK(BM_Poster_Mp4_Helper)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
BENCHMARK(BM_Poster_Mp4_InProcess)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
// Runs on the library's own clock, since PauseTiming and ResumeTiming would not shape a manually
// set time.
BENCHMARK(BM_Poster_Mp4_FirstInAFreshHelper)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FfmpegPoster_Mp4)->Unit(benchmark::kMillisecond)->Iterations(20)->UseManualTime();
BENCHMARK(BM_Poster_Webm_Helper)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
BENCHMARK(BM_Poster_Webm_InProcess)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
BENCHMARK(BM_FfmpegPoster_Webm)->Unit(benchmark::kMillisecond)->Iterations(20)->UseManualTime();
BENCHMARK(BM_Grab_Mp4_Helper)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_Grab_Mp4_InProcess)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
// Ten iterations, like the two grabs above it, so the three averages rest on equally many runs.
BENCHMARK(BM_FfmpegGrab_Mp4)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();
