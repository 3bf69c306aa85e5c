/*
 * Checks that the look button, the card in its popover and the tool settings stay in step, in both
 * directions. The fixture starts each test from a known state, and the tests then change the
 * settings and read the widgets, or work the widgets and read the settings. Whether a back fill
 * counts depends on the kind of object in play, while a shadow counts for any kind, and several
 * checks turn on that difference.
 */
#include "controls/LookButton.h"
#include "controls/LookCard.h"

#include "ControlsFixture.h"
#include "controls/ColorChip.h"
#include "controls/Popover.h"
#include "controls/ValueSlider.h"
#include "support/TestImages.h"
#include "support/WidgetGrab.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QTest>

namespace {

class LookFixture : public ControlsFixture {
protected:
    void SetUp() override
    {
        ControlsFixture::SetUp();
        settings->setTool(Tool::pencil);
        settings->setObjectKind(std::nullopt);
        settings->setBackStyle(BackStyle::none);
        settings->setHasShadow(false);
        // Blur, distance and strength, in that order; the tests read these back as 8, 5 and 50 %.
        settings->setShadow(ObjectShadow{8, 5, 0.5});
    }
};

TEST_F(LookFixture, TheBackFillRowShowsForKindsThatTakeABacking)
{
    struct Case {
        const char *name;
        Tool tool;
        std::optional<Tool> editing;
        bool row;
    };
    // The kind being edited wins over the chosen tool: with the pencil and an edited rectangle the
    // row shows, with the text tool and an edited loupe it does not.
    const Case cases[] = {
        {"pencil", Tool::pencil, std::nullopt, false},
        {"rectangle", Tool::rectangle, std::nullopt, true},
        {"text", Tool::text, std::nullopt, true},
        {"an edited rectangle under the pencil", Tool::pencil, Tool::rectangle, true},
        {"an edited loupe under the text tool", Tool::text, Tool::loupe, false},
    };
    auto *card = new LookCard(*settings);
    showInWindow(card);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        settings->setTool(c.tool);
        settings->setObjectKind(c.editing);
        // One card serves every case, so it has to follow the settings. Pending events run first
        // so that the layout has moved the rows before their geometry is read.
        QApplication::processEvents();
        EXPECT_EQ(card->backFillRow()->isVisible(), c.row);
        EXPECT_TRUE(card->shadowToggle()->isVisible());
        // The card begins with the row, or with "Shadow".
        QWidget *first = c.row ? card->backFillRow() : static_cast<QWidget *>(card->shadowToggle());
        EXPECT_EQ(first->geometry().top(), 14);
    }
    EXPECT_EQ(card->width(), 300);
}

TEST_F(LookFixture, TheButtonIsLitByAShadowForAnyKindAndByABackFillOnlyWhereOneIsTaken)
{
    LookButton button(*settings);
    EXPECT_FALSE(button.isLit());
    EXPECT_EQ(button.symbol(), QStringLiteral("square.on.square"));
    settings->setHasShadow(true);
    EXPECT_TRUE(button.isLit());
    EXPECT_EQ(button.symbol(), QStringLiteral("square.fill.on.square.fill"));
    settings->setHasShadow(false);
    settings->setBackStyle(BackStyle::box);
    EXPECT_FALSE(button.isLit()) << "the pencil takes no backing";
    settings->setTool(Tool::ellipse);
    EXPECT_TRUE(button.isLit());
    EXPECT_EQ(button.toolTip(), QStringLiteral("Back fill, shadow and smooth edges"));
}

TEST_F(LookFixture, NoBackFillTurnsTheLightOffUnlessTheShadowIsOn)
{
    settings->setTool(Tool::rectangle);
    settings->setBackStyle(BackStyle::rounded);
    auto *button = new LookButton(*settings);
    showInWindow(button);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(button->popover());
    auto *card = qobject_cast<LookCard *>(button->popover()->content());
    ASSERT_TRUE(card);
    EXPECT_EQ(card->backStylePicker()->currentText(), QStringLiteral("Rounded Box"));
    card->backStylePicker()->setCurrentIndex(0);
    // QComboBox sends activated for a user's choice but not for setCurrentIndex, so the test emits
    // it to stand in for one.
    Q_EMIT card->backStylePicker()->activated(0);
    EXPECT_EQ(settings->backStyle(), BackStyle::none);
    EXPECT_FALSE(button->isLit());
    settings->setHasShadow(true);
    // Chooses a back fill and then none again with the shadow on: the light stays, now owed to the
    // shadow alone.
    card->backStylePicker()->setCurrentIndex(2);
    Q_EMIT card->backStylePicker()->activated(2);
    card->backStylePicker()->setCurrentIndex(0);
    Q_EMIT card->backStylePicker()->activated(0);
    EXPECT_TRUE(button->isLit());
}

TEST_F(LookFixture, SlidersStoreWholeNumbersAndRowsReadThem)
{
    settings->setHasShadow(true);
    auto *card = new LookCard(*settings);
    showInWindow(card);
    EXPECT_EQ(card->valueLabel(2)->text(), QStringLiteral("50 %"));
    EXPECT_EQ(card->valueLabel(0)->text(), QStringLiteral("8 px"));
    // Where a drag leaves the slider: Softness at 12.4, Strength at 73.6.
    card->slider(0)->setValue(int(std::lround(12.4 / 40 * 10000)));
    // Position 3100 of 10000 on a range of 0 to 40 is 12.4, stored as 12.
    EXPECT_EQ(settings->shadow().blur, 12);
    EXPECT_EQ(card->valueLabel(0)->text(), QStringLiteral("12 px"));
    // Strength runs from 5 to 100, so 73.6 is position 7221; that reads back as about 73.6, rounds
    // to 74 and is stored as 0.74.
    card->slider(2)->setValue(int(std::lround((73.6 - 5) / 95 * 10000)));
    EXPECT_DOUBLE_EQ(settings->shadow().strength, 0.74);
    EXPECT_EQ(card->valueLabel(2)->text(), QStringLiteral("74 %"));
    settings->setShadow(ObjectShadow{8, 5, 0.57});
    EXPECT_EQ(card->valueLabel(2)->text(), QStringLiteral("57 %"));
    // Fractions such as 0.57 times 100 land just under the whole number in floating point, where
    // truncating would give 56.
    for (int percent = 5; percent <= 100; ++percent)
        EXPECT_EQ(LookCard::strengthPercent(percent / 100.0), percent);

    // A real drag on Distance moves it in whole points.
    ValueSlider *distance = card->slider(1);
    QTest::mousePress(distance, Qt::LeftButton, {}, QPoint(distance->width() / 2, distance->height() / 2));
    QTest::mouseRelease(distance, Qt::LeftButton, {}, QPoint(distance->width() / 2, distance->height() / 2));
    EXPECT_NE(settings->shadow().distance, 5);
    EXPECT_EQ(settings->shadow().distance, std::round(settings->shadow().distance));
}

TEST_F(LookFixture, WithTheShadowOffTheRowsAreFadedAndDeaf)
{
    auto *card = new LookCard(*settings);
    showInWindow(card);
    EXPECT_FALSE(card->shadowRows()->isEnabled());
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(card->shadowRows()->graphicsEffect());
    ASSERT_TRUE(effect);
    EXPECT_TRUE(effect->isEnabled());
    EXPECT_DOUBLE_EQ(effect->opacity(), 0.45);
    // The rows are disabled, so a click near the slider's left end leaves the blur at 8.
    QTest::mouseClick(card->slider(0), Qt::LeftButton, {}, QPoint(5, card->slider(0)->height() / 2));
    EXPECT_EQ(settings->shadow().blur, 8);

    QTest::mouseClick(card->shadowToggle(), Qt::LeftButton, {}, QPoint(8, card->shadowToggle()->height() / 2));
    EXPECT_TRUE(settings->hasShadow());
    EXPECT_TRUE(card->shadowRows()->isEnabled());
    EXPECT_FALSE(effect->isEnabled());
    QTest::mouseClick(card->smoothToggle(), Qt::LeftButton, {}, QPoint(8, card->smoothToggle()->height() / 2));
    // The fixture does not set the antialias value, so the check asks for agreement rather than a
    // fixed state.
    EXPECT_EQ(settings->antialias(), card->smoothToggle()->isChecked());
}

} // namespace
