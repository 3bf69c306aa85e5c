/*
 * Takes a process-wide recursive mutex first, then polls flock on library.lock under the root for
 * about 30 seconds; a failed open or a timeout leaves locked() false, so callers must check it.
 */
#include "platform/photos/PhotoWriteLock.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

std::recursive_mutex s_writeMutex;

} // namespace

thread_local int PhotoWriteLock::s_depth = 0;

PhotoWriteLock::PhotoWriteLock(const QString &root) : m_guard(s_writeMutex)
{
    // A write inside a write of the same thread holds the lock already.
    if (s_depth++ > 0) {
        m_locked = true;
        return;
    }
    m_fd = ::open(QFile::encodeName(root + QStringLiteral("/library.lock")).constData(),
                  O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd < 0)
        return;
    for (int waited = 0; waited < 30000; waited += 10) {
        if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
            m_locked = true;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
            return;
        ::usleep(10000);
    }
}

PhotoWriteLock::~PhotoWriteLock()
{
    --s_depth;
    // A nested lock has no descriptor; closing the outer one drops the flock before m_guard frees
    // the mutex.
    if (m_fd >= 0)
        ::close(m_fd);
}
