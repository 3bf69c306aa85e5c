/*
 * Runs a dbus-daemon on a configuration written to the temporary folder and connects to the
 * address the daemon prints. If a step of the constructor fails, it returns early and the
 * connections stay unconnected, which the later methods check before they start anything. The file
 * manager is served from one connection and the portal from another, apart from the client's, so
 * calls to them cross the bus. The destructor takes the objects off the bus and disconnects before
 * it ends the daemon.
 */
#include "support/PrivateSessionBus.h"

#include "support/FakeScreenshotPortal.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QUuid>

class PrivateSessionBus::FileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // Both lists grow together in ShowItems, so the same index in each belongs to the same call.
    QList<QStringList> items;
    QStringList startupIds;

public Q_SLOTS:
    Q_SCRIPTABLE void ShowItems(const QStringList &uris, const QString &startupId)
    {
        items.append(uris);
        startupIds.append(startupId);
    }
};

namespace {

// The random id keeps names apart between test processes sharing a temporary folder, and within
// one process, where connectToBus would hand back an existing connection of the same name.
QString uniqueName(const char *what)
{
    return QStringLiteral("kolvane-test-%1-%2").arg(QLatin1String(what), QUuid::createUuid().toString(QUuid::Id128));
}

// A session-type bus with no service folders: `--session` would read the system's session
// configuration, which makes every installed session service (the real portal among them)
// start on demand here.
QString writeConfiguration()
{
    const QString path = QDir::tempPath() + QLatin1Char('/') + uniqueName("bus") + QStringLiteral(".conf");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                              "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                              "<busconfig>\n"
                              "  <type>session</type>\n"
                              "  <listen>unix:tmpdir=%1</listen>\n"
                              "  <auth>EXTERNAL</auth>\n"
                              "  <policy context=\"default\">\n"
                              "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                              "    <allow eavesdrop=\"true\"/>\n"
                              "    <allow own=\"*\"/>\n"
                              "  </policy>\n"
                              "</busconfig>\n")
                   .arg(QDir::tempPath())
                   .toUtf8());
    // The file is closed, and so flushed, on leaving this function, before the daemon is started
    // to read it.
    return path;
}

} // namespace

// QDBusConnection has no default constructor; a name that was never connected gives one whose
// isConnected() is false.
PrivateSessionBus::PrivateSessionBus()
    : m_connection(QStringLiteral("unconnected")), m_service(QStringLiteral("unconnected")),
      m_portalConnection(QStringLiteral("unconnected")), m_other(QStringLiteral("unconnected"))
{
    const QString configuration = writeConfiguration();
    if (configuration.isEmpty())
        return;
    // Without forking, the daemon stays the process that m_daemon can kill. It prints its address
    // to standard output, where the constructor reads it.
    m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + configuration,
                                                    QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted(5000))
        return;
    QByteArray address;
    // The address may come in pieces, so this reads up to the line end. Each wait lasts at most 5
    // seconds, and a timeout or the daemon's exit ends the loop.
    while (!address.contains('\n') && m_daemon.waitForReadyRead(5000))
        address += m_daemon.readAllStandardOutput();
    address = address.trimmed();
    if (address.isEmpty())
        return;
    m_address = QString::fromUtf8(address);
    m_connection = QDBusConnection::connectToBus(QString::fromUtf8(address), uniqueName("client"));
    m_service = QDBusConnection::connectToBus(QString::fromUtf8(address), uniqueName("service"));
}

PrivateSessionBus::~PrivateSessionBus()
{
    if (m_fileManager)
        m_service.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    if (m_portal)
        m_portalConnection.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
    // The portal and the other peer may never have been connected; disconnecting a name that is
    // not known does nothing.
    QDBusConnection::disconnectFromBus(m_portalConnection.name());
    QDBusConnection::disconnectFromBus(m_other.name());
    m_portal.reset();
    QDBusConnection::disconnectFromBus(m_connection.name());
    QDBusConnection::disconnectFromBus(m_service.name());
    m_daemon.kill();
    // Waits for the exit so that the QProcess is not destroyed with its process still running.
    m_daemon.waitForFinished(5000);
}

bool PrivateSessionBus::startFileManager()
{
    if (!m_service.isConnected())
        return false;
    m_fileManager = std::make_unique<FileManager>();
    // The object goes first, then the name, so a client that sees the name finds the object
    // already there.
    return m_service.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), m_fileManager.get(),
                                    QDBusConnection::ExportScriptableSlots)
           && m_service.registerService(QStringLiteral("org.freedesktop.FileManager1"));
}

FakeScreenshotPortal *PrivateSessionBus::startScreenshotPortal()
{
    if (m_address.isEmpty())
        return nullptr;
    m_portalConnection = QDBusConnection::connectToBus(m_address, uniqueName("portal"));
    m_portal = std::make_unique<FakeScreenshotPortal>(m_portalConnection);
    // On failure the caller gets null, while the portal object stays owned here until the
    // destructor or another start.
    if (!m_portalConnection.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), m_portal.get(),
                                           QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportAllProperties)
        || !m_portalConnection.registerService(QStringLiteral("org.freedesktop.portal.Desktop")))
        return nullptr;
    return m_portal.get();
}

QDBusConnection PrivateSessionBus::otherPeer()
{
    // Connects on the first call and returns the same connection afterwards; with no bus running,
    // the unconnected one is returned.
    if (!m_other.isConnected() && !m_address.isEmpty())
        m_other = QDBusConnection::connectToBus(m_address, uniqueName("other"));
    return m_other;
}

QList<QStringList> PrivateSessionBus::shownItems() const
{
    // Empty as well when the file manager was never started.
    return m_fileManager ? m_fileManager->items : QList<QStringList>();
}

QStringList PrivateSessionBus::startupIds() const
{
    return m_fileManager ? m_fileManager->startupIds : QStringList();
}

#include "PrivateSessionBus.moc"
