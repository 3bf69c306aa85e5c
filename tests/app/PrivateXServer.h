#pragma once

// An X server of the test's own (Xvfb) with one screen of a chosen size, for a program that
// must meet a screen the test's own display does not have. Only a client holding its cookie
// may connect. Programs the test starts from here on (the program, xdotool, import) use it
// while a Use is alive; the test's own application stays on its display. Ended (by its own
// process id) when it goes.
#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QSize>
#include <QString>

#include <optional>
#include <utility>

class PrivateXServer {
public:
    explicit PrivateXServer(const QSize &screen);
    ~PrivateXServer();

    // Whether the server runs and takes connections.
    bool isRunning() const { return !m_display.isEmpty(); }
    QString display() const { return m_display; }
    QString authority() const { return m_authority; }

    // Points DISPLAY and XAUTHORITY (and any further variables given) of the test process at
    // the server for the programs it starts, and puts them back when it goes.
    class Use {
    public:
        Use(const PrivateXServer &server, const QList<std::pair<QByteArray, QByteArray>> &more = {});
        ~Use();
        Use(const Use &) = delete;
        Use &operator=(const Use &) = delete;

    private:
        QList<std::pair<QByteArray, std::optional<QByteArray>>> m_saved;
    };

private:
    QProcess m_server;
    QString m_display;
    QString m_authority;
};
