/*
 * Makes one portal call over D-Bus and reduces its possible endings to a single Outcome. start
 * creates a Waiter, subscribes it to the Response signal, and only then sends the call. A
 * Response, an error reply, the portal leaving the bus, the time limit and the caller's closer all
 * lead to Waiter::finish, and the first to get there decides the outcome. The timer, the service
 * watcher and the pending call are tied to the Waiter, so they end with it.
 */
#include "platform/portal/PortalRequest.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUuid>

namespace {

const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");

// While this is empty, bus() falls back to the session bus.
std::optional<QDBusConnection> &testBus()
{
    static std::optional<QDBusConnection> bus;
    return bus;
}

// Lives until the request has its outcome.
class Waiter : public QObject {
    Q_OBJECT

public:
    Waiter(QDBusConnection bus, std::function<void(PortalRequest::Outcome)> done)
        : m_bus(std::move(bus)), m_done(std::move(done))
    {
    }

    void listen(const QString &path)
    {
        // When the handle returned by the call equals the predicted path, it adds no second
        // subscription.
        if (m_paths.contains(path))
            return;
        m_paths << path;
        m_bus.connect(PortalRequest::service, path, requestInterface, QStringLiteral("Response"), this,
                      SLOT(response(uint, QVariantMap)));
    }

    // Asks the portal to take its dialog down, then ends the request as `kind`.
    void close(PortalRequest::Outcome::Kind kind)
    {
        // Between finish and the deferred deletion the object still exists; an empty m_done marks
        // it as ended, so no Close is sent for a finished request.
        if (!m_done)
            return;
        for (const QString &path : std::as_const(m_paths)) {
            const QDBusMessage call =
                QDBusMessage::createMethodCall(PortalRequest::service, path, requestInterface, QStringLiteral("Close"));
            // NoBlock sends the message without waiting for a reply, so closing does not stall the
            // thread.
            m_bus.call(call, QDBus::NoBlock);
        }
        PortalRequest::Outcome outcome;
        outcome.kind = kind;
        finish(std::move(outcome));
    }

    // May be reached more than once. The callback is moved out and cleared before it runs, so a
    // closer called from inside it finds nothing left to do. Deletion is deferred because the
    // caller is often one of this object's own slots or a lambda still using it.
    void finish(PortalRequest::Outcome outcome)
    {
        for (const QString &path : std::as_const(m_paths))
            m_bus.disconnect(PortalRequest::service, path, requestInterface, QStringLiteral("Response"), this,
                             SLOT(response(uint, QVariantMap)));
        m_paths.clear();
        if (m_done) {
            auto done = std::move(m_done);
            m_done = nullptr;
            done(std::move(outcome));
        }
        deleteLater();
    }

public Q_SLOTS:
    // Every Response code ends as Kind::response, cancelled and failed ones too, so callers must
    // check the code as well.
    void response(uint code, const QVariantMap &results)
    {
        PortalRequest::Outcome outcome;
        outcome.kind = PortalRequest::Outcome::Kind::response;
        outcome.code = code;
        outcome.results = results;
        finish(std::move(outcome));
    }

private:
    QDBusConnection m_bus;
    std::function<void(PortalRequest::Outcome)> m_done;
    QStringList m_paths;
};

} // namespace

namespace PortalRequest {

QDBusConnection bus()
{
    return testBus() ? *testBus() : QDBusConnection::sessionBus();
}

void useBus(std::optional<QDBusConnection> connection)
{
    testBus() = std::move(connection);
}

bool isRunning()
{
    // Asks the bus, not the portal. A portal that the bus could start but that has no owner yet
    // counts as not running.
    QDBusConnection connection = bus();
    return connection.isConnected() && connection.interface() && connection.interface()->isServiceRegistered(service);
}

Closer start(const QString &interface, const QString &method, QVariantMap options, std::function<void(Outcome)> done,
             int timeLimitMs)
{
    QDBusConnection connection = bus();
    // Here done runs before start returns, so the caller does not hold its closer yet; the closer
    // it then gets does nothing.
    if (!connection.isConnected()) {
        Outcome outcome;
        outcome.kind = Outcome::Kind::error;
        outcome.errorMessage = QStringLiteral("There is no session bus.");
        done(std::move(outcome));
        return [] {};
    }
    auto *waiter = new Waiter(connection, std::move(done));
    // With the Waiter as context, the timer is dropped once the Waiter is deleted. A limit of 0 or
    // less means waiting without end.
    if (timeLimitMs > 0)
        QTimer::singleShot(timeLimitMs, waiter, [waiter] { waiter->close(Outcome::Kind::timedOut); });
    // Id128 gives bare hex digits; the braces and dashes of the usual form are not allowed in a
    // D-Bus path element.
    const QString token = QStringLiteral("kolvane") + QUuid::createUuid().toString(QUuid::Id128);
    // The unique name ":1.42" becomes "1_42", which gives the path
    // /org/freedesktop/portal/desktop/request/1_42/ followed by the token. Subscribing before the
    // call means that even an immediate Response is heard.
    QString sender = connection.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    waiter->listen(QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token));

    auto *watcher = new QDBusServiceWatcher(service, connection, QDBusServiceWatcher::WatchForUnregistration, waiter);
    // A default Outcome has Kind::gone.
    QObject::connect(watcher, &QDBusServiceWatcher::serviceUnregistered, waiter, [waiter] { waiter->finish(Outcome{}); });

    QDBusMessage call = QDBusMessage::createMethodCall(service, objectPath, interface, method);
    // Must be the token used in the path above; it replaces any handle_token the caller passed.
    options.insert(QStringLiteral("handle_token"), token);
    call << QString() << options;
    auto *pending = new QDBusPendingCallWatcher(connection.asyncCall(call), waiter);
    QObject::connect(pending, &QDBusPendingCallWatcher::finished, waiter, [waiter](QDBusPendingCallWatcher *w) {
        const QDBusPendingReply<QDBusObjectPath> reply = *w;
        w->deleteLater();
        if (reply.isError()) {
            Outcome outcome;
            outcome.kind = Outcome::Kind::error;
            outcome.errorName = reply.error().name();
            outcome.errorMessage = reply.error().message();
            waiter->finish(std::move(outcome));
            return;
        }
        waiter->listen(reply.value().path());
    });
    // The closer may outlive the request: the pointer turns null when the Waiter is deleted.
    const QPointer<Waiter> guarded(waiter);
    return [guarded] {
        if (guarded)
            guarded->close(Outcome::Kind::closed);
    };
}

} // namespace PortalRequest

#include "PortalRequest.moc"
