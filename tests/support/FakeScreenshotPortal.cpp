/*
 * Answers both portal methods through answer(), which takes the next step off the script, records
 * the call and acts on the step. The request handle goes back as the method's reply, and a
 * Response signal follows later from a timer, on that same handle. A step that never answers puts
 * a FakeRequest on the bus instead, which reports its Close into the portal's list.
 */
#include "support/FakeScreenshotPortal.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QTimer>

namespace {

// An unanswered request's object: its Close is recorded, and then it goes.
class FakeRequest : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Request")
public:
    FakeRequest(QDBusConnection connection, QString handle, QStringList &closed)
        : m_connection(std::move(connection)), m_handle(std::move(handle)), m_closed(closed)
    {
    }

public Q_SLOTS:
    Q_SCRIPTABLE void Close()
    {
        m_closed.append(m_handle);
        m_connection.unregisterObject(m_handle);
        // Deferred, because the object is still running its own slot here.
        deleteLater();
    }

private:
    QDBusConnection m_connection;
    QString m_handle;
    QStringList &m_closed;
};

} // namespace

QDBusObjectPath FakeScreenshotPortal::Screenshot(const QString &, const QVariantMap &options)
{
    return answer(QStringLiteral("Screenshot"), options);
}

QDBusObjectPath FakeScreenshotPortal::PickColor(const QString &, const QVariantMap &options)
{
    return answer(QStringLiteral("PickColor"), options);
}

QDBusObjectPath FakeScreenshotPortal::answer(const QString &method, const QVariantMap &options)
{
    // Forms the caller's part of the handle: the bus name ":1.42" becomes "1_42", so the token
    // "t1" gives a handle ending in "request/1_42/t1".
    QString sender = message().service().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    // An empty script gives the default step, a Response with code 0 after 20 ms.
    const Step step = script.isEmpty() ? Step{} : script.takeFirst();
    const QString handle = step.otherHandle
        ? QStringLiteral("/org/freedesktop/portal/desktop/request/other/reply")
        : QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
              .arg(sender, options.value(QStringLiteral("handle_token")).toString());
    // Recorded before the step is acted on, so refused calls are in the list too.
    calls.append(Call{method, options, handle});
    switch (step.kind) {
    case Step::Kind::error:
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Screenshots are not allowed here."));
        // The error reply has already been sent, so this empty path does not reach the caller.
        return {};
    case Step::Kind::never: {
        auto *request = new FakeRequest(m_connection, handle, closed);
        request->setParent(this);
        m_connection.registerObject(handle, request, QDBusConnection::ExportScriptableSlots);
        break;
    }
    case Step::Kind::leave:
        QTimer::singleShot(step.delayMs, this, [this] {
            m_connection.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        });
        break;
    case Step::Kind::response:
        // Handle and step are copied because the timer fires after this method has returned.
        QTimer::singleShot(step.delayMs, this, [this, handle, step] {
            QDBusMessage signal =
                QDBusMessage::createSignal(handle, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
            signal << step.code << step.results;
            m_connection.send(signal);
        });
        break;
    }
    return QDBusObjectPath(handle);
}

#include "FakeScreenshotPortal.moc"
