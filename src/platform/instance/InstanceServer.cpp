#include "platform/instance/InstanceServer.h"

#include "platform/Dispatch.h"
#include "platform/instance/PeerCredentials.h"

#include "platform/instance/LocalStream.h"

#include <QFile>
#include <QHash>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QUuid>
#include <QtEndian>

#include <algorithm>
#include <future>
#include <unistd.h>

namespace {

// One connection's frames, read as they arrive; lives on the server's thread. A message is
// acknowledged as soon as it is read, unless its sender's deadline has passed (a primary that
// was stopped or swamped reads it late, after its sender went on alone), and handed on once its
// sender confirms it. A message left unconfirmed when the connection closes is dropped: its
// sender stopped waiting before the acknowledgement reached it.
class Connection : public QObject {
public:
    Connection(LocalStream stream, std::function<void(const InstanceMessage &)> deliver, QObject *parent)
        : QObject(parent), m_stream(std::move(stream)), m_deliver(std::move(deliver)),
          m_readable(new QSocketNotifier(qintptr(m_stream.descriptor()), QSocketNotifier::Read, this)),
          m_idle(new QTimer(this))
    {
        m_idle->setSingleShot(true);
        m_idle->setInterval(InstanceServer::idleMs);
        QObject::connect(m_idle, &QTimer::timeout, this, &Connection::drop);
        m_idle->start();
        QObject::connect(m_readable, &QSocketNotifier::activated, this, &Connection::read);
    }

private:
    void drop()
    {
        m_readable->setEnabled(false);
        m_idle->stop();
        m_stream.close();
        deleteLater();
    }

    void read()
    {
        const bool open = m_stream.readAvailable(m_buffer);
        if (takeFrames() && !open)
            drop();
    }

    // Acts on the whole frames read; false once the connection has been dropped.
    bool takeFrames()
    {
        while (m_buffer.size() >= InstanceMessage::headerBytes) {
            const quint32 length = qFromBigEndian<quint32>(m_buffer.constData());
            if (length > quint32(InstanceMessage::maxServiceBodyBytes)) {
                drop();
                return false;
            }
            // Only a service's body may pass the limit of the others: known from its first line.
            if (length > quint32(InstanceMessage::maxBodyBytes)) {
                static constexpr QByteArrayView service = "service\n";
                const QByteArrayView start = QByteArrayView(m_buffer).sliced(InstanceMessage::headerBytes);
                const qsizetype known = std::min(start.size(), service.size());
                if (start.first(known) != service.first(known)) {
                    drop();
                    return false;
                }
            }
            if (m_buffer.size() < InstanceMessage::headerBytes + qsizetype(length))
                return true;
            const QByteArray body = m_buffer.mid(InstanceMessage::headerBytes, length);
            m_buffer.remove(0, InstanceMessage::headerBytes + length);
            m_idle->start();
            if (const std::optional<QUuid> confirmed = InstanceMessage::confirmationOf(body)) {
                if (const auto waiting = m_unconfirmed.constFind(*confirmed); waiting != m_unconfirmed.cend()) {
                    const InstanceMessage message = *waiting;
                    m_unconfirmed.erase(waiting);
                    m_deliver(message);
                }
                continue;
            }
            const std::optional<InstanceMessage::Received> received = InstanceMessage::fromBody(body);
            if (!received) {
                drop();
                return false;
            }
            if (InstanceMessage::clockMs() >= received->envelope.deadline) {
                // Its sender has stopped waiting and acts on the message itself.
                drop();
                return false;
            }
            // The answer goes out on this thread, before the main thread sees anything: a sender
            // waiting on a busy primary must not time out and open the file itself as well. It
            // is a few bytes: a peer that leaves so many unread that they don't fit is dropped.
            m_unconfirmed.insert(received->envelope.id, received->message);
            if (!m_stream.writeNow(InstanceMessage::acknowledgement(received->envelope.id))) {
                drop();
                return false;
            }
        }
        return true;
    }

    LocalStream m_stream;
    std::function<void(const InstanceMessage &)> m_deliver;
    QSocketNotifier *m_readable;
    QTimer *m_idle;
    QByteArray m_buffer;
    QHash<QUuid, InstanceMessage> m_unconfirmed;
};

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
        LocalStream listening = LocalStream::listenAt(m_path);
        // What the thread needs after its loop is read before the start is told: its owner's
        // wait for its end goes through Qt's futex, which the thread sanitizer can't see.
        const QByteArray path = QFile::encodeName(m_path);
        m_started.set_value(listening.isValid());
        if (!listening.isValid())
            return;
        const uid_t self = ::geteuid();
        QObject connections;
        QSocketNotifier waiting(qintptr(listening.descriptor()), QSocketNotifier::Read);
        QObject::connect(&waiting, &QSocketNotifier::activated, &connections, [&] {
            for (LocalStream peer = listening.accept(); peer.isValid(); peer = listening.accept()) {
                // The folder and the socket are the user's alone; the peer's user is checked as
                // well, so that nobody else's copy can hand us files.
                if (peerUserOf(peer.descriptor()) != std::optional(self))
                    continue;
                new Connection(std::move(peer), m_deliver, &connections);
            }
        });
        exec();
        // The socket goes with the primary that listened on it (the lock's holder alone).
        listening.close();
        ::unlink(path.constData());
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
