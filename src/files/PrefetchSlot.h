#pragma once

// The one piece of work a prefetch has under way: the start puts it in, the reader that opens
// the same file takes it out once, and whatever nobody took is dropped. Safe from any thread.

#include <memory>
#include <mutex>
#include <utility>

template <typename Work>
class PrefetchSlot {
public:
    // Puts `work` in, unless `keep` says the work already there stays.
    template <typename Keep>
    void put(std::shared_ptr<Work> work, Keep keep)
    {
        const std::lock_guard lock(m_mutex);
        if (m_work && keep(*m_work))
            return;
        m_work = std::move(work);
    }
    void put(std::shared_ptr<Work> work)
    {
        put(std::move(work), [](const Work &) { return false; });
    }

    std::shared_ptr<Work> peek() const
    {
        const std::lock_guard lock(m_mutex);
        return m_work;
    }

    // The work, taken out, when `matches` says it is the one asked for; null otherwise.
    template <typename Matches>
    std::shared_ptr<Work> takeIf(Matches matches)
    {
        const std::lock_guard lock(m_mutex);
        if (!m_work || !matches(*m_work))
            return nullptr;
        return std::exchange(m_work, nullptr);
    }
    std::shared_ptr<Work> take()
    {
        return takeIf([](const Work &) { return true; });
    }

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<Work> m_work;
};
