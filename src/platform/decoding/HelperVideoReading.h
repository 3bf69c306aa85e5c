#pragma once

#include "platform/media/VideoReading.h"

class DecoderPool;

// The media layer's reading of video files, done by the decoder helpers: FFmpeg runs in their
// sandbox on a duplicate of the file's descriptor, and a crash, hang or runaway allocation of
// it on a hostile file fails that one request ("couldn’t be read safely"). The answers are
// checked before they are believed: facts finite and in range, frames no larger than asked
// for, key-frame times finite and ascending. Thread-safe, as the pool is.
class HelperVideoReading : public VideoReading {
public:
    explicit HelperVideoReading(DecoderPool &pool);

    Result<VideoFacts> facts(int fd, const QString &name) override;
    Result<QImage> frame(int fd, const QString &name, const VideoFrameRequest &request) override;
    Result<QList<double>> keyFrameTimes(int fd, const QString &name) override;

private:
    DecoderPool &m_pool;
};
