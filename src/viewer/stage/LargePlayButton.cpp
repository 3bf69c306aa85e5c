/*
 * Paints a fixed-size button in two layers, a faint disc and a solid triangle over it;
 * QAbstractButton handles the clicks.
 */
#include "viewer/stage/LargePlayButton.h"

#include "panels/palette/Symbols.h"

#include <QPainter>

LargePlayButton::LargePlayButton(QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Play (Space)"));
    setFixedSize(side, side);
}

void LargePlayButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF square = QRectF(rect());
    QColor disc = Qt::white;
    // The denser disc is the only sign of a press that is painted.
    disc.setAlphaF(isDown() ? 0.32 : 0.22);
    paintSymbol(painter, QStringLiteral("play.circle.fill"), square, disc);
    paintSymbol(painter, QStringLiteral("play.circle.fill.triangle"), square, Qt::white);
}
