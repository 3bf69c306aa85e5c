/*
 * Puts a controller's view into a window and turns button clicks, the close button and menu keys
 * into calls on that controller. Two flags carry the state: m_saving holds from Done until a
 * failure or the end, and m_ended is set once and never cleared. Done runs from requestDone
 * through finished and committed to end; a missing output or a failed commit goes to showFailure
 * instead, which opens the session again. Both answers come back through the main queue with a
 * guarded pointer. The controller is held by reference, so it has to live as long as the window
 * can call it.
 */
#include "platform/photoediting/PhotoEditingHost.h"

#include "platform/Dispatch.h"
#include "platform/photoediting/PhotoEditingController.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// The widgets that take typing, to which the Edit menu's keys yield while they have the focus.
bool takesText(const QObject *object)
{
    // A line edit or spin box counts even when it is read-only, while the two text editors below
    // count only when they can be edited.
    if (qobject_cast<const QLineEdit *>(object) || qobject_cast<const QAbstractSpinBox *>(object))
        return true;
    if (auto *edit = qobject_cast<const QTextEdit *>(object))
        return !edit->isReadOnly();
    if (auto *edit = qobject_cast<const QPlainTextEdit *>(object))
        return !edit->isReadOnly();
    // A combo box that is a plain list takes no typing, so the menu keeps its keys there.
    if (auto *combo = qobject_cast<const QComboBox *>(object))
        return combo->isEditable();
    return false;
}

// The alert's message in bold over its plain explanation, as the program's other alerts.
void emphasizeMessage(QMessageBox *box)
{
    // Qt gives the message label inside a message box this object name. If no label is found, the
    // text simply keeps its usual weight.
    if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
}

QPushButton *barButton(const QString &title, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    // Return and Escape belong to the canvas: the buttons take no keys and no focus.
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

PhotoEditingHost::PhotoEditingHost(PhotoEditingController &controller, const QString &photoName, Commit commit,
                                   QWidget *parent)
    : QMainWindow(parent), m_controller(controller), m_commit(std::move(commit)), m_photoName(photoName)
{
    setWindowTitle(windowTitleFor(photoName));
    // The window belongs to whoever made it, so closing must not delete it; a holder such as a
    // unique_ptr would otherwise delete it a second time.
    setAttribute(Qt::WA_DeleteOnClose, false);

    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new QWidget(central);
    bar->setObjectName(QStringLiteral("photoEditingBar"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 6, 12, 6);
    m_cancel = barButton(tr("Cancel"), bar);
    m_done = barButton(tr("Done"), bar);
    m_savingLabel = new QLabel(tr("Saving…"), bar);
    m_savingLabel->setAlignment(Qt::AlignCenter);
    // Hidden until setSaving shows it. The stretches on both sides keep the buttons at the two
    // ends either way.
    m_savingLabel->setVisible(false);
    row->addWidget(m_cancel);
    row->addStretch(1);
    row->addWidget(m_savingLabel);
    row->addStretch(1);
    row->addWidget(m_done);
    column->addWidget(bar);
    auto *rule = new QFrame(central);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Plain);
    rule->setForegroundRole(QPalette::Mid);
    column->addWidget(rule);

    // m_view is a guarded pointer: it turns null if the controller deletes its view first, and the
    // destructor relies on that. Adding the view to the layout makes it a child of the central
    // widget.
    m_view = m_controller.view();
    if (m_view) {
        column->addWidget(m_view, 1);
        m_view->show();
    }
    setCentralWidget(central);

    connect(m_cancel, &QPushButton::clicked, this, &PhotoEditingHost::requestCancel);
    connect(m_done, &QPushButton::clicked, this, &PhotoEditingHost::requestDone);
    // Built before the size is worked out, because the menu bar's height goes into it.
    buildMenu();

    // The editor's view at its own size under the bar, as far as the screen has room, centred.
    const QSize viewSize = m_view ? m_view->size() : QSize(1100, 760);
    // With a view of 1100 by 760, a bar of 40 and a menu bar of 24, this asks for 1100 by 824; a
    // screen with 800 free rows cuts it to 1100 by 800.
    QSize size(viewSize.width(), viewSize.height() + bar->sizeHint().height() + menuBar()->sizeHint().height());
    if (const QScreen *screen = this->screen()) {
        const QRect available = screen->availableGeometry();
        size = size.boundedTo(available.size());
        move(available.center() - QPoint(size.width() / 2, size.height() / 2));
    }
    resize(size);
    // The filter sits on the application because key events go to the focused widget, which may
    // lie deep inside the editor's view. It therefore sees other windows' events too and has to
    // sort them out itself.
    qApp->installEventFilter(this);
}

PhotoEditingHost::~PhotoEditingHost()
{
    // Taken off first, so that no event reaches the filter while the window is being taken apart.
    qApp->removeEventFilter(this);
    if (m_view) {
        m_view->hide();
        if (QLayout *layout = centralWidget()->layout())
            layout->removeWidget(m_view);
        // Without this the view would still be a child of the central widget and would be deleted
        // with it, although the controller owns it.
        m_view->setParent(nullptr);
    }
}

QString PhotoEditingHost::windowTitleFor(const QString &photoName)
{
    return photoName + QStringLiteral(" — Kolvane Photos");
}

QString PhotoEditingHost::failureText(const QString &photoName, const QString &rest)
{
    if (photoName.isEmpty())
        return QStringLiteral("The photo ") + rest;
    return QStringLiteral("“") + photoName + QStringLiteral("” ") + rest;
}

void PhotoEditingHost::buildMenu()
{
    QMenu *edit = menuBar()->addMenu(tr("Edit"));
    // Each command is a plain function pointer, so the lambdas passed in may capture nothing and
    // get the controller as their argument.
    const auto add = [&](const QString &title, const QKeySequence &keys, void (*command)(PhotoEditingController &)) {
        QAction *action = edit->addAction(title);
        action->setShortcut(keys);
        connect(action, &QAction::triggered, this, [this, command] {
            // Holds even when an action is triggered before its enabled state has caught up.
            if (m_saving || m_ended)
                return;
            command(m_controller);
            refreshUndoState();
        });
        // The list serves both refreshUndoState, which enables the actions, and ownsKey, which
        // looks up their keys; an action left out would miss both.
        m_editActions.append(action);
        return action;
    };
    m_undo = add(tr("Undo"), QKeySequence(Qt::CTRL | Qt::Key_Z), [](PhotoEditingController &c) { c.undoEdit(); });
    m_redo = add(tr("Redo"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), [](PhotoEditingController &c) { c.redoEdit(); });
    edit->addSeparator();
    add(tr("Select All"), QKeySequence(Qt::CTRL | Qt::Key_A), [](PhotoEditingController &c) { c.selectEverything(); });
    add(tr("Deselect"), QKeySequence(Qt::CTRL | Qt::Key_D), [](PhotoEditingController &c) { c.deselect(); });
    add(tr("Invert Selection"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I),
        [](PhotoEditingController &c) { c.invertSelection(); });
    connect(edit, &QMenu::aboutToShow, this, &PhotoEditingHost::refreshUndoState);
    refreshUndoState();
}

// Asks the controller for its state rather than being told of changes. It therefore has to run
// wherever the state may matter: when the menu opens, before a shortcut acts, after a command, and
// when saving starts or stops or the session ends.
void PhotoEditingHost::refreshUndoState()
{
    const bool open = !m_saving && !m_ended;
    // While saving or after the end the controller is not asked at all, and both actions go back
    // to their bare titles.
    const bool canUndo = open && m_controller.canUndo();
    const bool canRedo = open && m_controller.canRedo();
    const QString undoName = canUndo ? m_controller.undoActionName() : QString();
    const QString redoName = canRedo ? m_controller.redoActionName() : QString();
    m_undo->setEnabled(canUndo);
    m_redo->setEnabled(canRedo);
    // An undo name of "Crop" gives "Undo Crop"; an empty name gives "Undo".
    m_undo->setText(undoName.isEmpty() ? tr("Undo") : tr("Undo %1").arg(undoName));
    m_redo->setText(redoName.isEmpty() ? tr("Redo") : tr("Redo %1").arg(redoName));
    for (QAction *action : std::as_const(m_editActions)) {
        if (action != m_undo && action != m_redo)
            action->setEnabled(open);
    }
}

// Tells whether a text widget should keep a key that is also a menu shortcut. An action's enabled
// state plays no part, so Ctrl+Z stays with a text field even when the editor has nothing to undo.
bool PhotoEditingHost::ownsKey(const QObject *watched, const QKeyEvent &key) const
{
    if (!takesText(watched))
        return false;
    const QKeySequence pressed(key.keyCombination());
    for (const QAction *action : m_editActions) {
        if (action->shortcut().matches(pressed) == QKeySequence::ExactMatch)
            return true;
    }
    return false;
}

bool PhotoEditingHost::eventFilter(QObject *watched, QEvent *event)
{
    // Alerts are windows of their own, so keys typed in them fail the window test. The widget
    // check has to come before the cast.
    if (event->type() == QEvent::ShortcutOverride && watched->isWidgetType()
        && static_cast<QWidget *>(watched)->window() == this) {
        // The shortcut map acts after this event: the undo state is made current first, and a
        // focused text field keeps the keys it would take.
        refreshUndoState();
        // Accepting a ShortcutOverride makes Qt deliver the key to the widget as an ordinary press
        // instead of running the menu command: Ctrl+A in a line edit then selects its text, not
        // the picture.
        auto *key = static_cast<QKeyEvent *>(event);
        if (!key->isAccepted() && ownsKey(watched, *key))
            key->accept();
    }
    return QMainWindow::eventFilter(watched, event);
}

void PhotoEditingHost::closeEvent(QCloseEvent *event)
{
    if (m_ended) {
        event->accept();
        return;
    }
    // The close button is Cancel; the window itself ends only through `end`.
    event->ignore();
    // While a save runs or an alert is up this returns at once, so the close button does nothing
    // then.
    requestCancel();
}

void PhotoEditingHost::requestCancel()
{
    // The alert check keeps a second request from stacking another question on the first.
    if (m_saving || m_ended || m_alert)
        return;
    if (!m_controller.shouldShowCancelConfirmation()) {
        cancelNow();
        return;
    }
    auto *box = new QMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setText(tr("Discard your changes to this photo?"));
    emphasizeMessage(box);
    box->setInformativeText(tr("The photo stays as it was."));
    QPushButton *discard = box->addButton(tr("Discard Changes"), QMessageBox::DestructiveRole);
    QPushButton *keep = box->addButton(tr("Keep Editing"), QMessageBox::RejectRole);
    // Return and Escape both keep the edit; discarding takes a deliberate choice.
    box->setDefaultButton(keep);
    box->setEscapeButton(keep);
    // The box is deleted only later, so m_alert is cleared by hand; otherwise a new request could
    // still be turned away.
    connect(box, &QMessageBox::finished, this, [this, box, discard] {
        m_alert = nullptr;
        if (box->clickedButton() == discard)
            cancelNow();
    });
    m_alert = box;
    // Returns without waiting: the answer arrives through the finished signal above.
    box->open();
}

void PhotoEditingHost::cancelNow()
{
    // The controller hears of it before the ended signal goes out, since a listener may stop the
    // event loop on that signal.
    m_controller.cancelContentEditing();
    end(Outcome::cancelled);
}

void PhotoEditingHost::requestDone()
{
    if (m_saving || m_ended || m_alert)
        return;
    // Set before the controller is asked, so that a second Done, a Cancel or a menu command is
    // turned away until the answer is in.
    setSaving(true);
    // The answer may come on any thread; it is taken up on this one (queued through the main
    // queue, whose hand-over the thread sanitizer sees), and dropped if the window is gone by
    // then.
    const QPointer<PhotoEditingHost> guarded(this);
    m_controller.finishContentEditing([guarded](std::optional<PhotoEditingOutput> output) {
        Dispatch::toMain([guarded, output = std::move(output)]() mutable {
            if (guarded)
                guarded->finished(std::move(output));
        });
    });
}

// Second step of Done, on the main thread. Saving stays on through the commit; an empty output
// means the editor failed and gave no reason.
void PhotoEditingHost::finished(std::optional<PhotoEditingOutput> output)
{
    if (!output) {
        showFailure(QString());
        return;
    }
    const QPointer<PhotoEditingHost> guarded(this);
    m_commit(std::move(*output), [guarded](Result<void> result) {
        Dispatch::toMain([guarded, result = std::move(result)]() mutable {
            if (guarded)
                guarded->committed(std::move(result));
        });
    });
}

void PhotoEditingHost::committed(Result<void> result)
{
    if (!result) {
        // A message "Disk full." with the suggestion "Free some space." gives "Disk full. Free
        // some space."; without a message the suggestion stands alone, with no space before it.
        QString reason = result.error().message;
        if (!result.error().recoverySuggestion.isEmpty())
            reason += (reason.isEmpty() ? QString() : QStringLiteral(" ")) + result.error().recoverySuggestion;
        showFailure(reason);
        return;
    }
    end(Outcome::done);
}

// No other alert can be up here: requestDone starts only without one, and requestCancel opens none
// while saving.
void PhotoEditingHost::showFailure(const QString &reason)
{
    // Ends the saving state first, so the user is back in the open session once the alert is
    // closed and can try Done again.
    setSaving(false);
    auto *box = new QMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Critical);
    box->setText(failureText(m_photoName, tr("could not be saved.")));
    emphasizeMessage(box);
    if (!reason.isEmpty())
        box->setInformativeText(reason);
    box->addButton(QMessageBox::Ok);
    connect(box, &QMessageBox::finished, this, [this] { m_alert = nullptr; });
    m_alert = box;
    box->open();
}

// Keeps the flag, both buttons, the label and the menu in step.
void PhotoEditingHost::setSaving(bool saving)
{
    m_saving = saving;
    m_cancel->setEnabled(!saving);
    m_done->setEnabled(!saving);
    m_savingLabel->setVisible(saving);
    refreshUndoState();
}

void PhotoEditingHost::end(Outcome outcome)
{
    if (m_ended)
        return;
    // Both flags are settled before the signal, so listeners see a session that is over, and a
    // repeated call emits nothing more. The window is only hidden; deleting it is left to its
    // owner.
    m_ended = true;
    m_saving = false;
    refreshUndoState();
    hide();
    Q_EMIT ended(outcome);
}
