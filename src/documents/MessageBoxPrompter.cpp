#include "documents/MessageBoxPrompter.h"

#include <algorithm>

#include <QAbstractButton>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

namespace {

// Answers "no button" for what QMessageBox would otherwise turn into a click: Escape when no
// button is titled "Cancel" (it would click a lone button) and closing the box (it would click
// its escape button or be ignored).
class Dismissal : public QObject {
public:
    Dismissal(QMessageBox *box, bool escapeClicksCancel)
        : m_box(box), m_escapeClicksCancel(escapeClicksCancel)
    {
    }
    bool dismissed = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_box)
            return false;
        if (event->type() == QEvent::KeyPress && !m_escapeClicksCancel) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
                dismiss();
                return true;
            }
        }
        if (event->type() == QEvent::Close && !m_box->clickedButton()) {
            event->ignore();
            dismiss();
            return true;
        }
        return false;
    }

private:
    void dismiss()
    {
        dismissed = true;
        m_box->done(-1);
    }
    QMessageBox *m_box;
    bool m_escapeClicksCancel;
};

QString applicationName()
{
    const QString name = QGuiApplication::applicationDisplayName();
    return name.isEmpty() ? QStringLiteral("Kolvane") : name;
}

// QMessageBox sizes itself to the widest of the unwrapped message, the buttons and the check box,
// and wraps the informative text into whatever that leaves: a short message over short buttons
// squeezes it into a narrow column. Give that text an alert's width instead, from the font (so it
// follows the font size), never wider than the screen leaves room for. The message keeps its own
// sizing: a minimum width on it would hide how wide it is unwrapped, and a long one would be cut.
void giveAnAlertsWidth(QLabel *informative, QWidget *window)
{
    int width = std::clamp(QFontMetrics(informative->font()).averageCharWidth() * 50, 320, 440);
    if (const QScreen *screen = window ? window->screen() : QGuiApplication::primaryScreen())
        width = std::min(width, screen->availableGeometry().width() / 2);
    informative->setMinimumWidth(width);
}

// QMessageBox lays its parts out on a grid it rebuilds whenever one of them is set: the accessory
// goes in once they all are, in the text's column under the explanation, the buttons moved below.
void placeAccessory(QMessageBox &box, QWidget *accessory)
{
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    auto *buttons = box.findChild<QWidget *>(QStringLiteral("qt_msgbox_buttonbox"));
    QWidget *above = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
    if (!above)
        above = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    if (!grid || !buttons || !above) {
        delete accessory;
        return;
    }
    int row = 0, column = 0, rows = 0, columns = 0;
    grid->getItemPosition(grid->indexOf(above), &row, &column, &rows, &columns);
    int buttonRow = 0, buttonColumn = 0, buttonColumns = 0;
    grid->getItemPosition(grid->indexOf(buttons), &buttonRow, &buttonColumn, &rows, &buttonColumns);
    grid->removeWidget(buttons);
    accessory->setParent(&box);
    grid->addWidget(accessory, buttonRow, column, 1, 1, Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(buttons, buttonRow + 1, buttonColumn, 1, buttonColumns);
}

// An explanation taller than two thirds of the screen's available height scrolls in a view of
// that height, so the buttons stay on the screen. QMessageBox keeps sizing its own label, so the
// text moves to a label of ours in the view and its label leaves the grid.
void scrollWhenTall(QMessageBox &box, QWidget *window)
{
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    auto *informative = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
    const QScreen *screen = window ? window->screen() : QGuiApplication::primaryScreen();
    if (!grid || !informative || !screen || grid->indexOf(informative) < 0)
        return;
    const int limit = screen->availableGeometry().height() * 2 / 3;
    const int width = std::max(informative->minimumWidth(), informative->sizeHint().width());
    if (informative->heightForWidth(width) <= limit)
        return;
    int row = 0, column = 0, rows = 0, columns = 0;
    grid->getItemPosition(grid->indexOf(informative), &row, &column, &rows, &columns);
    grid->removeWidget(informative);
    informative->hide();

    auto *text = new QLabel(informative->text());
    text->setObjectName(QStringLiteral("kolvane_msgbox_scrolledtext"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->setTextInteractionFlags(informative->textInteractionFlags());
    text->setContentsMargins(0, 0, 4, 0);
    auto *view = new QScrollArea(&box);
    view->setObjectName(QStringLiteral("kolvane_msgbox_scroll"));
    view->setFrameShape(QFrame::NoFrame);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view->setWidgetResizable(true);
    view->setWidget(text);
    view->viewport()->setAutoFillBackground(false);
    text->setAutoFillBackground(false);
    view->setFixedSize(width + view->verticalScrollBar()->sizeHint().width(), limit);
    grid->addWidget(view, row, column, rows, columns);
}

} // namespace

AlertAnswer MessageBoxPrompter::run(const Alert &alert)
{
    QWidget *window = alert.window.data();
    QMessageBox box(window);
    box.setWindowTitle(applicationName());
    const QIcon icon = QGuiApplication::windowIcon();
    if (alert.icon == Alert::Icon::application && !icon.isNull())
        box.setIconPixmap(icon.pixmap(64, 64));
    else
        box.setIcon(QMessageBox::NoIcon);
    // Names come from outside ("<b>x</b>.png"): never let Qt guess rich text.
    box.setTextFormat(Qt::PlainText);
    box.setText(alert.message);
    if (!alert.informativeText.isEmpty()) {
        box.setInformativeText(alert.informativeText);
        if (auto *informative = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"))) {
            informative->setTextFormat(Qt::PlainText);
            giveAnAlertsWidth(informative, window);
        }
    }
    if (auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))) {
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
    }

    // One role for all, so the box keeps the order we add them in; added last-first so that
    // the first button ends up at the right end.
    QList<QAbstractButton *> buttons(alert.buttons.size(), nullptr);
    QAbstractButton *cancel = nullptr;
    for (qsizetype i = alert.buttons.size(); i-- > 0;) {
        // A title's "&" is the character, not a mnemonic marker ("Credits & Disclaimer").
        QString title = alert.buttons.at(i);
        title.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QPushButton *button = box.addButton(title, QMessageBox::ActionRole);
        buttons[i] = button;
        if (const QKeySequence key = alert.keyFor(int(i)); !key.isEmpty())
            button->setShortcut(key);
        if (alert.destructive == int(i)) {
            QPalette palette = button->palette();
            palette.setColor(QPalette::ButtonText, QColor(0xD0, 0x2B, 0x2B));
            button->setPalette(palette);
            button->setProperty("destructive", true);
        }
        if (!cancel && alert.buttons.at(i) == QLatin1String("Cancel"))
            cancel = button;
    }
    if (!buttons.isEmpty())
        box.setDefaultButton(static_cast<QPushButton *>(buttons.first()));
    if (cancel)
        box.setEscapeButton(cancel);

    QCheckBox *checkBox = nullptr;
    if (alert.checkBox) {
        checkBox = new QCheckBox(*alert.checkBox, &box);
        box.setCheckBox(checkBox);
    }

    if (alert.accessory) {
        if (QWidget *accessory = alert.accessory())
            placeAccessory(box, accessory);
    }
    scrollWhenTall(box, window);

    box.setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    Dismissal dismissal(&box, cancel != nullptr);
    box.installEventFilter(&dismissal);
    box.exec();
    box.removeEventFilter(&dismissal);

    AlertAnswer answer;
    answer.checked = checkBox && checkBox->isChecked();
    if (!dismissal.dismissed) {
        const qsizetype index = buttons.indexOf(box.clickedButton());
        if (index >= 0)
            answer.button = int(index);
    }
    return answer;
}
