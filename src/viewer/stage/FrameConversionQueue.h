#pragma once

#include <QImage>
#include <QVideoFrame>

#include <functional>
#include <memory>

// Converts the frames a player hands out on a worker, one at a time: a frame that comes while
// one is being converted waits, and a newer one takes its place, so a surface that cannot keep
// up drops the frames in between instead of falling behind. The last frame offered is always
// converted, so the picture ends on the frame the player stopped at. `delivered` takes each
// picture and gives back the one it no longer shows, whose pixels the next frame is written
// into (two buffers in turn, no allocation per frame). Made and fed on the main thread, which
// is where `delivered` runs; once the queue is gone, work still running is dropped.
class FrameConversionQueue {
public:
    using Delivery = std::function<QImage(QImage picture)>;
    explicit FrameConversionQueue(Delivery delivered);
    ~FrameConversionQueue();
    FrameConversionQueue(const FrameConversionQueue &) = delete;
    FrameConversionQueue &operator=(const FrameConversionQueue &) = delete;

    void offer(const QVideoFrame &frame);
    // The video's header says full range (see VideoFrameConverter::coloursOf).
    void setFullRange(bool fullRange);
    // Forgets the frame waiting and drops the picture being made (a new player).
    void clear();

    struct State;

private:
    std::shared_ptr<State> m_state;
};
