/*
 * Builds the share menu for one file and carries out its actions. titles decides which entries
 * this system can offer, make attaches an action to each, and popUp shows the result over a
 * widget. The work itself goes to the desktop portal, to the xdg tools, to the clipboard or to
 * FileReveal; launched programs and the portal call are not waited for. The bus used for the
 * portal can be replaced through useBus.
 */
#include "platform/share/ShareMenu.h"

#include "platform/windows/FileReveal.h"

#include <QClipboard>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <QVariantMap>

#include <fcntl.h>
#include <unistd.h>

namespace {

std::optional<QDBusConnection> &chosenBus()
{
    static std::optional<QDBusConnection> bus;
    return bus;
}

QDBusConnection bus()
{
    return chosenBus() ? *chosenBus() : QDBusConnection::sessionBus();
}

// A portal that is not running but can be started by the bus also counts, because calling it
// starts it. An invalid reply counts as unavailable.
bool portalAvailable()
{
    const QDBusConnection connection = bus();
    if (!connection.isConnected() || !connection.interface())
        return false;
    const QString service = QString::fromLatin1(ShareMenu::portalService);
    if (connection.interface()->isServiceRegistered(service))
        return true;
    const QDBusReply<QStringList> activatable = connection.interface()->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(service);
}

QString emailTool()
{
    // Empty when the tool is not on the PATH, which drops the email entry from the menu.
    return QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
}

void openWithPortal(const QString &path)
{
    // Read-only and closed on exec: the descriptor reaches the portal and nothing we start.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    // A file that cannot be opened for reading ends the action without a message.
    if (fd < 0)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(ShareMenu::portalService), QString::fromLatin1(ShareMenu::portalPath),
        QString::fromLatin1(ShareMenu::openUriInterface), QStringLiteral("OpenFile"));
    QVariantMap options;
    // Asks the portal to let the user choose the application instead of using the default one.
    options.insert(QStringLiteral("ask"), true);
    call << QString() << QVariant::fromValue(QDBusUnixFileDescriptor(fd)) << options;
    ::close(fd);  // the message holds its own copy
    // The reply is not looked at; the call expires after 25 seconds.
    bus().asyncCall(call, 25000);
}

// Offers the file in several forms, so the target can paste whichever it knows: as a URL, as a
// file manager's copy operation, and as its contents under its own MIME type.
void copyToClipboard(const QString &path)
{
    const QUrl url = QUrl::fromLocalFile(path);
    auto *data = new QMimeData;
    data->setUrls({url});
    data->setData(QStringLiteral("x-special/gnome-copied-files"),
                  QByteArrayLiteral("copy\n") + url.toEncoded());
    const QString type = QMimeDatabase().mimeTypeForFile(path).name();
    // Reads the whole file into memory. If it cannot be opened, the two URL forms are still
    // offered.
    QFile file(path);
    if (!type.isEmpty() && file.open(QIODevice::ReadOnly))
        data->setData(type, file.readAll());
    // The clipboard takes ownership of the data object.
    QGuiApplication::clipboard()->setMimeData(data);
}

} // namespace

void ShareMenu::useBus(std::optional<QDBusConnection> connection)
{
    chosenBus() = std::move(connection);
}

// The entries depend on the system, not on the path. make recognises each entry by its exact
// title, so a title changed here must be changed there too, or it falls through to the file
// manager action.
QStringList ShareMenu::titles(const QString &path)
{
    QStringList list;
    if (portalAvailable())
        list.append(QStringLiteral("Open With…"));
    list.append(QStringLiteral("Open in Default Application"));
    if (!emailTool().isEmpty())
        list.append(QStringLiteral("Email…"));
    list.append(QStringLiteral("Copy"));
    list.append(QStringLiteral("Show in File Manager"));
    Q_UNUSED(path);
    return list;
}

QMenu *ShareMenu::make(const QString &path, QWidget *parent)
{
    // Made absolute once, so the actions do not depend on the working directory at the time of the
    // click. Each lambda holds its own copy.
    const QString file = QFileInfo(path).absoluteFilePath();
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("shareMenu"));
    menu->setProperty("sharedFile", file);
    for (const QString &title : titles(file)) {
        QAction *action = menu->addAction(title);
        if (title == QStringLiteral("Open With…")) {
            QObject::connect(action, &QAction::triggered, menu, [file] { openWithPortal(file); });
        } else if (title == QStringLiteral("Open in Default Application")) {
            // The path is passed as one argument with no shell in between, so spaces need no
            // quoting.
            QObject::connect(action, &QAction::triggered, menu,
                             [file] { QProcess::startDetached(QStringLiteral("xdg-open"), {file}); });
        } else if (title == QStringLiteral("Email…")) {
            QObject::connect(action, &QAction::triggered, menu, [file] {
                // The tool is looked up again at the click, not remembered from when the menu was
                // built.
                QProcess::startDetached(emailTool(), {QStringLiteral("--attach"), file});
            });
        } else if (title == QStringLiteral("Copy")) {
            QObject::connect(action, &QAction::triggered, menu, [file] { copyToClipboard(file); });
        } else {
            QObject::connect(action, &QAction::triggered, menu, [file] { FileReveal::reveal(QUrl::fromLocalFile(file)); });
        }
    }
    return menu;
}

// Centres the menu 60 points below the widget's top: for a width of 800 and a menu of 200, x is
// 300. A menu wider than the widget sticks out on both sides, as x turns negative.
QPoint ShareMenu::placement(const QWidget &content, int menuWidth)
{
    return content.mapToGlobal(QPoint((content.width() - menuWidth) / 2, 60));
}

// The widget must not be null: it is the menu's parent and is dereferenced for the placement.
void ShareMenu::popUp(const QString &path, QWidget *content)
{
    QMenu *menu = make(path, content);
    // popup returns at once, so the menu has to outlive this call and frees itself on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Applies the style first, since the size hint, and with it the centring, depends on it.
    menu->ensurePolished();
    const QSize size = menu->sizeHint();
    menu->popup(placement(*content, size.width()));
}
