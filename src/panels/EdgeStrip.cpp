/*
 * Calls onTouch when the pointer enters, unless the wait is still on; the running timer is itself
 * the waiting state, started by every show and stopped by waitTick() or a hide.
 */
#include "panels/EdgeStrip.h"

#include "platform/RectContains.h"

#include <QCursor>
#include <QGuiApplication>

namespace {

constexpr int tickMilliseconds = 100;

} // namespace

EdgeStrip::EdgeStrip(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
    m_waitTimer.setInterval(tickMilliseconds);
    connect(&m_waitTimer, &QTimer::timeout, this, &EdgeStrip::waitTick);
}

void EdgeStrip::showEvent(QShowEvent *event)
{
    m_waitTimer.start();
    QWidget::showEvent(event);
}

void EdgeStrip::hideEvent(QHideEvent *event)
{
    m_waitTimer.stop();
    QWidget::hideEvent(event);
}

void EdgeStrip::waitTick()
{
    // At global x 0, a strip 2 wide is tested as -1 to 3.
    const QRectF grown = QRectF(mapToGlobal(QPointF(0, 0)), QSizeF(size())).adjusted(-1, -1, 1, 1);
    if (!isVisible() || !rectContains(grown, QCursor::pos()))
        m_waitTimer.stop();
}

void EdgeStrip::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    // Nothing opens in the middle of a drag or in an inactive window.
    if (isWaiting() || QGuiApplication::mouseButtons() != Qt::NoButton || !isActiveWindow())
        return;
    if (onTouch)
        onTouch();
}
