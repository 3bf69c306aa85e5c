/*
 * Draws the program's icon in code, as pixels or as SVG text, and sets it as the window icon when
 * there is none. Shapes and colours are written out in both paint and svg, so a change to one has
 * to be made in the other as well.
 */
#include "app/AppIcon.h"

#include <QGuiApplication>
#include <QIcon>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// A picture card: a rounded blue tile with a sun and two hills, drawn on a 64 × 64 grid. The
// SVG form below draws the same shapes.
void paint(QPainter &painter, int size)
{
    painter.setRenderHint(QPainter::Antialiasing);
    // From here on coordinates are grid units: at size 128 the factor is 2, and the sun's radius
    // of 7 becomes 14 pixels.
    painter.scale(size / 64.0, size / 64.0);
    QLinearGradient sky(0, 4, 0, 60);
    sky.setColorAt(0, QColor(0x4F, 0xA3, 0xF7));
    sky.setColorAt(1, QColor(0x1E, 0x5F, 0xC8));
    QPainterPath tile;
    tile.addRoundedRect(QRectF(4, 4, 56, 56), 12, 12);
    painter.fillPath(tile, sky);
    // The hills run into the tile's lower corners, and without the clip they would stick out past
    // the rounding.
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
    // Painted last, so this hill covers the back one where they overlap. fillPath closes the open
    // outline itself.
    painter.fillPath(front, QColor(0x1F, 0x7A, 0x45));
}

} // namespace

QImage AppIcon::picture(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, and the area outside the tile is never painted.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter, size);
    painter.end();
    return image;
}

QByteArray AppIcon::svg(const QByteArray &comment)
{
    // The comment goes in unescaped, so it must not contain a double hyphen, which XML forbids
    // there.
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- ") + comment +
           QByteArrayLiteral(
               " -->\n"
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\" viewBox=\"0 0 64 64\">\n"
               "  <defs>\n"
               "    <linearGradient id=\"sky\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" y1=\"4\" x2=\"0\" y2=\"60\">\n"
               "      <stop offset=\"0\" stop-color=\"#4FA3F7\"/>\n"
               "      <stop offset=\"1\" stop-color=\"#1E5FC8\"/>\n"
               "    </linearGradient>\n"
               "    <clipPath id=\"tile\"><rect x=\"4\" y=\"4\" width=\"56\" height=\"56\" rx=\"12\" ry=\"12\"/></clipPath>\n"
               "  </defs>\n"
               "  <rect x=\"4\" y=\"4\" width=\"56\" height=\"56\" rx=\"12\" ry=\"12\" fill=\"url(#sky)\"/>\n"
               "  <g clip-path=\"url(#tile)\">\n"
               "    <circle cx=\"44\" cy=\"20\" r=\"7\" fill=\"#FFD24A\"/>\n"
               "    <path d=\"M4 50 L24 28 L44 50 L60 60 L4 60 Z\" fill=\"#2E9E5B\"/>\n"
               "    <path d=\"M22 60 L42 36 L60 56 L60 60 Z\" fill=\"#1F7A45\"/>\n"
               "  </g>\n"
               "</svg>\n");
}

void AppIcon::installIfNone()
{
    // An icon set earlier is kept. The application object must exist by now, as the pixmaps below
    // need it.
    if (!QGuiApplication::windowIcon().isNull())
        return;
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(QPixmap::fromImage(picture(size)));
    QGuiApplication::setWindowIcon(icon);
}
