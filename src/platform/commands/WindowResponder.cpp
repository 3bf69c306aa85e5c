/*
 * Turns window selectors into calls on two different targets. Closing goes to the tab layer with
 * the window itself, while minimising, zooming and full screen act on the WindowFrame that
 * WindowTabs finds for it. The frame is looked up on each call that needs it and may be null.
 * validate() and perform() test the same conditions, so a command that validation disables does
 * nothing if performed anyway.
 */
#include "platform/commands/WindowResponder.h"

#include "platform/windows/WindowFrame.h"
#include "platform/windows/WindowTabs.h"

#include <QAction>
#include <QSet>

namespace {

const QString performClose = QStringLiteral("performClose");
const QString performMiniaturize = QStringLiteral("performMiniaturize");
const QString performZoom = QStringLiteral("performZoom");
const QString toggleFullScreen = QStringLiteral("toggleFullScreen");

} // namespace

WindowResponder::WindowResponder(QWidget *window)
    : m_window(window)
{
}

bool WindowResponder::implements(const QString &selector) const
{
    static const QSet<QString> selectors{performClose, performMiniaturize, performZoom, toggleFullScreen};
    // Once the window is destroyed the QPointer is null and no selector is answered, so the chain
    // moves on.
    return m_window && selectors.contains(selector);
}

bool WindowResponder::validate(const QAction &item, bool, ItemUpdate &update)
{
    if (!m_window)
        return false;
    const QString selector = item.objectName();
    if (selector == performClose)
        return true;
    WindowFrame *frame = WindowTabs::shared().frameOf(m_window);
    // The title is set before the null test below: without a frame the item reads "Enter Full
    // Screen" and is disabled.
    if (selector == toggleFullScreen)
        update.title = frame && frame->isFullScreen() ? QStringLiteral("Exit Full Screen")
                                                     : QStringLiteral("Enter Full Screen");
    if (!frame)
        return false;
    // A window in full screen is neither minimised nor zoomed.
    if (selector == performMiniaturize || selector == performZoom)
        return !frame->isFullScreen();
    return true;
}

void WindowResponder::perform(const QString &selector, QAction *)
{
    if (!m_window)
        return;
    if (selector == performClose) {
        WindowTabs::shared().requestClose(m_window);
        return;
    }
    WindowFrame *frame = WindowTabs::shared().frameOf(m_window);
    if (!frame)
        return;
    if (selector == performMiniaturize) {
        if (!frame->isFullScreen())
            frame->showMinimized();
    } else if (selector == performZoom) {
        // Either call below would replace the full-screen state, so zooming stops here first.
        if (frame->isFullScreen())
            return;
        if (frame->isMaximized())
            frame->showNormal();
        else
            frame->showMaximized();
    } else if (selector == toggleFullScreen) {
        if (frame->isFullScreen())
            frame->showNormal();
        else
            frame->showFullScreen();
    }
}
