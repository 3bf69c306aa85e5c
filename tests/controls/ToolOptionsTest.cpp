/*
 * Checks the options row from both sides: a change made to the settings must show in the row, and
 * a click or key press in the row must reach the settings. The fixture builds one row over the
 * base class's settings and a stamp store, puts it in a window and starts on the pencil. Tests
 * then switch tools, or pretend that objects are being edited, and compare piece names, texts,
 * widths and stored values. Command buttons are followed through a recording responder instead,
 * since they send a named action and store nothing. Two tests leave the fixture's row aside and
 * build a whole deck or a lone set of arrangement buttons.
 */
#include "controls/ToolOptions.h"

#include "ControlsFixture.h"
#include "RecordingResponder.h"
#include "controls/AlignButtons.h"
#include "controls/BubbleControls.h"
#include "controls/FontControls.h"
#include "controls/HintLabel.h"
#include "controls/NumberField.h"
#include "controls/Popover.h"
#include "controls/StampButton.h"
#include "controls/Stepper.h"
#include "controls/ToolDeck.h"
#include "controls/ValueSlider.h"
#include "objects/PresetStamp.h"
#include "objects/StampStore.h"
#include "panels/smallviews/CoinButton.h"
#include "support/TestImages.h"
#include "support/WidgetGrab.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

// Focus, key clicks and pop-up lists need a real window on screen, so the row is shown before each
// test body runs. Settings, store and row are made anew for each test, so nothing carries over.
class OptionsFixture : public ControlsFixture {
protected:
    // The base setup comes first because the settings used below come from it. The tool is set
    // before the row is built, so every test starts from the pencil's pieces whatever the default
    // tool is.
    void SetUp() override
    {
        ControlsFixture::SetUp();
        stamps = std::make_unique<StampStore>(TestImages::freshFolder(QStringLiteral("options-stamps")));
        settings->setTool(Tool::pencil);
        options = new ToolOptions(*settings, *stamps);
        showInWindow(options);
    }
    // The store goes last, so it still exists while the base class takes down what was built on
    // it.
    void TearDown() override
    {
        ControlsFixture::TearDown();
        stamps.reset();
    }
    // Finds a descendant by object name and type. A miss is recorded as a failure but does not
    // stop the test, and the null pointer is returned, so a caller that uses the result at once
    // would crash after the message.
    template <typename T = QWidget>
    T *named(const char *name) const
    {
        T *found = options->findChild<T *>(QString::fromLatin1(name));
        EXPECT_TRUE(found) << name;
        return found;
    }
    // Between the title and the hint.
    QStringList middle() const
    {
        // value() yields an empty string for an index out of range, so an empty row fails the two
        // checks instead of asserting. "title size smoothEdges hint" leaves "size smoothEdges"; a
        // row of just title and hint leaves an empty list, which is what the move tool expects.
        QStringList shown = options->shownPieces();
        EXPECT_EQ(shown.value(0), QStringLiteral("title"));
        EXPECT_EQ(shown.value(shown.size() - 1), QStringLiteral("hint"));
        return shown.mid(1, shown.size() - 2);
    }
    // Stands in for a selection on the canvas, as the row learns about edited objects from these
    // two settings. They are set one after the other, so during the first call the count is still
    // the previous one.
    void edit(Tool kind, int count)
    {
        settings->setObjectKind(kind);
        settings->setObjectCount(count);
    }
    // Types into a field and commits with Return.
    void type(QLineEdit *field, const QString &text)
    {
        // Selecting everything makes the typed keys replace the present text instead of joining
        // it. Return is what commits; without it the text would stay a draft in the field.
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }
    // Chooses a combo box item through its pop-up list and the keyboard.
    void choose(QComboBox *combo, int index)
    {
        // Setting the combo box's own index would change it without the activated signal that a
        // user's choice sends, so the choice is made in the list. The assertion leaves only this
        // helper when the list does not appear; the calling test goes on.
        combo->showPopup();
        QAbstractItemView *view = combo->view();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
        view->setCurrentIndex(view->model()->index(index, 0));
        QTest::keyClick(view, Qt::Key_Return);
        QCoreApplication::processEvents();
    }
    void clearFocus()
    {
        // focusWidget() is null when nothing in the application has the focus.
        if (QWidget *focused = QApplication::focusWidget())
            focused->clearFocus();
    }
    // Presses and releases at a fraction of a slider's width.
    void clickSlider(QWidget *slider, double share)
    {
        // The clamp keeps the point on the widget. For a slider 110 wide, a share of 1 gives 110,
        // one past the last pixel, and becomes 109; a share of 0.37 gives 40.7, cut to 40.
        const int x = std::clamp(int(share * slider->width()), 0, slider->width() - 1);
        QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(x, slider->height() / 2));
    }

    std::unique_ptr<StampStore> stamps;
    // A plain pointer: this class hands the row to the window and does not delete it, so it must
    // not be used once that window is gone.
    ToolOptions *options = nullptr;
};

// The pieces are compared as one joined string, so their order counts as much as their presence.
// The loop goes from tool to tool on the same row, which also shows that no piece of the previous
// tool stays behind.
TEST_F(OptionsFixture, EveryToolShowsItsPiecesInTheRowsOrder)
{
    const QString selection = QStringLiteral("selectAll invert deselect");
    const QString objects = QStringLiteral("look editable newLayer");
    // Tools with the same pieces share a row of the table. A null sizeLabel marks tools without a
    // size piece and skips the slider checks; the label differs because the same piece is called
    // Size, Width or Strength depending on the tool.
    const struct {
        std::initializer_list<Tool> tools;
        QString pieces;
        const char *sizeLabel;
    } rows[] = {
        {{Tool::rectSelect, Tool::ellipseSelect, Tool::lasso}, selection, nullptr},
        {{Tool::magicWand}, QStringLiteral("tolerance connectedOnly ") + selection, nullptr},
        {{Tool::pencil, Tool::highlighter, Tool::spray}, QStringLiteral("size"), "Size"},
        {{Tool::brush, Tool::eraser}, QStringLiteral("size smoothEdges"), "Size"},
        {{Tool::blur}, QStringLiteral("size blurStrength smoothEdges"), "Size"},
        {{Tool::fill}, QStringLiteral("tolerance connectedOnly"), nullptr},
        {{Tool::text}, QStringLiteral("font ") + objects, nullptr},
        {{Tool::line, Tool::arrow}, QStringLiteral("size dashed ") + objects, "Width"},
        {{Tool::rectangle, Tool::roundedRect, Tool::ellipse}, QStringLiteral("size shapeStyle dashed ") + objects, "Width"},
        {{Tool::marker}, QStringLiteral("size ") + objects, "Size"},
        {{Tool::redact}, QStringLiteral("redaction size"), "Strength"},
        {{Tool::bubble}, QStringLiteral("size bubble font look newLayer"), "Width"},
        {{Tool::loupe}, QStringLiteral("size magnify look newLayer"), "Size"},
        {{Tool::crop}, QStringLiteral("cropShape crop"), nullptr},
        {{Tool::cutout}, QStringLiteral("tolerance connectedOnly softEdges"), nullptr},
        {{Tool::stamp}, QStringLiteral("stamp size shapeStyle ") + objects, "Size"},
        {{Tool::move, Tool::eyedropper, Tool::zoom, Tool::hand}, QString(), nullptr},
    };
    QList<Tool> seen;
    for (const auto &row : rows)
        for (Tool tool : row.tools) {
            seen << tool;
            settings->setTool(tool);
            const std::string name = rawValue(tool).toStdString();
            EXPECT_EQ(middle().join(u' '), row.pieces) << name;
            EXPECT_EQ(options->title()->text(), title(tool)) << name;
            EXPECT_EQ(options->hint()->text(), hint(tool)) << name;
            // No object is being edited here, so the slider has its full width of 110. Comparing
            // its ends with sizeRange() only proves that the two agree; the actual numbers are
            // pinned down after the loop.
            if (row.sizeLabel) {
                auto *label = options->piece(QStringLiteral("size"))->findChild<QLabel *>();
                EXPECT_EQ(label->text(), QString::fromLatin1(row.sizeLabel)) << name;
                const auto [minimum, maximum] = ToolOptions::sizeRange(tool);
                EXPECT_EQ(options->sizeSlider()->minimumValue(), minimum) << name;
                EXPECT_EQ(options->sizeSlider()->maximumValue(), maximum) << name;
                EXPECT_EQ(options->sizeSlider()->width(), 110) << name;
            }
        }
    // Counts the entries of the table: 24 tools that have pieces of their own and the 4 of the
    // last row. Adding a tool to the table means raising this number too.
    EXPECT_EQ(seen.size(), 28);
    const std::pair<double, double> marker{12, 160}, redact{4, 60}, loupe{60, 400}, stamp{8, 800}, other{1, 100};
    // Four tools have a range of their own. The bubble stands for the tools that share the common
    // range of 1 to 100.
    EXPECT_EQ(ToolOptions::sizeRange(Tool::marker), marker);
    EXPECT_EQ(ToolOptions::sizeRange(Tool::redact), redact);
    EXPECT_EQ(ToolOptions::sizeRange(Tool::loupe), loupe);
    EXPECT_EQ(ToolOptions::sizeRange(Tool::stamp), stamp);
    EXPECT_EQ(ToolOptions::sizeRange(Tool::bubble), other);
}

// While objects are edited, their kind and count decide what the row shows, not the chosen tool.
// The move tool has no pieces of its own, so everything seen between title and hint comes from the
// edited objects.
TEST_F(OptionsFixture, EditingObjectsChangesTheTitleTheHintAndTheArrangement)
{
    settings->setTool(Tool::move);
    edit(Tool::marker, 1);
    EXPECT_EQ(options->title()->text(), QStringLiteral("Edit Step Marker"));
    // Compared with the marker tool's own row, "editable" and "newLayer" are gone and the
    // arrangement is added. The number piece appears for a single marker only, and the slider
    // shrinks from 110 to 80.
    EXPECT_EQ(middle().join(u' '), QStringLiteral("size markerNumber look arrangement"));
    EXPECT_EQ(options->hint()->text(), ToolOptions::editingHint());
    EXPECT_EQ(options->sizeSlider()->width(), 80);
    auto *stepper = named("markerNumber")->findChild<Stepper *>();
    ASSERT_TRUE(stepper);
    EXPECT_EQ(stepper->minimum(), 1);
    EXPECT_EQ(stepper->maximum(), 999);
    // The setting is changed from outside first, so the click that leads to 8 proves that the
    // stepper counts on from the stored 7 and not from a value of its own.
    settings->setMarkerNumber(7);
    EXPECT_EQ(named("markerNumber")->findChild<QLabel *>()->text(), QStringLiteral("Number 7"));
    QTest::mouseClick(stepper->upButton(), Qt::LeftButton);
    EXPECT_EQ(settings->markerNumber(), 8);
    AlignButtons *align = options->alignButtons();
    // isVisibleTo() asks whether the button would show if the row did, so the answer does not hang
    // on the window's state. Spacing needs at least three objects: it stays hidden for one and two
    // and appears at three.
    EXPECT_FALSE(align->spacingButtons()[0]->isVisibleTo(options));

    edit(Tool::marker, 2);
    EXPECT_EQ(options->title()->text(), QStringLiteral("2 Objects"));
    EXPECT_EQ(middle().join(u' '), QStringLiteral("size look arrangement"));
    EXPECT_EQ(options->hint()->text(), ToolOptions::multipleObjectsHint());
    EXPECT_FALSE(align->spacingButtons()[0]->isVisibleTo(options));

    edit(Tool::rectangle, 3);
    EXPECT_EQ(options->title()->text(), QStringLiteral("3 Objects"));
    EXPECT_EQ(middle().join(u' '), QStringLiteral("size shapeStyle dashed look arrangement"));
    EXPECT_TRUE(align->spacingButtons()[0]->isVisibleTo(options));
    EXPECT_TRUE(align->spacingButtons()[1]->isVisibleTo(options));

    // With the kind cleared, the title falls back to the chosen tool. The slider is back at 110
    // even though the move tool does not show it, so the width is reset with the mode and not on
    // the next showing.
    settings->setObjectKind(std::nullopt);
    settings->setObjectCount(0);
    EXPECT_EQ(options->title()->text(), QStringLiteral("Move"));
    EXPECT_EQ(options->sizeSlider()->width(), 110);
}

// A typed size goes to the settings, which may limit it, and the field then shows what was stored.
// For the pencil the limits are 1 and 400, so 500 becomes 400 and 0 becomes 1, although the slider
// itself ends at 100.
TEST_F(OptionsFixture, TheSizeFieldAndSliderWriteThroughTheSettingsRules)
{
    NumberField *field = options->sizeField();
    type(field, QStringLiteral("500"));
    EXPECT_EQ(settings->size(), 400);
    EXPECT_EQ(field->text(), QStringLiteral("400"));
    type(field, QStringLiteral("0"));
    EXPECT_EQ(settings->size(), 1);
    EXPECT_EQ(field->text(), QStringLiteral("1"));
    // Text that is no number writes nothing and the stored value shows again.
    type(field, QStringLiteral("big"));
    EXPECT_EQ(settings->size(), 1);
    EXPECT_EQ(field->text(), QStringLiteral("1"));

    // The stamp may be far larger than its slider reaches: 5000 is stored and shown in full while
    // the slider rests at its end, 800. Moving the slider to its end must not write 800 back into
    // the settings.
    settings->setTool(Tool::stamp);
    type(field, QStringLiteral("5000"));
    EXPECT_EQ(settings->size(), 5000);
    EXPECT_EQ(field->text(), QStringLiteral("5000"));
    EXPECT_EQ(options->sizeSlider()->doubleValue(), 800);

    settings->setTool(Tool::pencil);
    // The slider has no step; the settings keep whole sizes.
    Q_EMIT options->sizeSlider()->valueEdited(12.5);
    // Sending the signal directly gives an exact 12.5, which a mouse click could not promise; the
    // half rounds up to 13.
    EXPECT_EQ(settings->size(), 13);
    clickSlider(options->sizeSlider(), 0.37);
    // Where a click lands depends on the slider's geometry, so no fixed number is expected. The
    // stored size must be whole and at most half a unit from the slider's own value, which is what
    // rounding allows.
    EXPECT_EQ(settings->size(), std::round(settings->size()));
    EXPECT_NEAR(settings->size(), options->sizeSlider()->doubleValue(), 0.5);
    EXPECT_EQ(field->text(), QString::number(settings->size()));
}

// The row has to keep its widgets and only show, hide or update them. Rebuilding them on a change
// would drop half-typed text, close an open popover and leave pointers to the old widgets
// dangling.
TEST_F(OptionsFixture, TypingAndOpenPopoversOutliveEveryChangeOfTheSettings)
{
    const QList<QWidget *> before = options->findChildren<QWidget *>();
    NumberField *field = options->sizeField();
    // The 37 is typed but not committed while two settings change, one of them the size this field
    // shows. The draft must survive the new size of 9, and Return must then store 37.
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("37"));
    settings->setTolerance(5);
    settings->setSize(9);
    EXPECT_EQ(field->text(), QStringLiteral("37"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(settings->size(), 37);

    settings->setTool(Tool::stamp);
    auto *button = options->findChild<StampButton *>();
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(button->popover());
    // The pointer turns null if the popover is deleted, so the check below fails cleanly instead
    // of touching freed memory.
    QPointer<Popover> popover = button->popover();
    settings->setSize(40);
    settings->setDashed(true);
    EXPECT_TRUE(popover && popover->isVisible());
    popover->close();

    // Takes the row through each tool's own layout and through its layouts for one and for three
    // edited objects, to give any rebuilding a chance to happen before the widgets are compared.
    for (Tool tool : allCases<Tool>()) {
        settings->setTool(tool);
        edit(tool, 1);
        edit(tool, 3);
        settings->setObjectKind(std::nullopt);
    }
    // Widgets given to deleteLater() stay children until this event is delivered, so it is forced
    // here; otherwise the second list could still hold widgets that are on their way out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QList<QWidget *> after = options->findChildren<QWidget *>();
    // The popover was the stamp button's, made on opening and gone with its closing.
    after.removeIf([](QWidget *w) { return qobject_cast<Popover *>(w->window()) && w->window() != w; });
    // Compares addresses and order, so a widget replaced by an equal new one fails too.
    EXPECT_EQ(after, before);
}

// Three pickers, each driven through its list: one hides another piece, one depends on the chosen
// stamp, and one writes a shape for cropping.
TEST_F(OptionsFixture, PickersShowOrHideTheirDependentPieces)
{
    settings->setTool(Tool::redact);
    auto *redaction = named<QComboBox>("redaction");
    EXPECT_EQ(redaction->itemText(2), QStringLiteral("Solid (left color)"));
    EXPECT_EQ(redaction->width(), 140);
    // Stored before the size piece is hidden, to show further down that hiding it and bringing it
    // back loses nothing.
    settings->setSize(33);
    choose(redaction, 2);
    EXPECT_EQ(settings->redactStyle(), RedactStyle::solid);
    EXPECT_FALSE(options->shownPieces().contains(QStringLiteral("size")));
    choose(redaction, 0);
    EXPECT_EQ(settings->redactStyle(), RedactStyle::pixelate);
    EXPECT_TRUE(options->shownPieces().contains(QStringLiteral("size")));
    EXPECT_EQ(options->sizeField()->text(), QStringLiteral("33"));

    settings->setTool(Tool::stamp);
    // A stamp made from a picture offers no style choice, while the preset heart does. The tool
    // stays the same, so the row has to follow the stamp as well as the tool.
    settings->setStamp(*StampArt::fromPicture(TestImages::asymmetric(16, 16)));
    EXPECT_FALSE(options->shownPieces().contains(QStringLiteral("shapeStyle")));
    settings->setStamp(art(PresetStamp::heart));
    EXPECT_TRUE(options->shownPieces().contains(QStringLiteral("shapeStyle")));
    // The style of the stamp tool is the stamp's own.
    choose(named<QComboBox>("shapeStyle"), 2);
    // The same picker writes to a different setting depending on the tool: with the stamp tool
    // stampStyle becomes both, and the shapes' own style keeps its outline.
    EXPECT_EQ(settings->stampStyle(), ShapeStyle::both);
    EXPECT_EQ(settings->shapeStyle(), ShapeStyle::outline);

    settings->setTool(Tool::crop);
    auto *crop = named<QComboBox>("cropShape");
    ASSERT_EQ(crop->count(), 9);
    EXPECT_EQ(crop->itemText(0), QStringLiteral("Any Shape"));
    EXPECT_EQ(crop->itemText(5), QStringLiteral("16 : 9"));
    choose(crop, 5);
    EXPECT_EQ(settings->cropShape(), CropShape::wide16x9);
}

// Labels drop the fraction: 254.9 reads 254 and 12.99 reads 12, where rounding would give 255 and
// 13. The enlargement keeps one decimal, also for whole values, so 8 reads "8.0×".
TEST_F(OptionsFixture, ValueLabelsCutTowardZeroAndTheEnlargementReadsOneDecimal)
{
    settings->setTool(Tool::magicWand);
    settings->setTolerance(254.9);
    EXPECT_EQ(named<QLabel>("toleranceValue")->text(), QStringLiteral("254"));
    settings->setTool(Tool::blur);
    settings->setBlurStrength(12.99);
    EXPECT_EQ(named<QLabel>("blurStrengthValue")->text(), QStringLiteral("12"));
    settings->setTool(Tool::loupe);
    auto *slider = named<ValueSlider>("magnifySlider");
    // Clicking the first and the last pixel must give exactly 1.5 and 8, so both ends of the range
    // can be reached with the mouse.
    clickSlider(slider, 0);
    EXPECT_EQ(settings->magnify(), 1.5);
    EXPECT_EQ(named<QLabel>("magnifyValue")->text(), QStringLiteral("1.5×"));
    clickSlider(slider, 1);
    EXPECT_EQ(settings->magnify(), 8);
    EXPECT_EQ(named<QLabel>("magnifyValue")->text(), QStringLiteral("8.0×"));
}

TEST_F(OptionsFixture, TogglesAndCommandButtonsReachTheSettingsAndTheWindow)
{
    // Answers just the four listed actions and records them in order. Within this test the name
    // hides the fixture's own window.
    RecordingResponder window({QStringLiteral("selectAll"), QStringLiteral("invertSelection"),
                               QStringLiteral("deselect"), QStringLiteral("applyCrop")});
    settings->setTool(Tool::lasso);
    // A focused field would answer Select All itself.
    clearFocus();
    EXPECT_EQ(named<QPushButton>("invert")->toolTip(), QStringLiteral("Selects what is not selected now (Ctrl+Shift+I)"));
    for (const char *name : {"selectAll", "invert", "deselect"})
        QTest::mouseClick(named<QPushButton>(name), Qt::LeftButton);
    settings->setTool(Tool::crop);
    QTest::mouseClick(named<QPushButton>("crop"), Qt::LeftButton);
    // Checked before the entries are indexed. The selectors are not the buttons' names: "invert"
    // arrives as invertSelection and "crop" as applyCrop.
    ASSERT_EQ(window.received.size(), 4u);
    const char *expected[] = {"selectAll", "invertSelection", "deselect", "applyCrop"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(window.received[i].selector, QString::fromLatin1(expected[i]));
        EXPECT_FALSE(window.received[i].hadSender);
    }

    settings->setTool(Tool::rectangle);
    // Pairs each button's name with the getter it must flip, so one loop can test all three.
    const struct {
        const char *name;
        bool (ToolSettings::*get)() const;
    } toggles[] = {{"dashed", &ToolSettings::dashed},
                   {"editable", &ToolSettings::keepsObjects},
                   {"newLayer", &ToolSettings::addsOnNewLayer}};
    for (const auto &t : toggles) {
        auto *box = named<QAbstractButton>(t.name);
        // The old value is read first and its opposite expected, so the test holds whatever the
        // defaults are. The click lands 6 pixels from the left edge, so it does not depend on how
        // wide the button is laid out.
        const bool was = ((*settings).*t.get)();
        EXPECT_EQ(box->isChecked(), was) << t.name;
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
        EXPECT_EQ(((*settings).*t.get)(), !was) << t.name;
    }
    settings->setTool(Tool::cutout);
    EXPECT_EQ(named<QAbstractButton>("softEdges")->toolTip(),
              QStringLiteral("Takes the old background out of the border pixels, so no colored fringe is left."));
}

// No responder is set up, so the click finds nobody to answer and must simply return. Sending an
// action directly reports the same case by returning false.
TEST_F(OptionsFixture, UnansweredCommandsAreDropped)
{
    settings->setTool(Tool::rectSelect);
    clearFocus();
    QTest::mouseClick(named<QPushButton>("selectAll"), Qt::LeftButton);
    EXPECT_FALSE(CommandRouter::shared().sendAction(QStringLiteral("selectAll:")));
}

// The deck is first made wide enough for the full hint, then narrowed, and each piece's width is
// compared with its earlier one. The fixture's window is dropped first, so only the deck's own row
// is used from there on.
TEST_F(OptionsFixture, InANarrowWindowOnlyTheHintGivesWay)
{
    window.reset();
    auto deck = std::make_unique<ToolDeck>(*settings, *stamps);
    deck->resize(1400, deck->sizeHint().height());
    settings->setTool(Tool::rectangle);
    deck->show();
    QCoreApplication::processEvents();
    ToolOptions *row = deck->options();
    // Makes sure the hint starts uncut, without which the widths noted next would not be the
    // natural ones.
    EXPECT_EQ(row->hint()->shownText(), row->hint()->text());
    std::map<QString, int> widths;
    for (const QString &name : row->shownPieces())
        widths[name] = row->piece(name)->width();
    const int full = row->sizeHint().width();
    // Makes the deck 160 pixels narrower than its row asks for, a shortage that only shortening
    // the hint may make up.
    deck->resize(full - 160, deck->height());
    QCoreApplication::processEvents();
    const QString shown = row->hint()->shownText();
    // U+2026 is the ellipsis that marks cut text. The full hint has to stay available as the
    // tooltip.
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_LT(shown.size(), row->hint()->text().size());
    EXPECT_EQ(row->hint()->toolTip(), row->hint()->text());
    for (const QString &name : row->shownPieces()) {
        if (name != QStringLiteral("hint")) {
            EXPECT_EQ(row->piece(name)->width(), widths[name]) << name.toStdString();
        }
    }
    WidgetGrab::saveScreenshots(*deck, QStringLiteral("tool-deck-narrow"));
}

// Works on buttons of their own, outside the options row, because the help texts and tags depend
// on the count alone.
TEST_F(OptionsFixture, TheArrangementButtonsSayWhatTheyAlignWithAndSendTheirTags)
{
    RecordingResponder window({QStringLiteral("orderObjects"), QStringLiteral("alignObjects"), QStringLiteral("spaceObjects")});
    AlignButtons align(1);
    const QStringList words = {"Left Edges", "Centers", "Right Edges", "Top Edges", "Middles", "Bottom Edges"};
    EXPECT_EQ(align.orderButtons()[0]->help(), QStringLiteral("Bring to Front"));
    EXPECT_EQ(align.orderButtons()[1]->help(), QStringLiteral("Send to Back"));
    // With a single object there is nothing else to align with, so the help says "Align Left Edges
    // with the canvas"; from two on it is just "Align Left Edges". The loop ends at 3, which
    // leaves the spacing buttons visible for the clicks below.
    for (int count : {1, 2, 3}) {
        align.setCount(count);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(align.alignButtons()[i]->help(),
                      QStringLiteral("Align ") + words[i] + (count < 2 ? QStringLiteral(" with the canvas") : QString()));
        EXPECT_EQ(align.spacingButtons()[0]->isVisibleTo(&align), count >= 3);
    }
    EXPECT_EQ(align.spacingButtons()[0]->help(), QStringLiteral("Space evenly across"));
    EXPECT_EQ(align.spacingButtons()[1]->help(), QStringLiteral("Space evenly down"));
    for (CoinButton *button : align.findChildren<CoinButton *>()) {
        EXPECT_EQ(button->coinSize(), 22);
        EXPECT_FALSE(button->isSelected());
    }
    align.show();
    QCoreApplication::processEvents();
    // (11, 11) is the middle of a coin of size 22.
    QTest::mouseClick(align.orderButtons()[1], Qt::LeftButton, {}, QPoint(11, 11));
    QTest::mouseClick(align.alignButtons()[4], Qt::LeftButton, {}, QPoint(11, 11));
    QTest::mouseClick(align.spacingButtons()[1], Qt::LeftButton, {}, QPoint(11, 11));
    ASSERT_EQ(window.received.size(), 3u);
    EXPECT_EQ(window.received[0].selector, QStringLiteral("orderObjects"));
    // The tags of aligning and spacing equal the button's index, 4 and 1 here. Ordering is
    // different: its second button, Send to Back, carries 3.
    EXPECT_EQ(window.received[0].tag, 3);
    EXPECT_EQ(window.received[1].selector, QStringLiteral("alignObjects"));
    EXPECT_EQ(window.received[1].tag, 4);
    EXPECT_EQ(window.received[2].selector, QStringLiteral("spaceObjects"));
    EXPECT_EQ(window.received[2].tag, 1);
}

// The stepper stops at its ends, but any size that can be drawn may be typed. At 600 the up button
// is off while down still leads to 599; at 2 it is the other way round and up leads to 3.
TEST_F(OptionsFixture, FontSizesAreKeptAsTypedUnlessTheyCannotBeDrawn)
{
    settings->setTool(Tool::text);
    auto *font = options->findChild<FontControls *>();
    ASSERT_TRUE(font);
    type(font->sizeField(), QStringLiteral("600"));
    EXPECT_EQ(settings->fontSize(), 600);
    EXPECT_FALSE(font->sizeStepper()->upButton()->isEnabled());
    QTest::mouseClick(font->sizeStepper()->downButton(), Qt::LeftButton);
    EXPECT_EQ(settings->fontSize(), 599);
    EXPECT_EQ(font->sizeField()->text(), QStringLiteral("599"));
    for (const char *refused : {"0", "-5", "abc", "nan", "inf"}) {
        type(font->sizeField(), QString::fromLatin1(refused));
        EXPECT_EQ(settings->fontSize(), 599) << refused;
        EXPECT_EQ(font->sizeField()->text(), QStringLiteral("599")) << refused;
    }
    type(font->sizeField(), QStringLiteral("2"));
    EXPECT_EQ(settings->fontSize(), 2);
    EXPECT_FALSE(font->sizeStepper()->downButton()->isEnabled());
    QTest::mouseClick(font->sizeStepper()->upButton(), Qt::LeftButton);
    EXPECT_EQ(settings->fontSize(), 3);

    // Tried in both directions: a click writes the setting, and a change of the setting updates
    // the button.
    QTest::mouseClick(font->italicToggle(), Qt::LeftButton);
    EXPECT_TRUE(settings->italic());
    EXPECT_TRUE(font->italicToggle()->isChecked());
    settings->setItalic(false);
    EXPECT_FALSE(font->italicToggle()->isChecked());
}

// The picker must start on the stored family, which requires that family to be installed where the
// test runs.
TEST_F(OptionsFixture, TheFamilyPickerListsTheInstalledFamiliesAndShowsAnUnknownOneAsPlaceholder)
{
    settings->setTool(Tool::text);
    auto *font = options->findChild<FontControls *>();
    QComboBox *picker = font->familyPicker();
    ASSERT_EQ(picker->count(), FontControls::families().size());
    // Guards last() and the index count() - 1 below, which need at least one family.
    ASSERT_GT(picker->count(), 0);
    EXPECT_EQ(picker->width(), 160);
    EXPECT_EQ(picker->currentText(), settings->fontFamily());
    const QString last = FontControls::families().last();
    choose(picker, picker->count() - 1);
    EXPECT_EQ(settings->fontFamily(), last);
    // A family that is not in the list selects no entry, and the combo box shows its placeholder
    // instead. This relies on the test machine not having that font.
    settings->setFontFamily(QStringLiteral("Helvetica Neue"));
    EXPECT_EQ(picker->currentIndex(), -1);
    EXPECT_EQ(picker->placeholderText(), QStringLiteral("Helvetica Neue"));
}

// Here the combined style is entry 0 and the outline entry 1, while in the shape style picker the
// combined one is entry 2, so the two lists cannot share an index.
TEST_F(OptionsFixture, TheBubbleCornerIsStoredWholeAndTheStyleListStartsWithEdgeAndFill)
{
    settings->setTool(Tool::bubble);
    auto *bubble = options->findChild<BubbleControls *>();
    ASSERT_TRUE(bubble);
    const QStringList titles = {bubble->stylePicker()->itemText(0), bubble->stylePicker()->itemText(1),
                                bubble->stylePicker()->itemText(2)};
    EXPECT_EQ(titles, (QStringList{"Edge + Fill", "Edge Only", "Fill Only"}));
    EXPECT_EQ(bubble->stylePicker()->currentIndex(), 0);  // the default, both
    choose(bubble->stylePicker(), 1);
    EXPECT_EQ(settings->bubbleStyle(), ShapeStyle::outline);
    // The corner is rounded before it is stored, so 33.6 becomes 34 and the label agrees; a label
    // that cut the fraction, as the tolerance's does, would have read 33.
    Q_EMIT bubble->cornerSlider()->valueEdited(33.6);
    EXPECT_EQ(settings->bubbleCorner(), 34);
    EXPECT_EQ(bubble->cornerValue()->text(), QStringLiteral("34"));
    clickSlider(bubble->cornerSlider(), 0.71);
    EXPECT_EQ(settings->bubbleCorner(), std::round(settings->bubbleCorner()));
    EXPECT_EQ(bubble->cornerValue()->text(), QString::number(settings->bubbleCorner()));
}

} // namespace
