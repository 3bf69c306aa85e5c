/*
 * Maps the nine anchors to the numbers 0 to 8 and to fractions of the canvas, relying on the enum
 * running row by row from the top left.
 */
#include "model/CanvasAnchor.h"

int rawValue(CanvasAnchor anchor)
{
    return static_cast<int>(anchor);
}

std::optional<CanvasAnchor> canvasAnchorFromRawValue(int raw)
{
    if (raw < 0 || raw > 8)
        return std::nullopt;
    return static_cast<CanvasAnchor>(raw);
}

template <>
const QList<CanvasAnchor> &allCases<CanvasAnchor>()
{
    static const QList<CanvasAnchor> cases = [] {
        QList<CanvasAnchor> list;
        for (int i = 0; i <= 8; ++i)
            list.append(static_cast<CanvasAnchor>(i));
        return list;
    }();
    return cases;
}

double fx(CanvasAnchor anchor)
{
    return (static_cast<int>(anchor) % 3) * 0.5;
}

double fy(CanvasAnchor anchor)
{
    // bottomLeft is 6, and 6 / 3 = 2 gives 0.
    return 1.0 - (static_cast<int>(anchor) / 3) * 0.5;
}
