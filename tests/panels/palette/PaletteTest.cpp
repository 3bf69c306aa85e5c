/*
 * Resolves the named colours against light, dark and grey palettes and compares them with literal
 * values. A colour can be asked with an explicit palette or with none, in which case it follows
 * the application palette that a scoped guard has put in place. The last test takes the same path
 * through a widget's paint event.
 */
#include "panels/palette/Palette.h"

#include "support/TestImages.h"
#include "support/TestPalettes.h"

#include <QApplication>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

struct ColourCase {
    const char *name;
    // A reference, so the table binds to the palette's own objects and no colour is resolved
    // before the test runs.
    const PaletteColor &colour;
    QRgb dark;
    QRgb light;
};

const ColourCase colourCases[] = {
    {"accent", Palette::accent, 0x27C4BC, 0x0B8F89},
    {"window", Palette::window, 0x22262E, 0xF4F1EA},
    {"card", Palette::card, 0x2D333D, 0xFFFDF8},
    {"border", Palette::border, 0x3B424E, 0xDDD6C8},
    {"orange", Palette::orange, 0xFF922B, 0xE8590C},
    {"backdrop", Palette::backdrop, 0x15181D, 0xD3CDBF},
};

TEST(Palette, EachColourResolvesItsDarkAndLightValueOpaque)
{
    for (const ColourCase &c : colourCases) {
        SCOPED_TRACE(c.name);
        const QColor dark = c.colour.resolve(TestPalettes::dark());
        const QColor light = c.colour.resolve(TestPalettes::light());
        // rgb() carries 0xFF in its top byte, so the mask turns 0xFF27C4BC into the 0x27C4BC of
        // the table. Alpha is checked apart below.
        EXPECT_EQ(dark.rgb() & 0xFFFFFF, c.dark);
        EXPECT_EQ(light.rgb() & 0xFFFFFF, c.light);
        EXPECT_EQ(dark.alpha(), 255);
        EXPECT_EQ(light.alpha(), 255);
    }
}

TEST(Palette, FollowsTheApplicationPaletteAtEachAsk)
{
    // Bound once, before either switch: a value kept from the first resolve() would fail in the
    // second block.
    const PaletteColor &accent = Palette::accent;
    {
        TestPalettes::ScopedAppPalette dark(TestPalettes::dark());
        EXPECT_EQ(accent.resolve(), QColor(0x27, 0xC4, 0xBC));
        EXPECT_EQ(Palette::backdrop.resolve(), QColor(0x15, 0x18, 0x1D));
    }
    {
        TestPalettes::ScopedAppPalette light(TestPalettes::light());
        EXPECT_EQ(accent.resolve(), QColor(0x0B, 0x8F, 0x89));
        EXPECT_EQ(Palette::backdrop.resolve(), QColor(0xD3, 0xCD, 0xBF));
    }
}

TEST(Palette, AnAppearanceThatIsNeitherDarkNorLightGetsTheLightValues)
{
    QPalette grey;
    // Window and text share one grey, so neither is darker than the other and the tie must fall to
    // light.
    grey.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
    grey.setColor(QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    EXPECT_FALSE(Palette::isDark(grey));
    EXPECT_EQ(Palette::card.resolve(grey), QColor(0xFF, 0xFD, 0xF8));
}

// A widget that paints with the palette at paint time: a palette switch shows on the next
// paint with no other step.
class BackdropSwatch : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Palette::backdrop.resolve(palette()));
    }
};

TEST(Palette, AWidgetPaintingWithItRepaintsInTheOtherValueAfterASwitch)
{
    BackdropSwatch swatch;
    swatch.resize(8, 8);
    {
        TestPalettes::ScopedAppPalette light(TestPalettes::light());
        EXPECT_EQ(TestImages::pixel(swatch.grab().toImage(), 4, 4), QColor(0xD3, 0xCD, 0xBF));
    }
    {
        TestPalettes::ScopedAppPalette dark(TestPalettes::dark());
        EXPECT_EQ(TestImages::pixel(swatch.grab().toImage(), 4, 4), QColor(0x15, 0x18, 0x1D));
    }
}

} // namespace
