#pragma once

#include "documents/Alert.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <optional>

// Asks the program's web server for the newest build and tells the user in an alert, from which
// the product page or the download opens in the browser. Nothing is stored between checks; every
// reply finishes on the main thread and nothing blocks.
namespace UpdateCheck {

using Build = std::int64_t;

// Settings of the application's defaults store: the server's root and the idle time-out in seconds.
inline const QString serverKey = QStringLiteral("LMUpdateServer");
inline const QString timeoutKey = QStringLiteral("LMUpdateTimeout");
constexpr int defaultTimeoutSeconds = 10;
// Version files are a line of text: a larger body is refused.
constexpr qint64 bodyCap = 64 * 1024;
constexpr int maximumRedirects = 5;
inline const QByteArray userAgent = QByteArrayLiteral("Kolvane");
inline const QByteArray acceptLanguage = QByteArrayLiteral("en");

// The server's root: the setting when it is "https://host[:port]" (or "http://" on a loopback
// host) with no user, query or fragment, else the program's website.
QUrl serverRoot();
// The idle time-out of one request, in milliseconds.
int timeoutMilliseconds();

QList<QUrl> versionFileURLs();
QUrl websiteURL();
QUrl downloadURL();

// Starts a check and returns at once; the result comes as an alert. One check runs at a time:
// nothing while one is running.
void checkForUpdates();
// From the start of a check until its result is about to show.
bool isChecking();
// Tells the receiver's slot each time a check starts or ends (on the main thread).
QMetaObject::Connection onCheckingChanged(QObject *receiver, std::function<void(bool checking)> changed);
// The menu item's title while a check runs.
inline const QString checkingTitle = QStringLiteral("Checking for Updates\u2026");
// One GET; `done` gets the body when it is valid UTF-8 from a 2xx answer within the cap.
void fetchVersionText(const QUrl &url, std::function<void(std::optional<QString>)> done);
// Parses `text`; without a build, fetches the next of `remaining` (its first is the one `text`
// came from) and goes on, until a build or the list's end.
void tryNextVersionFile(const std::optional<QString> &text, QList<QUrl> remaining,
                        std::function<void(std::optional<Build>)> done);

// The first non-empty line, trimmed of spaces and tabs, as a signed 64-bit decimal integer.
std::optional<Build> parseBuild(const std::optional<QString> &text);
// This program's build, read as an integer without trimming; nothing when missing or no number.
std::optional<Build> currentBuild();

Alert makeUpdateAlert(Build available);
void showUpdateResult(Build available);
void showUpdateCheckFailed();

} // namespace UpdateCheck
