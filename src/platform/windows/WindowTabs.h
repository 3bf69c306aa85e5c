#pragma once

#include "platform/windows/TabbedWindowEvents.h"
#include "platform/windows/TabbingMode.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

#include <functional>
#include <map>
#include <optional>

class QWidget;
class WindowFrame;

// Window tabs: editor windows are plain widgets that the layer hosts in frames (WindowFrame).
// A window shown for the first time whose tabbing mode is preferred joins the front-most
// window's frame as its last tab, unless that window disallows tabbing or tabs are switched
// off; otherwise it gets a frame of its own, the first one centred on the main screen, later
// ones cascading from the front frame, each kept inside the screen's visible frame. Windows are kept in activation order; a window becomes
// key when its tab is current in the active frame. Closing a tab asks its window's owner;
// closing a frame closes its tabs in turn and stops at the first that stays.
//
// The owner of a window keeps it (the layer never deletes one) and hears of it through its
// TabbedWindowEvents. A window that is hidden or destroyed leaves its frame; an empty frame
// goes. Main thread only.
class WindowTabs : public QObject {
    Q_OBJECT

public:
    static WindowTabs &shared();

    // The process-wide switch: whether windows may join frames as tabs at all (on).
    bool allowsTabbing() const { return m_allowsTabbing; }
    void setAllowsTabbing(bool allows) { m_allowsTabbing = allows; }

    // Registers a window (a widget without a parent); it is placed when first shown.
    void add(QWidget *window, TabbedWindowEvents events = {});
    bool contains(const QWidget *window) const;

    void setTabbingMode(QWidget *window, TabbingMode mode);
    TabbingMode tabbingMode(const QWidget *window) const;
    // The smallest content the window wants. The frame never asks more of its screen than the
    // visible frame holds: on a smaller screen the window's minimum is what the visible frame
    // leaves once the frame's decorations and bars are taken off. Applied when the window is
    // placed in a frame.
    void setMinimumContentSize(QWidget *window, const QSize &size);
    std::optional<QSize> minimumContentSize(const QWidget *window) const;
    // The text after the title in the frame's title bar; empty for none.
    void setSubtitle(QWidget *window, const QString &subtitle);
    QString subtitle(const QWidget *window) const;

    // Places the window when it is not in a frame yet, makes its tab current, and shows,
    // raises and activates its frame.
    void show(QWidget *window);
    // The close request of a tab: the owner's answer (or the window's own close()) goes to
    // `done`.
    void requestClose(QWidget *window, std::function<void(bool closed)> done = {});

    WindowFrame *frameOf(const QWidget *window) const;
    // The windows in frames, front-most (most recently key) first.
    QList<QWidget *> windows() const { return m_order; }
    QList<WindowFrame *> frames() const;

    // Runs for every new frame before it shows (the shell gives it the menu bar). Returns the
    // previous hook.
    using FrameHook = std::function<void(WindowFrame *)>;
    FrameHook setNewFrameHook(FrameHook hook);

private:
    friend class WindowFrame;

    struct Window {
        TabbingMode mode = TabbingMode::preferred;
        std::optional<QSize> minimum;
        QString subtitle;
        TabbedWindowEvents events;
        QPointer<WindowFrame> frame;
    };

    WindowTabs() = default;
    Window *find(const QWidget *window);
    const Window *find(const QWidget *window) const;
    void place(QWidget *window, Window &entry);
    // From the frames.
    void becameKey(QWidget *window);
    void windowLeft(const QWidget *window, bool gone);
    void frameActivated(WindowFrame *frame);
    void frameFullScreenChanged(WindowFrame *frame, bool fullScreen);
    void frameDrag(WindowFrame *frame, QEvent *event);
    void closeFrame(WindowFrame *frame);
    void closeNextWindow(QPointer<WindowFrame> frame);
    void frameGone(WindowFrame *frame);

    bool m_allowsTabbing = true;
    std::map<const QWidget *, Window> m_windows;
    QList<QWidget *> m_order;
    QList<QPointer<WindowFrame>> m_frames;
    FrameHook m_frameHook;
};
