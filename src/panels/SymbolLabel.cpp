/*
 * Paints a symbol and a line of text side by side, and reports a size that fits both.
 */
#include "panels/SymbolLabel.h"

#include "panels/palette/LabelColors.h"
#include "panels/palette/Symbols.h"

#include <QPainter>

namespace {

constexpr int gap = 4;

} // namespace

SymbolLabel::SymbolLabel(const QString &symbol, QWidget *parent) : QWidget(parent), m_symbol(symbol)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SymbolLabel::setText(const QString &text)
{
    if (text == m_text)
        return;
    // The old width has to be measured before m_text is replaced. With digits of equal width, "10,
    // 0" to "11, 0" needs only a repaint.
    const int before = fontMetrics().horizontalAdvance(m_text);
    m_text = text;
    setAccessibleName(text);
    if (fontMetrics().horizontalAdvance(m_text) != before)
        updateGeometry();
    update();
}

int SymbolLabel::symbolSide() const
{
    return fontMetrics().height();
}

QSize SymbolLabel::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    // For a font 14 high and a text 40 wide: 14 + 4 + 40 + 1 = 59 wide and 14 high.
    return {symbolSide() + gap + metrics.horizontalAdvance(m_text) + 1, metrics.height()};
}

void SymbolLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QColor colour = secondaryLabel(palette());
    const int side = symbolSide();
    paintSymbol(painter, m_symbol, QRectF(0, (height() - side) / 2.0, side, side), colour);
    painter.setPen(colour);
    painter.setFont(font());
    painter.drawText(QRect(side + gap, 0, width() - side - gap, height()), Qt::AlignLeft | Qt::AlignVCenter, m_text);
}
