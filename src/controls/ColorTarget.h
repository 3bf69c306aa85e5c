#pragma once

#include "platform/EnumTable.h"

#include <QColor>
#include <QString>

class ToolSettings;

// Which of the four colours of the settings a colour control edits.
enum class ColorTarget {
    left,   // the left-button colour (LMLeftColor)
    right,  // the right-button colour (LMRightColor)
    back,   // the back fill of new objects (LMBackColor)
    text,   // the words of texts and bubbles (LMTextColor)
};

// "Left", "Right", "Back", "Text".
QString rawValue(ColorTarget target);
template <>
std::optional<ColorTarget> fromRawValue<ColorTarget>(QStringView text);
template <>
const QList<ColorTarget> &allCases<ColorTarget>();

// The target's colour in the settings.
const QColor &targetColor(const ToolSettings &settings, ColorTarget target);
// Sets it (the setter saves it). Choosing a back fill colour turns the back fill on, rounded,
// when it was off.
void chooseTargetColor(ToolSettings &settings, ColorTarget target, const QColor &color);
