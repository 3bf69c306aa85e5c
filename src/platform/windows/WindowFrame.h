#pragma once

#include <QList>
#include <QMainWindow>
#include <QPointer>

class QStackedWidget;
class QTabBar;

// The window the desktop sees: it holds one or more tabbed windows (plain widgets) as tabs,
// a tab bar shown from two tabs on over a stacked area. It is "the window" for full screen,
// maximize, its screen and its geometry; its title is the current tab's title, then " — " and
// that window's subtitle when it has one, and it shows the current window's edited marker.
//
// It only hosts its windows: their owners keep them, and a frame that goes gives its windows
// back as hidden top-level widgets. Made and run by WindowTabs. Main thread only.
class WindowFrame : public QMainWindow {
    Q_OBJECT

public:
    ~WindowFrame() override;

    // The hosted windows in tab order.
    QList<QWidget *> windows() const;
    QWidget *currentWindow() const;
    void setCurrentWindow(QWidget *window);
    int indexOf(const QWidget *window) const;

    QTabBar *tabBar() const { return m_tabBar; }
    // The area the current window fills: the content size of every window of the frame.
    QSize contentSize() const;
    // Makes the frame big enough for `content` plus its own bars.
    void resizeForContent(const QSize &content);
    // Gives each window the minimum it wants (WindowTabs::setMinimumContentSize), bounded so
    // that the frame fits in `area`, a visible frame, with its bars and decorations.
    void boundMinimumSizes(const QRect &area);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // A drag over the frame's own parts (its tab bar) is the current window's to take.
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    friend class WindowTabs;

    struct Entry {
        QWidget *window;  // compared only once it may be gone
        QWidget *slot;    // the stack's page holding the window
    };

    WindowFrame();
    // Hands a drag event to the current window's owner.
    void forwardDrag(QEvent *event);
    // Appends `window` as the last tab and makes it current; its minimum is bounded for
    // `area`, the visible frame the frame stands in.
    void insertWindow(QWidget *window, const QRect &area);
    // What the frame's own rows (the tab bar, a menu bar) add to the content.
    QSize barsSize();
    // Takes back the minimums boundMinimumSizes gave, before the bars change.
    void releaseMinimumSizes();
    // Makes the frame, decorations included, no larger than `area` and moves it inside.
    void fitInside(const QRect &area);
    // Takes the tab of `window` away; `gone` when the window is being destroyed (then it is
    // not touched).
    void removeWindow(const QWidget *window, bool gone);
    void showTab(int index);
    void updateTitles();
    // Gives the windows of left-over slots back as top-level widgets and deletes the slots.
    void releaseSlots();

    QTabBar *m_tabBar;
    QStackedWidget *m_stack;
    QList<Entry> m_entries;
    QList<QPointer<QWidget>> m_releasedSlots;
    const QWidget *m_shown = nullptr;  // the window the stack shows, compared only
    bool m_fullScreen = false;
    bool m_watchesScreen = false;
    // A frame placed by the tabs is fitted again once shown, when its decorations are known.
    bool m_fitWhenShown = true;
};
