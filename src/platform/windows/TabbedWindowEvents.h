#pragma once

#include <functional>

class QEvent;

// What the owner of a tabbed window is told by the tab layer, its window's delegate messages.
// Every entry may be empty.
struct TabbedWindowEvents {
    // The user asked the window to close (its tab's close button, or its frame closing). The
    // owner asks its questions and calls `done` with whether the window closed; without an
    // entry the window's own close() decides.
    std::function<void(std::function<void(bool closed)> done)> closeRequest;
    // The window became the key window: its tab is current in the active frame.
    std::function<void()> didBecomeKey;
    // The frame holding the window entered or left full screen.
    std::function<void()> didEnterFullScreen;
    std::function<void()> didExitFullScreen;
    // A drag over the frame's own parts (its tab bar) while the frame shows the window: a
    // drag enter, move, leave or drop event for the owner to accept or ignore. Without an entry
    // the frame refuses it.
    std::function<void(QEvent *event)> dragOverFrame;
};
