/*
 * Checks LMColorPicker, which edits one of four target colours through a saturation field, hue and
 * opacity sliders, a hex field, swatches, saved and recent dots and a screen eyedropper. The
 * fixture sets the colours first and then builds the picker, which loads its target and remembers
 * it as the original. Most tests act on one control and compare the picker's own values with the
 * settings. They also cover the way back, in which a change made elsewhere reloads the picker
 * while the echo of its own write does not.
 */
#include "controls/LMColorPicker.h"

#include "ControlsFixture.h"
#include "controls/CoinBoard.h"
#include "controls/ColorSlider.h"
#include "controls/Dot.h"
#include "controls/HsvColor.h"
#include "controls/SaturationField.h"
#include "controls/SegmentedControl.h"
#include "objects/ColorString.h"
#include "platform/sampler/ScreenColorSampler.h"
#include "support/TestImages.h"
#include "support/WidgetGrab.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

namespace {

QString hex(const QColor &c)
{
    return hexString(c);
}

class PickerFixture : public ControlsFixture {
protected:
    void SetUp() override
    {
        ControlsFixture::SetUp();
        // These must be set before make, because the picker takes its starting and original colour
        // from the settings when it is built.
        settings->setPrimary(QColor(0x33, 0x66, 0xCC));
        settings->setSecondary(QColor(0xFF, 0xCC, 0x00));
        settings->setCustomColors({});
        settings->setRecentColors({});
        make(ColorTarget::left);
    }
    void make(ColorTarget target)
    {
        picker = new LMColorPicker(*settings, target);
        showInWindow(picker);
    }
    void typeHex(const QString &text)
    {
        // Selecting everything makes the typed keys replace the old entry, and Return is what
        // commits them.
        picker->hexField()->setFocus();
        picker->hexField()->selectAll();
        QTest::keyClicks(picker->hexField(), text);
        QTest::keyClick(picker->hexField(), Qt::Key_Return);
    }
    void dragIn(QWidget *widget, QPoint from, QPoint to)
    {
        QTest::mousePress(widget, Qt::LeftButton, {}, from);
        // The move names no changed button but the left one as held, as in a real drag. The end
        // point may lie outside the widget, which is how the tests reach the limits of the fields
        // and sliders.
        QMouseEvent move(QEvent::MouseMove, to, widget->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
        QTest::mouseRelease(widget, Qt::LeftButton, {}, to);
    }
    QMenu *openMenu(QWidget *dot)
    {
        QTest::mouseClick(dot, Qt::RightButton, {}, QPoint(10, 10));
        // Qt delivers the request for a context menu as an event of its own, so it is sent in
        // addition to the right click.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), dot->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(dot, &event);
        // If no menu appears within the wait the result is null, which choose reports as a
        // failure.
        waitUntil([] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()) != nullptr; }, 500);
        return qobject_cast<QMenu *>(QApplication::activePopupWidget());
    }
    void choose(QMenu *menu, const QString &title)
    {
        ASSERT_TRUE(menu);
        for (QAction *action : menu->actions())
            if (action->text() == title) {
                // The title must match exactly. The return follows at once, so the menu's actions
                // are not read again after it has closed.
                action->trigger();
                menu->close();
                return;
            }
        FAIL() << "no item " << title.toStdString();
    }

    LMColorPicker *picker = nullptr;
};

// Opening the picker and switching its target only load values. The settings file is compared byte
// by byte, so even rewriting a colour in another form would be noticed.
TEST_F(PickerFixture, OpensOnItsTargetWithItAsTheOriginalAndWritesNothing)
{
    EXPECT_EQ(picker->width(), 272);
    EXPECT_EQ(picker->hex(), QStringLiteral("#3366CC"));
    EXPECT_EQ(hex(picker->original()), QStringLiteral("#3366CC"));
    EXPECT_EQ(picker->targetControl()->currentIndex(), 0);
    const QString file = store->filePath();
    QFile before(file);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray bytes = before.readAll();

    // Segment 1 is the right colour. Switching also renews the original, which now is the right
    // colour and no longer the left one.
    QTest::mouseClick(picker->targetControl()->segment(1), Qt::LeftButton);
    EXPECT_EQ(picker->target(), ColorTarget::right);
    EXPECT_EQ(hex(picker->original()), QStringLiteral("#FFCC00"));
    EXPECT_EQ(picker->hex(), QStringLiteral("#FFCC00"));
    EXPECT_TRUE(picker->lastWritten().isEmpty());
    QFile after(file);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), bytes) << "switching the target writes nothing";
    EXPECT_EQ(hex(settings->primary()), QStringLiteral("#3366CC"));
    // Every segment title fits or is elided; the picker keeps its width.
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(picker->targetControl()->shownTitle(i).isEmpty());
    EXPECT_EQ(picker->width(), 272);
}

// The picker keeps hue, saturation and brightness as values of their own. A grey or black has no
// hue to compute back, so deriving them from the written colour would lose the chosen one.
TEST_F(PickerFixture, GreysKeepTheHueAndTheSlidersEndsAreExact)
{
    QTest::mouseClick(picker->hueSlider(), Qt::LeftButton, {}, QPoint(62, 9));  // a quarter: hue 0.25
    EXPECT_NEAR(picker->hue(), 62.0 / 248, 1e-9);
    // x = -30 is held at the left edge, which is saturation 0.
    dragIn(picker->field(), QPoint(100, 50), QPoint(-30, 50));  // saturation to 0
    EXPECT_EQ(picker->saturation(), 0);
    // The field is 150 high, so y = 170 is held at the bottom edge, which is brightness 0.
    dragIn(picker->field(), QPoint(100, 170), QPoint(100, 170));  // brightness to 0
    EXPECT_EQ(picker->brightness(), 0);
    dragIn(picker->field(), QPoint(200, 30), QPoint(200, 30));
    EXPECT_NEAR(picker->hue(), 62.0 / 248, 1e-9) << "black and grey kept the chosen hue";
    // The field is 248 wide: 200 / 248 is about 0.806 for the saturation, and 1 - 30 / 150 = 0.8
    // for the brightness.
    EXPECT_NEAR(picker->saturation(), 200.0 / 248, 1e-9);
    EXPECT_NEAR(picker->brightness(), 1 - 30.0 / 150, 1e-9);

    dragIn(picker->hueSlider(), QPoint(100, 9), QPoint(400, 9));
    // The hue stops just short of 1, because 1 would be the same red as 0.
    EXPECT_EQ(picker->hue(), 0.9999);
    dragIn(picker->opacitySlider(), QPoint(100, 9), QPoint(-5, 9));
    EXPECT_EQ(picker->alpha(), 0);
    EXPECT_EQ(settings->primary().alpha(), 0);
    EXPECT_EQ(picker->opacitySlider()->toolTip(), QStringLiteral("Opacity 0%"));
    // The opacity slider spans 248 as well, so 124 is exactly half.
    QTest::mouseClick(picker->opacitySlider(), Qt::LeftButton, {}, QPoint(124, 9));
    EXPECT_EQ(picker->opacitySlider()->toolTip(), QStringLiteral("Opacity 50%"));
}

// Three digits are doubled, so F80 becomes FF8800, and with eight the last two are the alpha. An
// entry with a wrong digit, a wrong length or a sign is refused, and the field goes back to the
// current colour.
TEST_F(PickerFixture, TheHexFieldTakesItsEntriesOnReturn)
{
    struct Case {
        const char *typed;
        const char *shown;    // the field afterwards
        const char *written;  // the left colour afterwards
    };
    const Case cases[] = {
        {"ff8000", "#FF8000", "#FF8000"},
        {"#FF8000", "#FF8000", "#FF8000"},
        {"  #ff8000  ", "#FF8000", "#FF8000"},
        {"F80", "#FF8800", "#FF8800"},
        {"#FF800080", "#FF800080", "#FF800080"},
        {"#GG0000", "#123456", "#123456"},
        {"#FF80", "#123456", "#123456"},
        {"+FF8000", "#123456", "#123456"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        // The picker follows this change, so a refused entry must bring back #123456 and cannot
        // show the result of the case before.
        settings->setPrimary(QColor(0x12, 0x34, 0x56));
        typeHex(QString::fromLatin1(c.typed));
        EXPECT_EQ(picker->hex(), QString::fromLatin1(c.shown));
        EXPECT_EQ(hex(settings->primary()), QString::fromLatin1(c.written));
    }
    typeHex(QStringLiteral("#FF800080"));
    // The last pair, 80, is 128 in decimal, so the alpha is 128 / 255, about 0.502.
    EXPECT_NEAR(picker->alpha(), 128 / 255.0, 1e-6);
    // Typing alone changes nothing until Return.
    picker->hexField()->selectAll();
    QTest::keyClicks(picker->hexField(), QStringLiteral("00FF00"));
    EXPECT_EQ(hex(settings->primary()), QStringLiteral("#FF800080"));
}

// Each write comes back to the picker as a change of the settings. It must recognise its own
// colour and skip it, or the exact values would be replaced by ones rounded to 8 bits; a different
// colour must be loaded.
TEST_F(PickerFixture, ItsOwnWriteKeepsTheUsersValuesAndOutsideChangesReloadIt)
{
    // This point gives a saturation of 77 / 248, about 0.3105, and a brightness of 1 - 33 / 150 =
    // 0.78.
    dragIn(picker->field(), QPoint(77, 33), QPoint(77, 33));
    const double s = picker->saturation();
    const double b = picker->brightness();
    const double h = picker->hue();
    EXPECT_EQ(picker->lastWritten(), hex(settings->primary()));
    EXPECT_NEAR(s, 77.0 / 248, 1e-12);
    EXPECT_NEAR(b, 1 - 33.0 / 150, 1e-12);
    // The echo of the write is not loaded: no rounding to 8 bits.
    EXPECT_NE(HsvColor::of(QColor(hex(settings->primary()))).saturation, s);
    EXPECT_EQ(picker->saturation(), s);
    EXPECT_EQ(picker->hue(), h);

    // A coin click sets the left colour elsewhere: field, sliders and hex follow.
    CoinBoard board(*settings);
    board.applyClick(QPointF(22 * 5 + 13, 22 + 13), {}, false);  // #2DBE6C
    EXPECT_EQ(picker->hex(), QStringLiteral("#2DBE6C"));
    EXPECT_NEAR(picker->hueSlider()->value(), HsvColor::of(QColor(0x2D, 0xBE, 0x6C)).hue, 1e-6);
    // A change of the right colour leaves a left picker alone.
    settings->setSecondary(Qt::red);
    EXPECT_EQ(picker->hex(), QStringLiteral("#2DBE6C"));
    // Red was only the right colour until now. The swap makes it the left one, and so the picker
    // loads it.
    settings->swapColors();
    EXPECT_EQ(picker->hex(), QStringLiteral("#FF0000"));
    EXPECT_EQ(picker->field()->hue(), 0);
}

// The original stays at the colour the picker opened with, so one click undoes several edits and
// not just the last.
TEST_F(PickerFixture, TheOriginalSwatchTakesTheStartingColourBack)
{
    typeHex(QStringLiteral("#00FF00"));
    typeHex(QStringLiteral("#0000FF"));
    QTest::mouseClick(picker->swatches(), Qt::LeftButton, {}, QPoint(10, 12));
    EXPECT_EQ(hex(settings->primary()), QStringLiteral("#3366CC"));
    // The current half does nothing.
    typeHex(QStringLiteral("#00FF00"));
    QTest::mouseClick(picker->swatches(), Qt::LeftButton, {}, QPoint(40, 12));
    EXPECT_EQ(hex(settings->primary()), QStringLiteral("#00FF00"));
}

// A write to the back target also turns the fill on if it was off, but keeps a style already
// chosen. Switching the target, or setting the back fill from a dot's menu, leaves the style
// alone.
TEST_F(PickerFixture, TransparencyAndTheBackTarget)
{
    QTest::mouseClick(picker->transparentButton(), Qt::LeftButton);
    EXPECT_EQ(settings->primary().alpha(), 0);
    EXPECT_EQ(picker->hex(), QStringLiteral("#00000000"));
    EXPECT_EQ(picker->hue(), HsvColor::of(QColor(0x33, 0x66, 0xCC)).hue) << "clear black keeps the hue";

    settings->setBackStyle(BackStyle::none);
    // Segment 2 is the back fill here, whereas ColorBlock has its back chip at index 3.
    QTest::mouseClick(picker->targetControl()->segment(2), Qt::LeftButton);
    EXPECT_EQ(settings->backStyle(), BackStyle::none) << "switching writes nothing";
    typeHex(QStringLiteral("#ABCDEF"));
    EXPECT_EQ(hex(settings->back()), QStringLiteral("#ABCDEF"));
    EXPECT_EQ(settings->backStyle(), BackStyle::rounded);
    // Box is already a visible style, so the next entry must not turn it into rounded.
    settings->setBackStyle(BackStyle::box);
    typeHex(QStringLiteral("#ABCDE0"));
    EXPECT_EQ(settings->backStyle(), BackStyle::box);

    // "Use as Back Fill" sets only the colour.
    settings->setBackStyle(BackStyle::none);
    settings->setCustomColors({QColor(0x11, 0x22, 0x33)});
    ASSERT_EQ(picker->customDots().size(), 1);
    choose(openMenu(picker->customDots().first()), QStringLiteral("Use as Back Fill"));
    EXPECT_EQ(hex(settings->back()), QStringLiteral("#112233"));
    EXPECT_EQ(settings->backStyle(), BackStyle::none);
    EXPECT_EQ(picker->hex(), QStringLiteral("#112233")) << "the picker edits the back fill: it follows";
}

// Follows the list of saved colours from empty to full and back. The dots are fetched anew at each
// step, since they change along with the list.
TEST_F(PickerFixture, MyColorsAndRecent)
{
    EXPECT_TRUE(picker->customDots().isEmpty());
    ASSERT_TRUE(picker->plusButton());
    EXPECT_TRUE(picker->recentSection()->isHidden());
    QTest::mouseClick(picker->plusButton(), Qt::LeftButton, {}, QPoint(10, 10));
    QApplication::processEvents();
    EXPECT_EQ(settings->customColors(), QList<QColor>{picker->currentColor()});
    ASSERT_EQ(picker->customDots().size(), 1);
    EXPECT_EQ(picker->customDots().first()->toolTip(), QStringLiteral("#3366CC"));

    // Hues from 0 to 336 in steps of 16 give 22 different colours, the most the list holds. No
    // place is free then, so the plus button goes away.
    QList<QColor> full;
    for (int i = 0; i < 22; ++i)
        full.append(QColor::fromHsv(i * 16, 180, 200));
    settings->setCustomColors(full);
    EXPECT_EQ(picker->customDots().size(), 22);
    EXPECT_FALSE(picker->plusButton());
    // Saving into a full list drops the first entry and appends the current colour, so full[1]
    // moves up to the front.
    QTest::mouseClick(picker->saveButton(), Qt::LeftButton);
    EXPECT_EQ(settings->customColors().size(), 22);
    EXPECT_EQ(hex(settings->customColors().first()), hex(full[1])) << "the oldest went";
    EXPECT_EQ(hex(settings->customColors().last()), QStringLiteral("#3366CC"));

    // A dot applies its colour; its menu uses, replaces and removes it.
    QTest::mouseClick(picker->customDots()[3], Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(hex(settings->primary()), hex(settings->customColors()[3]));
    choose(openMenu(picker->customDots()[0]), QStringLiteral("Use as Right Color"));
    EXPECT_EQ(hex(settings->secondary()), hex(settings->customColors()[0]));
    choose(openMenu(picker->customDots()[0]), QStringLiteral("Use as Text Color"));
    EXPECT_EQ(hex(settings->textColor()), hex(settings->customColors()[0]));
    // Makes #010203 the current colour, a value not among the saved ones, so the replacement can
    // be recognised.
    typeHex(QStringLiteral("#010203"));
    choose(openMenu(picker->customDots()[2]), QStringLiteral("Replace with Current Color"));
    EXPECT_EQ(hex(settings->customColors()[2]), QStringLiteral("#010203"));
    choose(openMenu(picker->customDots()[2]), QStringLiteral("Remove"));
    EXPECT_EQ(settings->customColors().size(), 21);
    // With 21 colours there is a free place again, and the plus button returns.
    ASSERT_TRUE(picker->plusButton());

    settings->setRecentColors({QColor(0xCC, 0x00, 0x00), QColor(0x00, 0xCC, 0x00)});
    EXPECT_FALSE(picker->recentSection()->isHidden());
    ASSERT_EQ(picker->recentDots().size(), 2);
    QTest::mouseClick(picker->recentDots()[1], Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(hex(settings->primary()), QStringLiteral("#00CC00"));
    settings->setCustomColors({});
    // Applying the second recent colour did not reorder the list, so the first dot is still
    // #CC0000.
    choose(openMenu(picker->recentDots()[0]), QStringLiteral("Save to My Colors"));
    EXPECT_EQ(settings->customColors(), QList<QColor>{QColor(0xCC, 0x00, 0x00)});
    settings->setRecentColors({});
    EXPECT_TRUE(picker->recentSection()->isHidden());
}

// Reads the pixel at the marker's centre, so the gradient and the marker's position must agree,
// and the marker must not cover its centre with another colour. The hues are spread around the
// circle to test different mixes of red, green and blue.
TEST_F(PickerFixture, TheFieldShowsTheCurrentColourUnderItsMarker)
{
    const double hues[] = {0, 0.13, 0.33, 0.5, 0.71, 0.9};
    for (const double hue : hues) {
        for (const double ratio : {1.0, 2.0}) {
            SCOPED_TRACE(::testing::Message() << "hue " << hue << " ratio " << ratio);
            picker->load(HsvColor{hue, 0.6, 0.7, 1}.color());
            const QImage image = WidgetGrab::render(*picker->field(), ratio);
            // By the mapping the drags use, a saturation of 0.6 and a brightness of 0.7 put the
            // centre near (148.8, 45).
            const QPointF centre = picker->field()->markerCentre();
            const QColor shown = TestImages::pixel(image, int(centre.x() * ratio), int(centre.y() * ratio));
            const QColor expected = picker->currentColor();
            EXPECT_NEAR(shown.red(), expected.red(), 2);
            EXPECT_NEAR(shown.green(), expected.green(), 2);
            EXPECT_NEAR(shown.blue(), expected.blue(), 2);
        }
    }
}

// Replaces the screen sampler with one that only keeps the handler, so the test decides when a
// pick arrives and with what result.
TEST_F(PickerFixture, APickFromTheScreenIsLoadedAndWrittenOnlyWhileThePickerLives)
{
    ScreenColorSampler::Handler pending;
    // The previous implementation is kept and put back at the end. The replacement refers to the
    // local variable pending, so it must not stay in place after this test.
    const auto previous = ScreenColorSampler::setImplementation([&](ScreenColorSampler::Handler handler) {
        pending = std::move(handler);
    });
    QTest::mouseClick(picker->eyedropperButton(), Qt::LeftButton);
    ASSERT_TRUE(pending);
    pending(QColor(0x99, 0x88, 0x77));
    EXPECT_EQ(picker->hex(), QStringLiteral("#998877"));
    EXPECT_EQ(hex(settings->primary()), QStringLiteral("#998877"));

    QTest::mouseClick(picker->eyedropperButton(), Qt::LeftButton);
    // An empty result means that nothing was picked, so neither the picker nor the setting may
    // change.
    pending(std::nullopt);  // cancelled
    EXPECT_EQ(hex(settings->primary()), QStringLiteral("#998877"));

    QTest::mouseClick(picker->eyedropperButton(), Qt::LeftButton);
    // The picker goes with its window while the handler is still pending. From here on picker must
    // not be used, so only the settings are checked.
    window.reset();  // the popover closed meanwhile
    // A late result must do nothing: writing it would change a colour after its picker has closed.
    pending(QColor(0x11, 0x11, 0x11));
    EXPECT_EQ(hex(settings->primary()), QStringLiteral("#998877"));
    ScreenColorSampler::setImplementation(previous);
}

} // namespace
