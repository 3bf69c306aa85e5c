#include "support/FakeScreenshotPortal.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QTimer>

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
    QString sender = message().service().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    const Step step = script.isEmpty() ? Step{} : script.takeFirst();
    const QString handle = step.otherHandle
        ? QStringLiteral("/org/freedesktop/portal/desktop/request/other/reply")
        : QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
              .arg(sender, options.value(QStringLiteral("handle_token")).toString());
    calls.append(Call{method, options, handle});
    switch (step.kind) {
    case Step::Kind::error:
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Screenshots are not allowed here."));
        return {};
    case Step::Kind::never:
        break;
    case Step::Kind::leave:
        QTimer::singleShot(step.delayMs, this, [this] {
            m_connection.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        });
        break;
    case Step::Kind::response:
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
