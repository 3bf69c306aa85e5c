#pragma once

#include "platform/media/VideoReading.h"

// The reader of this process: FFmpeg over the descriptor through an AVIOContext reading with
// pread, so a large file is never copied and the descriptor's offset never moves.
class FfmpegVideoReading : public VideoReading {
public:
    FfmpegVideoReading();

    // Makes this the reader a process uses while it has none installed (the decoder helper,
    // tests and benchmarks; the program itself installs its helpers' reader and links no
    // FFmpeg).
    static void makeInProcessDefault();

    Result<VideoFacts> facts(int fd, const QString &name) override;
    Result<QImage> frame(int fd, const QString &name, const VideoFrameRequest &request) override;
    Result<QList<double>> keyFrameTimes(int fd, const QString &name) override;
};
