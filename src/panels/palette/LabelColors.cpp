#include "panels/palette/LabelColors.h"

namespace {

QColor faded(const QPalette &palette, double opacity)
{
    QColor colour = primaryLabel(palette);
    colour.setAlphaF(float(colour.alphaF() * opacity));
    return colour;
}

} // namespace

QColor primaryLabel(const QPalette &palette)
{
    return palette.color(QPalette::WindowText);
}

QColor secondaryLabel(const QPalette &palette)
{
    return faded(palette, 0.5);
}

QColor tertiaryLabel(const QPalette &palette)
{
    return faded(palette, 0.26);
}
