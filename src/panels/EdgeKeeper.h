#pragma once

#include "panels/Edge.h"

#include <QPointF>
#include <QRectF>

#include <optional>

// What the watcher behind an open peek remembers between its ticks, and the decision of one
// tick: has the pointer clearly left the panel? All points are global logical points, y down.
//
// A panel closes once the pointer has stayed more than 10 points beyond its inner edge on three
// ticks in a row; never while the window is busy (a sheet, a popover, a held button, a menu);
// after a busy moment, or while text is being typed, only once the pointer has also moved 40
// points from where it rested. A panel opened by a command stays until the pointer has been
// over it once.
struct EdgeKeeper {
    enum class Outcome {
        nothing,
        close,
        // Close, ending the text edit first.
        endEditAndClose,
    };

    Edge edge = Edge::leading;
    // The pointer has been over the panel (or the panel was opened by the pointer): only an
    // armed keeper closes.
    bool armed = false;
    // Where the pointer rested when the window was last busy, or when editing was first seen.
    std::optional<QPointF> rest;
    // Consecutive ticks more than 10 points beyond the panel.
    int checksPast = 0;

    // How far `pointer` lies past the panel's inner edge, towards the canvas.
    double beyond(const QRectF &panel, QPointF pointer) const;

    // One tick with the panel's global rect, the pointer and what the window is doing.
    Outcome tick(const QRectF &panel, QPointF pointer, bool busy, bool editing);
};
