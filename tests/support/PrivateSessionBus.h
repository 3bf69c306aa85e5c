#pragma once

// A session bus of the test's own (dbus-daemon with a session-type configuration of its own and
// no service folders, so nothing installed starts on it), never the user's, and a stand-in file
// manager on it that records what it is asked to show.

#include <QDBusConnection>
#include <QObject>
#include <QProcess>
#include <QStringList>

#include <memory>

class FakeScreenshotPortal;

class PrivateSessionBus {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus &) = delete;
    PrivateSessionBus &operator=(const PrivateSessionBus &) = delete;

    bool isRunning() const { return m_connection.isConnected(); }
    // A client connection to the bus.
    QDBusConnection connection() const { return m_connection; }
    // The bus's address, for DBUS_SESSION_BUS_ADDRESS of the programs a test starts.
    QString address() const { return m_address; }

    // Registers org.freedesktop.FileManager1 on a connection of its own; its ShowItems calls
    // are recorded, each as its URIs and start-up id.
    bool startFileManager();
    QList<QStringList> shownItems() const;
    QStringList startupIds() const;

    // Registers org.freedesktop.portal.Desktop with its Screenshot interface on a connection of
    // its own; none when the bus is not running.
    FakeScreenshotPortal *startScreenshotPortal();
    // A further connection, for a peer other than the portal.
    QDBusConnection otherPeer();

private:
    class FileManager;
    QProcess m_daemon;
    QDBusConnection m_connection;
    QDBusConnection m_service;
    std::unique_ptr<FileManager> m_fileManager;
    QString m_address;
    QDBusConnection m_portalConnection;
    QDBusConnection m_other;
    std::unique_ptr<FakeScreenshotPortal> m_portal;
};
