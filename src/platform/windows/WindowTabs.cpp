/*
 * Keeps an entry for each registered window, with its settings, its owner's callbacks and a
 * guarded pointer to its frame, beside an activation order and a list of frames. show() registers
 * an unknown window, lets place() choose or build a frame, then makes the tab current; the frames
 * report back through becameKey(), windowLeft() and frameGone(). place(), windowLeft() and
 * frameGone() change a window's frame pointer and its place in the activation order together, and
 * new code must do the same. Closing waits for an owner's answer, which may come after the window
 * or frame is gone.
 */
#include "platform/windows/WindowTabs.h"

#include "platform/windows/WindowFrame.h"
#include "platform/windows/WindowGeometry.h"

#include <QEvent>
#include <QWidget>

WindowTabs &WindowTabs::shared()
{
    // Never destroyed: frames still call in while the application object goes.
    static WindowTabs *tabs = new WindowTabs;
    return *tabs;
}

WindowTabs::Window *WindowTabs::find(const QWidget *window)
{
    const auto it = m_windows.find(window);
    return it == m_windows.end() ? nullptr : &it->second;
}

const WindowTabs::Window *WindowTabs::find(const QWidget *window) const
{
    const auto it = m_windows.find(window);
    return it == m_windows.end() ? nullptr : &it->second;
}

void WindowTabs::add(QWidget *window, TabbedWindowEvents events)
{
    if (!window)
        return;
    // Adding a window again swaps only its callbacks: mode, minimum, subtitle and frame stay, and
    // destroyed is not connected a second time.
    if (Window *known = find(window)) {
        known->events = std::move(events);
        return;
    }
    m_windows[window].events = std::move(events);
    // The window is going, so its address serves only as a key. windowLeft() still needs the entry
    // to find the frame, hence the erase comes last.
    connect(window, &QObject::destroyed, this, [this, window] {
        windowLeft(window, true);
        m_windows.erase(window);
    });
}

bool WindowTabs::contains(const QWidget *window) const
{
    return find(window) != nullptr;
}

void WindowTabs::setTabbingMode(QWidget *window, TabbingMode mode)
{
    if (Window *entry = find(window))
        entry->mode = mode;
}

TabbingMode WindowTabs::tabbingMode(const QWidget *window) const
{
    const Window *entry = find(window);
    // An unregistered window answers with the same mode a fresh entry starts with.
    return entry ? entry->mode : TabbingMode::preferred;
}

void WindowTabs::setMinimumContentSize(QWidget *window, const QSize &size)
{
    Window *entry = find(window);
    if (!entry)
        return;
    entry->minimum = size;
    // A window not yet in a frame gets its minimum when it is placed, from the screen it
    // goes on.
    if (entry->frame)
        entry->frame->boundMinimumSizes(WindowGeometry::visibleFrame(entry->frame->screen()));
}

std::optional<QSize> WindowTabs::minimumContentSize(const QWidget *window) const
{
    const Window *entry = find(window);
    return entry ? entry->minimum : std::nullopt;
}

void WindowTabs::setSubtitle(QWidget *window, const QString &subtitle)
{
    Window *entry = find(window);
    if (!entry)
        return;
    entry->subtitle = subtitle;
    if (entry->frame)
        entry->frame->updateTitles();
}

QString WindowTabs::subtitle(const QWidget *window) const
{
    const Window *entry = find(window);
    return entry ? entry->subtitle : QString();
}

WindowFrame *WindowTabs::frameOf(const QWidget *window) const
{
    const Window *entry = find(window);
    return entry ? entry->frame.data() : nullptr;
}

QList<WindowFrame *> WindowTabs::frames() const
{
    QList<WindowFrame *> list;
    // A destroyed frame leaves a null pointer in the list until frameGone() next sweeps it, so
    // nulls are skipped here.
    for (const QPointer<WindowFrame> &frame : m_frames)
        if (frame)
            list << frame.data();
    return list;
}

WindowTabs::FrameHook WindowTabs::setNewFrameHook(FrameHook hook)
{
    // Handing back the old hook lets a caller put it back later; an empty hook turns the call in
    // place() off.
    return std::exchange(m_frameHook, std::move(hook));
}

void WindowTabs::show(QWidget *window)
{
    if (!window)
        return;
    if (!find(window))
        add(window);
    Window &entry = *find(window);
    // A window that already has a frame keeps it, so showing it again only brings its tab and
    // frame forward.
    if (!entry.frame)
        place(window, entry);
    WindowFrame *frame = entry.frame;
    frame->setCurrentWindow(window);
    frame->show();
    frame->raise();
    frame->activateWindow();
}

void WindowTabs::place(QWidget *window, Window &entry)
{
    // Taken before insertion, since resizeForContent() below needs the size the window had on its
    // own.
    const QSize content = window->size();
    // The front-most window's frame takes a window that prefers tabs, unless that window
    // refuses them.
    QWidget *front = m_order.isEmpty() ? nullptr : m_order.first();
    WindowFrame *frontFrame = front ? frameOf(front) : nullptr;
    // The two sides differ: the newcomer must prefer tabs, while the front window need only not
    // disallow them.
    if (m_allowsTabbing && frontFrame && entry.mode == TabbingMode::preferred &&
        tabbingMode(front) != TabbingMode::disallowed) {
        entry.frame = frontFrame;
        // A new window joins at the back of the order; becameKey() moves it to the front once it
        // is active.
        m_order.append(window);
        frontFrame->insertWindow(window, WindowGeometry::visibleFrame(frontFrame->screen()));
        return;
    }

    auto *frame = new WindowFrame;
    m_frames.append(frame);
    entry.frame = frame;
    // Runs before the window goes in and the frame is sized, so what the hook adds is already
    // there by then.
    if (m_frameHook)
        m_frameHook(frame);
    m_order.append(window);
    const QRect area = WindowGeometry::visibleFrame(WindowGeometry::mainScreen());
    frame->insertWindow(window, area);
    frame->resizeForContent(content);
    // A hidden front frame gives nothing visible to cascade from, so the new frame is centred as
    // if it were the first: 800 × 600 on a 1440 × 900 area at the origin stands at (320, 150).
    const bool first = !frontFrame || !frontFrame->isVisible();
    const QPoint origin = first ? WindowGeometry::centredOrigin(frame->size(), area)
                                : WindowGeometry::cascadedOrigin(frontFrame->frameGeometry(), frame->size(), area);
    frame->move(origin);
    frame->fitInside(area);
}

void WindowTabs::requestClose(QWidget *window, std::function<void(bool)> done)
{
    Window *entry = find(window);
    if (entry && entry->events.closeRequest) {
        // A copy: the owner may be gone, and the entry with it, before it answers.
        const auto request = entry->events.closeRequest;
        // The owner gets a callable answer even when the caller passed none, so it may call it
        // unchecked.
        request(done ? std::move(done) : [](bool) {});
        return;
    }
    const bool closed = window->close();
    if (done)
        done(closed);
}

void WindowTabs::becameKey(QWidget *window)
{
    Window *entry = find(window);
    if (!entry)
        return;
    // Removing first keeps the window listed once: with A, B, C in order, C becoming key gives C,
    // A, B. The owner hears of it after the order is up to date.
    m_order.removeAll(window);
    m_order.prepend(window);
    if (entry->events.didBecomeKey)
        entry->events.didBecomeKey();
}

void WindowTabs::windowLeft(const QWidget *window, bool gone)
{
    Window *entry = find(window);
    if (!entry)
        return;
    m_order.removeAll(const_cast<QWidget *>(window));
    // The pointer is cleared before the frame is told, so a nested call for the same window finds
    // no frame to leave. The entry itself stays, and a later show() places the window anew with
    // its settings.
    if (WindowFrame *frame = std::exchange(entry->frame, nullptr))
        frame->removeWindow(window, gone);
}

void WindowTabs::frameActivated(WindowFrame *frame)
{
    if (QWidget *current = frame->currentWindow())
        becameKey(current);
}

void WindowTabs::frameDrag(WindowFrame *frame, QEvent *event)
{
    // A frame without a current window finds no entry, as add() refuses null, and the event is
    // then ignored.
    const Window *entry = frame ? find(frame->currentWindow()) : nullptr;
    if (entry && entry->events.dragOverFrame)
        entry->events.dragOverFrame(event);
    else
        event->ignore();
}

void WindowTabs::frameFullScreenChanged(WindowFrame *frame, bool fullScreen)
{
    for (QWidget *window : frame->windows()) {
        const Window *entry = find(window);
        if (!entry)
            continue;
        const auto &message = fullScreen ? entry->events.didEnterFullScreen : entry->events.didExitFullScreen;
        if (message)
            message();
    }
}

void WindowTabs::closeFrame(WindowFrame *frame)
{
    closeNextWindow(frame);
}

// Each answer starts the next request. With tabs A, B, C, once A has left, B is first and is
// asked; if B refuses, B and C stay. The guarded pointer covers a frame that goes between answers,
// and `first` is only compared, never dereferenced, as its window may be gone.
void WindowTabs::closeNextWindow(QPointer<WindowFrame> frame)
{
    if (!frame || frame->windows().isEmpty())
        return;
    const QWidget *first = frame->windows().first();
    requestClose(frame->windows().first(), [this, frame, first](bool closed) {
        // A window that stays, or says it closed but is still there, ends the round.
        if (!closed || !frame || (!frame->windows().isEmpty() && frame->windows().first() == first))
            return;
        closeNextWindow(frame);
    });
}

void WindowTabs::frameGone(WindowFrame *frame)
{
    // Windows still pointing at this frame stay registered but count as unplaced, so a later
    // show() finds them a new one.
    for (auto &[window, entry] : m_windows)
        if (entry.frame == frame) {
            entry.frame = nullptr;
            m_order.removeAll(const_cast<QWidget *>(window));
        }
    m_frames.removeAll(frame);
    m_frames.removeAll(nullptr);
}
