/*
 * Runs the sending side of the exchange with the primary copy, on the calling thread. A link
 * exists only once a connection was made; each send then writes a frame, waits for the matching
 * acknowledgement and writes the confirmation, and closes the connection when a step fails.
 */
#include "platform/instance/InstanceLink.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QUuid>

#include <algorithm>

std::unique_ptr<InstanceLink> InstanceLink::connect(const QString &socketPath, Timing timing)
{
    QDeadlineTimer deadline(std::max(0, timing.connectWindowMs));
    for (;;) {
        if (LocalStream socket = LocalStream::connectTo(socketPath); socket.isValid())
            return std::unique_ptr<InstanceLink>(new InstanceLink(std::move(socket), timing));
        if (deadline.hasExpired())
            return nullptr;
        // Sleeps no longer than the time left, so with 20 ms left and a 50 ms retry it waits 20 ms
        // and tries once more. The inner max keeps the clamp's bounds in order for a retry time of
        // 0 or less.
        QThread::msleep(ulong(std::clamp<qint64>(deadline.remainingTime(), 1, std::max(1, timing.retryMs))));
    }
}

InstanceLink::InstanceLink(LocalStream socket, Timing timing) : m_socket(std::move(socket)), m_timing(timing)
{
}

InstanceLink::~InstanceLink()
{
    close();
}

bool InstanceLink::send(const InstanceMessage &message)
{
    if (!m_socket.isValid())
        return false;
    const int limit = std::max(0, m_timing.acknowledgementMs);
    const InstanceMessage::Envelope envelope{QUuid::createUuid(), InstanceMessage::clockMs() + limit};
    // One deadline covers both the write and the wait for the answer, so a slow write shortens the
    // wait.
    const QDeadlineTimer deadline(limit);
    // A sender that stops waiting closes its end: the primary never hears a confirmation.
    auto giveUp = [this] {
        close();
        return false;
    };

    if (!m_socket.writeAll(message.frame(envelope), deadline))
        return giveUp();
    const QByteArray expected = InstanceMessage::acknowledgement(envelope.id);
    if (m_socket.readExactly(expected.size(), deadline) != std::optional(expected))
        return giveUp();

    // Acknowledged in time: from here the primary acts on the message, even if it reads the
    // confirmation only later.
    if (!m_socket.writeAll(InstanceMessage::confirmationFrame(envelope.id), QDeadlineTimer(std::max(1, limit))))
        return giveUp();
    return true;
}

void InstanceLink::close()
{
    m_socket.close();
}
