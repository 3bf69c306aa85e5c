#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

#include <optional>

// One end of a stream socket in the file system (AF_UNIX), over the descriptor alone: what the
// single-instance channel needs of a local socket, without a network library. Blocking calls
// take a deadline; the descriptor is closed with the object.
class LocalStream {
public:
    LocalStream() = default;
    explicit LocalStream(int descriptor) : m_descriptor(descriptor) {}
    ~LocalStream();
    LocalStream(LocalStream &&other) noexcept;
    LocalStream &operator=(LocalStream &&other) noexcept;
    LocalStream(const LocalStream &) = delete;
    LocalStream &operator=(const LocalStream &) = delete;

    // A connection to whoever listens at `path`; none (not valid) when nobody does.
    static LocalStream connectTo(const QString &path);
    // A socket listening at `path` for this user only (the file is made owner-only), a file
    // left there removed first; not valid when it can't be made.
    static LocalStream listenAt(const QString &path);

    bool isValid() const { return m_descriptor >= 0; }
    int descriptor() const { return m_descriptor; }

    // Writes all of `bytes` before the deadline; false when the peer is gone or time ran out.
    bool writeAll(QByteArrayView bytes, QDeadlineTimer deadline);
    // Reads exactly `count` bytes before the deadline; none when the peer closed first or time
    // ran out.
    std::optional<QByteArray> readExactly(qsizetype count, QDeadlineTimer deadline);

    // Without waiting: what can be read now (appended to `into`); false once the peer has
    // closed its end or the connection failed.
    bool readAvailable(QByteArray &into);
    // Without waiting: writes what the socket takes now; false when not all of it was taken.
    bool writeNow(QByteArrayView bytes);
    // Without waiting: the next connection of a listening socket, not valid when none waits.
    LocalStream accept();

    void close();

private:
    // Waits until the descriptor can be read (or written) or the deadline passes.
    bool wait(short events, QDeadlineTimer deadline);

    int m_descriptor = -1;
};
