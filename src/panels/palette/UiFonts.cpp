/*
 * Starts from the application's font or the system's fixed-width one and overrides just its pixel
 * size and weight.
 */
#include "panels/palette/UiFonts.h"

#include <QFontDatabase>
#include <QGuiApplication>

#include <algorithm>

namespace {

QFont sized(QFont font, int pixels, QFont::Weight weight)
{
    // QFont accepts only sizes above zero, so 0 or -3 becomes 1.
    font.setPixelSize(std::max(1, pixels));
    font.setWeight(weight);
    return font;
}

} // namespace

QFont uiFont(int pixels, QFont::Weight weight)
{
    return sized(QGuiApplication::font(), pixels, weight);
}

QFont monospacedDigitFont(int pixels, QFont::Weight weight)
{
    return uiFont(pixels, weight);
}

QFont monospacedFont(int pixels, QFont::Weight weight)
{
    return sized(QFontDatabase::systemFont(QFontDatabase::FixedFont), pixels, weight);
}
