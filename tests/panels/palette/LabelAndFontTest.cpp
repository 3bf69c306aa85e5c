/*
 * Reads values back from the Qt objects that the colour and font helpers return. The colour test
 * measures each label against the window text of the palette it was made from. The width tests go
 * through QFontMetricsF, so they depend on the font the platform really supplies.
 */
#include "panels/palette/LabelColors.h"
#include "panels/palette/UiFonts.h"

#include "support/TestPalettes.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace {

TEST(LabelColors, FadeThePalettesWindowTextInEitherAppearance)
{
    for (const QPalette &palette : {TestPalettes::light(), TestPalettes::dark()}) {
        const QColor text = palette.color(QPalette::WindowText);
        EXPECT_EQ(primaryLabel(palette), text);
        for (const auto &[colour, opacity] : {std::pair{secondaryLabel(palette), 0.5},
                                              std::pair{tertiaryLabel(palette), 0.26}}) {
            // rgb() reports alpha as opaque, so this compares the colour channels alone. The
            // tolerance below leaves room for 8-bit rounding: 0.26 becomes 66/255, about 0.2588.
            EXPECT_EQ(colour.rgb(), text.rgb());
            EXPECT_NEAR(colour.alphaF(), opacity, 0.005);
        }
    }
}

TEST(UiFonts, TakePixelSizesAndWeights)
{
    const QFont semibold = uiFont(15, QFont::DemiBold);
    EXPECT_EQ(semibold.pixelSize(), 15);
    EXPECT_EQ(semibold.weight(), QFont::DemiBold);
    EXPECT_EQ(semibold.family(), QGuiApplication::font().family());
    EXPECT_EQ(monospacedDigitFont(12, QFont::Medium).weight(), QFont::Medium);
    EXPECT_EQ(monospacedFont(11).pixelSize(), 11);
}

TEST(UiFonts, DigitsKeepTheirWidthAndTheFixedFontIsFixed)
{
    const QFontMetricsF digits(monospacedDigitFont(12, QFont::Medium));
    const double zero = digits.horizontalAdvance(QLatin1Char('0'));
    for (char d = '1'; d <= '9'; ++d)
        EXPECT_DOUBLE_EQ(digits.horizontalAdvance(QLatin1Char(d)), zero) << d;
    const QFontMetricsF fixed(monospacedFont(12));
    // In a proportional font these two letters differ widely, so equal advances show a fixed
    // pitch.
    EXPECT_DOUBLE_EQ(fixed.horizontalAdvance(QLatin1Char('i')), fixed.horizontalAdvance(QLatin1Char('W')));
}

} // namespace
