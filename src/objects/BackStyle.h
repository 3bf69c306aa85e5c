#pragma once

#include "platform/EnumTable.h"

#include <QPainterPath>
#include <QRectF>
#include <QString>

// The shape of the backing drawn behind an object, in picker order.
enum class BackStyle {
    none,     // no backing
    box,      // rectangle
    rounded,  // rectangle with rounded corners
    oval,     // ellipse around the box
};

QString rawValue(BackStyle style);
template <>
std::optional<BackStyle> fromRawValue<BackStyle>(QStringView text);
template <>
const QList<BackStyle> &allCases<BackStyle>();

// The backing path around `rect` with `pad` to spare (canvas coordinates). `none`, and any
// non-finite rectangle or pad, give the empty path.
QPainterPath path(BackStyle style, const QRectF &rect, double pad);

// Corner radius of a `rounded` backing whose grown rectangle is `grown`: max(4, 1.2 × pad),
// held to half the grown width and height.
double roundedBackingRadius(const QRectF &grown, double pad);
