#pragma once

#include "platform/instance/InstanceMessage.h"

#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class QMimeData;

// Answers the program's four services. A file manager's menu entry runs
// `kolvane --service VERB -- FILES`; the files reach the services as a URL list, as from a
// pasteboard. Each message returns the text of its failure and then does nothing else, or none
// when it went ahead; `done` runs once the work it started has ended (its files opened, its
// dialog answered). Main thread.
class ServiceProvider {
public:
    static std::optional<QString> openFiles(const QMimeData *pasteboard, std::function<void()> done = {});
    static std::optional<QString> newBlankImage(const QMimeData *pasteboard, std::function<void()> done = {});
    // `pointer`: where the pointer was when the service was asked for (none: take it now).
    static std::optional<QString> previewFiles(const QMimeData *pasteboard, std::optional<QPoint> pointer = std::nullopt,
                                               std::function<void()> done = {});
    static std::optional<QString> newFromImage(const QMimeData *pasteboard, std::function<void()> done = {});

    // The message a `--service` start sends, or runs itself: the verb, the pointer now ("x,y",
    // or "-" where the platform does not tell, as on Wayland; only preview asks for it) and the
    // files that may travel (absolute paths, at most InstanceMessage::maxServicePaths).
    static InstanceMessage request(const QString &verb, const QList<QUrl> &files);

    // Runs a service message as the services system would: the files that exist as a URL list
    // (new-from-image reads the clipboard); a failure's text shows in an alert with "OK" and
    // nothing else happens. `done` runs once the service's work has ended, after any alert.
    // Whether the service went ahead.
    static bool perform(const InstanceMessage &message, std::function<void()> done = {});

    // Where the preview service shows its files near a point (screen coordinates); unset, in
    // the quick preview panel. Tests put a recorder here.
    static inline std::function<void(const QList<QUrl> &urls, QPoint point)> showPreview;

    static inline const QString noPictures = QStringLiteral("No pictures were passed to Kolvane.");
    static inline const QString noFolder = QStringLiteral("No folder was passed to Kolvane.");
    static inline const QString noPicture = QStringLiteral("No picture was passed to Kolvane.");
};
