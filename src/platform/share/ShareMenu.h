#pragma once

#include <QDBusConnection>
#include <QString>
#include <QStringList>

#include <optional>

class QMenu;
class QWidget;

// The sharing picker for one file: a menu hung over the window's content, its top 60 points
// below the content's top, centred across it. Its items:
//   "Open With…"                   the desktop portal's OpenURI.OpenFile with a read-only
//                                  descriptor of the file and `ask` on (only when the portal
//                                  is on the session bus or can be started there);
//   "Open in Default Application"  xdg-open;
//   "Email…"                       xdg-email --attach (only when it is installed);
//   "Copy"                         the file on the clipboard as a URI list, as the GNOME file
//                                  managers' copied file, and its bytes under its MIME type;
//   "Show in File Manager"         FileReveal.
// Tools are started detached with an argument list and the file's absolute path, never
// through a shell.
class ShareMenu {
public:
    // The menu for the file at `path` (made absolute, and kept as its "sharedFile" property),
    // owned by `parent`.
    static QMenu *make(const QString &path, QWidget *parent);
    // Shows the menu over `content` and runs the item chosen; returns at once.
    static void popUp(const QString &path, QWidget *content);
    // Where the menu's top-left corner goes, in global coordinates, for a menu of that width.
    static QPoint placement(const QWidget &content, int menuWidth);

    // The item titles, in order.
    static QStringList titles(const QString &path);

    // The bus the portal is looked for on: a test's private one, or none for the session bus.
    static void useBus(std::optional<QDBusConnection> bus);

    static constexpr char portalService[] = "org.freedesktop.portal.Desktop";
    static constexpr char portalPath[] = "/org/freedesktop/portal/desktop";
    static constexpr char openUriInterface[] = "org.freedesktop.portal.OpenURI";
};
