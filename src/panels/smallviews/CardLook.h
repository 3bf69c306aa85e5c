#pragma once

#include <QGuiApplication>
#include <QPalette>
#include <QRectF>

class QPainter;

// The look every card shares: a rounded rectangle filled with the card colour and outlined
// just inside its edge by a 1-point border line.
void paintCard(QPainter &painter, const QRectF &rect, double radius,
               const QPalette &palette = QGuiApplication::palette());
