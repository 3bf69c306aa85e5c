#include "controls/NumberField.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>

#include <cmath>

namespace {

// The user's locale as the fields show numbers: its digits, no group separators.
QLocale shownLocale()
{
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale;
}

} // namespace

NumberField::NumberField(std::function<double()> read, std::function<void(double)> write, int width, QWidget *parent)
    : QLineEdit(parent), m_read(std::move(read)), m_write(std::move(write))
{
    setFixedWidth(width);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Never the focus a window gives its first field when it opens: the canvas keeps the keys.
    setFocusPolicy(Qt::ClickFocus);
    connect(this, &QLineEdit::editingFinished, this, &NumberField::commit);
    refresh();
}

NumberField::~NumberField()
{
    watchClicks(false);
}

QString NumberField::valueText(double value)
{
    if (!std::isfinite(value))
        return QString();
    const QLocale locale = shownLocale();
    if (std::abs(value) < 1e15)
        return locale.toString(qlonglong(std::llround(value)));
    return locale.toString(value, 'g', 15);
}

QString NumberField::truncatedText(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("0");
    if (std::abs(value) >= 9e18)
        return QString::number(std::trunc(value), 'f', 0);
    return QString::number(static_cast<long long>(value));
}

std::optional<double> NumberField::parse(const QString &typed)
{
    const QString trimmed = typed.trimmed();
    bool ok = false;
    // The locale first: in German "1.500" is fifteen hundred, not one and a half.
    double value = QLocale().toDouble(trimmed, &ok);
    if (!ok)
        value = QLocale::c().toDouble(trimmed, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

void NumberField::refresh()
{
    if (hasFocus() && isModified())
        return;
    const QString shown = valueText(m_read());
    if (text() != shown)
        setText(shown);
}

void NumberField::commit()
{
    // A focus leaving an untouched field (to a pop-up menu, say) is no edit.
    if (!isModified()) {
        refresh();
        return;
    }
    const std::optional<double> value = parse(text());
    setModified(false);
    if (value && (!m_accepts || m_accepts(*value)))
        m_write(*value);
    // The store may have rounded or held the value, or refused it.
    refresh();
}

void NumberField::step(int delta)
{
    std::optional<double> base = isModified() ? parse(text()) : std::nullopt;
    if (!base)
        base = m_read();
    const double value = std::round(*base) + delta;
    setModified(false);
    if (std::isfinite(value) && (!m_accepts || m_accepts(value)))
        m_write(value);
    refresh();
    selectAll();
}

NumberField *NumberField::neighbour(bool next) const
{
    for (QWidget *at = next ? nextInFocusChain() : previousInFocusChain(); at && at != this;
         at = next ? at->nextInFocusChain() : at->previousInFocusChain()) {
        auto *field = qobject_cast<NumberField *>(at);
        if (field && field->window() == window() && field->isVisible() && field->isEnabled())
            return field;
    }
    return nullptr;
}

bool NumberField::focusNextPrevChild(bool next)
{
    // The fields take no tab focus of their own (the canvas keeps the keys): Tab commits and
    // goes on to the next number field, or stays here with the text selected.
    commit();
    if (NumberField *field = neighbour(next))
        field->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    else
        selectAll();
    return true;
}

void NumberField::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)
        && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        const int size = (event->modifiers() & Qt::ShiftModifier) ? 10 : 1;
        step(event->key() == Qt::Key_Up ? size : -size);
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void NumberField::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    watchClicks(true);
}

void NumberField::focusOutEvent(QFocusEvent *event)
{
    watchClicks(false);
    QLineEdit::focusOutEvent(event);
}

void NumberField::watchClicks(bool on)
{
    if (on == m_watching || !qApp)
        return;
    m_watching = on;
    if (on)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

bool NumberField::eventFilter(QObject *watched, QEvent *event)
{
    // The sheets' other controls take no focus, so a click on them (or on the background)
    // would leave the field focused and its text unwritten: such a click commits it.
    if (event->type() == QEvent::MouseButtonPress && hasFocus()) {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && widget != this && !isAncestorOf(widget) && widget->window() == window()) {
            commit();
            if (!(widget->focusPolicy() & Qt::ClickFocus))
                clearFocus();
        }
    }
    return QLineEdit::eventFilter(watched, event);
}
