#include "app/WindowMenus.h"

#include "platform/commands/CommandRouter.h"
#include "platform/commands/PlainWindowResponder.h"
#include "platform/windows/WindowFrame.h"
#include "viewer/photos/PhotosLibraryWindow.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>

namespace {

const char *const barProperty = "kolvaneMenuBar";

// A framed window of the program's own that stays up beside the others: no popup, tool tip,
// splash, overlay, frameless panel or modal dialog.
bool takesKeys(const QWidget &window)
{
    if (!window.isWindow() || window.isModal() || window.windowModality() != Qt::NonModal
        || window.windowFlags().testFlag(Qt::FramelessWindowHint))
        return false;
    const Qt::WindowType type = window.windowType();
    return (type == Qt::Window || type == Qt::Dialog || type == Qt::Tool) && !qobject_cast<const QMenu *>(&window);
}

} // namespace

WindowMenus::WindowMenus(QList<QMenu *> menus, QObject *parent)
    : QObject(parent), m_menus(std::move(menus))
{
    qApp->installEventFilter(this);
}

WindowMenus::~WindowMenus() = default;

QMenuBar *WindowMenus::makeBar(QWidget *window) const
{
    auto *bar = new QMenuBar(window);
    // A desktop's exported global menu drops widget items (the Colors menu's coin board).
    bar->setNativeMenuBar(false);
    for (QMenu *menu : m_menus)
        bar->addMenu(menu);
    // F10 opens the first menu, as in the desktop's other programs.
    auto *f10 = new QShortcut(QKeySequence(Qt::Key_F10), window);
    f10->setContext(Qt::WindowShortcut);
    connect(f10, &QShortcut::activated, bar, [bar] {
        const QList<QAction *> actions = bar->actions();
        if (!actions.isEmpty()) {
            bar->setActiveAction(actions.first());
        }
    });
    window->setProperty(barProperty, true);
    return bar;
}

bool WindowMenus::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType())
        windowShown(static_cast<QWidget *>(watched));
    return QObject::eventFilter(watched, event);
}

void WindowMenus::windowShown(QWidget *window)
{
    if (!window->isWindow() || window->property(barProperty).toBool() || m_responders.contains(window))
        return;
    // The frames make their bars as they are made.
    if (qobject_cast<WindowFrame *>(window))
        return;
    if (qobject_cast<PhotosLibraryWindow *>(window))
        giveBar(window);
    else if (takesKeys(*window))
        giveKeys(window);
}

void WindowMenus::giveBar(QWidget *window)
{
    QMenuBar *bar = makeBar(window);
    if (QLayout *layout = window->layout())
        layout->setMenuBar(bar);
    bar->show();
    giveKeys(window);
}

void WindowMenus::giveKeys(QWidget *window)
{
    // One menu tree: its actions' keys count wherever one of their widgets lies in the active
    // window, and the window's own responder takes the window commands.
    if (!window->property(barProperty).toBool())
        for (QMenu *menu : m_menus)
            window->addAction(menu->menuAction());
    auto responder = std::make_shared<PlainWindowResponder>(window);
    m_responders.insert(window, responder);
    CommandRouter::shared().setWindowResponders(window, {responder.get()});
    connect(window, &QObject::destroyed, this, [this, window] { m_responders.remove(window); });
}
