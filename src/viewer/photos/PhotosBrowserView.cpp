/*
 * Swaps the page in the stack to match the model's access, and keeps the Return and Enter
 * shortcuts in step with that page's default button. A change of access runs showAccess, which
 * puts the new page in place before it drops the old one. Both that and the stack's own page
 * change end in followDefaultButton; the event filter covers a button that turns enabled or
 * disabled while its page stays.
 */
#include "viewer/photos/PhotosBrowserView.h"

#include "viewer/photos/PhotosBrowserPane.h"
#include "viewer/photos/PhotosPermissionScreen.h"

#include <QEvent>
#include <QPushButton>
#include <QShortcut>

PhotosBrowserView::PhotosBrowserView(PhotosBrowserModel &model, QWidget *parent) : QStackedWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("photosBrowserView"));
    for (const QKeySequence &key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        auto *shortcut = new QShortcut(key, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (QPushButton *button = defaultButton(); button && button->isEnabled())
                button->click();
        });
        m_returnKeys.append(shortcut);
    }
    connect(&model, &PhotosBrowserModel::accessChanged, this, &PhotosBrowserView::showAccess);
    connect(this, &QStackedWidget::currentChanged, this, &PhotosBrowserView::followDefaultButton);
    showAccess();
}

PhotosPermissionScreen *PhotosBrowserView::permissionScreen() const
{
    return qobject_cast<PhotosPermissionScreen *>(currentWidget());
}

QPushButton *PhotosBrowserView::defaultButton() const
{
    if (PhotosPermissionScreen *screen = permissionScreen())
        return screen->defaultButton();
    return m_browser && currentWidget() == m_browser ? m_browser->openButton() : nullptr;
}

void PhotosBrowserView::showAccess()
{
    QWidget *shown = currentWidget();
    if (m_model.access() == PhotosBrowserModel::Access::granted) {
        if (!m_browser) {
            m_browser = new PhotosBrowserPane(m_model);
            addWidget(m_browser);
            m_browser->openButton()->installEventFilter(this);
        }
        setCurrentWidget(m_browser);
    } else {
        // Built afresh on each pass without access, so going from unknown to denied replaces one
        // permission screen with another.
        auto *screen = new PhotosPermissionScreen(m_model.access(), m_model);
        addWidget(screen);
        setCurrentWidget(screen);
        screen->defaultButton()->installEventFilter(this);
    }
    // When the same page stays current there is nothing to drop. deleteLater lets a handler of the
    // old page that is still running finish first.
    if (shown && shown != currentWidget()) {
        removeWidget(shown);
        shown->deleteLater();
    }
    followDefaultButton();
}

void PhotosBrowserView::followDefaultButton()
{
    // Without a button both shortcuts go off; a disabled shortcut leaves the key to the focused
    // widget.
    const QPushButton *button = defaultButton();
    for (QShortcut *shortcut : std::as_const(m_returnKeys))
        shortcut->setEnabled(button && button->isEnabled());
}

bool PhotosBrowserView::eventFilter(QObject *watched, QEvent *event)
{
    // Qt sends this event after the state has changed, so isEnabled() already gives the new value.
    if (event->type() == QEvent::EnabledChange && watched == defaultButton())
        followDefaultButton();
    return QStackedWidget::eventFilter(watched, event);
}
