#pragma once

#include <QDBusConnection>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

// One call to the desktop portal (org.freedesktop.portal.Desktop) that answers through a Request
// object's Response signal. The Response is heard on the path predicted from our bus name and
// the token before the call is made, and on the handle the call returns when that differs (older
// portals); only the portal itself is listened to, so another peer's Response changes nothing.
namespace PortalRequest {

inline const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
inline const QString objectPath = QStringLiteral("/org/freedesktop/portal/desktop");

struct Outcome {
    // `timedOut`: no answer within the time limit; `closed`: the caller closed it. Both close
    // the portal's request first (Request.Close).
    enum class Kind { response, error, gone, timedOut, closed };
    Kind kind = Kind::gone;
    uint code = 2;            // the Response's: 0 done, 1 cancelled, 2 failed
    QVariantMap results;
    QString errorName;        // of an error reply
    QString errorMessage;
};

// The bus the portal is looked for on: the session bus unless a test set another.
QDBusConnection bus();
void useBus(std::optional<QDBusConnection> bus);

// Whether the portal is on the bus. (Asking it which interfaces it offers would block on a reply.)
bool isRunning();

// Closes a request under way (Request.Close), which then ends as `closed`; nothing once it ended.
using Closer = std::function<void()>;

// Calls `method` of `interface` with ("", options + handle_token); `done` runs once on the main
// thread: with the Response, with an error reply, when the portal leaves the bus unanswered, when
// `timeLimitMs` (when above 0) passed without an answer, or when the returned closer is called.
Closer start(const QString &interface, const QString &method, QVariantMap options, std::function<void(Outcome)> done,
             int timeLimitMs = 0);

} // namespace PortalRequest
