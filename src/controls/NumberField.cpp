#include "controls/NumberField.h"

#include <QLocale>

#include <cmath>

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

QString NumberField::valueText(double value)
{
    if (!std::isfinite(value))
        return QString();
    if (std::abs(value) < 1e15)
        return QString::number(std::llround(value));
    return QString::number(value, 'g', 15);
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
    double value = QLocale::c().toDouble(trimmed, &ok);
    if (!ok)
        value = QLocale().toDouble(trimmed, &ok);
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
