/*
 * Gives a test a session bus with an accessibility bus on it, builds the environment that lets a
 * program join both, and finds such a program by process id.
 */
#include "support/ScreenReaderDesktop.h"

ScreenReaderDesktop::ScreenReaderDesktop() : m_accessibility(m_session)
{
}

QProcessEnvironment ScreenReaderDesktop::environment() const
{
    // Starts empty, so nothing of the test's own environment is carried over.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_session.address());
    m_accessibility.addTo(environment);
    return environment;
}

std::optional<ScreenReaderDesktop::Program> ScreenReaderDesktop::program(qint64 pid, int milliseconds) const
{
    const std::optional<AccessibilityBus::Node> app = m_accessibility.application(pid, milliseconds);
    if (!app)
        return std::nullopt;
    const std::optional<AccessibilityBus::Node> bar =
        m_accessibility.find(*app, QStringLiteral("menu bar"), QString(), milliseconds);
    if (!bar)
        return std::nullopt;
    return Program{*app, *bar};
}
