#include "viewer/stage/FrameConversionQueue.h"

#include "platform/Dispatch.h"
#include "viewer/stage/VideoFrameConverter.h"

#include <optional>

// Main thread only: the worker gets copies of what it needs and hands its picture back there.
struct FrameConversionQueue::State {
    Delivery delivered;
    bool alive = true;
    bool busy = false;
    std::optional<QVideoFrame> waiting;
    // Counts clear(): a picture of frames offered before it is dropped.
    quint64 generation = 0;
    // The picture no longer shown, for the next conversion to write into.
    QImage recycled;
    bool fullRange = false;
    // One conversion runs at a time: the planes it opens to full range go here, frame after
    // frame, whichever worker thread it runs on.
    std::shared_ptr<VideoFrameConverter::Scratch> scratch = std::make_shared<VideoFrameConverter::Scratch>();
};

namespace {

void start(const std::shared_ptr<FrameConversionQueue::State> &state, QVideoFrame frame)
{
    state->busy = true;
    Dispatch::async(Dispatch::Priority::userInteractive,
                    [state, frame = std::move(frame), buffer = std::exchange(state->recycled, QImage()),
                     generation = state->generation, fullRange = state->fullRange, scratch = state->scratch]() mutable {
                        QImage picture = VideoFrameConverter::convert(frame, std::move(buffer), fullRange, scratch.get());
                        Dispatch::toMain([state, picture = std::move(picture), generation]() mutable {
                            state->busy = false;
                            if (!state->alive)
                                return;
                            if (!picture.isNull() && state->delivered && generation == state->generation)
                                state->recycled = state->delivered(std::move(picture));
                            if (std::optional<QVideoFrame> next = std::exchange(state->waiting, std::nullopt))
                                start(state, std::move(*next));
                        });
                    });
}

} // namespace

FrameConversionQueue::FrameConversionQueue(Delivery delivered) : m_state(std::make_shared<State>())
{
    m_state->delivered = std::move(delivered);
}

FrameConversionQueue::~FrameConversionQueue()
{
    m_state->alive = false;
    m_state->delivered = nullptr;
    m_state->waiting.reset();
}

void FrameConversionQueue::offer(const QVideoFrame &frame)
{
    if (m_state->busy) {
        m_state->waiting = frame;
        return;
    }
    start(m_state, frame);
}

void FrameConversionQueue::setFullRange(bool fullRange)
{
    m_state->fullRange = fullRange;
}

void FrameConversionQueue::clear()
{
    ++m_state->generation;
    m_state->waiting.reset();
}
