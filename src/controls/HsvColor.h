#pragma once

#include <QColor>

// A colour as hue, saturation, brightness and opacity, each 0 to 1, worked out by the picker's
// own formulas on the sRGB components (QColor's HSV rounds to whole degrees and 8 bits).
struct HsvColor {
    double hue = 0;         // 0 ≤ hue < 1; −1 for a grey, which has none
    double saturation = 0;
    double brightness = 0;
    double alpha = 1;

    // The colour's sRGB components (it is converted first).
    static HsvColor of(const QColor &color);
    // The sRGB colour; a hue of 1 or more turns round, a negative one counts as 0.
    QColor color() const;
};
