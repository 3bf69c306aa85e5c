#include "platform/instance/InstanceServer.h"

#include "platform/Dispatch.h"
#include "platform/instance/PeerCredentials.h"

#include <QHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>
#include <QUuid>
#include <QtEndian>

#include <algorithm>
#include <future>
#include <unistd.h>

namespace {

// Reads one connection's frames as they arrive; lives on the server's thread. A message is
// acknowledged as soon as it is read, unless its sender's deadline has passed (a primary that
// was stopped or swamped reads it late, after its sender went on alone), and handed on once its
// sender confirms it. A message left unconfirmed when the connection closes is dropped: its
// sender stopped waiting before the acknowledgement reached it.
void serve(QLocalSocket *socket, const std::function<void(const InstanceMessage &)> &deliver)
{
    auto buffer = std::make_shared<QByteArray>();
    auto unconfirmed = std::make_shared<QHash<QUuid, InstanceMessage>>();
    auto *idle = new QTimer(socket);
    idle->setSingleShot(true);
    idle->setInterval(InstanceServer::idleMs);
    auto drop = [socket] {
        socket->abort();
        socket->deleteLater();
    };
    QObject::connect(idle, &QTimer::timeout, socket, drop);
    idle->start();

    QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, buffer, unconfirmed, idle, drop, deliver] {
        *buffer += socket->readAll();
        while (buffer->size() >= InstanceMessage::headerBytes) {
            const quint32 length = qFromBigEndian<quint32>(buffer->constData());
            if (length > quint32(InstanceMessage::maxServiceBodyBytes)) {
                drop();
                return;
            }
            // Only a service's body may pass the limit of the others: known from its first line.
            if (length > quint32(InstanceMessage::maxBodyBytes)) {
                static constexpr QByteArrayView service = "service\n";
                const QByteArrayView start = QByteArrayView(*buffer).sliced(InstanceMessage::headerBytes);
                const qsizetype known = std::min(start.size(), service.size());
                if (start.first(known) != service.first(known)) {
                    drop();
                    return;
                }
            }
            if (buffer->size() < InstanceMessage::headerBytes + qsizetype(length))
                return;
            const QByteArray body = buffer->mid(InstanceMessage::headerBytes, length);
            buffer->remove(0, InstanceMessage::headerBytes + length);
            idle->start();
            if (const std::optional<QUuid> confirmed = InstanceMessage::confirmationOf(body)) {
                if (const auto waiting = unconfirmed->constFind(*confirmed); waiting != unconfirmed->cend()) {
                    const InstanceMessage message = *waiting;
                    unconfirmed->erase(waiting);
                    deliver(message);
                }
                continue;
            }
            const std::optional<InstanceMessage::Received> received = InstanceMessage::fromBody(body);
            if (!received) {
                drop();
                return;
            }
            if (InstanceMessage::clockMs() >= received->envelope.deadline) {
                // Its sender has stopped waiting and acts on the message itself.
                drop();
                return;
            }
            // The answer goes out on this thread, before the main thread sees anything: a sender
            // waiting on a busy primary must not time out and open the file itself as well.
            unconfirmed->insert(received->envelope.id, received->message);
            socket->write(InstanceMessage::acknowledgement(received->envelope.id));
            socket->flush();
        }
    });
    QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
}

class ServerThread : public QThread {
public:
    ServerThread(QString path, std::function<void(const InstanceMessage &)> deliver)
        : m_path(std::move(path)), m_deliver(std::move(deliver))
    {
        setObjectName(QStringLiteral("Kolvane.instance"));
    }

    std::future<bool> started() { return m_started.get_future(); }

protected:
    void run() override
    {
        QLocalServer server;
        server.setSocketOptions(QLocalServer::UserAccessOption);
        QLocalServer::removeServer(m_path);
        const bool listening = server.listen(m_path);
        m_started.set_value(listening);
        if (!listening)
            return;
        const uid_t self = ::geteuid();
        QObject::connect(&server, &QLocalServer::newConnection, &server, [&server, self, this] {
            while (QLocalSocket *socket = server.nextPendingConnection()) {
                // The folder and the socket are the user's alone; the peer's user is checked as
                // well, so that nobody else's copy can hand us files.
                if (peerUserOf(socket->socketDescriptor()) != std::optional(self)) {
                    socket->abort();
                    socket->deleteLater();
                    continue;
                }
                serve(socket, m_deliver);
            }
        });
        exec();
        server.close();
    }

private:
    QString m_path;
    std::function<void(const InstanceMessage &)> m_deliver;
    std::promise<bool> m_started;
};

} // namespace

InstanceServer::InstanceServer(Receiver receiver)
    : m_receiver(std::move(receiver)), m_alive(std::make_shared<bool>(true))
{
}

InstanceServer::~InstanceServer()
{
    *m_alive = false;
    if (m_thread) {
        m_thread->quit();
        m_thread->wait();
    }
}

bool InstanceServer::listen(const QString &socketPath)
{
    if (m_thread)
        return false;
    // The flag and the receiver are only touched on the main thread; the server's thread only
    // carries copies of the pointer.
    auto deliver = [alive = m_alive, receiver = m_receiver](const InstanceMessage &message) {
        Dispatch::toMain([alive, receiver, message] {
            if (*alive && receiver)
                receiver(message);
        });
    };
    auto thread = std::make_unique<ServerThread>(socketPath, std::move(deliver));
    std::future<bool> started = thread->started();
    thread->start();
    if (!started.get()) {
        thread->wait();
        return false;
    }
    m_thread = std::move(thread);
    return true;
}

bool InstanceServer::isListening() const
{
    return m_thread != nullptr;
}
