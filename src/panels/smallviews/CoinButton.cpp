/*
 * Draws a round button and limits its clicks and hover to the circle inside its square widget.
 * Pointer events and changes of the enabled state feed one hover flag through setHovering; the
 * symbol and selection have setters of their own. These setters repaint only on a real change, and
 * painting derives the look from the stored state and the palette.
 */
#include "panels/smallviews/CoinButton.h"

#include "panels/palette/LabelColors.h"
#include "panels/palette/Palette.h"
#include "panels/palette/Symbols.h"

#include <QCursor>
#include <QEnterEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

constexpr double disabledOpacity = 0.35;
constexpr double hoverOpacity = 0.18;
constexpr double symbolShare = 0.46;

} // namespace

CoinButton::CoinButton(const QString &symbol, int size, const QString &help, QWidget *parent)
    : QAbstractButton(parent), m_symbol(symbol), m_size(size), m_help(help)
{
    setFocusPolicy(Qt::NoFocus);
    // Without tracking, moves arrive only while a mouse button is held, and the hover could not
    // change as the pointer crosses the circle's edge inside the widget.
    setMouseTracking(true);
    setFixedSize(size, size);
    setToolTip(help);
    setAccessibleName(help);
}

void CoinButton::setSymbol(const QString &symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    update();
}

void CoinButton::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

void CoinButton::setHelp(const QString &help)
{
    if (help == m_help)
        return;
    m_help = help;
    setToolTip(help);
    setAccessibleName(help);
}

QSize CoinButton::sizeHint() const
{
    return QSize(m_size, m_size);
}

bool CoinButton::insideCircle(QPointF point) const
{
    const double radius = m_size / 2.0;
    return std::hypot(point.x() - radius, point.y() - radius) <= radius;
}

bool CoinButton::hitButton(const QPoint &pos) const
{
    // Tests the pixel's centre, which treats opposite sides alike: at size 30, columns 0 and 29
    // both lie 14.5 from the middle, where their raw positions would give 15 and 14.
    return insideCircle(QPointF(pos) + QPointF(0.5, 0.5));
}

void CoinButton::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    update();
}

void CoinButton::mouseMoveEvent(QMouseEvent *event)
{
    setHovering(insideCircle(event->position()));
    QAbstractButton::mouseMoveEvent(event);
}

void CoinButton::enterEvent(QEnterEvent *event)
{
    setHovering(insideCircle(event->position()));
    QAbstractButton::enterEvent(event);
}

void CoinButton::leaveEvent(QEvent *event)
{
    setHovering(false);
    QAbstractButton::leaveEvent(event);
}

// On re-enabling, a hidden button counts as not hovered wherever the cursor is. Disabling leaves
// the flag alone, since painting ignores it until the button is enabled again.
void CoinButton::changeEvent(QEvent *event)
{
    // A disabled widget hears no moves: where the pointer went meanwhile is asked afresh.
    if (event->type() == QEvent::EnabledChange && isEnabled())
        setHovering(isVisible() && insideCircle(mapFromGlobal(QCursor::pos().toPointF())));
    else if (event->type() == QEvent::PaletteChange)
        update();
    QAbstractButton::changeEvent(event);
}

void CoinButton::paintEvent(QPaintEvent *)
{
    const QPalette &colours = palette();
    auto paintLabel = [&](QPainter &painter) {
        painter.setRenderHint(QPainter::Antialiasing, true);
        const QRectF circle(0, 0, m_size, m_size);
        QColor fill = Qt::transparent;
        // Selection wins over hover and keeps its full accent even while disabled; the fading is
        // applied to the finished label further down.
        if (m_selected) {
            fill = Palette::accent.resolve(colours);
        } else if (m_hovering && isEnabled()) {
            fill = Palette::accent.resolve(colours);
            fill.setAlphaF(float(hoverOpacity));
        }
        if (fill.alpha() > 0) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawEllipse(circle);
        }
        // At size 30 the symbol's square is 13.8 wide and starts at 8.1, centred in the circle.
        const double side = m_size * symbolShare;
        const QRectF square(circle.center().x() - side / 2, circle.center().y() - side / 2, side, side);
        paintSymbol(painter, m_symbol, square, m_selected ? QColor(Qt::white) : primaryLabel(colours));
    };

    QPainter painter(this);
    if (isEnabled()) {
        paintLabel(painter);
        return;
    }
    // Disabled, the whole label fades as one, so the symbol does not show the circle through it.
    const double ratio = painter.device()->devicePixelRatioF();
    // The layer is sized in device pixels to stay sharp: 30 points at a ratio of 1.25 need 37.5,
    // rounded up to 38 so the edge is not cut off.
    QImage layer(QSize(int(std::ceil(m_size * ratio)), int(std::ceil(m_size * ratio))),
                 QImage::Format_ARGB32_Premultiplied);
    // With the ratio set, the same label code can draw in logical points here as well.
    layer.setDevicePixelRatio(ratio);
    // A new QImage holds uninitialised pixels, which would show around the circle.
    layer.fill(Qt::transparent);
    {
        QPainter layerPainter(&layer);
        paintLabel(layerPainter);
    }
    painter.setOpacity(disabledOpacity);
    painter.drawImage(QPointF(0, 0), layer);
}
