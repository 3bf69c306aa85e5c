#include "controls/ComboPopupEscape.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QPointer>

namespace {

// The combo box whose list is the open pop-up, if that is what the pop-up is.
QComboBox *openCombo()
{
    QWidget *popup = QApplication::activePopupWidget();
    for (QWidget *at = popup ? popup->parentWidget() : nullptr; at; at = at->parentWidget())
        if (auto *combo = qobject_cast<QComboBox *>(at))
            return combo;
    return nullptr;
}

void installAtStart()
{
    ComboPopupEscape::install();
}

} // namespace

void ComboPopupEscape::install()
{
    static QPointer<ComboPopupEscape> filter;
    if (filter || !qApp)
        return;
    filter = new ComboPopupEscape(qApp);
    qApp->installEventFilter(filter);
}

// In place from the application's start wherever this file is linked in (the windows that call
// install() see to that), so every combo box of the program is covered, not only theirs.
Q_COREAPP_STARTUP_FUNCTION(installAtStart)

bool ComboPopupEscape::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    if (!key->matches(QKeySequence::Cancel))
        return QObject::eventFilter(watched, event);
    QComboBox *combo = openCombo();
    if (!combo)
        return QObject::eventFilter(watched, event);
    if (type == QEvent::ShortcutOverride) {
        // Claimed for the list: no window shortcut fires, and the key press comes next.
        event->accept();
        return true;
    }
    combo->hidePopup();
    return true;
}
