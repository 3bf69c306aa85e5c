#pragma once

#include <QString>

#include <mutex>

// The library's write lock: an exclusive lock on library.lock, which the system lets go of
// when its holder ends in any way (a killed writer never leaves the library locked). Writes of
// one process go one at a time; the lock file orders them with other processes.
class PhotoWriteLock {
public:
    explicit PhotoWriteLock(const QString &root);
    ~PhotoWriteLock();
    PhotoWriteLock(const PhotoWriteLock &) = delete;
    PhotoWriteLock &operator=(const PhotoWriteLock &) = delete;
    bool locked() const { return m_locked; }

private:
    std::lock_guard<std::recursive_mutex> m_guard;
    static thread_local int s_depth;
    int m_fd = -1;
    bool m_locked = false;
};
