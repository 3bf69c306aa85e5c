#include "platform/instance/InstanceLink.h"

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QThread>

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
    QDeadlineTimer deadline(std::max(0, m_timing.acknowledgementMs));
    const QByteArray frame = message.frame();
    if (m_socket->write(frame) != frame.size())
        return false;
    while (m_socket->bytesToWrite() > 0) {
        if (!m_socket->waitForBytesWritten(int(std::max<qint64>(1, deadline.remainingTime()))))
            return false;
    }
    const QByteArray expected = InstanceMessage::acknowledgement();
    QByteArray answer;
    while (answer.size() < expected.size()) {
        if (m_socket->bytesAvailable() == 0
            && !m_socket->waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
            return false;
        answer += m_socket->read(expected.size() - answer.size());
        if (deadline.hasExpired() && answer.size() < expected.size())
            return false;
    }
    return answer == expected;
}

void InstanceLink::close()
{
    if (m_socket) {
        m_socket->abort();
        m_socket.reset();
    }
}
