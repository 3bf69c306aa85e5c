#pragma once

#include "platform/Result.h"
#include "platform/media/VideoReading.h"

#include <QImage>
#include <QList>
#include <QString>

#include <optional>

// The width and height a video shows at (its display matrix applied) and its length in seconds.
struct VideoSizeAndDuration {
    double width = 0;
    double height = 0;
    double duration = 0;
    // The samples span the full range, as the track's header says.
    bool fullRange = false;

    bool operator==(const VideoSizeAndDuration &) const = default;
};

// One local video file, opened for one use on one thread (never shared between threads). The
// file is opened on first need and only when it is a regular file; every measurement goes
// through the installed VideoReading, which gets the descriptor, never the path.
class MediaAsset {
public:
    explicit MediaAsset(QString path);
    ~MediaAsset();
    MediaAsset(const MediaAsset &) = delete;
    MediaAsset &operator=(const MediaAsset &) = delete;

    const QString &path() const { return m_path; }

    // The display size and duration; an asset without a video track fails as corrupt.
    Result<VideoSizeAndDuration> loadSizeAndDuration();
    // The first video track's rate when it lies strictly between 1 and 1000, else 30 (also
    // without a video track); only a read error fails.
    Result<double> loadFrameRate();
    // The first frame, upright, at most 3840 pixels on its longer side.
    Result<QImage> posterImage();
    // The exact frame on screen at `seconds`, upright and full size; refused when it has more
    // pixels than `maxPixels`.
    Result<QImage> frameAt(double seconds, qint64 maxPixels);
    // Key-frame times of the container's index, ascending; empty without an index.
    Result<QList<double>> keyFrameTimes();

    static constexpr int posterMaxSide = 3840;

private:
    Result<int> descriptor();
    Result<VideoFacts> facts();

    QString m_path;
    int m_fd = -1;
    std::optional<Result<VideoFacts>> m_facts;
};

// Runs one measurement to its end on the calling thread and returns its value or error. The
// readers here are synchronous, so there is nothing to wait for; a measurement that yields
// neither (it throws) reports the unknown read error. Never queues onto the shared workers: the
// callers already run there.
template <typename T, typename Measurement>
Result<T> blockingLoad(Measurement &&measurement)
{
    Result<T> box = fail(ErrorCode::fileReadUnknown);
    try {
        box = measurement();
    } catch (...) {
        box = fail(ErrorCode::fileReadUnknown);
    }
    return box;
}
