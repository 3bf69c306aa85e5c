/*
 * Maps three window selectors onto plain QWidget calls for a single window. implements() says
 * whether a selector is answered, validate() whether its item is enabled, and perform() acts. The
 * last two share canMinimise() and canZoom(), so an item's state and its effect follow one rule.
 * The window is held by a QPointer, and once it is destroyed all three decline.
 */
#include "platform/commands/PlainWindowResponder.h"

#include <QAction>

namespace {

const QString performClose = QStringLiteral("performClose");
const QString performMiniaturize = QStringLiteral("performMiniaturize");
const QString performZoom = QStringLiteral("performZoom");

bool canMinimise(const QWidget &window)
{
    return window.windowFlags().testFlag(Qt::WindowMinimizeButtonHint);
}

bool canZoom(const QWidget &window)
{
    // Equal minimum and maximum sizes, say 400 by 300 for both, mean a fixed size, so there is
    // nothing to zoom to even with the button hint set.
    return window.windowFlags().testFlag(Qt::WindowMaximizeButtonHint) && window.minimumSize() != window.maximumSize();
}

} // namespace

PlainWindowResponder::PlainWindowResponder(QWidget *window)
    : m_window(window)
{
}

bool PlainWindowResponder::implements(const QString &selector) const
{
    return m_window && (selector == performClose || selector == performMiniaturize || selector == performZoom);
}

bool PlainWindowResponder::validate(const QAction &item, bool, ItemUpdate &)
{
    if (!m_window)
        return false;
    const QString selector = item.objectName();
    if (selector == performMiniaturize)
        return canMinimise(*m_window);
    if (selector == performZoom)
        return canZoom(*m_window);
    return selector == performClose;
}

void PlainWindowResponder::perform(const QString &selector, QAction *)
{
    if (!m_window)
        return;
    if (selector == performClose) {
        m_window->close();
    } else if (selector == performMiniaturize) {
        if (canMinimise(*m_window))
            m_window->showMinimized();
    } else if (selector == performZoom && canZoom(*m_window)) {
        if (m_window->isMaximized())
            m_window->showNormal();
        else
            m_window->showMaximized();
    }
}
