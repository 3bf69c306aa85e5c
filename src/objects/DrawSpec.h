#pragma once

#include <QColor>
#include <QPainter>
#include <QPainterPath>

#include <optional>

// One drawable shape with everything needed to paint it: the single place where the paint
// rules live (fill before stroke, head in the stroke colour, a colour of alpha 0 erases).
// Paths and colours are implicitly shared, so copies are cheap.
struct DrawSpec {
    QPainterPath path;           // filled and stroked; filled by the non-zero winding rule
    std::optional<QColor> stroke;  // none: no stroke and no head
    std::optional<QColor> fill;    // none: no fill
    double lineWidth = 1;        // canvas units; 0 (or less, or not finite) strokes nothing
    bool dashed = false;         // 3 × lineWidth on, 2 × lineWidth off, from phase 0
    bool antialias = true;
    Qt::PenCapStyle lineCap = Qt::FlatCap;
    Qt::PenJoinStyle lineJoin = Qt::MiterJoin;
    QPainter::CompositionMode blend = QPainter::CompositionMode_SourceOver;
    double alpha = 1;                 // overall opacity, 0 to 1
    std::optional<QPainterPath> head;  // arrow head, filled in the stroke colour after the stroke

    bool operator==(const DrawSpec &other) const = default;

    // Draws `spec` with the painter's current transform, clip and opacity (which multiplies
    // `alpha`), on the thread that owns the painter. The painter's state is the same afterwards. Below alpha 1 the parts are drawn
    // opaque into one group that is laid down once with `alpha`, so crossings do not darken;
    // if either colour has alpha 0 the whole group erases by `alpha`. At alpha 1 a part whose
    // colour has alpha 0 erases what it covers fully and the other part paints with `blend`.
    static void render(QPainter &painter, const DrawSpec &spec);
};
