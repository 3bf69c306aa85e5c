#pragma once

#include "platform/EnumTable.h"

#include <optional>

// Where the old picture stays when the canvas is resized: fx and fy of 0, 0.5 or 1 along each
// axis (y up, so "top" is fy 1).
enum class CanvasAnchor { topLeft, top, topRight, left, center, right, bottomLeft, bottom, bottomRight };

int rawValue(CanvasAnchor anchor);
std::optional<CanvasAnchor> canvasAnchorFromRawValue(int raw);
template <>
const QList<CanvasAnchor> &allCases<CanvasAnchor>();

double fx(CanvasAnchor anchor);
double fy(CanvasAnchor anchor);
