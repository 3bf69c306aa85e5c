#include "support/PrivateSessionBus.h"

#include <QDBusConnectionInterface>
#include <QUuid>

class PrivateSessionBus::FileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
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

QString uniqueName(const char *what)
{
    return QStringLiteral("kolvane-test-%1-%2").arg(QLatin1String(what), QUuid::createUuid().toString(QUuid::Id128));
}

} // namespace

PrivateSessionBus::PrivateSessionBus()
    : m_connection(QStringLiteral("unconnected")), m_service(QStringLiteral("unconnected"))
{
    m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                    QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted(5000))
        return;
    QByteArray address;
    while (!address.contains('\n') && m_daemon.waitForReadyRead(5000))
        address += m_daemon.readAllStandardOutput();
    address = address.trimmed();
    if (address.isEmpty())
        return;
    m_connection = QDBusConnection::connectToBus(QString::fromUtf8(address), uniqueName("client"));
    m_service = QDBusConnection::connectToBus(QString::fromUtf8(address), uniqueName("service"));
}

PrivateSessionBus::~PrivateSessionBus()
{
    if (m_fileManager)
        m_service.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    QDBusConnection::disconnectFromBus(m_connection.name());
    QDBusConnection::disconnectFromBus(m_service.name());
    m_daemon.kill();
    m_daemon.waitForFinished(5000);
}

bool PrivateSessionBus::startFileManager()
{
    if (!m_service.isConnected())
        return false;
    m_fileManager = std::make_unique<FileManager>();
    return m_service.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), m_fileManager.get(),
                                    QDBusConnection::ExportScriptableSlots)
           && m_service.registerService(QStringLiteral("org.freedesktop.FileManager1"));
}

QList<QStringList> PrivateSessionBus::shownItems() const
{
    return m_fileManager ? m_fileManager->items : QList<QStringList>();
}

QStringList PrivateSessionBus::startupIds() const
{
    return m_fileManager ? m_fileManager->startupIds : QStringList();
}

#include "PrivateSessionBus.moc"
