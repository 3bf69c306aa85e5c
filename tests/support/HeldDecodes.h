#pragma once

// A decode route that decodes in this process but holds every full decode (and, when asked,
// every quick copy) until the test lets it go, with the picture or failing. A held decode that
// is called off (DecodeCancelScope) ends at once with userCancelled, as a helper's would,
// unless the route is told to finish it anyway. Thread-safe.

#include "support/InProcessRoute.h"

#include "platform/codec/DecodeCancel.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

class HeldDecodes : public InProcessRoute {
public:
    Result<DecodedPicture> decodePicture(const QByteArray &bytes, const DecodeOptions &options) override
    {
        std::optional<bool> fails = wait(false);
        if (!fails)
            return fail(ErrorCode::userCancelled);
        Result<DecodedPicture> decoded = *fails || failsFor(bytes) ? fail(ErrorCode::fileReadCorrupt) : CodecEngine::get().decodePicture(bytes, options);
        done();
        return decoded;
    }
    Result<QImage> decodeSubsampledJPEG(const QByteArray &bytes, int factor, const DecodeOptions &options) override
    {
        if (!wait(true))
            return fail(ErrorCode::userCancelled);
        Result<QImage> reduced = CodecEngine::get().decodeSubsampledJPEG(bytes, factor, options);
        done();
        return reduced;
    }

    // Lets the full decodes held, and those to come, go on: failing, or with the picture.
    void release(bool fails = false)
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_fails = fails;
        m_changed.notify_all();
    }
    // Holds the full decodes from now on (and the quick copies, with `copies`).
    void hold(bool copies = false)
    {
        std::lock_guard lock(m_mutex);
        m_released = false;
        m_fails = false;
        m_copiesHeld = copies;
        m_stubborn = false;
        m_failing.clear();
    }
    void releaseCopies()
    {
        std::lock_guard lock(m_mutex);
        m_copiesHeld = false;
        m_changed.notify_all();
    }
    // The full decodes of exactly these bytes fail, whenever they are released.
    void failFor(const QByteArray &bytes)
    {
        std::lock_guard lock(m_mutex);
        m_failing = bytes;
    }
    // Decodes called off from now on still wait to be released and then decode.
    void finishCalledOff()
    {
        std::lock_guard lock(m_mutex);
        m_stubborn = true;
    }
    // Full decodes waiting to be released.
    int heldCount()
    {
        std::lock_guard lock(m_mutex);
        return m_heldFull;
    }
    // Decodes that ended because they were called off.
    int calledOffCount()
    {
        std::lock_guard lock(m_mutex);
        return m_calledOff;
    }
    // Waits until no decode is held or running any more.
    void drain()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(20), [this] { return m_waiting == 0; });
    }

private:
    // True or false (fails) once let go; none when called off.
    std::optional<bool> wait(bool copy)
    {
        const std::shared_ptr<DecodeCancel> cancel = DecodeCancelScope::current();
        std::unique_lock lock(m_mutex);
        ++m_waiting;
        if (!copy)
            ++m_heldFull;
        m_changed.notify_all();
        const auto let = [&] { return copy ? !m_copiesHeld : m_released; };
        const auto calledOff = [&] { return cancel && cancel->isCancelled() && !m_stubborn; };
        while (!let() && !calledOff())
            m_changed.wait_for(lock, std::chrono::milliseconds(5));
        if (!copy)
            --m_heldFull;
        if (!let()) {
            ++m_calledOff;
            --m_waiting;
            m_changed.notify_all();
            return std::nullopt;
        }
        return m_fails;
    }
    bool failsFor(const QByteArray &bytes)
    {
        std::lock_guard lock(m_mutex);
        return !m_failing.isEmpty() && bytes == m_failing;
    }
    void done()
    {
        std::lock_guard lock(m_mutex);
        --m_waiting;
        m_changed.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_waiting = 0;
    int m_heldFull = 0;
    int m_calledOff = 0;
    bool m_released = true;
    bool m_fails = false;
    bool m_copiesHeld = false;
    bool m_stubborn = false;
    QByteArray m_failing;
};
