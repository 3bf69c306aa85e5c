/*
 * A popover is built by the static open() functions and frees itself. open() makes the window, has
 * the caller's function make the content, sizes the window to it, places it by the anchor and
 * shows it; sizing must come before placing, which reads the size. place() leaves the arrow's
 * target in m_tipLocal, and shape() turns that into the one outline used for both the window mask
 * and the painting. Closing leads to hideEvent(), which tells `closed` and schedules the deletion.
 */
#include "controls/Popover.h"

#include "panels/palette/Palette.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QRegion>
#include <QScreen>

#include <algorithm>

namespace {

constexpr int arrowLength = 8;
constexpr int arrowHalfWidth = 9;
constexpr double cornerRadius = 10;
constexpr int screenMargin = 4;

} // namespace

Popover::Popover(QWidget &opener, Side side) : QWidget(opener.window(), Qt::Popup | Qt::FramelessWindowHint), m_side(side)
{
    // The click that closes it must not go on to the widget under it (the opener would open
    // it again).
    setAttribute(Qt::WA_NoMouseReplay);
    setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    const int a = arrowLength;
    // One point all round stays free for the outline, and eight more on the side facing the anchor
    // for the arrow. Below an anchor the arrow is on top, so the content starts 9 down.
    switch (side) {
    case Side::bottom:
        layout->setContentsMargins(1, 1 + a, 1, 1);
        break;
    case Side::leading:
        layout->setContentsMargins(1, 1, 1 + a, 1);
        break;
    case Side::trailing:
        layout->setContentsMargins(1 + a, 1, 1, 1);
        break;
    }
}

Popover *Popover::open(QWidget &opener, Side side, const ContentMaker &content)
{
    return open(opener, opener.rect(), side, content);
}

Popover *Popover::open(QWidget &opener, const QRect &anchor, Side side, const ContentMaker &content)
{
    auto *popover = new Popover(opener, side);
    popover->m_content = content ? content() : new QWidget;
    popover->layout()->addWidget(popover->m_content);
    popover->adjustSize();
    // Only the corner needs mapping to the screen; the anchor's size stays the same.
    popover->place(QRect(opener.mapToGlobal(anchor.topLeft()), anchor.size()));
    popover->show();
    return popover;
}

void Popover::place(const QRect &anchor)
{
    const QSize size = this->size();
    QPoint tip;
    QPoint origin;
    switch (m_side) {
    case Side::bottom:
        // QRect's right() and bottom() are the last pixel inside, so the edge is one further: an
        // anchor at y 100, 20 high, has bottom() 119 and its tip at 120.
        tip = QPoint(anchor.center().x(), anchor.bottom() + 1);
        origin = QPoint(tip.x() - size.width() / 2, tip.y());
        break;
    case Side::leading:
        tip = QPoint(anchor.left(), anchor.center().y());
        origin = QPoint(tip.x() - size.width(), tip.y() - size.height() / 2);
        break;
    case Side::trailing:
        tip = QPoint(anchor.right() + 1, anchor.center().y());
        origin = QPoint(tip.x(), tip.y() - size.height() / 2);
        break;
    }
    // Kept on the anchor's screen; the arrow stays pointing at the anchor where it can.
    if (QScreen *screen = QGuiApplication::screenAt(anchor.center())) {
        const QRect area = screen->availableGeometry().adjusted(screenMargin, screenMargin, -screenMargin, -screenMargin);
        // With x from 0 to 1919 available, a 300-wide popover for an anchor centred at 1900 wants
        // to start at 1750 but is held to 1616. The inner max keeps the upper limit from falling
        // below the lower one, so a popover larger than the screen starts at the left or top edge.
        origin.setX(std::clamp(origin.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width())));
        origin.setY(std::clamp(origin.y(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height())));
    }
    m_tip = tip;
    // The same point in the popover's own coordinates. shape() reads it, so it has to be set
    // before the mask is made below.
    m_tipLocal = tip - origin;
    move(origin);
    // Outside the card the window is see-through; where the desktop does not composite, the
    // mask keeps it from showing black.
    QPainterPathStroker fringe;
    // The stroke reaches one point to either side of the outline, so the mask does not cut off the
    // smoothed edge of the border.
    fringe.setWidth(2);
    const QPainterPath covered = shape().united(fringe.createStroke(shape()));
    setMask(QRegion(covered.toFillPolygon().toPolygon()));
}

QPainterPath Popover::shape() const
{
    // The half-point inset puts the one-point border pen on whole pixels.
    QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double a = arrowLength;
    switch (m_side) {
    case Side::bottom:
        card.setTop(card.top() + a);
        break;
    case Side::leading:
        card.setRight(card.right() - a);
        break;
    case Side::trailing:
        card.setLeft(card.left() + a);
        break;
    }
    QPainterPath body;
    body.addRoundedRect(card, cornerRadius, cornerRadius);
    QPainterPath arrow;
    const double w = arrowHalfWidth;
    switch (m_side) {
    case Side::bottom: {
        // The arrow's base must stay on the straight part of the edge, clear of the rounded
        // corners. In a 300-wide popover moved so that the tip is at 284, the limit is 299.5 - 10
        // - 9 = 280.5, and the arrow is drawn there.
        const double x = std::clamp(double(m_tipLocal.x()), card.left() + cornerRadius + w, card.right() - cornerRadius - w);
        // The base lies one point inside the card, so the two paths overlap and unite into one
        // outline with no line across the arrow's foot.
        arrow.moveTo(x - w, card.top() + 1);
        arrow.lineTo(x, card.top() - a);
        arrow.lineTo(x + w, card.top() + 1);
        break;
    }
    case Side::leading:
    case Side::trailing: {
        const double y = std::clamp(double(m_tipLocal.y()), card.top() + cornerRadius + w, card.bottom() - cornerRadius - w);
        const double edge = m_side == Side::leading ? card.right() - 1 : card.left() + 1;
        const double point = m_side == Side::leading ? card.right() + a : card.left() - a;
        arrow.moveTo(edge, y - w);
        arrow.lineTo(point, y);
        arrow.lineTo(edge, y + w);
        break;
    }
    }
    arrow.closeSubpath();
    return body.united(arrow);
}

void Popover::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QPainterPath outline = shape();
    painter.fillPath(outline, Palette::card.resolve(palette()));
    painter.strokePath(outline, QPen(Palette::border.resolve(palette()), 1));
}

void Popover::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Popover::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange)
        update();
    QWidget::changeEvent(event);
}

void Popover::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Qt hides a pop-up for an outside click and when a dialog comes up; either way the
    // popover is done.
    if (m_closing)
        return;
    // Set before `closed` goes out, so a further hide event cannot announce or delete a second
    // time. Both deletions are deferred because the hide may come from a handler still running in
    // the popover or its content.
    m_closing = true;
    if (m_content)
        m_content->deleteLater();
    Q_EMIT closed();
    deleteLater();
}
