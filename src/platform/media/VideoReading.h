#pragma once

#include "platform/Result.h"

#include <QImage>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// What the media layer reads of one video file, opened by descriptor. The facts are those of
// the container and its first video track; frames come upright (the track's display matrix
// applied), as premultiplied RGBA8888.
struct VideoFacts {
    bool hasVideo = false;
    // The coded size with the sample aspect ratio applied, before the display matrix.
    double naturalWidth = 0;
    double naturalHeight = 0;
    // The display matrix's turn, counter-clockwise, a multiple of 90 in 0 … 270.
    int rotation = 0;
    // Seconds; 0 when neither the container nor the track gives a finite one.
    double duration = 0;
    // The track's average rate, else its base rate, narrowed to a float as stored; 0 when none.
    float nominalFrameRate = 0;
    // The track's header says its samples span the full range (0 … 255), not the video range.
    bool fullRange = false;

    bool operator==(const VideoFacts &) const = default;
};

struct VideoFrameRequest {
    double seconds = 0;
    // The longer side of the upright frame is fitted into this (0: full size).
    int maxSide = 0;
    // Refused before any allocation when the upright frame has more pixels than this.
    qint64 maxPixels = qint64(1) << 28;
    // Refused when the coded and the upright frame together need more bytes than this; 0 is
    // the process's MemoryBudget (the decoder helper is always told: it cannot ask the system).
    qint64 maxBytes = 0;

    bool operator==(const VideoFrameRequest &) const = default;
};

// The reading operations on a video file's descriptor. A process that links the FFmpeg reader
// may make it the in-process default; the sandboxed decoder pool installs its own, which runs
// the same operations in its helper process. Every operation may be called from any thread, concurrently; the
// descriptor stays owned by the caller and is read with pread only, so its offset never moves.
class VideoReading {
public:
    virtual ~VideoReading() = default;

    // `name` only labels errors and hints the container ("clip.mp4").
    virtual Result<VideoFacts> facts(int fd, const QString &name) = 0;
    // The frame on screen at the request's time: the last whose presentation time is at or
    // before it (the first one before the first).
    virtual Result<QImage> frame(int fd, const QString &name, const VideoFrameRequest &request) = 0;
    // Seconds of the key frames in the container's index, in presentation time from the track's
    // start, ascending; empty when the container keeps no index.
    virtual Result<QList<double>> keyFrameTimes(int fd, const QString &name) = 0;

    // The installed reader: the in-process one until another is installed, and one whose
    // every operation fails where the process has no in-process reader.
    static std::shared_ptr<VideoReading> installed();
    // Installs a reader for the whole process and returns the one it replaces (null puts the
    // in-process one back). Call before any video is read.
    static std::shared_ptr<VideoReading> install(std::shared_ptr<VideoReading> reading);
    // What `installed` makes while none is installed.
    static void setInProcessMaker(std::function<std::shared_ptr<VideoReading>()> maker);
};

// Whether the system's FFmpeg, which the decoder helpers read videos with, has the named
// demuxer ("mp4", "matroska", …). Its library is loaded on the first call only.
bool canDemuxVideo(const char *demuxer);
