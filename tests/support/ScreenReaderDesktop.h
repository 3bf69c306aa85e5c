#pragma once

// A desktop as a screen reader sees it, for one test: a session bus of the test's own with the
// accessibility bus on it. A program started with `environment()` joins both, and its accessible
// tree is read over `accessibility()`.

#include "support/AccessibilityBus.h"
#include "support/PrivateSessionBus.h"

#include <QProcessEnvironment>

#include <optional>

class ScreenReaderDesktop {
public:
    ScreenReaderDesktop();
    ScreenReaderDesktop(const ScreenReaderDesktop &) = delete;
    ScreenReaderDesktop &operator=(const ScreenReaderDesktop &) = delete;

    // Both buses are up.
    bool isRunning() const { return m_session.isRunning() && m_accessibility.isRunning(); }
    // What a program needs to join: the session bus's address and Qt's bridge switched on.
    QProcessEnvironment environment() const;
    const AccessibilityBus &accessibility() const { return m_accessibility; }

    // A program on the accessibility bus: its root and its menu bar.
    struct Program {
        AccessibilityBus::Node app;
        AccessibilityBus::Node bar;
    };
    // The program with that process id, once it has joined and shows its menu bar (up to the
    // time given for each).
    std::optional<Program> program(qint64 pid, int milliseconds = 20000) const;

private:
    PrivateSessionBus m_session;
    AccessibilityBus m_accessibility;
};
