#pragma once

// The desktop portal's Screenshot interface on a test bus, answering by script: each call is
// recorded, then answered as the next step says (a Response with a code after a delay, an error
// reply, no answer at all, or the portal leaving the bus). An unanswered request can be closed.

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

class FakeScreenshotPortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Screenshot")
    Q_PROPERTY(uint version READ version)

public:
    struct Step {
        enum class Kind { response, error, never, leave };
        Kind kind = Kind::response;
        uint code = 0;
        QVariantMap results;
        int delayMs = 20;
        bool otherHandle = false;  // answer on a handle other than the predicted one
    };
    struct Call {
        QString method;
        QVariantMap options;
        QString handle;
    };

    explicit FakeScreenshotPortal(QDBusConnection connection) : m_connection(std::move(connection)) {}

    uint version() const { return 2; }
    QList<Step> script;
    QList<Call> calls;
    // The request handles the program closed (Request.Close), in order; a request left
    // unanswered is on the bus for this.
    QStringList closed;

public Q_SLOTS:
    Q_SCRIPTABLE QDBusObjectPath Screenshot(const QString &parent, const QVariantMap &options);
    Q_SCRIPTABLE QDBusObjectPath PickColor(const QString &parent, const QVariantMap &options);

private:
    QDBusObjectPath answer(const QString &method, const QVariantMap &options);
    QDBusConnection m_connection;
};
