#pragma once

#include "platform/media/VideoReading.h"

class DecoderPool;

// The media layer's reading of video files, done by the decoder helpers: FFmpeg runs in their
// sandbox on a duplicate of the file's descriptor, and a crash, hang or runaway allocation of
// it on a hostile file fails that one request ("couldn’t be read safely"). The answers are
// checked before they are believed: facts finite and in range, frames premultiplied RGBA no larger
// than asked for, key-frame times finite and ascending. Thread-safe, as the pool is.
class HelperVideoReading : public VideoReading {
public:
    explicit HelperVideoReading(DecoderPool &pool);

    Result<VideoFacts> facts(int fd, const QString &name) override;
    Result<QImage> frame(int fd, const QString &name, const VideoFrameRequest &request) override;
    Result<QList<double>> keyFrameTimes(int fd, const QString &name) override;

    // What the reader makes of the helper's answers: the error named for the file (the helper
    // knows it by its extension alone), or the answer when it is sound.
    static Result<VideoFacts> accepted(Result<VideoFacts> answer, const QString &name);
    static Result<QImage> accepted(Result<QImage> answer, const VideoFrameRequest &request, const QString &name);
    static Result<QList<double>> accepted(Result<QList<double>> answer, const QString &name);

    // The extension the helper is told: the name's, when it is plain letters and digits.
    static QString extensionOf(const QString &name);

private:
    DecoderPool &m_pool;
};
