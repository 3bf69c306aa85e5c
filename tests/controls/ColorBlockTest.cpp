/*
 * Checks ColorBlock, which joins four colour chips, a coin board and the transparency, swap and
 * reset buttons around the same settings. The tests work in both directions: they change a setting
 * and look at the chips and buttons, or click a control and read the settings and the stored
 * values. Clicking a chip opens a popover with a colour picker, and its whole cycle of opening,
 * closing and opening again is followed on both sides of the window.
 */
#include "controls/ColorBlock.h"

#include "ControlsFixture.h"
#include "controls/CoinBoard.h"
#include "controls/ColorChip.h"
#include "controls/LMColorPicker.h"
#include "controls/Popover.h"
#include "controls/SaturationField.h"
#include "objects/ColorString.h"
#include "panels/smallviews/CoinButton.h"
#include "panels/smallviews/PanelSide.h"
#include "support/TestImages.h"
#include "support/WidgetGrab.h"

#include <QApplication>
#include <QTest>

namespace {

class ColorBlockFixture : public ControlsFixture {
protected:
    void SetUp() override
    {
        ControlsFixture::SetUp();
        block = new ColorBlock(*settings);
        showInWindow(block);
    }
    // The index must be 0 to 3, for the left, right, text and back chip in that order, as the
    // result is dereferenced unchecked.
    ColorChip &chip(int i) { return *block->chip(i); }
    void clickChip(ColorChip &c)
    {
        // Aims at the middle because the swatch reacts only inside its circle. The events are then
        // processed so that a popover can appear before the caller looks for it.
        QTest::mouseClick(c.swatch(), Qt::LeftButton, {}, c.swatch()->rect().center());
        QApplication::processEvents();
    }

    ColorBlock *block = nullptr;
};

// Goes from off to on: the chip is dim while the style is none, and choosing a colour in its
// picker sets the style to rounded, which restores full opacity and the shorter tip.
TEST_F(ColorBlockFixture, TheBackChipFadesWhileTheBackFillIsOffAndAChosenColourTurnsItOn)
{
    settings->setBackStyle(BackStyle::none);
    EXPECT_TRUE(chip(3).isDim());
    EXPECT_EQ(chip(3).toolTip(),
              QStringLiteral("Back fill behind text, shapes and stamps (now off). Choosing a color turns it on."));
    for (const double ratio : {1.0, 2.0}) {
        const QImage image = WidgetGrab::render(*chip(3).swatch(), ratio);
        const QColor middle = TestImages::pixel(image, int(14 * ratio), int(14 * ratio));
        // 0.35 * 255 = 89.25, hence 89 with a little room for rounding.
        EXPECT_NEAR(middle.alpha(), 89, 2) << ratio;  // 35 % of an opaque colour
    }

    clickChip(chip(3));
    ASSERT_TRUE(chip(3).picker());
    EXPECT_EQ(chip(3).picker()->target(), ColorTarget::back);
    SaturationField *field = chip(3).picker()->field();
    // Any point in the field chooses a colour, and choosing one is what turns the fill on; opening
    // the picker is not enough to count as a choice.
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(200, 20));
    EXPECT_EQ(settings->backStyle(), BackStyle::rounded);
    EXPECT_FALSE(chip(3).isDim());
    EXPECT_EQ(chip(3).toolTip(), QStringLiteral("Back fill behind text, shapes and stamps. Click to choose."));
    EXPECT_EQ(chip(3).color(), settings->back());
    const QImage image = WidgetGrab::render(*chip(3).swatch(), 1);
    EXPECT_EQ(TestImages::pixel(image, 14, 14).alpha(), 255);
}

// Only an alpha of exactly 0 selects the button, whatever the red, green and blue beneath it. An
// alpha of 0.01 looks clear but does not count.
TEST_F(ColorBlockFixture, TheTransparencyButtonIsSelectedExactlyForAClearLeftColour)
{
    struct Case {
        QColor left;
        bool selected;
    };
    const Case cases[] = {
        {QColor(255, 0, 0, 0), true},
        {QColor::fromRgbF(0.2f, 0.4f, 0.6f, 0.0f), true},
        {QColor::fromRgbF(0, 0, 0, 0.01f), false},
        {QColor(Qt::black), false},
    };
    for (const Case &c : cases) {
        settings->setPrimary(c.left);
        EXPECT_EQ(block->transparencyButton()->isSelected(), c.selected) << hexString(c.left).toStdString();
    }
    settings->setPrimary(Qt::red);
    QTest::mouseClick(block->transparencyButton(), Qt::LeftButton, {}, QPoint(11, 11));
    // The button writes clear black, so the red that was there is gone and not merely hidden. The
    // stored text then needs eight digits to hold the alpha.
    EXPECT_EQ(settings->primary(), QColor::fromRgbF(0, 0, 0, 0));
    EXPECT_EQ(stored("LMLeftColor"), QStringLiteral("#00000000"));
    EXPECT_TRUE(block->transparencyButton()->isSelected());

    settings->setSecondary(Qt::blue);
    // The swap moves clear black to the right. The button watches the left colour alone, so it is
    // deselected although a clear colour is still in use.
    QTest::mouseClick(block->swapButton(), Qt::LeftButton, {}, QPoint(11, 11));
    EXPECT_EQ(settings->secondary().alpha(), 0);
    EXPECT_EQ(settings->primary(), QColor(Qt::blue));
    EXPECT_FALSE(block->transparencyButton()->isSelected());
    EXPECT_EQ(chip(0).color(), QColor(Qt::blue));
    EXPECT_EQ(chip(1).color().alpha(), 0);
}

// All the colours start away from black and white, so each one the button resets is seen to
// change, and the back fill is seen to keep both its colour and its style.
TEST_F(ColorBlockFixture, BlackAndWhiteLeavesTheBackFillAlone)
{
    settings->setPrimary(Qt::red);
    settings->setSecondary(Qt::green);
    settings->setTextColor(Qt::blue);
    settings->setBack(QColor(0x12, 0x34, 0x56));
    settings->setBackStyle(BackStyle::oval);
    QTest::mouseClick(block->resetButton(), Qt::LeftButton, {}, QPoint(11, 11));
    EXPECT_EQ(settings->primary(), QColor(Qt::black));
    EXPECT_EQ(settings->secondary(), QColor(Qt::white));
    EXPECT_EQ(settings->textColor(), QColor(Qt::black));
    EXPECT_EQ(settings->back(), QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(settings->backStyle(), BackStyle::oval);
    EXPECT_EQ(stored("LMLeftColor"), QStringLiteral("#000000"));
    EXPECT_EQ(stored("LMRightColor"), QStringLiteral("#FFFFFF"));
    EXPECT_EQ(stored("LMTextColor"), QStringLiteral("#000000"));
}

TEST_F(ColorBlockFixture, ThePickerOpensTowardsTheCanvasAndASecondClickClosesIt)
{
    window->move(400, 40);  // room on either side on the 800-point screen
    QApplication::processEvents();
    for (const bool onRight : {false, true}) {
        SCOPED_TRACE(onRight);
        // The popover opens away from the panel's edge of the window: a panel on the right puts it
        // on the leading side, left of the swatch, and a panel on the left puts it right of the
        // swatch.
        setPanelIsOnRight(window.get(), onRight);
        clickChip(chip(0));
        Popover *popover = chip(0).popover();
        ASSERT_TRUE(popover);
        ASSERT_TRUE(popover->isVisible());
        EXPECT_EQ(popover->side(), onRight ? Popover::Side::leading : Popover::Side::trailing);
        // Popover geometry is in screen coordinates, so the swatch is mapped to them before the
        // two are compared.
        const QRect swatch(chip(0).swatch()->mapToGlobal(QPoint(0, 0)), chip(0).swatch()->size());
        if (onRight) {
            EXPECT_LE(popover->geometry().right(), swatch.left());
        } else {
            EXPECT_GE(popover->geometry().left(), swatch.right());
        }
        EXPECT_EQ(popover->parentWidget(), window.get());
        EXPECT_TRUE(QLatin1String(popover->metaObject()->className()).contains(QLatin1String("Popover")));

        // The QPointer turns null once the popover is destroyed, which the wait below relies on;
        // the plain pointer could not show that.
        QPointer<Popover> open = popover;
        clickChip(chip(0));  // the outside click closes it and goes no further
        ASSERT_TRUE(waitUntil([&] { return !open; }));
        EXPECT_FALSE(chip(0).popover());
        // A third click opens it again, which proves that the second left no blocked state behind.
        // Escape then closes it, so the next round starts with no popover.
        clickChip(chip(0));
        ASSERT_TRUE(chip(0).popover());
        QTest::keyClick(chip(0).popover(), Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return !chip(0).popover(); }));
    }
}

TEST_F(ColorBlockFixture, ChipsAreNamedForTheirColourAndTakeNoFocus)
{
    const char *names[] = {"Left color", "Right color", "Text color", "Back color"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(chip(i).accessibleName(), QString::fromLatin1(names[i]));
        EXPECT_EQ(chip(i).swatch()->focusPolicy(), Qt::NoFocus);
    }
    EXPECT_EQ(block->board()->size(), QSize(246, 132));
    // A click in a corner of the swatch, outside its circle, opens nothing.
    QTest::mouseClick(chip(0).swatch(), Qt::LeftButton, {}, QPoint(2, 2));
    QApplication::processEvents();
    EXPECT_FALSE(chip(0).popover());
}

} // namespace
