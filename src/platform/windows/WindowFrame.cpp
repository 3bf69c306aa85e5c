#include "platform/windows/WindowFrame.h"

#include "platform/windows/WindowGeometry.h"
#include "platform/windows/WindowTabs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>
#include <QWindow>

namespace {

const QString placeholder = QStringLiteral("[*]");

// A title as the window system shows it: the placeholder "[*]" becomes the edited mark "*"
// on an edited window and goes otherwise; in a run of placeholders each pair stands for a
// literal "[*]" and an odd last one is the mark.
QString shownTitle(const QString &title, bool edited)
{
    QString shown;
    qsizetype at = 0;
    while (at < title.size()) {
        const qsizetype next = title.indexOf(placeholder, at);
        if (next < 0) {
            shown += title.mid(at);
            break;
        }
        shown += title.mid(at, next - at);
        qsizetype run = 0;
        for (at = next; title.mid(at, placeholder.size()) == placeholder; at += placeholder.size())
            ++run;
        for (qsizetype pair = 0; pair < run / 2; ++pair)
            shown += placeholder;
        if (run % 2 && edited)
            shown += QLatin1Char('*');
    }
    return shown;
}

} // namespace

WindowFrame::WindowFrame() : m_tabBar(new QTabBar), m_stack(new QStackedWidget)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAcceptDrops(true);
    auto *central = new QWidget;
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_tabBar->setDocumentMode(true);
    m_tabBar->setExpanding(true);
    m_tabBar->setTabsClosable(true);
    m_tabBar->setFocusPolicy(Qt::NoFocus);
    m_tabBar->setElideMode(Qt::ElideMiddle);
    m_tabBar->hide();
    layout->addWidget(m_tabBar);
    layout->addWidget(m_stack, 1);
    setCentralWidget(central);

    connect(m_tabBar, &QTabBar::currentChanged, this, [this](int index) { showTab(index); });
    connect(m_tabBar, &QTabBar::tabCloseRequested, this, [this](int index) {
        if (index >= 0 && index < m_entries.size())
            WindowTabs::shared().requestClose(m_entries[index].window);
    });
}

WindowFrame::~WindowFrame()
{
    // Windows belong to their owners: give back every one still here.
    for (const Entry &entry : std::as_const(m_entries)) {
        entry.window->removeEventFilter(this);
        entry.window->hide();
        entry.window->setParent(nullptr);
    }
    m_entries.clear();
    releaseSlots();
    WindowTabs::shared().frameGone(this);
}

QList<QWidget *> WindowFrame::windows() const
{
    QList<QWidget *> list;
    list.reserve(m_entries.size());
    for (const Entry &entry : m_entries)
        list << entry.window;
    return list;
}

QWidget *WindowFrame::currentWindow() const
{
    const int index = m_tabBar->currentIndex();
    return index >= 0 && index < m_entries.size() ? m_entries[index].window : nullptr;
}

int WindowFrame::indexOf(const QWidget *window) const
{
    for (int i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].window == window)
            return i;
    return -1;
}

void WindowFrame::setCurrentWindow(QWidget *window)
{
    const int index = indexOf(window);
    if (index < 0)
        return;
    if (index == m_tabBar->currentIndex())
        showTab(index);  // the stack and the titles follow even when the bar was already there
    else
        m_tabBar->setCurrentIndex(index);
}

QSize WindowFrame::contentSize() const
{
    return m_stack->size();
}

QSize WindowFrame::barsSize()
{
    // The frame's own rows (the tab bar, a menu bar) come on top of the content.
    if (QLayout *outer = layout())
        outer->activate();
    if (QLayout *inner = centralWidget()->layout())
        inner->activate();
    return size() - m_stack->size();
}

void WindowFrame::resizeForContent(const QSize &content)
{
    // Not below a window's own minimum, which may not have reached the frame's layout yet.
    QSize wanted = content;
    for (const Entry &entry : std::as_const(m_entries))
        wanted = wanted.expandedTo(entry.window->minimumSize());
    resize(wanted + barsSize());
}

void WindowFrame::releaseMinimumSizes()
{
    for (const Entry &entry : std::as_const(m_entries))
        if (WindowTabs::shared().minimumContentSize(entry.window))
            entry.window->setMinimumSize(0, 0);
}

void WindowFrame::boundMinimumSizes(const QRect &area)
{
    // The bars as they stand at the smallest content, so a larger minimum of a window itself
    // does not count in them.
    releaseMinimumSizes();
    const QSize bars = barsSize();
    const QMargins margins = WindowGeometry::frameMargins(this);
    for (const Entry &entry : std::as_const(m_entries))
        if (const std::optional<QSize> wanted = WindowTabs::shared().minimumContentSize(entry.window))
            entry.window->setMinimumSize(WindowGeometry::boundedMinimum(*wanted, area, margins, bars));
}

void WindowFrame::fitInside(const QRect &area)
{
    const QMargins margins = WindowGeometry::frameMargins(this);
    const QRect frame = frameGeometry();
    const QRect fitted = WindowGeometry::fittedInside(frame, area);
    if (fitted.size() != frame.size())
        resize(fitted.size().shrunkBy(margins));
    if (fitted.topLeft() != frame.topLeft())
        move(fitted.topLeft());
}

void WindowFrame::insertWindow(QWidget *window, const QRect &area)
{
    auto *slot = new QWidget;
    auto *slotLayout = new QVBoxLayout(slot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    window->setParent(slot);
    slotLayout->addWidget(window);
    window->show();  // inside its slot; the stack shows and hides the slots
    window->installEventFilter(this);
    m_entries.append(Entry{window, slot});
    {
        const QSignalBlocker blocker(m_tabBar);
        m_stack->addWidget(slot);
        m_tabBar->addTab(QString());
        m_tabBar->setCurrentIndex(int(m_entries.size()) - 1);
    }
    // The tab bar takes its room from the content: shown on top of the windows' old minimums
    // it would grow the frame.
    releaseMinimumSizes();
    m_tabBar->setVisible(m_entries.size() >= 2);
    boundMinimumSizes(area);
    showTab(int(m_entries.size()) - 1);
}

void WindowFrame::removeWindow(const QWidget *window, bool gone)
{
    const int index = indexOf(window);
    if (index < 0)
        return;
    const Entry entry = m_entries.takeAt(index);
    if (entry.window == m_shown)
        m_shown = nullptr;
    if (!gone)
        entry.window->removeEventFilter(this);
    {
        const QSignalBlocker blocker(m_tabBar);
        m_tabBar->removeTab(index);
        m_stack->removeWidget(entry.slot);
    }
    entry.slot->hide();
    // The window may be in the middle of hiding itself: its slot goes a turn later.
    m_releasedSlots.append(entry.slot);
    QMetaObject::invokeMethod(this, &WindowFrame::releaseSlots, Qt::QueuedConnection);
    m_tabBar->setVisible(m_entries.size() >= 2);
    if (m_entries.isEmpty()) {
        // Closed, not only hidden: Qt ends the program when its last window closes.
        close();
        deleteLater();
        return;
    }
    showTab(m_tabBar->currentIndex());
}

void WindowFrame::releaseSlots()
{
    for (const QPointer<QWidget> &slot : std::exchange(m_releasedSlots, {})) {
        if (!slot)
            continue;
        const auto children = slot->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        for (QWidget *child : children)
            child->setParent(nullptr);
        delete slot.data();
    }
}

void WindowFrame::showTab(int index)
{
    if (index < 0 || index >= m_entries.size())
        return;
    QWidget *window = m_entries[index].window;
    // The stack gives a window back its focus widget when the focus was on the window it
    // hides; from anywhere else (nothing, or outside the stack) the frame does it.
    QWidget *focus = QApplication::focusWidget();
    const bool focusInStack = focus && m_stack->isAncestorOf(focus);
    const bool changed = window != m_shown;
    m_shown = window;
    m_stack->setCurrentWidget(m_entries[index].slot);
    if (!focusInStack && isActiveWindow())
        if (QWidget *last = window->focusWidget())
            last->setFocus();
    updateTitles();
    if (changed && isActiveWindow())
        WindowTabs::shared().becameKey(window);
}

void WindowFrame::updateTitles()
{
    // Each tab with its own window's edited mark, as the title bar shows the current one's.
    for (int i = 0; i < m_entries.size(); ++i) {
        const QWidget *window = m_entries[i].window;
        m_tabBar->setTabText(i, shownTitle(window->windowTitle(), window->isWindowModified()));
    }
    QWidget *current = currentWindow();
    if (!current)
        return;
    QString title = current->windowTitle();
    const QString subtitle = WindowTabs::shared().subtitle(current);
    if (!subtitle.isEmpty())
        title += QStringLiteral(" \u2014 ") + subtitle;
    // Qt shows the edited marker only where the title holds the placeholder.
    const bool modified = current->isWindowModified() && title.contains(placeholder);
    if (!modified)
        setWindowModified(false);
    setWindowTitle(title);
    setWindowModified(modified);
}

bool WindowFrame::eventFilter(QObject *watched, QEvent *event)
{
    auto *window = qobject_cast<QWidget *>(watched);
    if (window && indexOf(window) >= 0) {
        switch (event->type()) {
        case QEvent::WindowTitleChange:
        case QEvent::ModifiedChange:
            updateTitles();
            break;
        case QEvent::Hide:
            // Hidden by itself (closed), not with its slot or the frame: it leaves.
            if (window->isHidden())
                WindowTabs::shared().windowLeft(window, false);
            break;
        default:
            break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void WindowFrame::forwardDrag(QEvent *event)
{
    WindowTabs::shared().frameDrag(this, event);
}

void WindowFrame::dragEnterEvent(QDragEnterEvent *event)
{
    forwardDrag(event);
}

void WindowFrame::dragMoveEvent(QDragMoveEvent *event)
{
    forwardDrag(event);
}

void WindowFrame::dragLeaveEvent(QDragLeaveEvent *event)
{
    forwardDrag(event);
}

void WindowFrame::dropEvent(QDropEvent *event)
{
    forwardDrag(event);
}

void WindowFrame::closeEvent(QCloseEvent *event)
{
    if (m_entries.isEmpty()) {
        event->accept();
        return;
    }
    // Each tab's owner may ask first, and may keep its window.
    event->ignore();
    WindowTabs::shared().closeFrame(this);
}

void WindowFrame::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // The screen may have changed while hidden, and a window manager's decorations are known
    // from now on; a frame moved to another screen follows that screen's visible frame.
    const QRect area = WindowGeometry::visibleFrame(screen());
    boundMinimumSizes(area);
    if (std::exchange(m_fitWhenShown, false))
        fitInside(area);
    if (!m_watchesScreen && windowHandle()) {
        m_watchesScreen = true;
        connect(windowHandle(), &QWindow::screenChanged, this,
                [this](QScreen *screen) { boundMinimumSizes(WindowGeometry::visibleFrame(screen)); });
    }
}

void WindowFrame::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        WindowTabs::shared().frameActivated(this);
    } else if (event->type() == QEvent::WindowStateChange) {
        const bool fullScreen = isFullScreen();
        if (fullScreen != m_fullScreen) {
            m_fullScreen = fullScreen;
            WindowTabs::shared().frameFullScreenChanged(this, fullScreen);
        }
    }
}
