// The main of every benchmark binary: an offscreen Qt application, then Google Benchmark.
#include "platform/Dispatch.h"
#include "platform/media/ffmpeg/FfmpegVideoReading.h"

#include <benchmark/benchmark.h>

#include <QApplication>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's FFmpeg media back end ignores a video's rotation and fails without a sound device.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
    // Videos are read in the benchmark's own process unless it installs the decoder helpers.
    FfmpegVideoReading::makeInProcessDefault();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A picture a benchmark left converting in the background paints with Qt: it ends first.
    Dispatch::waitForUserWork(30000);
    return 0;
}
