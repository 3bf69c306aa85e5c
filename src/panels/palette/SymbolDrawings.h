#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <span>

// One drawing of the symbol registry: the name and the filled path in the 24 × 24 box.
struct SymbolDrawing {
    const char *name;
    QPainterPath (*draw)();
};

// The drawings, one table per group; the registry reads them all once.
std::span<const SymbolDrawing> windowSymbolDrawings();   // the window and its panels
std::span<const SymbolDrawing> controlSymbolDrawings();  // the tool and colour controls
std::span<const SymbolDrawing> toolSymbolDrawings();     // the tools, arrangement and font
std::span<const SymbolDrawing> statusSymbolDrawings();   // the status strip and the Info tab
std::span<const SymbolDrawing> panelSymbolDrawings();    // the side panel's tabs
std::span<const SymbolDrawing> videoSymbolDrawings();    // the video stage and its controls
std::span<const SymbolDrawing> photosSymbolDrawings();   // the Photos Library window

// Helpers for the drawings: a line or an outline turned into its filled stroke (round caps and
// joins), and several filled parts merged into one path that fills as their union.
QPainterPath strokedSymbolLine(const QPainterPath &path, double width);
QPainterPath symbolLine(QPointF from, QPointF to);
QPainterPath symbolRoundedRect(const QRectF &rect, double radius);  // winding fill
QPainterPath unitedSymbolParts(std::initializer_list<QPainterPath> parts);
