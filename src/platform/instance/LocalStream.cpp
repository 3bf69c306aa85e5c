/*
 * Carries bytes over one local stream socket whose descriptor belongs to a single object at a
 * time. Sockets made here are non-blocking: the calls with a deadline try the transfer first and
 * poll when the kernel reports that it would block, while the others return at that point.
 * Connecting and listening share one path that builds the address, opens the socket and closes it
 * again if a step fails. A descriptor of -1 marks an object that holds nothing, which the transfer
 * loops check before touching the socket.
 */
#include "platform/instance/LocalStream.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The address of `path`, or none when it does not fit.
std::optional<sockaddr_un> addressOf(const QString &path)
{
    // The limit counts encoded bytes, not QString characters: an accented letter may take two.
    const QByteArray encoded = QFile::encodeName(path);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The >= keeps one byte for the terminating zero, which the zeroed struct supplies: with the
    // 108 bytes Linux gives sun_path, a path of 107 fits and one of 108 does not.
    if (encoded.isEmpty() || encoded.size() >= qsizetype(sizeof address.sun_path))
        return std::nullopt;
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    return address;
}

// A new socket, `act` (a connect or a bind) done with the address of `path`; not valid when the
// path does not fit or `act` fails.
template <typename Act>
LocalStream socketAt(const QString &path, Act act)
{
    const std::optional<sockaddr_un> address = addressOf(path);
    if (!address)
        return {};
    // Non-blocking is what lets the loops below honour a deadline, as a blocking send or recv
    // would ignore it. Close-on-exec keeps the socket out of programs this process starts.
    LocalStream stream(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    // On failure the local stream goes out of scope and closes the descriptor.
    if (!stream.isValid() || !act(stream.descriptor(), *address))
        return {};
    return stream;
}

} // namespace

LocalStream::~LocalStream()
{
    close();
}

// The source is left at -1, so its destructor does not close the descriptor that has moved here.
LocalStream::LocalStream(LocalStream &&other) noexcept : m_descriptor(std::exchange(other.m_descriptor, -1)) {}

LocalStream &LocalStream::operator=(LocalStream &&other) noexcept
{
    // Without this check, moving an object onto itself would close its own descriptor.
    if (this != &other) {
        close();
        m_descriptor = std::exchange(other.m_descriptor, -1);
    }
    return *this;
}

LocalStream LocalStream::connectTo(const QString &path)
{
    // A local connect is made or refused at once; a full backlog says EAGAIN, as good as
    // nobody listening for a caller that tries again.
    return socketAt(path, [](int descriptor, const sockaddr_un &address) {
        return ::connect(descriptor, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    });
}

LocalStream LocalStream::listenAt(const QString &path)
{
    // The order matters: bind fails while a file exists at the path, and the mode is narrowed
    // before listen, so no connection can be made while the file still has its default
    // permissions.
    return socketAt(path, [](int descriptor, const sockaddr_un &address) {
        ::unlink(address.sun_path);
        return ::bind(descriptor, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0
               && ::chmod(address.sun_path, S_IRUSR | S_IWUSR) == 0 && ::listen(descriptor, SOMAXCONN) == 0;
    });
}

bool LocalStream::wait(short events, QDeadlineTimer deadline)
{
    for (;;) {
        pollfd watched {m_descriptor, events, 0};
        // Worked out anew on each pass, so a signal that interrupts poll does not extend the wait.
        const qint64 left = deadline.remainingTime();
        // The upper bound, about 12 days in milliseconds, keeps the 64-bit value within poll's
        // int.
        const int ready = ::poll(&watched, 1, int(std::clamp<qint64>(left, 0, 1 << 30)));
        // A hang-up or socket error counts as ready too; the caller's next send or recv then finds
        // out which it is.
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

bool LocalStream::writeAll(QByteArrayView bytes, QDeadlineTimer deadline)
{
    while (isValid() && !bytes.isEmpty()) {
        // Without MSG_NOSIGNAL, writing to a peer that has closed would raise SIGPIPE, which by
        // default ends the process.
        const ssize_t written = ::send(m_descriptor, bytes.data(), size_t(bytes.size()), MSG_NOSIGNAL);
        if (written > 0) {
            bytes = bytes.sliced(written);
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        // The deadline is looked at only when the socket would block, so bytes it can take at once
        // still go out after the time has passed.
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && !deadline.hasExpired() && wait(POLLOUT, deadline))
            continue;
        return false;
    }
    return isValid();
}

std::optional<QByteArray> LocalStream::readExactly(qsizetype count, QDeadlineTimer deadline)
{
    QByteArray read;
    while (isValid() && read.size() < count) {
        char chunk[256];
        // Asks for no more than is missing, so the bytes of a following message stay in the
        // socket: for a count of 300, at most 256 and then the rest.
        const ssize_t got = ::recv(m_descriptor, chunk, size_t(std::min<qsizetype>(count - read.size(), sizeof chunk)), 0);
        if (got > 0) {
            read.append(chunk, got);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && !deadline.hasExpired() && wait(POLLIN, deadline))
            continue;
        // Also reached when recv returns 0, the peer having closed; what was read so far is
        // discarded.
        return std::nullopt;
    }
    if (read.size() < count)
        return std::nullopt;
    return read;
}

bool LocalStream::readAvailable(QByteArray &into)
{
    while (isValid()) {
        char chunk[16 * 1024];
        const ssize_t got = ::recv(m_descriptor, chunk, sizeof chunk, 0);
        if (got > 0) {
            into.append(chunk, got);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        // Would-block means drained but still connected, hence true. On false, `into` may still
        // have gained bytes in earlier passes, so look at it in either case.
        return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    return false;
}

bool LocalStream::writeNow(QByteArrayView bytes)
{
    // A false result can follow a partial write, and the count sent is not reported, so repeating
    // the same bytes could send their start twice.
    while (isValid() && !bytes.isEmpty()) {
        const ssize_t written = ::send(m_descriptor, bytes.data(), size_t(bytes.size()), MSG_NOSIGNAL);
        if (written > 0)
            bytes = bytes.sliced(written);
        else if (written < 0 && errno == EINTR)
            continue;
        else
            return false;
    }
    return isValid();
}

LocalStream LocalStream::accept()
{
    for (;;) {
        // The flags are given again because on Linux an accepted socket does not inherit them from
        // the listening one.
        const int peer = ::accept4(m_descriptor, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (peer >= 0 || errno != EINTR)
            return LocalStream(peer);
    }
}

void LocalStream::close()
{
    // The member becomes -1 as the descriptor is closed, so a second close, or the destructor
    // after it, does nothing.
    if (m_descriptor >= 0)
        ::close(std::exchange(m_descriptor, -1));
}
