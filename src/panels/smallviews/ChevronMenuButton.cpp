/*
 * Lays out a title and a chevron as one centred group and paints them over the style's button
 * background. The size hint, both rectangles and the painting derive from the same text width, gap
 * and chevron side, so a change to one of these moves them together.
 */
#include "panels/smallviews/ChevronMenuButton.h"

#include "panels/palette/Symbols.h"

#include <QStyleOptionToolButton>
#include <QStylePainter>

#include <cmath>

namespace {

constexpr int padding = 6;

} // namespace

ChevronMenuButton::ChevronMenuButton(const QString &title, QWidget *parent) : QToolButton(parent)
{
    setText(title);
    setAutoRaise(true);
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setFocusPolicy(Qt::NoFocus);
}

double ChevronMenuButton::contentWidth() const
{
    return fontMetrics().horizontalAdvance(text()) + gap + chevronSide;
}

QRectF ChevronMenuButton::titleRect() const
{
    // Rounding down starts the title on a whole pixel: a width of 100 with 61 of content gives 19,
    // not 19.5.
    const double left = std::floor((width() - contentWidth()) / 2);
    return QRectF(left, 0, fontMetrics().horizontalAdvance(text()), height());
}

QRectF ChevronMenuButton::chevronRect() const
{
    const QRectF title = titleRect();
    return QRectF(title.right() + gap, (height() - chevronSide) / 2, chevronSide, chevronSide);
}

QSize ChevronMenuButton::sizeHint() const
{
    const int height = std::max(fontMetrics().height(), int(chevronSide)) + padding;
    return QSize(int(std::ceil(contentWidth())) + 2 * padding, height);
}

void ChevronMenuButton::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    // The style's raised and pressed looks without its label and arrow.
    QStyleOptionToolButton option;
    // This fills the option from the button, menu flags and text included, so the clearing below
    // has to come after it.
    initStyleOption(&option);
    option.features &= ~(QStyleOptionToolButton::HasMenu | QStyleOptionToolButton::MenuButtonPopup);
    option.text.clear();
    option.icon = QIcon();
    painter.drawComplexControl(QStyle::CC_ToolButton, option);

    // An enabled button takes the active colours even when its window is inactive, so the ink does
    // not change with window focus.
    const QColor ink = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
    painter.setPen(ink);
    painter.drawText(titleRect(), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text());
    paintSymbol(painter, QStringLiteral("chevron.down"), chevronRect(), ink);
}
