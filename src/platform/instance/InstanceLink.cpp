#include "platform/instance/InstanceLink.h"

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QThread>
#include <QUuid>

std::unique_ptr<InstanceLink> InstanceLink::connect(const QString &socketPath, Timing timing)
{
    QDeadlineTimer deadline(std::max(0, timing.connectWindowMs));
    auto socket = std::make_unique<QLocalSocket>();
    for (;;) {
        socket->connectToServer(socketPath);
        if (socket->waitForConnected(int(std::max<qint64>(1, deadline.remainingTime()))))
            return std::unique_ptr<InstanceLink>(new InstanceLink(std::move(socket), timing));
        socket->abort();
        if (deadline.hasExpired())
            return nullptr;
        QThread::msleep(ulong(std::clamp<qint64>(deadline.remainingTime(), 1, std::max(1, timing.retryMs))));
    }
}

InstanceLink::InstanceLink(std::unique_ptr<QLocalSocket> socket, Timing timing)
    : m_socket(std::move(socket)), m_timing(timing)
{
}

InstanceLink::~InstanceLink()
{
    close();
}

bool InstanceLink::send(const InstanceMessage &message)
{
    if (!m_socket || m_socket->state() != QLocalSocket::ConnectedState)
        return false;
    const int limit = std::max(0, m_timing.acknowledgementMs);
    const InstanceMessage::Envelope envelope{QUuid::createUuid(), InstanceMessage::clockMs() + limit};
    QDeadlineTimer deadline(limit);
    auto remaining = [&deadline] { return int(std::max<qint64>(1, deadline.remainingTime())); };
    // A sender that stops waiting closes its end: the primary never hears a confirmation.
    auto giveUp = [this] {
        close();
        return false;
    };

    const QByteArray frame = message.frame(envelope);
    if (m_socket->write(frame) != frame.size())
        return giveUp();
    while (m_socket->bytesToWrite() > 0) {
        if (deadline.hasExpired() || !m_socket->waitForBytesWritten(remaining()))
            return giveUp();
    }
    const QByteArray expected = InstanceMessage::acknowledgement(envelope.id);
    QByteArray answer;
    while (answer.size() < expected.size()) {
        if (m_socket->bytesAvailable() == 0 && (deadline.hasExpired() || !m_socket->waitForReadyRead(remaining())))
            return giveUp();
        answer += m_socket->read(expected.size() - answer.size());
    }
    if (answer != expected)
        return giveUp();

    // Acknowledged in time: from here the primary acts on the message, even if it reads the
    // confirmation only later.
    const QByteArray confirmation = InstanceMessage::confirmationFrame(envelope.id);
    if (m_socket->write(confirmation) != confirmation.size())
        return giveUp();
    while (m_socket->bytesToWrite() > 0) {
        if (!m_socket->waitForBytesWritten(std::max(1, limit)))
            return giveUp();
    }
    return true;
}

void InstanceLink::close()
{
    if (m_socket) {
        m_socket->abort();
        m_socket.reset();
    }
}
