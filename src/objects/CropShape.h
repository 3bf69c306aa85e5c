#pragma once

#include "platform/EnumTable.h"

#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

// Aspect constraints of the crop frame.
enum class CropShape { free, picture, square, wide4x3, wide3x2, wide16x9, tall3x4, tall2x3, tall9x16 };

QString rawValue(CropShape shape);
template <>
std::optional<CropShape> fromRawValue<CropShape>(QStringView text);
template <>
const QList<CropShape> &allCases<CropShape>();

QString title(CropShape shape);
// Width ÷ height; none for the free shape. `picture` follows the canvas as it is now.
std::optional<double> ratio(CropShape shape, double canvasWidth, double canvasHeight);

// The largest rectangle of `ratio` inside `bounds`, centred on `centre` (the middle of the
// bounds when none) and moved inside. Whole-number sizes of at least 1.
QRectF fittedRect(std::optional<QPointF> centre, double ratio, const QRectF &bounds);

// The crop frame after dragging handle `handle` (0…7 counter-clockwise from the bottom-left
// corner; above 7 acts as 1) of `rect` to `point`, keeping `ratio` and staying inside `bounds`.
QRectF draggedCropRect(int handle, const QRectF &rect, QPointF point, double ratio, const QRectF &bounds);
