#pragma once

#include <QEasingCurve>

// How a change should move on screen: its length and its easing. Qt has no implicit animation
// scope, so the status carries one of these while it announces a change that observers should
// show moving (EditorStatus::withAnimation); without one they change at once.
struct Animation {
    double seconds = 0;
    QEasingCurve easing;

    int milliseconds() const;

    // The desktop-standard cubic curves: ease-in (0.42, 0, 1, 1), ease-out (0, 0, 0.58, 1).
    static Animation easeIn(double seconds);
    static Animation easeOut(double seconds);

    bool operator==(const Animation &) const = default;
};
