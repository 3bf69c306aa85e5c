/*
 * Starts at-spi-bus-launcher on a private session bus, asks it for the address of the
 * accessibility bus, and connects there as a client. Reads and actions on nodes are blocking D-Bus
 * calls made through callOn(), and most failed replies become an empty value instead of an error.
 * A test usually gets a program's root from application() and passes it to walk() or find(). A
 * node is only a bus name and a path with nothing cached, so the program is asked again on every
 * read.
 */
#include "support/AccessibilityBus.h"

#include "support/PrivateSessionBus.h"
#include "support/Waiting.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QUuid>

namespace {

const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
const QString rootPath = QStringLiteral("/org/a11y/atspi/accessible/root");

// Blocks for up to 5 seconds. A timeout or a lost program comes back as an error message, so
// callers look at the reply type before they use its arguments.
QDBusMessage callOn(const QDBusConnection &connection, const AccessibilityBus::Node &node, const QString &interface,
                    const QString &method, const QVariantList &arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(node.service, node.path, interface, method);
    message.setArguments(arguments);
    return connection.call(message, QDBus::Block, 5000);
}

// Get wraps its value in a D-Bus variant, which is unwrapped here. On failure the QVariant is
// invalid, so toString() on it gives an empty string and toInt() gives 0.
QVariant property(const QDBusConnection &connection, const AccessibilityBus::Node &node, const QString &interface,
                  const QString &name)
{
    const QDBusMessage reply = callOn(connection, node, QStringLiteral("org.freedesktop.DBus.Properties"),
                                      QStringLiteral("Get"), {interface, name});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return qvariant_cast<QDBusVariant>(reply.arguments().first()).variant();
}

} // namespace

// The connection starts under a name that was never connected, so after any early return
// isRunning() is false and calls on nodes fail without a bus.
AccessibilityBus::AccessibilityBus(const PrivateSessionBus &session)
    : m_connection(QStringLiteral("unconnected"))
{
    if (!session.isRunning())
        return;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), session.address());
    m_launcher.setProcessEnvironment(environment);
    m_launcher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_launcher.start(QStringLiteral("/usr/libexec/at-spi-bus-launcher"), {QStringLiteral("--launch-immediately")});
    if (!m_launcher.waitForStarted(5000))
        return;
    QDBusConnection client = session.connection();
    QString address;
    // The launcher does not own its bus name the moment it has started. Until it does, GetAddress
    // returns an error, the address stays empty and the condition asks for another try.
    waitUntil(
        [&] {
            const QDBusMessage reply = client.call(
                QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                               QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")),
                QDBus::Block, 2000);
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
                address = reply.arguments().first().toString();
            return !address.isEmpty();
        },
        10000);
    if (address.isEmpty())
        return;
    // QtDBus keeps connections by name for the whole process, and a known name would give back the
    // existing one. The random part keeps two instances apart, so closing one leaves the other
    // connected.
    m_connection = QDBusConnection::connectToBus(
        address, QStringLiteral("kolvane-test-a11y-") + QUuid::createUuid().toString(QUuid::Id128));
}

AccessibilityBus::~AccessibilityBus()
{
    // QtDBus holds a named connection open until it is disconnected by name; destroying
    // m_connection alone would not close it.
    QDBusConnection::disconnectFromBus(m_connection.name());
    if (m_launcher.state() != QProcess::NotRunning) {
        // The launcher ends its own bus and registry when it is asked to end.
        m_launcher.terminate();
        if (!m_launcher.waitForFinished(5000)) {
            // After 5 seconds without an exit the launcher is killed, and the second wait reaps it
            // before QProcess is destroyed.
            m_launcher.kill();
            m_launcher.waitForFinished(5000);
        }
    }
}

void AccessibilityBus::addTo(QProcessEnvironment &environment) const
{
    // Only the two bridge switches are set here; the environment must already hold the address of
    // the session bus.
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("0"));
}

// The registry's children are the programs that have joined. Each one's bus name is resolved to a
// process id and compared with `pid`; if several match, the last one wins. Without a connection
// children() is empty, so interface(), which is then null, is not touched.
std::optional<AccessibilityBus::Node> AccessibilityBus::application(qint64 pid, int milliseconds) const
{
    std::optional<Node> found;
    const Node registry{QStringLiteral("org.a11y.atspi.Registry"), rootPath};
    waitUntil(
        [&] {
            for (const Node &app : children(registry)) {
                const QDBusReply<uint> owner = m_connection.interface()->servicePid(app.service);
                if (owner.isValid() && qint64(owner.value()) == pid)
                    found = Node{app.service, rootPath};
            }
            return found.has_value();
        },
        milliseconds);
    return found;
}

QString AccessibilityBus::name(const Node &node) const
{
    return property(m_connection, node, accessibleInterface, QStringLiteral("Name")).toString();
}

QString AccessibilityBus::role(const Node &node) const
{
    const QDBusMessage reply = callOn(m_connection, node, accessibleInterface, QStringLiteral("GetRoleName"));
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
               ? reply.arguments().first().toString()
               : QString();
}

// The reply is an array of (bus name, object path) structures, unpacked in that order. A failed
// call gives an empty list, the same as a node without children.
QList<AccessibilityBus::Node> AccessibilityBus::children(const Node &node) const
{
    QList<Node> out;
    const QDBusMessage reply = callOn(m_connection, node, accessibleInterface, QStringLiteral("GetChildren"));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return out;
    const QDBusArgument argument = qvariant_cast<QDBusArgument>(reply.arguments().first());
    argument.beginArray();
    while (!argument.atEnd()) {
        Node child;
        argument.beginStructure();
        QDBusObjectPath path;
        argument >> child.service >> path;
        argument.endStructure();
        child.path = path.path();
        out.append(child);
    }
    argument.endArray();
    return out;
}

QStringList AccessibilityBus::actions(const Node &node) const
{
    QStringList out;
    const int count = property(m_connection, node, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("NActions")).toInt();
    for (int i = 0; i < count; ++i) {
        const QDBusMessage reply =
            callOn(m_connection, node, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("GetName"), {i});
        // An entry is added for every index, even when the reply has no arguments, so a position
        // in the list is also the action's index. doAction() relies on this.
        out.append(reply.arguments().isEmpty() ? QString() : reply.arguments().first().toString());
    }
    return out;
}

// Looks the name up afresh and sends its index; with duplicate names the first is used. False
// means an unknown action, a failed call or a refusal by the program.
bool AccessibilityBus::doAction(const Node &node, const QString &action) const
{
    const int index = int(actions(node).indexOf(action));
    if (index < 0)
        return false;
    const QDBusMessage reply =
        callOn(m_connection, node, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("DoAction"), {index});
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() && reply.arguments().first().toBool();
}

QRect AccessibilityBus::extents(const Node &node) const
{
    // Coordinates on the screen (AT-SPI's coordinate type 0).
    const QDBusMessage reply = callOn(m_connection, node, QStringLiteral("org.a11y.atspi.Component"),
                                      QStringLiteral("GetExtents"), {QVariant::fromValue(uint(0))});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    const QDBusArgument argument = qvariant_cast<QDBusArgument>(reply.arguments().first());
    int x = 0, y = 0, width = 0, height = 0;
    argument.beginStructure();
    argument >> x >> y >> width >> height;
    argument.endStructure();
    return QRect(x, y, width, height);
}

bool AccessibilityBus::hasState(const Node &node, int state) const
{
    const QDBusMessage reply = callOn(m_connection, node, accessibleInterface, QStringLiteral("GetState"));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    const QDBusArgument argument = qvariant_cast<QDBusArgument>(reply.arguments().first());
    QList<uint> words;
    argument >> words;
    // The state set comes as 32-bit words, lowest states first. State 4 is bit 4 of word 0; state
    // 33 is word 33 / 32 = 1, bit 33 % 32 = 1. A state past the last word counts as not set.
    const int word = state / 32;
    return word < words.size() && (words[word] >> (state % 32)) & 1u;
}

// Children go to the front of `pending` in reverse, so the first child is taken next. For a root
// with A and B, where A has A1, the order is root, A, A1, B. Each node listed costs one blocking
// call.
QList<AccessibilityBus::Node> AccessibilityBus::walk(const Node &root, int limit) const
{
    QList<Node> out;
    QList<Node> pending{root};
    while (!pending.isEmpty() && out.size() < limit) {
        const Node node = pending.takeFirst();
        // Skipping a node already listed ends the walk even if the tree links back to itself.
        if (out.contains(node))
            continue;
        out.append(node);
        const QList<Node> below = children(node);
        for (qsizetype i = below.size() - 1; i >= 0; --i)
            pending.prepend(below[i]);
    }
    return out;
}

std::optional<AccessibilityBus::Node> AccessibilityBus::find(const Node &root, const QString &role, const QString &name,
                                                             int milliseconds) const
{
    std::optional<Node> found;
    waitUntil(
        [&] {
            // Each try walks the tree again, so nodes that appear later are found. The name is
            // asked for only when the role matches, which saves a call per node. walk() knows no
            // deadline, so a slow tree can overrun `milliseconds`. The parameters hide the methods
            // of the same name, hence `this->`.
            for (const Node &node : walk(root))
                if (this->role(node) == role && this->name(node) == name) {
                    found = node;
                    return true;
                }
            return false;
        },
        milliseconds);
    return found;
}
