/*
 * Opens the path, asks the kernel to fetch the whole file and closes it again, ignoring failures.
 */
#include "platform/ReadAhead.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ReadAhead {

void file(const QString &path)
{
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_WILLNEED);
    ::close(fd);
}

} // namespace ReadAhead
