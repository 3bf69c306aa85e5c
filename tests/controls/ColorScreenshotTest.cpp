/*
 * Renders the colour, look and stamp controls under a light and then a dark application palette
 * and saves a picture of each, with the same fixed settings on each run. The fixture fills those
 * settings, and its host function wraps a control in a panel-coloured frame that is grabbed whole;
 * the popover is grabbed on its own. For each look the scoped palette comes first, then the
 * widgets are built and shown, pending events run so that layout and painting settle, and the
 * picture is saved. The assertions cover setup steps; no pixels are compared here.
 */
#include "controls/ColorBlock.h"
#include "controls/ColorChip.h"
#include "controls/LMColorPicker.h"
#include "controls/LookButton.h"
#include "controls/LookCard.h"
#include "controls/Popover.h"
#include "controls/StampButton.h"
#include "controls/StampPicker.h"
#include "objects/PresetStamp.h"
#include "objects/StampStore.h"
#include "support/TestImages.h"

#include "ControlsFixture.h"
#include "panels/palette/Palette.h"
#include "support/TestPalettes.h"
#include "support/WidgetGrab.h"

#include <QApplication>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

namespace {

class ColorScreenshots : public ControlsFixture {
protected:
    void SetUp() override
    {
        ControlsFixture::SetUp();
        settings->setPrimary(QColor(0xE5, 0x38, 0x3B));
        settings->setSecondary(QColor(0x2F, 0x6F, 0xED));
        settings->setTextColor(QColor(0x17, 0x75, 0x3F));
        settings->setBack(QColor(0xFF, 0xF4, 0xB8));
        settings->setBackStyle(BackStyle::none);
        settings->setCustomColors({QColor(0x12, 0x34, 0x56), QColor(0xAB, 0xCD, 0xEF), QColor(255, 128, 0, 128),
                                   QColor(0x2F, 0x6F, 0xED)});
        settings->setRecentColors({QColor(0xE5, 0x38, 0x3B), QColor(0x99, 0x33, 0x66)});
    }
    // A panel-coloured host for a control.
    std::unique_ptr<QWidget> host(QWidget *content)
    {
        auto frame = std::make_unique<QWidget>();
        frame->setAutoFillBackground(true);
        QPalette windowColour = frame->palette();
        // Resolved against the palette the frame took from the application, so host must be called
        // while the scoped palette is in force, or the frame gets the other look's colour.
        windowColour.setColor(QPalette::Window, Palette::window.resolve(windowColour));
        frame->setPalette(windowColour);
        auto *layout = new QVBoxLayout(frame.get());
        layout->setContentsMargins(12, 12, 12, 12);
        // The layout makes the content a child of the frame, so the returned pointer owns both.
        layout->addWidget(content);
        frame->adjustSize();
        return frame;
    }
};

// The block with the left colour's solid ring and the right one's dashed ring, light and dark;
// the picker for each target; the picker in its popover, opened from the left chip.
TEST_F(ColorScreenshots, BlockPickerAndPopover)
{
    for (const bool dark : {false, true}) {
        // Declared before the widgets, so it is destroyed after those the loop body owns.
        TestPalettes::ScopedAppPalette palette(dark ? TestPalettes::dark() : TestPalettes::light());
        const QString look = dark ? QStringLiteral("dark") : QStringLiteral("light");
        auto block = host(new ColorBlock(*settings));
        block->show();
        QApplication::processEvents();
        WidgetGrab::saveScreenshots(*block, QStringLiteral("color-block-%1").arg(look));
        for (ColorTarget target : allCases<ColorTarget>()) {
            auto picker = host(new LMColorPicker(*settings, target));
            picker->show();
            QApplication::processEvents();
            WidgetGrab::saveScreenshots(*picker, QStringLiteral("color-picker-%1-%2").arg(rawValue(target).toLower(), look));
        }
        auto *chipBlock = new ColorBlock(*settings);
        // Replaces the fixture's window, which on the second pass deletes the first pass's block
        // with it.
        showInWindow(chipBlock);
        window->move(60, 40);
        QApplication::processEvents();
        chipBlock->chip(0)->togglePicker();
        Popover *popover = chipBlock->chip(0)->popover();
        ASSERT_TRUE(popover);
        QApplication::processEvents();
        WidgetGrab::saveScreenshots(*popover, QStringLiteral("color-popover-%1").arg(look),
                                    WidgetGrab::Background::transparent);
        // Closed before the next pass replaces the window its chip lives in.
        popover->close();
        QApplication::processEvents();
    }
}

} // namespace

namespace {

// The look card for the rectangle (with the back-fill row), shadow off and on, light and dark.
TEST_F(ColorScreenshots, LookCardShadowOffAndOn)
{
    settings->setTool(Tool::rectangle);
    settings->setBackStyle(BackStyle::rounded);
    for (const bool dark : {false, true}) {
        TestPalettes::ScopedAppPalette palette(dark ? TestPalettes::dark() : TestPalettes::light());
        for (const bool shadow : {false, true}) {
            settings->setHasShadow(shadow);
            auto card = host(new LookCard(*settings));
            card->show();
            QApplication::processEvents();
            WidgetGrab::saveScreenshots(*card, QStringLiteral("look-card-shadow-%1-%2")
                                                   .arg(shadow ? QStringLiteral("on") : QStringLiteral("off"),
                                                        dark ? QStringLiteral("dark") : QStringLiteral("light")));
        }
        // The inner loop ends with the shadow on, so with a rounded back fill and the rectangle
        // tool the button is taken in its lit state.
        auto button = host(new LookButton(*settings));
        button->show();
        QApplication::processEvents();
        WidgetGrab::saveScreenshots(*button, QStringLiteral("look-button-%1").arg(dark ? QStringLiteral("dark") : QStringLiteral("light")));
    }
}

} // namespace

namespace {

// The stamp picker with ten stamps of the user's (three of them pictures), the current one lit,
// and the stamp button, light and dark.
TEST_F(ColorScreenshots, StampPickerWithTenOfYourOwn)
{
    StampStore store(TestImages::freshFolder(QStringLiteral("stamps")));
    for (int i = 0; i < 7; ++i) {
        // With i from 0 to 6 this takes presets 0, 5, 10 and so on up to 30. The aspect then runs
        // from 1.0 to 1.6, so the seven differ in shape as well.
        StampArt a = art(allCases<PresetStamp>()[(i * 5) % 36]);
        a.aspect = 1 + i / 10.0;
        ASSERT_TRUE(store.add(a));
    }
    for (const QColor colour : {QColor(0xE5, 0x38, 0x3B), QColor(0x2F, 0x6F, 0xED), QColor(0xFF, 0xD6, 0x0A)}) {
        QImage picture(40, 40, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so it is cleared before painting. The circle spans
        // 4 to 36 and its 2-wide pen reaches 3 to 37, inside the 40 by 40 picture.
        picture.fill(Qt::transparent);
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(colour);
        p.setPen(QPen(Qt::black, 2));
        p.drawEllipse(QRectF(4, 4, 32, 32));
        // The painter has to let go of the image before fromPicture reads it.
        p.end();
        ASSERT_TRUE(store.add(*StampArt::fromPicture(picture)));
    }
    // Index 2 is none of the indices added above, so the current stamp is chosen from the presets
    // and not from the custom ones.
    settings->setStamp(art(allCases<PresetStamp>()[2]));
    for (const bool dark : {false, true}) {
        TestPalettes::ScopedAppPalette palette(dark ? TestPalettes::dark() : TestPalettes::light());
        const QString look = dark ? QStringLiteral("dark") : QStringLiteral("light");
        auto picker = host(new StampPicker(*settings, store, {}));
        picker->show();
        QApplication::processEvents();
        WidgetGrab::saveScreenshots(*picker, QStringLiteral("stamp-picker-%1").arg(look));
        auto button = host(new StampButton(*settings, store));
        button->show();
        QApplication::processEvents();
        WidgetGrab::saveScreenshots(*button, QStringLiteral("stamp-button-%1").arg(look));
    }
}

} // namespace
