#pragma once

#include <QColor>
#include <QIcon>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

// The interface's symbols, drawn by us so every machine shows them, icon theme or not. Each
// name stands for one fillable path in a 24 × 24 box (y down), tinted when it is painted, so
// one drawing serves the light and the dark palette and a selected coin's white alike. An
// unknown name gives a hollow square, which is easy to spot on screen.

bool hasSymbol(const QString &name);

// Every drawn name, sorted.
QStringList symbolNames();

// The symbol's path in its 24 × 24 box.
QPainterPath symbolPath(const QString &name);

// Fills the symbol scaled into `square` with `colour`, antialiased.
void paintSymbol(QPainter &painter, const QString &name, const QRectF &square, const QColor &colour);

// The symbol as an icon, drawn at any size and device pixel ratio in the application palette's
// text colour of each mode (disabled, selected, normal).
QIcon symbolIcon(const QString &name);
