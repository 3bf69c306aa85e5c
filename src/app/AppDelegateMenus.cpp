/*
 * Builds the one menu tree that the frames share and keeps two changing lists in it: the open
 * windows and the recent documents. installMainMenu makes the tree once, attaches its menus to the
 * command router and connects the refreshes. The window list is rebuilt each time its menu is
 * about to show, the recent list at installation and whenever the controller reports a change.
 * Both refreshes tag the actions they add with a dynamic property, so the next one can remove
 * exactly those and leave the fixed entries alone.
 */
#include "app/AppDelegate.h"

#include "app/MainMenu.h"
#include "app/PictureController.h"
#include "app/WindowMenus.h"
#include "controls/ToolMenus.h"
#include "documents/Prompter.h"
#include "objects/StampStore.h"
#include "objects/ToolSettings.h"
#include "platform/commands/CommandRouter.h"
#include "platform/windows/WindowFrame.h"
#include "platform/windows/WindowTabs.h"
#include "viewer/photos/PhotosLibraryWindow.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

namespace {

// Set on the actions that refreshWindowList adds, its separator included. Only its presence is
// tested, not its value.
const char *const listedWindowProperty = "kolvaneListedWindow";

// Cleaning drops a trailing slash, after which QFileInfo would find no name: /a/b/ gives b. The
// root folder still has none, so the whole URL stands in.
QString fileNameOf(const QUrl &url)
{
    const QString name = url.isLocalFile() ? QFileInfo(QDir::cleanPath(url.toLocalFile())).fileName() : url.fileName();
    return name.isEmpty() ? url.toDisplayString() : name;
}

} // namespace

void AppDelegate::installMainMenu()
{
    if (!m_menus.isEmpty())
        return;
    // Places 4 and 5: the tool controls' Tools and Colors menus, without targets.
    MainMenu::setToolsMenuBuilder([] { return makeToolsMenu(*ToolSettings::shared(), StampStore::shared()); });
    MainMenu::setColorsMenuBuilder([] { return makeColorsMenu(*ToolSettings::shared()); });
    m_menus = MainMenu::mainMenu();
    CommandRouter &router = CommandRouter::shared();
    for (QMenu *menu : m_menus) {
        // The lists are refilled before the router validates the menu.
        if (menu->objectName() == QLatin1String("windowMenu"))
            connect(menu, &QMenu::aboutToShow, this, [this, menu] { refreshWindowList(menu); });
        // Kept for refreshRecentDocuments, which does nothing as long as this is null.
        if (QMenu *recent = menu->findChild<QMenu *>(QStringLiteral("openRecentMenu")))
            m_recentMenu = recent;
        router.attach(menu);
    }
    if (PictureController *controller = PictureController::shared())
        connect(controller, &DocumentController::recentDocumentsChanged, this, &AppDelegate::refreshRecentDocuments);
    // The first fill, since the signal tells only of later changes.
    refreshRecentDocuments();

    // One menu tree in every frame's bar and in the other main windows; Qt then matches each
    // key in the active window.
    m_windowMenus = new WindowMenus(m_menus, this);
    // The hook is held by the shared WindowTabs and may be called after this delegate is gone,
    // hence the guarded pointer.
    QPointer<AppDelegate> self(this);
    WindowTabs::shared().setNewFrameHook([self](WindowFrame *frame) {
        if (!self)
            return;
        QMenuBar *bar = self->m_windowMenus->makeBar(frame);
        frame->setMenuBar(bar);
        // Qt does not show a child added to a parent that is already visible, so the bar needs its
        // own show().
        if (frame->isVisible())
            bar->show();
    });
}

void AppDelegate::refreshWindowList(QMenu *menu)
{
    for (QAction *action : menu->actions())
        if (action->property(listedWindowProperty).isValid()) {
            // removeAction only takes the action out of the menu; deleteLater frees it once
            // control is back in the event loop.
            menu->removeAction(action);
            action->deleteLater();
        }
    QList<QWidget *> windows = WindowTabs::shared().windows();
    // The Photos Library window is a main window too, listed after the pictures.
    if (PhotosLibraryWindow *photos = photosLibraryWindow(); photos && photos->isVisible())
        windows << photos;
    if (windows.isEmpty())
        return;
    QWidget *key = CommandRouter::shared().keyWindow();
    auto *separator = new QAction(menu);
    separator->setSeparator(true);
    separator->setProperty(listedWindowProperty, true);
    menu->addAction(separator);
    // In the order the windows were opened, as the tabs and frames list them.
    QList<QWidget *> ordered;
    for (WindowFrame *frame : WindowTabs::shared().frames())
        for (QWidget *window : frame->windows())
            ordered << window;
    // Windows that no frame holds go to the end: with A, B and the library listed, and frames
    // holding B and then A, the menu reads B, A, library.
    for (QWidget *window : windows)
        if (!ordered.contains(window))
            ordered << window;
    for (QWidget *window : ordered) {
        // The title without Qt's edited-marker placeholder, as the tab bar shows it.
        QString title = window->windowTitle();
        title.remove(QStringLiteral("[*]"));
        // A single ampersand would mark a shortcut letter, so "Cat & Dog" is passed as "Cat &&
        // Dog" to show as written.
        auto *action = new QAction(title.replace(QLatin1Char('&'), QLatin1String("&&")), menu);
        action->setProperty(listedWindowProperty, true);
        action->setCheckable(true);
        action->setChecked(window == key);
        // The window may be closed before its entry is chosen.
        QPointer<QWidget> guarded(window);
        connect(action, &QAction::triggered, action, [guarded] {
            if (!guarded)
                return;
            if (qobject_cast<PhotosLibraryWindow *>(guarded.data()))
                showPhotosLibrary();
            else
                WindowTabs::shared().show(guarded);
        });
        menu->addAction(action);
    }
}

void AppDelegate::refreshRecentDocuments()
{
    PictureController *controller = PictureController::shared();
    if (!m_recentMenu || !controller)
        return;
    const QList<QAction *> actions = m_recentMenu->actions();
    for (QAction *action : actions)
        if (action->property("recentDocument").isValid()) {
            m_recentMenu->removeAction(action);
            action->deleteLater();
        }
    QAction *clear = nullptr;
    for (QAction *action : m_recentMenu->actions())
        if (action->objectName() == QLatin1String("clearRecentDocuments"))
            clear = action;
    const QList<QUrl> recent = controller->recentDocumentURLs();
    QList<QAction *> made;
    for (const QUrl &url : recent) {
        auto *action = new QAction(fileNameOf(url).replace(QLatin1Char('&'), QLatin1String("&&")), m_recentMenu);
        // The URL doubles as the tag by which the next refresh finds this action.
        action->setProperty("recentDocument", url);
        action->setToolTip(url.isLocalFile() ? url.toLocalFile() : url.toDisplayString());
        connect(action, &QAction::triggered, action, [url] {
            PictureController *shared = PictureController::shared();
            if (!shared)
                return;
            // Marks the open as asked for within the program, where the launch uses outside for
            // its files. The object lives until this handler returns.
            const PictureController::OriginScope inside(*shared, PictureController::RequestOrigin::inside);
            // The callback has its own copy of url, so the name in an error message does not
            // depend on this action, which a refresh may delete meanwhile.
            shared->openDocumentWithContentsOfURL(url, true, [url](Document *, bool, const std::optional<Error> &error) {
                if (error)
                    presentError(*error, fileNameOf(url), ErrorContext::opening);
            });
        });
        made << action;
    }
    if (!made.isEmpty()) {
        auto *separator = new QAction(m_recentMenu);
        separator->setSeparator(true);
        separator->setProperty("recentDocument", true);
        made << separator;
    }
    // Two recent files give a, b, separator, then the clear entry. If that entry was not found,
    // clear is null and Qt appends the actions at the end.
    m_recentMenu->insertActions(clear, made);
}
