// The export sheet's rows for each format, picture and option, and editing it with real mouse
// and key events: the size fields, the Scale menu, the pop-ups, the colour well and the keys.
#include "ExportSheetFixture.h"

#include "controls/NumberField.h"
#include "controls/ValueSlider.h"
#include "export/ColorWell.h"
#include "platform/codec/PictureType.h"
#include "support/Waiting.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

// Both classes add nothing to the fixture; they split the tests into two suites, one for which
// rows show and one for input. In each test open() puts up a sheet for a given size, frame count
// and set of options. Input then goes through the controls, and the results are read back from the
// controls, from the state, and from the recorded exports and cancels.
class ExportSheetRows : public ExportSheetFixture {};
class ExportSheetEditing : public ExportSheetFixture {};

// The titles come in menu order, so comparing the lists checks the order as well as the contents.
QStringList itemsOf(const QComboBox *menu)
{
    QStringList items;
    for (int i = 0; i < menu->count(); ++i)
        items.append(menu->itemText(i));
    return items;
}

} // namespace

TEST_F(ExportSheetRows, TheFormatCard)
{
    // One frame: no frames row, whatever the format.
    open(QSize(60, 40), 1, optionsFor(PictureType::png()));
    EXPECT_EQ(itemsOf(sheet->typeMenu()), (QStringList{"PNG", "JPEG", "HEIC", "TIFF", "GIF", "BMP"}));
    EXPECT_EQ(sheet->typeMenu()->currentText(), QStringLiteral("PNG"));
    EXPECT_FALSE(shows(sheet->qualityRow())) << "PNG has no quality";
    EXPECT_FALSE(shows(sheet->framesBox()));
    EXPECT_FALSE(shows(sheet->framesNote()));
    EXPECT_EQ(state->generation(), 1) << "showing the state asks for no estimate";
    for (const char *lossy : {"JPEG", "HEIC"}) {
        choose(sheet->typeMenu(), QString::fromLatin1(lossy));
        EXPECT_TRUE(shows(sheet->qualityRow())) << lossy;
        // The options were made for PNG and still carry a quality, which the row shows as soon as
        // a lossy type brings it up.
        EXPECT_EQ(sheet->qualityText()->text(), QStringLiteral("92%"));
    }
    // Opening made the count 1, and JPEG and HEIC add one each, which gives 3. A control that
    // wrote its value back while being refreshed would push it higher.
    EXPECT_EQ(state->generation(), 3) << "each type change is one request";
    // Return also triggers the export when it reaches the sheet, so a key that leaked out of the
    // pop-up's list would leave an entry here.
    EXPECT_TRUE(exports.isEmpty()) << "the list's Return is not the sheet's";
    EXPECT_FALSE(shows(sheet->framesBox()));
    EXPECT_FALSE(shows(sheet->framesNote()));
}

// With several frames exactly one of two things shows: the box where the format can hold them all,
// or the note where it cannot. The single-frame test above expects neither.
TEST_F(ExportSheetRows, AThreeFramePictureAsGIFThenAsJPEG)
{
    open(QSize(60, 40), 3, optionsFor(PictureType::gif()));
    ASSERT_TRUE(shows(sheet->framesBox()));
    EXPECT_EQ(sheet->framesBox()->text(), QStringLiteral("All 3 frames (animation)"));
    EXPECT_TRUE(sheet->framesBox()->isChecked());
    EXPECT_FALSE(shows(sheet->framesNote()));

    choose(sheet->typeMenu(), QStringLiteral("JPEG"));
    EXPECT_FALSE(shows(sheet->framesBox()));
    ASSERT_TRUE(shows(sheet->framesNote()));
    EXPECT_EQ(sheet->framesNote()->text(), QStringLiteral("JPEG holds one picture: the current frame is exported."));

    // PNG animates too; unticking the box writes allFrames.
    choose(sheet->typeMenu(), QStringLiteral("PNG"));
    ASSERT_TRUE(shows(sheet->framesBox()));
    // The box was ticked for GIF and the detour over JPEG did not change that, so one click turns
    // allFrames off.
    clickBox(sheet->framesBox());
    EXPECT_FALSE(state->options().allFrames);
}

// The test walks through three layouts: the colour row alone for a format without transparency,
// the box alone while transparency is kept, and both once the box is unticked.
TEST_F(ExportSheetRows, TheTransparencyCard)
{
    open(QSize(60, 40), 1, optionsFor(PictureType::jpeg()));
    EXPECT_FALSE(shows(sheet->keepTransparencyBox())) << "JPEG holds no transparency";
    ASSERT_TRUE(shows(sheet->backgroundRow()));
    EXPECT_EQ(sheet->backgroundWell()->color(), QColor(Qt::white));

    choose(sheet->typeMenu(), QStringLiteral("PNG"));
    ASSERT_TRUE(shows(sheet->keepTransparencyBox()));
    // The sheet was opened for JPEG, which cannot hold transparency, yet the option is still on. A
    // format's limits hide the box without writing to the options.
    EXPECT_TRUE(sheet->keepTransparencyBox()->isChecked());
    EXPECT_FALSE(shows(sheet->backgroundRow()));
    clickBox(sheet->keepTransparencyBox());
    EXPECT_FALSE(state->options().transparent);
    EXPECT_TRUE(shows(sheet->keepTransparencyBox()));
    EXPECT_TRUE(shows(sheet->backgroundRow())) << "the well shows under the box";

    choose(sheet->typeMenu(), QStringLiteral("BMP"));
    // The option is off by now, left so by the PNG step, and BMP still hides the box.
    EXPECT_FALSE(shows(sheet->keepTransparencyBox()));
    EXPECT_TRUE(shows(sheet->backgroundRow()));
}

TEST_F(ExportSheetRows, TheMetadataCard)
{
    struct Case {
        const char *name;
        bool withMetadata;
        MetadataPolicy policy;
    };
    const Case cases[] = {
        {"without metadata", false, MetadataPolicy::keep},
        {"with metadata, kept", true, MetadataPolicy::keep},
        {"with metadata, stripped on save", true, MetadataPolicy::strip},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ExportOptions options = optionsFor(PictureType::png());
        options.metadata = c.policy;
        open(QSize(60, 40), 1, options, c.withMetadata);
        for (const QString &type : flatWritableTypes()) {
            SCOPED_TRACE(typeTitle(type).toStdString());
            choose(sheet->typeMenu(), typeTitle(type));
            // BMP is asked about first because its note wins: a picture without metadata also gets
            // the BMP text here, not the one about having none.
            if (type == PictureType::bmp()) {
                EXPECT_FALSE(shows(sheet->metadataMenu()));
                ASSERT_TRUE(shows(sheet->metadataNote()));
                EXPECT_EQ(sheet->metadataNote()->text(), QStringLiteral("BMP can't store metadata."));
            } else if (!c.withMetadata) {
                EXPECT_FALSE(shows(sheet->metadataMenu()));
                ASSERT_TRUE(shows(sheet->metadataNote()));
                EXPECT_EQ(sheet->metadataNote()->text(), QStringLiteral("This picture has no metadata."));
            } else {
                EXPECT_FALSE(shows(sheet->metadataNote()));
                ASSERT_TRUE(shows(sheet->metadataMenu()));
                EXPECT_EQ(itemsOf(sheet->metadataMenu()),
                          (QStringList{"Keep all", "Remove location only", "Strip everything"}));
                // The same policy is expected for each type in turn, so passing through BMP, where
                // the menu is hidden, must not reset it.
                EXPECT_EQ(sheet->metadataMenu()->currentText(), title(c.policy));
            }
        }
        if (c.withMetadata) {
            // The loop leaves the sheet on the last type of the list, which need not show the
            // menu. PNG does.
            choose(sheet->typeMenu(), QStringLiteral("PNG"));
            choose(sheet->metadataMenu(), QStringLiteral("Remove location only"));
            EXPECT_EQ(state->options().metadata, MetadataPolicy::removeLocation);
        }
        // Each case needs a sheet of its own, so the fixture is cleared by hand between them. The
        // test framework calls TearDown again after the body, so it has to cope with having
        // nothing left to clear.
        TearDown();
    }
}

TEST_F(ExportSheetRows, AHiddenRowKeepsItsValue)
{
    open(QSize(60, 40), 1, optionsFor(PictureType::jpeg()));
    // A drag of the slider to its middle: 0.1 + 0.9 × ½.
    ValueSlider *slider = sheet->qualitySlider();
    const int before = state->generation();
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() / 2, slider->height() / 2));
    // One click may write more than once, on press and on release, so the test asks for an
    // increase and not for an exact number.
    EXPECT_GT(state->generation(), before);
    const double chosen = state->options().quality;
    // The tolerance leaves room for the handle's width and for rounding to whole pixels.
    EXPECT_NEAR(chosen, 0.55, 0.05);
    const QString shown = sheet->qualityText()->text();

    choose(sheet->typeMenu(), QStringLiteral("PNG"));
    EXPECT_FALSE(shows(sheet->qualityRow()));
    choose(sheet->typeMenu(), QStringLiteral("JPEG"));
    EXPECT_TRUE(shows(sheet->qualityRow()));
    // Exact equality of doubles is meant. A value read back from the slider's position or from the
    // rounded percent text could differ in the last digits.
    EXPECT_EQ(state->options().quality, chosen);
    EXPECT_EQ(sheet->qualityText()->text(), shown);
}

TEST_F(ExportSheetRows, TheWindowFollowsTheRowsAndTheFooterTheEstimate)
{
    open(QSize(60, 40), 3, optionsFor(PictureType::gif()));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Export / Convert"));
    EXPECT_EQ(window->windowModality(), Qt::WindowModal);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(window->width(), ExportSheet::width);
    // This is checked straight after opening, before the estimate has had a chance to arrive.
    EXPECT_EQ(sheet->footerText()->text(), QStringLiteral("About …"));
    // The window's height follows the sheet's size hint with a delay, so each step waits for the
    // two to agree.
    const auto settled = [this] { return waitUntil([this] { return window->height() == sheet->sizeHint().height(); }); };
    EXPECT_TRUE(settled());
    const int tall = window->height();

    choose(sheet->typeMenu(), QStringLiteral("JPEG"));  // quality row, note, the well without the box
    EXPECT_TRUE(settled());
    // JPEG swaps several rows at once, and the test asks for a different height without saying
    // which way it changes.
    EXPECT_NE(window->height(), tall);
    choose(sheet->typeMenu(), QStringLiteral("GIF"));
    EXPECT_TRUE(settled());
    // Heights that added up over the changes, or a window that could grow but not shrink, would
    // fail here.
    EXPECT_EQ(window->height(), tall) << "back to the same rows, back to the same height";

    ASSERT_TRUE(waitUntil([this] { return state->estimatedBytes().has_value(); }, 10000));
    EXPECT_EQ(sheet->footerText()->text(), QStringLiteral("About ") + state->estimated());
}

TEST_F(ExportSheetEditing, TypedSizesAndTheScaleMenu)
{
    open(QSize(1200, 800), 1, optionsFor(PictureType::png()));
    EXPECT_EQ(sheet->widthField()->text(), QStringLiteral("1200"));
    EXPECT_EQ(sheet->heightField()->text(), QStringLiteral("800"));
    EXPECT_EQ(sheet->percentField()->text(), QStringLiteral("100"));

    typeInto(sheet->widthField(), QStringLiteral("300"));
    // Typing alone leaves the other fields as they were. Losing the focus commits the number: 300
    // of 1200 is 25%, so the height becomes 200.
    QTest::mouseClick(sheet->heightField(), Qt::LeftButton);  // the width field loses the focus
    EXPECT_EQ(sheet->widthField()->text(), QStringLiteral("300"));
    EXPECT_EQ(sheet->heightField()->text(), QStringLiteral("200"));
    EXPECT_EQ(sheet->percentField()->text(), QStringLiteral("25"));

    const int before = state->generation();
    // The checks are handed over as a function because they need the menu while it is open.
    withMenuOf(sheet->scaleButton(), [](QMenu *menu) {
        QStringList titles;
        for (QAction *item : menu->actions())
            titles.append(item->text());
        EXPECT_EQ(titles, (QStringList{"25%", "50%", "75%", "100%", "150%", "200%", "400%"}));
        // Index 5 counts from zero and is the 200% entry, which makes 2400 × 1600 from the
        // original 1200 × 800. Scaling the present 300 × 200 would give 600 × 400.
        QAction *twice = menu->actions().at(5);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(twice).center());
    });
    // Width and height change together in one request, not in one for each side.
    EXPECT_EQ(state->generation(), before + 1);
    EXPECT_EQ(sheet->widthField()->text(), QStringLiteral("2400"));
    EXPECT_EQ(sheet->heightField()->text(), QStringLiteral("1600"));
    EXPECT_EQ(sheet->percentField()->text(), QStringLiteral("200"));

    // Without proportions the other side stays; text that is no number shows the value again.
    clickBox(sheet->keepProportionsBox());
    EXPECT_FALSE(state->keepRatio());
    typeInto(sheet->heightField(), QStringLiteral("500"));
    QTest::mouseClick(sheet->widthField(), Qt::LeftButton);
    EXPECT_EQ(sheet->widthField()->text(), QStringLiteral("2400"));
    EXPECT_EQ(sheet->heightField()->text(), QStringLiteral("500"));
    // Text that is no number is dropped at commit, and the field returns to the state's 2400.
    typeInto(sheet->widthField(), QStringLiteral("wide"));
    QTest::mouseClick(sheet->percentField(), Qt::LeftButton);
    EXPECT_EQ(sheet->widthField()->text(), QStringLiteral("2400"));
    typeInto(sheet->percentField(), QStringLiteral("50"));
    QTest::mouseClick(sheet->widthField(), Qt::LeftButton);
    // A percentage is taken from the original picture even with proportions off: 50% of 1200 × 800
    // is 600 × 400, while half of the present 2400 × 500 would be 1200 × 250.
    EXPECT_EQ(sheet->widthField()->text(), QStringLiteral("600"));
    EXPECT_EQ(sheet->heightField()->text(), QStringLiteral("400"));

    choose(sheet->smoothMenu(), QStringLiteral("Hard pixels"));
    EXPECT_FALSE(state->options().smooth);
    EXPECT_EQ(sheet->smoothMenu()->toolTip(), QStringLiteral("Smooth suits photos. Hard pixels keeps pixel art crisp."));
}

// Each row types into one field, leaves it with Tab and compares all three fields, the state, the
// footer and the exported options.
TEST_F(ExportSheetEditing, TabCommitsEachFieldAndTheOtherSidePercentAndFooterFollow)
{
    struct Case {
        const char *locale;
        int field;  // 0 width, 1 height, 2 percent
        const char *typed;
        const char *width, *height, *percent;
        int focusAfter;
    };
    // Every expected number comes from 1200 × 800. A height of 400 is 50%, so the width is 600; a
    // width of 1500 is 125%, so the height is 1000. "1,500" and "1.500" mean the same number, each
    // in its own locale's grouping. The focus goes round from width to height to percent and back
    // to width.
    const QList<Case> cases{
        {"C", 0, "300", "300", "200", "25", 1},
        {"C", 1, "400", "600", "400", "50", 2},
        {"C", 2, "75", "900", "600", "75", 0},
        {"C", 0, "1,500", "1500", "1000", "125", 1},
        {"de_DE", 0, "1.500", "1500", "1000", "125", 1},
        {"de_DE", 1, "200", "300", "200", "25", 2},
    };
    // A default-constructed QLocale holds the current default, which is put back at the end
    // because it applies to the whole process.
    const QLocale previous;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.typed);
        // The locale is set before the sheet opens, so the fields are created and read under it.
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        open(QSize(1200, 800), 1, optionsFor(PictureType::png()));
        // The order has to match the numbers used in field and focusAfter.
        const QList<NumberField *> fields{sheet->widthField(), sheet->heightField(), sheet->percentField()};
        typeInto(fields[c.field], QString::fromLatin1(c.typed));
        QTest::keyClick(fields[c.field], Qt::Key_Tab);
        EXPECT_EQ(sheet->widthField()->text(), QString::fromLatin1(c.width));
        EXPECT_EQ(sheet->heightField()->text(), QString::fromLatin1(c.height));
        EXPECT_EQ(sheet->percentField()->text(), QString::fromLatin1(c.percent));
        EXPECT_TRUE(fields[c.focusAfter]->hasFocus());
        // The footer estimates the file Export… writes, before Export… is pressed.
        EXPECT_EQ(state->options().width, QString::fromLatin1(c.width).toInt());
        EXPECT_EQ(state->options().height, QString::fromLatin1(c.height).toInt());
        ASSERT_TRUE(waitUntil([this] { return state->estimatedBytes().has_value(); }, 10000));
        EXPECT_EQ(sheet->footerText()->text(), QStringLiteral("About ") + state->estimated());
        // Return is pressed in the field that Tab reached, where nothing has been typed, so it
        // must export the committed size unchanged.
        QTest::keyClick(fields[c.focusAfter], Qt::Key_Return);
        ASSERT_FALSE(exports.isEmpty());
        EXPECT_EQ(exports.last().width, QString::fromLatin1(c.width).toInt());
        EXPECT_EQ(exports.last().height, QString::fromLatin1(c.height).toInt());
        TearDown();
    }
    QLocale::setDefault(previous);
}

TEST_F(ExportSheetEditing, ShiftTabUpAndDownInTheSizeFields)
{
    open(QSize(1200, 800), 1, optionsFor(PictureType::png()));
    typeInto(sheet->heightField(), QStringLiteral("400"));
    // Qt reports Shift+Tab as Key_Backtab with the Shift modifier. The 400 is half the height, so
    // the width becomes 600.
    QTest::keyClick(sheet->heightField(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(sheet->widthField()->text(), QStringLiteral("600"));
    EXPECT_TRUE(sheet->widthField()->hasFocus());
    // The arrows step by 1, and by 10 with Shift: 600, 601, then 591. Each step reaches the state
    // at once, without leaving the field.
    QTest::keyClick(sheet->widthField(), Qt::Key_Up);
    EXPECT_EQ(sheet->widthField()->text(), QStringLiteral("601"));
    EXPECT_EQ(state->options().width, 601);
    QTest::keyClick(sheet->widthField(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(sheet->widthField()->text(), QStringLiteral("591"));
    // The height is compared with the state, not with a fixed number. An unset height would turn
    // into "0" and fail the comparison.
    EXPECT_EQ(sheet->heightField()->text(), QString::number(state->options().height.value_or(0)));
}

TEST_F(ExportSheetEditing, AClickOnTheSheetOutsideTheFieldCommitsIt)
{
    open(QSize(1200, 800), 1, optionsFor(PictureType::png()));
    typeInto(sheet->widthField(), QStringLiteral("300"));
    // The point lies in the sheet's margin, where no field can take the focus. The sheet itself
    // has to end the editing.
    QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(sheet->heightField()->text(), QStringLiteral("200"));
    EXPECT_EQ(state->options().width, 300);
}

TEST_F(ExportSheetEditing, AScreenReaderReadsTheQualityAsShown)
{
    ExportOptions options = optionsFor(PictureType::jpeg());
    // The value has more digits than the label shows. The slider must report the rounded 91 that
    // is on screen, not 91.11.
    options.quality = 0.9111;
    open(QSize(120, 80), 1, options);
    // Qt keeps the interface in its own cache, so the test does not delete it.
    QAccessibleInterface *slider = QAccessible::queryAccessibleInterface(sheet->qualitySlider());
    ASSERT_TRUE(slider && slider->valueInterface());
    EXPECT_EQ(slider->role(), QAccessible::Slider);
    EXPECT_EQ(sheet->qualityText()->text(), QStringLiteral("91%"));
    EXPECT_DOUBLE_EQ(slider->valueInterface()->currentValue().toDouble(), 91);
    // The accessible range is in percent: 10 to 100 stands for a quality of 0.1 to 1.
    EXPECT_DOUBLE_EQ(slider->valueInterface()->minimumValue().toDouble(), 10);
    EXPECT_DOUBLE_EQ(slider->valueInterface()->maximumValue().toDouble(), 100);
    EXPECT_EQ(slider->text(QAccessible::Value), QStringLiteral("91"));
}

TEST_F(ExportSheetEditing, TheFieldsShowWholeNumbersWithoutGroupingInEveryLocale)
{
    const QLocale previous;
    for (const char *name : {"de_DE", "en_US"}) {
        SCOPED_TRACE(name);
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
        open(QSize(1200, 800), 1, optionsFor(PictureType::png()));
        typeInto(sheet->widthField(), QStringLiteral("25000"));
        QTest::mouseClick(sheet->heightField(), Qt::LeftButton);
        // 25000 is cut to the largest side, 20000. The height follows the cut width, 800 × 20000 /
        // 1200 = 13333.3, and the scale is 1666.7%, shown as 1667. With grouping, German would
        // show "20.000" here.
        EXPECT_EQ(sheet->widthField()->text(), QStringLiteral("20000"));
        EXPECT_EQ(sheet->heightField()->text(), QStringLiteral("13333"));
        EXPECT_EQ(sheet->percentField()->text(), QStringLiteral("1667"));
        TearDown();
    }
    QLocale::setDefault(previous);
}

// The dialog writes each colour into the state while it is open, so cancelling has to restore the
// earlier colour actively.
TEST_F(ExportSheetEditing, TheColourWellWritesLiveAndCancellingPutsTheColourBack)
{
    open(QSize(60, 40), 1, optionsFor(PictureType::jpeg()));
    ColorWell *well = sheet->backgroundWell();
    const int before = state->generation();
    QTest::mouseClick(well, Qt::LeftButton);
    QColorDialog *dialog = well->dialog();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->parentWidget(), window.data()) << "over the sheet";
    // Qt's own dialog is a widget in this process, so the key events sent below reach it.
    EXPECT_TRUE(dialog->testOption(QColorDialog::DontUseNativeDialog));
    EXPECT_FALSE(dialog->testOption(QColorDialog::ShowAlphaChannel));
    EXPECT_EQ(state->generation(), before) << "opening the dialog writes nothing";

    dialog->setCurrentColor(QColor(30, 90, 160));  // as a click in the dialog's field does
    EXPECT_EQ(state->options().background, QColor(30, 90, 160));
    EXPECT_EQ(well->color(), QColor(30, 90, 160));

    // Escape closes the dialog alone and puts back the colour it opened with.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    QTest::keyClick(dialog, Qt::Key_Escape);
    // The well gives up its dialog some time after the key, so the test waits for the pointer to
    // become null before reading the colour.
    ASSERT_TRUE(waitUntil([well] { return !well->dialog(); }));
    EXPECT_EQ(state->options().background, QColor(Qt::white));
    // Escape cancels the sheet too when it gets that far, so the count shows that the dialog kept
    // the key to itself.
    EXPECT_EQ(cancels, 0);
    EXPECT_TRUE(window->isVisible());

    // Escape with the Scale menu open closes the menu alone.
    withMenuOf(sheet->scaleButton(), [](QMenu *menu) { QTest::keyClick(menu, Qt::Key_Escape); });
    EXPECT_EQ(cancels, 0);
    EXPECT_TRUE(window->isVisible());
}

// The fixture records exports and cancels without taking the sheet down, so one sheet serves for
// the whole sequence and the counts add up.
TEST_F(ExportSheetEditing, TheKeysAndTheButtons)
{
    open(QSize(1200, 800), 1, optionsFor(PictureType::png()));
    // Return with text still in a field: the field's value first, then the export.
    typeInto(sheet->widthField(), QStringLiteral("300"));
    QTest::keyClick(sheet->widthField(), Qt::Key_Return);
    ASSERT_EQ(exports.size(), 1);
    EXPECT_EQ(exports.last().width, 300);
    EXPECT_EQ(exports.last().height, 200);

    typeInto(sheet->heightField(), QStringLiteral("100"));
    // The keypad's Enter is a key code of its own and must act like Return. A height of 100 is
    // 12.5% of 800, so the width is 150.
    QTest::keyClick(sheet->heightField(), Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_EQ(exports.size(), 2);
    EXPECT_EQ(exports.last().height, 100);
    EXPECT_EQ(exports.last().width, 150);

    QTest::mouseClick(sheet->exportButton(), Qt::LeftButton);
    EXPECT_EQ(exports.size(), 3);
    // Nothing is being typed at this point, so the button hands over the state's options as they
    // stand.
    EXPECT_EQ(exports.last(), state->options());
    EXPECT_TRUE(sheet->exportButton()->isDefault());
    EXPECT_EQ(sheet->exportButton()->text(), QStringLiteral("Export…"));

    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_EQ(cancels, 1);
    QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(cancels, 2);
    // The window manager's close request is Cancel, never Export.
    window->close();
    EXPECT_EQ(cancels, 3);
    EXPECT_EQ(exports.size(), 3);

    // No control but the fields takes the focus from a click.
    for (QWidget *control : std::initializer_list<QWidget *>{sheet->typeMenu(), sheet->keepProportionsBox(),
                                                             sheet->smoothMenu(), sheet->scaleButton(),
                                                             sheet->cancelButton(), sheet->exportButton()})
        EXPECT_EQ(control->focusPolicy(), Qt::NoFocus) << control->metaObject()->className();
}
