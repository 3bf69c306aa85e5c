/*
 * Checks both directions between colours and their hex text. Formatting gives upper-case digits
 * and adds an alpha pair only for a colour that isn't opaque. Parsing is checked by formatting the
 * result again, so different spellings of a colour meet in one canonical text.
 */
#include "objects/ColorString.h"

#include <gtest/gtest.h>

TEST(ColorString, Formatting)
{
    struct Case { QColor color; const char *text; };
    QColor halfRed(255, 0, 0);
    halfRed.setAlphaF(0.5);
    QColor almostOpaque(0, 128, 255);
    // 0.999 × 255 is about 254.7, which comes out as 255, so the colour counts as opaque and gets
    // no alpha pair.
    almostOpaque.setAlphaF(0.999);
    const Case cases[] = {
        {QColor(255, 0, 0), "#FF0000"},
        {halfRed, "#FF000080"},
        {almostOpaque, "#0080FF"},
        {transparentColor(), "#00000000"},
        {QColor::fromHsv(0, 255, 255), "#FF0000"},
        {QColor::fromCmykF(0, 0, 0, 1), "#000000"},
        // Out-of-range components are clamped before formatting.
        {QColor::fromRgbF(1.5f, -0.25f, 0.5f), "#FF0080"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(hexString(c.color), QString::fromLatin1(c.text));
}

TEST(ColorString, Parsing)
{
    struct Case { const char *text; const char *canonical; };  // null: no colour
    // Outer whitespace and a missing # are accepted, and three digits are doubled (f80 becomes
    // FF8800). The signed and 0x texts have six characters after any #, so a length check alone
    // would let them through to a number parser that may accept them.
    const Case cases[] = {
        {"#ff8000", "#FF8000"}, {"FF8000", "#FF8000"}, {"  #ff8000\n", "#FF8000"},
        {"\tFF8000 ", "#FF8000"}, {"#f80", "#FF8800"}, {"#FF800080", "#FF800080"},
        {"#FF8000FF", "#FF8000"}, {"#00000000", "#00000000"},
        {"##FF8000", nullptr}, {"#FF80", nullptr}, {"#FF80001", nullptr}, {"#GG8000", nullptr},
        {"", nullptr}, {"+FF800", nullptr}, {"0x12AB", nullptr}, {"#-F8000", nullptr},
        {"# FF8000", nullptr},
    };
    for (const Case &c : cases) {
        const auto color = colorFromHex(QString::fromLatin1(c.text));
        if (!c.canonical) {
            EXPECT_FALSE(color) << c.text;
            continue;
        }
        ASSERT_TRUE(color) << c.text;
        EXPECT_EQ(hexString(*color), QString::fromLatin1(c.canonical)) << c.text;
    }
    const auto half = colorFromHex(QStringLiteral("#FF800080"));
    ASSERT_TRUE(half);
    // Hex 80 is 128, so the alpha is 128 / 255, about 0.502 and not exactly one half.
    EXPECT_EQ(half->alpha(), 128);
    EXPECT_NEAR(half->alphaF(), 128.0 / 255.0, 1e-6);
}
