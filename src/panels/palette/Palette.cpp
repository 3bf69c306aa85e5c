#include "panels/palette/Palette.h"

#include <QGuiApplication>

QColor PaletteColor::resolve(const QPalette &palette) const
{
    return QColor::fromRgb(Palette::isDark(palette) ? m_dark : m_light);
}

QColor PaletteColor::resolve() const
{
    return resolve(QGuiApplication::palette());
}

bool Palette::isDark(const QPalette &palette)
{
    return palette.color(QPalette::Window).lightnessF()
        < palette.color(QPalette::WindowText).lightnessF();
}
