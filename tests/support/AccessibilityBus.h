#pragma once

// The desktop's accessibility bus (AT-SPI) for one test, as a screen reader sees a program:
// at-spi-bus-launcher started on a private session bus, its own bus with the registry, and a
// client connection to it. A program started with `environment()` joins it; its accessible
// tree is then read and acted on over D-Bus, through the same calls an assistive tool makes.

#include <QDBusConnection>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class PrivateSessionBus;

class AccessibilityBus {
public:
    // One accessible object: the bus name of its program and its object path.
    struct Node {
        QString service;
        QString path;
        bool operator==(const Node &) const = default;
    };

    explicit AccessibilityBus(const PrivateSessionBus &session);
    ~AccessibilityBus();
    AccessibilityBus(const AccessibilityBus &) = delete;
    AccessibilityBus &operator=(const AccessibilityBus &) = delete;

    bool isRunning() const { return m_connection.isConnected(); }
    // What a program needs to join: the session bus and Qt's bridge switched on.
    void addTo(QProcessEnvironment &environment) const;

    // The root of the program with that process id, once it has joined (up to the time given).
    std::optional<Node> application(qint64 pid, int milliseconds = 20000) const;

    QString name(const Node &node) const;
    // The role as AT-SPI names it: "menu bar", "menu item", "check box", "push button" …
    QString role(const Node &node) const;
    QList<Node> children(const Node &node) const;
    // The names of the node's actions ("Press", "Toggle" …), in their order.
    QStringList actions(const Node &node) const;
    bool doAction(const Node &node, const QString &action) const;
    // On the screen, in pixels.
    QRect extents(const Node &node) const;
    // Whether the state set holds the state (AT-SPI's numbering: 4 checked, 8 editable…).
    bool hasState(const Node &node, int state) const;

    // Every node under `root` (depth first, `root` included), at most `limit` of them.
    QList<Node> walk(const Node &root, int limit = 5000) const;
    // The first node under `root` with that role and name, once one shows (up to the time given).
    std::optional<Node> find(const Node &root, const QString &role, const QString &name, int milliseconds = 10000) const;

private:
    QProcess m_launcher;
    QDBusConnection m_connection;
};
