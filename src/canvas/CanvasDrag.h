#pragma once

#include "model/CanvasSnapshot.h"
#include "model/SelectionMode.h"
#include "model/StrokeBefore.h"
#include "objects/MarkObject.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QUuid>

#include <optional>
#include <variant>

// The states of the canvas's one mouse state machine: a press enters one (or acts at once),
// drags advance it, the release commits it and goes back to None. Points are canvas
// coordinates unless a field says otherwise; `before` is the picture at the press, the undo
// state the release registers.
namespace CanvasDrag {

struct Marquee {
    QPointF start;
    SelectionMode mode = SelectionMode::replace;
};
struct Lasso {
    QList<QPointF> points;
    SelectionMode mode = SelectionMode::replace;
};
struct MoveFloating {
    QPointF start;
    QRectF startRect;
    CanvasSnapshot before;
};
struct ResizeFloating {
    int handle = 0;
    QPointF start;
    QRectF startRect;
    CanvasSnapshot before;
};
struct Stroke {
    QList<QPointF> points;
    StrokeBefore before;
};
struct Erase {
    QPointF last;
    StrokeBefore before;
};
struct Spray {
    StrokeBefore before;
};
struct Shape {
    QPointF start;
    CanvasSnapshot before;
};
struct Pan {
    QPointF start;   // window coordinates
    QPointF origin;  // the clip's bounds origin at the press
};
struct ResizeCanvas {
    int handle = 0;
    QPointF start;
};
struct MoveObjects {
    QPointF start;
    QList<MarkObject> originals;
    std::optional<QUuid> clicked;
    CanvasSnapshot before;
};
struct PickObjects {
    QPointF start;
};
struct ResizeObject {
    int handle = 0;
    MarkObject original;
    CanvasSnapshot before;
};
struct Redact {
    QPointF start;
};
struct Bubble {
    QPointF start;
};
struct Stamp {
    QPointF start;
};
struct NewLoupe {
    QPointF start;
    QUuid id;
    CanvasSnapshot before;
};
struct Crop {
    std::optional<int> handle;
    QPointF start;
    QRectF original;
};
struct None {};
struct Pick {};

// None first, so a default-made state is idle.
using State = std::variant<None, Marquee, Lasso, MoveFloating, ResizeFloating, Stroke, Erase, Spray, Shape,
                           Pan, ResizeCanvas, MoveObjects, PickObjects, ResizeObject, Redact, Bubble, Stamp,
                           NewLoupe, Crop, Pick>;

inline bool isNone(const State &state)
{
    return std::holds_alternative<None>(state);
}

// How a press's new selection meets the old one: Shift and Alt intersect, Shift adds, Alt
// subtracts, neither replaces.
inline SelectionMode selectionModeOf(Qt::KeyboardModifiers modifiers)
{
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool alt = modifiers & Qt::AltModifier;
    if (shift && alt)
        return SelectionMode::intersect;
    if (shift)
        return SelectionMode::add;
    if (alt)
        return SelectionMode::subtract;
    return SelectionMode::replace;
}

} // namespace CanvasDrag
