#include "app/AppIcon.h"

#include <QGuiApplication>
#include <QIcon>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// A picture card: a rounded blue tile with a sun and two hills.
QPixmap drawn(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 64.0, size / 64.0);
    QLinearGradient sky(0, 4, 0, 60);
    sky.setColorAt(0, QColor(0x4F, 0xA3, 0xF7));
    sky.setColorAt(1, QColor(0x1E, 0x5F, 0xC8));
    QPainterPath tile;
    tile.addRoundedRect(QRectF(4, 4, 56, 56), 12, 12);
    painter.fillPath(tile, sky);
    painter.setClipPath(tile);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xFF, 0xD2, 0x4A));
    painter.drawEllipse(QPointF(44, 20), 7, 7);
    QPainterPath back;
    back.moveTo(4, 50);
    back.lineTo(24, 28);
    back.lineTo(44, 50);
    back.lineTo(60, 60);
    back.lineTo(4, 60);
    painter.fillPath(back, QColor(0x2E, 0x9E, 0x5B));
    QPainterPath front;
    front.moveTo(22, 60);
    front.lineTo(42, 36);
    front.lineTo(60, 56);
    front.lineTo(60, 60);
    painter.fillPath(front, QColor(0x1F, 0x7A, 0x45));
    return pixmap;
}

} // namespace

void AppIcon::installIfNone()
{
    if (!QGuiApplication::windowIcon().isNull())
        return;
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(drawn(size));
    QGuiApplication::setWindowIcon(icon);
}
