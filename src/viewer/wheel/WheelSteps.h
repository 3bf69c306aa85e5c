#pragma once

// Turns scroll-wheel movement into whole browse steps. A classic wheel makes one step per event;
// precise scrolling (touchpads, smooth wheels) makes one step per 36 points of travel and carries
// the rest to the next event, unless the movement pauses for more than 0.3 s or reverses.
// Negative deltas (scrolling down) give forward, positive steps.
struct WheelSteps {
    double travelled = 0;  // the carried remainder of precise travel, in points (the negated deltas)
    double last = 0;       // the time of the last precise event, in seconds

    // The steps of one wheel event: its delta in points (lines for a classic wheel) and its time.
    int steps(bool precise, double delta, double time);
};
