#include "platform/sampler/PortalColorPicker.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QObject>
#include <QUuid>
#include <QVariantMap>

#include <algorithm>
#include <memory>

namespace {

const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
const QString screenshot = QStringLiteral("org.freedesktop.portal.Screenshot");
const QString request = QStringLiteral("org.freedesktop.portal.Request");

// Waits for the request's Response signal: (response code, results), "color" a (ddd) struct.
class ResponseWaiter : public QObject {
    Q_OBJECT

public:
    explicit ResponseWaiter(std::function<void(std::optional<QColor>, bool)> done) : m_done(std::move(done)) {}

    void finish(std::optional<QColor> color, bool answered)
    {
        if (m_done) {
            auto done = std::move(m_done);
            m_done = nullptr;
            done(color, answered);
        }
        deleteLater();
    }

public Q_SLOTS:
    void response(uint code, const QVariantMap &results)
    {
        std::optional<QColor> color;
        const auto found = results.constFind(QStringLiteral("color"));
        if (code == 0 && found != results.cend()) {
            const QDBusArgument argument = found->value<QDBusArgument>();
            double rgb[3] = {0, 0, 0};
            argument.beginStructure();
            argument >> rgb[0] >> rgb[1] >> rgb[2];
            argument.endStructure();
            color = QColor::fromRgbF(float(std::clamp(rgb[0], 0.0, 1.0)), float(std::clamp(rgb[1], 0.0, 1.0)),
                                     float(std::clamp(rgb[2], 0.0, 1.0)));
        }
        finish(color, true);
    }

private:
    std::function<void(std::optional<QColor>, bool)> m_done;
};

} // namespace

namespace PortalColorPicker {

void pick(std::function<void(std::optional<QColor>, bool)> done)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(service)) {
        done(std::nullopt, false);
        return;
    }
    auto *waiter = new ResponseWaiter(std::move(done));
    // The request's path is known beforehand from our bus name and the token, so the signal is
    // listened for before the call can answer.
    const QString token = QStringLiteral("kolvane") + QUuid::createUuid().toString(QUuid::Id128);
    QString sender = bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString requestPath = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    bus.connect(service, requestPath, request, QStringLiteral("Response"), waiter, SLOT(response(uint, QVariantMap)));

    QDBusMessage call = QDBusMessage::createMethodCall(service, path, screenshot, QStringLiteral("PickColor"));
    QVariantMap options;
    options.insert(QStringLiteral("handle_token"), token);
    call << QString() << options;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), waiter);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, waiter, [waiter](QDBusPendingCallWatcher *w) {
        const QDBusPendingReply<QDBusObjectPath> reply = *w;
        w->deleteLater();
        if (reply.isError())
            waiter->finish(std::nullopt, false);
    });
}

} // namespace PortalColorPicker

#include "PortalColorPicker.moc"
