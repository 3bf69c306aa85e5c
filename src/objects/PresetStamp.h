#pragma once

#include "objects/StampArt.h"
#include "platform/EnumTable.h"

#include <QPainterPath>
#include <QString>

// The 36 built-in stamp shapes, in the order every stamp menu and picker lists them. The raw
// value is the case name.
enum class PresetStamp {
    check,
    cross,
    plus,
    minus,
    question,
    exclamation,
    star,
    spark,
    burst,
    heart,
    bolt,
    drop,
    arrow,
    twoWay,
    chevron,
    bentArrow,
    pin,
    flag,
    triangle,
    diamond,
    pentagon,
    hexagon,
    ring,
    target,
    sun,
    moon,
    cloud,
    leaf,
    flower,
    paw,
    smile,
    sad,
    house,
    crown,
    ribbon,
    tag,
};

QString rawValue(PresetStamp preset);
template <>
std::optional<PresetStamp> fromRawValue<PresetStamp>(QStringView text);
template <>
const QList<PresetStamp> &allCases<PresetStamp>();

// The menu title.
QString title(PresetStamp preset);

// The shape in its design box, 0 to 100 on both axes with y growing upwards, to be filled with
// the winding rule. Built afresh on every call.
QPainterPath path(PresetStamp preset);

// The outline art of the shape, from a table built once, for all presets, the first time any
// preset's art is asked for; safe from any thread.
const StampArt &art(PresetStamp preset);
