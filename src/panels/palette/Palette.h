#pragma once

#include <QColor>
#include <QPalette>
#include <QRgb>

// One colour of the interface palette: a dark and a light sRGB value, always opaque. Nothing
// holds a resolved QColor for later: painting code asks for the colour when it draws, so a
// switch of the system palette only needs a repaint.
class PaletteColor {
public:
    constexpr PaletteColor(QRgb dark, QRgb light) : m_dark(dark), m_light(light) {}

    constexpr QRgb dark() const { return m_dark; }
    constexpr QRgb light() const { return m_light; }

    // The value for the appearance `palette` shows.
    QColor resolve(const QPalette &palette) const;
    // The value for the application's current palette.
    QColor resolve() const;

private:
    QRgb m_dark;
    QRgb m_light;
};

// The six colours every window, panel and the canvas draw from.
struct Palette {
    static constexpr PaletteColor accent{0x27C4BC, 0x0B8F89};
    static constexpr PaletteColor window{0x22262E, 0xF4F1EA};
    static constexpr PaletteColor card{0x2D333D, 0xFFFDF8};
    static constexpr PaletteColor border{0x3B424E, 0xDDD6C8};
    static constexpr PaletteColor orange{0xFF922B, 0xE8590C};
    static constexpr PaletteColor backdrop{0x15181D, 0xD3CDBF};

    // The dark appearance: the palette's window colour is darker than its window text. Anything
    // else, equal colours included, counts as light.
    static bool isDark(const QPalette &palette);
};
