/*
 * Drives the card that edits one filter or colour adjustment through clicks, keys and slider
 * positions, then reads back what it reports. A test sets the kind and the adjusting state on the
 * shared status, and the card answers through a callback whose calls land in `adjusts`: previews
 * while values change, then a final entry holding the adjustment to apply, or nothing on cancel.
 * Status, model and settings outlive a card, so a test that opens several in turn drops the window
 * in between. The last test goes through the holder, which makes and discards cards as adjusting
 * goes on and off.
 */
#include "PanelFixture.h"

#include "controls/SegmentedControl.h"
#include "controls/ValueSlider.h"
#include "panels/AdjustCard.h"
#include "panels/AdjustCardHolder.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

// The helpers read `adjusts`, which keeps the calls in order across cards, so a test clears it or
// takes a count first when only the newest calls matter.
class AdjustCardTest : public PanelFixture {
protected:
    // Opens the card on `kind` as the window does: the kind, then adjusting.
    AdjustCard *open(Adjustment::Kind kind)
    {
        // The kind is set before the card exists, so the card is built on it at once and opening
        // accounts for exactly one preview.
        status->setFilterKind(kind);
        status->setAdjusting(true);
        auto *card = new AdjustCard(*status, *model, *settings, recordingActions().adjust);
        showInWindow(card);
        return card;
    }

    // Counts the calls not marked final. Apply and Cancel are therefore left out, while a preview
    // without an adjustment would still count.
    int previews() const
    {
        return int(std::count_if(adjusts.begin(), adjusts.end(), [](const RecordedAdjust &a) { return !a.final; }));
    }

    const Adjustment &lastPreview() const
    {
        // Searches from the newest call backwards and skips final ones, so the last preview can
        // still be read after Apply or Cancel.
        for (auto it = adjusts.rbegin(); it != adjusts.rend(); ++it) {
            if (!it->final && it->adjustment)
                return *it->adjustment;
        }
        // The result is a reference, so the fallback has to be static to outlive the call.
        // ADD_FAILURE marks the test failed but lets it run on, because a fatal assertion cannot
        // be used in a function that returns a value.
        static const Adjustment none;
        ADD_FAILURE() << "no preview";
        return none;
    }

    // A press on the groove at `share` of its width and the release there.
    static void clickSlider(ValueSlider *slider, double share)
    {
        // On a groove 200 wide, a share of 0.25 gives an offset of 50. Keep the share below 1: at
        // exactly 1 the point lies one pixel past the right edge, outside the widget.
        const QRect groove = slider->rect();
        const QPoint at(groove.left() + int(share * groove.width()), groove.center().y());
        QTest::mousePress(slider, Qt::LeftButton, {}, at);
        QTest::mouseRelease(slider, Qt::LeftButton, {}, at);
    }

    // Accepts null, for a control the card did not create. isVisible() is true only when the
    // parents are visible too, so the card must already be in a shown window.
    static bool shown(QWidget *widget) { return widget && widget->isVisible(); }
};

TEST_F(AdjustCardTest, InvertShowsOnlyThePickerTheNoteTheScopeTheSelectionSwitchAndTheButtons)
{
    select(QRectF(10, 10, 40, 30));
    AdjustCard *card = open(Adjustment::Kind::invert);
    EXPECT_TRUE(card->sliders().isEmpty());
    EXPECT_TRUE(shown(card->noSettingsNote()));
    EXPECT_EQ(card->noSettingsNote()->text(), QStringLiteral("No settings: Apply changes it."));
    EXPECT_TRUE(shown(card->kindPicker()));
    EXPECT_EQ(card->kindPicker()->currentText(), QStringLiteral("Invert Colors"));
    EXPECT_TRUE(shown(card->scopePicker()));
    EXPECT_TRUE(shown(card->selectionBox()));
    EXPECT_FALSE(card->resetButton()->isEnabled());
    EXPECT_TRUE(card->applyButton()->isEnabled());
    EXPECT_TRUE(card->cancelButton()->isEnabled());
    // Fatal on purpose: without a preview the next line would read the static fallback.
    ASSERT_EQ(previews(), 1) << "one preview on show";
    EXPECT_EQ(lastPreview().kind, Adjustment::Kind::invert);
}

TEST_F(AdjustCardTest, TheSelectionSwitchShowsOnlyWithASelectionAndFollowsIt)
{
    AdjustCard *card = open(Adjustment::Kind::blur);
    EXPECT_FALSE(shown(card->selectionBox()));
    select(QRectF(10, 10, 40, 30));
    EXPECT_TRUE(shown(card->selectionBox()));
    // The selection is cleared directly in the model, so the revision bump after it is the
    // announcement the card has to follow.
    model->selection.reset();
    model->bumpLayersRevision();
    EXPECT_FALSE(shown(card->selectionBox()));
}

TEST_F(AdjustCardTest, ResetAndApplyFollowTheValuesOfEachKind)
{
    // Brightness & Contrast does nothing at its start; Black & White does at full strength.
    AdjustCard *tone = open(Adjustment::Kind::tone);
    ASSERT_EQ(tone->sliders().size(), 3);
    EXPECT_FALSE(tone->resetButton()->isEnabled());
    EXPECT_FALSE(tone->applyButton()->isEnabled());
    // 0.8 lies well right of the middle, where this slider's value is 0, so rounding cannot bring
    // the result back to 0.
    clickSlider(tone->sliders()[0], 0.8);
    EXPECT_NE(tone->values()[0], 0);
    EXPECT_TRUE(tone->resetButton()->isEnabled());
    EXPECT_TRUE(tone->applyButton()->isEnabled());
    // The range runs evenly from -100 to 100, so the middle position, 5000 of 10000, is exactly 0
    // and the card is back at its initial state.
    tone->sliders()[0]->setValue(tone->sliders()[0]->maximum() / 2);  // back to 0
    EXPECT_EQ(tone->values()[0], 0);
    EXPECT_FALSE(tone->resetButton()->isEnabled());
    EXPECT_FALSE(tone->applyButton()->isEnabled());

    // Drops the first card's window before the next opens. A leftover card would still follow the
    // same status and add its own previews. `tone` must not be used from here on.
    window.reset();
    AdjustCard *gray = open(Adjustment::Kind::grayscale);
    EXPECT_EQ(gray->values(), std::vector<double>{100});
    EXPECT_TRUE(gray->applyButton()->isEnabled());
    EXPECT_FALSE(gray->resetButton()->isEnabled());
    // Strength 0 turns the two buttons round: there is nothing to apply, but the value now differs
    // from its initial 100, so Reset has work to do.
    gray->sliders()[0]->setValue(0);
    EXPECT_FALSE(gray->applyButton()->isEnabled());
    EXPECT_TRUE(gray->resetButton()->isEnabled());
    QTest::mouseClick(gray->resetButton(), Qt::LeftButton);
    EXPECT_EQ(gray->values(), std::vector<double>{100});
    EXPECT_EQ(gray->sliders()[0]->doubleValue(), 100);
    EXPECT_EQ(lastPreview().values, std::vector<double>{100}) << "Reset previews";
}

TEST_F(AdjustCardTest, SliderWritesRoundHalvesAwayFromZeroAndPreview)
{
    struct Case {
        Adjustment::Kind kind;
        int position;  // of the slider's 10000 steps
        double stored;
    };
    // Positions are turned into values linearly. Grayscale runs from 0 to 100, so 250 of 10000 is
    // 2.5 and is stored as 3. Tone runs from -100 to 100, so 4875 is 125 steps below the middle,
    // which is -2.5 and is stored as -3, not -2.
    const Case cases[] = {
        {Adjustment::Kind::grayscale, 250, 3},   // 2.5
        {Adjustment::Kind::grayscale, 249, 2},   // 2.49
        {Adjustment::Kind::tone, 4875, -3},      // -2.5
        {Adjustment::Kind::tone, 4876, -2},      // -2.48
        {Adjustment::Kind::posterize, 5000, 17}, // 17
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(title(c.kind).toStdString() + " at " + std::to_string(c.position));
        // Cleared before opening, so the count below covers this case alone: one preview from
        // opening and one from the slider.
        adjusts.clear();
        AdjustCard *card = open(c.kind);
        card->sliders()[0]->setValue(c.position);
        EXPECT_EQ(card->values()[0], c.stored);
        EXPECT_EQ(previews(), 2);
        EXPECT_EQ(lastPreview().values[0], c.stored);
        window.reset();
    }
}

TEST_F(AdjustCardTest, ValueTextsAreWholeNumbersWithTheirUnit)
{
    EXPECT_EQ(AdjustCard::valueText(6, QStringLiteral("px")), QStringLiteral("6px"));
    EXPECT_EQ(AdjustCard::valueText(128, QString()), QStringLiteral("128"));
    EXPECT_EQ(AdjustCard::valueText(-45, QStringLiteral("°")), QStringLiteral("-45°"));

    AdjustCard *posterize = open(Adjustment::Kind::posterize);
    ASSERT_EQ(posterize->sliders().size(), 1);
    EXPECT_EQ(posterize->sliderTitles()[0]->text(), QStringLiteral("Levels"));
    // These shares have no reason to fall on whole levels, so the checks show that the stored
    // value is rounded and the label prints that same value.
    for (double share : {0.13, 0.5, 0.77}) {
        clickSlider(posterize->sliders()[0], share);
        const double value = posterize->values()[0];
        EXPECT_EQ(value, std::round(value));
        EXPECT_EQ(posterize->valueLabels()[0]->text(), QString::number(int(value)));
    }
    window.reset();
    AdjustCard *motion = open(Adjustment::Kind::motionBlur);
    ASSERT_EQ(motion->sliders().size(), 2);
    EXPECT_EQ(motion->sliderTitles()[1]->text(), QStringLiteral("Angle"));
    clickSlider(motion->sliders()[1], 0.25);
    EXPECT_EQ(motion->valueLabels()[1]->text(), QString::number(int(motion->values()[1])) + QStringLiteral("°"));
    // The first slider was not touched, so its label still shows the initial 20 after the second
    // one moved.
    EXPECT_EQ(motion->valueLabels()[0]->text(), QStringLiteral("20px"));
}

TEST_F(AdjustCardTest, AnotherKindStartsFromItsInitialValuesAndPreviewsOnce)
{
    AdjustCard *card = open(Adjustment::Kind::blur);
    ASSERT_EQ(card->sliders().size(), 1);
    clickSlider(card->sliders()[0], 0.6);
    // A click is a press and a release, so the test does not rely on how many previews it caused
    // and compares with this count from here on.
    const int before = previews();

    // Chosen in the picker's own list.
    QComboBox *picker = card->kindPicker();
    // The list has to be open, and scrolled to the row, before visualRect() gives a point that a
    // click on the viewport can hit.
    picker->showPopup();
    QAbstractItemView *list = picker->view();
    const int row = picker->findText(QStringLiteral("Motion Blur"));
    // findText() returns -1 for a missing title, which would make an invalid index and a click in
    // the wrong place.
    ASSERT_GE(row, 0);
    const QModelIndex index = list->model()->index(row, 0);
    list->scrollTo(index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
    QCoreApplication::processEvents();
    EXPECT_EQ(status->filterKind(), Adjustment::Kind::motionBlur);
    ASSERT_EQ(card->sliders().size(), 2);
    // A slider holds whole steps, so its value is compared with a tolerance, while the card's own
    // values must match exactly.
    EXPECT_NEAR(card->sliders()[0]->doubleValue(), 20, 0.01);
    EXPECT_NEAR(card->sliders()[1]->doubleValue(), 0, 0.01);
    EXPECT_EQ(card->values(), (std::vector<double>{20, 0}));
    // Two sliders were rebuilt and filled, yet only one preview may come of it.
    EXPECT_EQ(previews(), before + 1);
    EXPECT_EQ(lastPreview().kind, Adjustment::Kind::motionBlur);
    EXPECT_EQ(lastPreview().values, (std::vector<double>{20, 0}));

    // The menu choosing the open kind again changes nothing.
    status->setFilterKind(Adjustment::Kind::motionBlur);
    EXPECT_EQ(previews(), before + 1);
    // A menu command choosing another kind starts it afresh.
    status->setFilterKind(Adjustment::Kind::invert);
    EXPECT_TRUE(card->sliders().isEmpty());
    EXPECT_EQ(picker->currentText(), QStringLiteral("Invert Colors"));
    EXPECT_EQ(previews(), before + 2);
}

TEST_F(AdjustCardTest, ThePickerListsBothSectionsUnderHeadersThatCannotBeChosen)
{
    AdjustCard *card = open(Adjustment::Kind::blur);
    QComboBox *picker = card->kindPicker();
    QStringList titles;
    for (int row = 0; row < picker->count(); ++row)
        titles << picker->itemText(row);
    // The expected rows come from the kinds themselves, so a new kind is covered without a change
    // here. This relies on the order of the kinds: those before `tone` are filters, and the rest,
    // starting with it, are adjustments.
    QStringList expected{QStringLiteral("Filters")};
    for (Adjustment::Kind kind : allCases<Adjustment::Kind>()) {
        if (kind == Adjustment::Kind::tone)
            expected << QStringLiteral("Adjustments");
        expected << title(kind);
    }
    EXPECT_EQ(titles, expected);
    // Selectability is a flag of the model's item, so it is read from the model and not from the
    // combo box.
    const auto flags = [&](int row) { return picker->model()->flags(picker->model()->index(row, 0)); };
    EXPECT_FALSE(flags(0) & Qt::ItemIsSelectable);
    EXPECT_FALSE(flags(titles.indexOf(QStringLiteral("Adjustments"))) & Qt::ItemIsSelectable);
    EXPECT_TRUE(flags(1) & Qt::ItemIsSelectable);
    EXPECT_EQ(picker->width(), 200);
    EXPECT_EQ(card->width(), AdjustCard::cardWidth);
}

TEST_F(AdjustCardTest, TheScopeIsSharedByEveryCardAndDisabledUnderTwoLayers)
{
    AdjustCard *card = open(Adjustment::Kind::blur);
    // After launch: this layer, inside the selection.
    EXPECT_EQ(card->scopePicker()->currentIndex(), 0);
    EXPECT_TRUE(settings->filterInSelection());
    EXPECT_TRUE(card->selectionBox()->isChecked());
    EXPECT_FALSE(card->scopePicker()->isEnabled()) << "one layer";

    // The second layer is what makes the choice of scope meaningful, so it enables the picker.
    model->newLayer();
    EXPECT_TRUE(card->scopePicker()->isEnabled());
    select(QRectF(10, 10, 40, 30));
    QCoreApplication::processEvents();  // the switch laid out

    // A second window's card on the same shared settings.
    EditorStatus otherStatus(store.get(), settings.get());
    otherStatus.setFilterKind(Adjustment::Kind::blur);
    otherStatus.setAdjusting(true);
    // Declared before the card whose callback captures it by reference, so it is destroyed after
    // that card.
    std::vector<RecordedAdjust> otherAdjusts;
    AdjustCard other(otherStatus, *model, *settings,
                     [&](const std::optional<Adjustment> &a, bool final) { otherAdjusts.push_back({a, final}); });

    const int before = previews();
    QTest::mouseClick(card->scopePicker()->segment(1), Qt::LeftButton);
    EXPECT_TRUE(settings->filterAllLayers());
    // The click both stores the setting and has the change announced back to this card, and the
    // two together must give one preview, not two.
    EXPECT_EQ(previews(), before + 1) << "stored, then previewed once";
    EXPECT_TRUE(lastPreview().allLayers);
    EXPECT_EQ(other.scopePicker()->currentIndex(), 1);
    ASSERT_FALSE(otherAdjusts.empty());
    EXPECT_TRUE(otherAdjusts.back().adjustment->allLayers) << "the other window's preview follows";

    ASSERT_TRUE(card->selectionBox()->isVisible());
    // Aimed near the left edge, since the default target is the centre, which in a wide check box
    // can lie beyond the part that reacts to clicks.
    QTest::mouseClick(card->selectionBox(), Qt::LeftButton, {}, QPoint(8, card->selectionBox()->height() / 2));
    EXPECT_FALSE(settings->filterInSelection());
    EXPECT_FALSE(lastPreview().inSelection);
    EXPECT_FALSE(other.selectionBox()->isChecked());
    EXPECT_FALSE(otherAdjusts.back().adjustment->inSelection);
    // Changing one setting must leave the other alone: all layers stays on after the selection
    // switch goes off.
    EXPECT_TRUE(other.currentAdjustment().allLayers);

    // Back to one layer: disabled, still showing the choice.
    model->deleteLayer();
    EXPECT_FALSE(card->scopePicker()->isEnabled());
    EXPECT_EQ(card->scopePicker()->currentIndex(), 1);
}

TEST_F(AdjustCardTest, ReturnAppliesEscapeCancelsAndADisabledApplyIgnoresReturn)
{
    AdjustCard *card = open(Adjustment::Kind::tone);
    ASSERT_FALSE(card->applyButton()->isEnabled());
    // The keys go to the window, not to a button, so they must work wherever the focus is.
    QTest::keyClick(window.get(), Qt::Key_Return);
    QTest::keyClick(window.get(), Qt::Key_Enter, Qt::KeypadModifier);
    // The preview from opening is already recorded, so the test looks for final entries instead of
    // an empty list.
    EXPECT_TRUE(std::none_of(adjusts.begin(), adjusts.end(), [](const RecordedAdjust &a) { return a.final; }));
    EXPECT_TRUE(status->adjusting());

    card->sliders()[1]->setValue(7500);  // contrast 50
    QTest::keyClick(window.get(), Qt::Key_Return);
    ASSERT_TRUE(adjusts.back().final);
    ASSERT_TRUE(adjusts.back().adjustment);
    EXPECT_EQ(adjusts.back().adjustment->values, (std::vector<double>{0, 50, 0}));

    // With the list empty, a size of 1 after Escape shows that neither announcing adjusting again
    // nor cancelling adds a preview.
    adjusts.clear();
    status->setAdjusting(true);
    QTest::keyClick(window.get(), Qt::Key_Escape);
    ASSERT_EQ(adjusts.size(), 1u);
    EXPECT_TRUE(adjusts.back().final);
    EXPECT_FALSE(adjusts.back().adjustment) << "Cancel gives none";
}

TEST_F(AdjustCardTest, TheHolderMakesAFreshCardEachTimeAdjustingStarts)
{
    auto *host = new QWidget;
    host->resize(600, 400);
    showInWindow(host, QSize(640, 440));
    AdjustCardHolder holder(*status, *model, *settings, recordingActions().adjust, host);
    EXPECT_FALSE(holder.card());
    status->setFilterKind(Adjustment::Kind::grayscale);
    status->setAdjusting(true);
    // A guarded pointer turns null when the card is deleted, which the end of the test relies on.
    QPointer<AdjustCard> first = holder.card();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    const QRect at = first->geometry();
    // QRect::bottom() is the last row inside the rectangle, one less than y plus height, hence the
    // extra 1. The gap below the card is then exactly the margin.
    EXPECT_EQ(at.bottom(), host->height() - 1 - AdjustCardHolder::margin);
    // One pixel is allowed because halving an odd width rounds.
    EXPECT_LE(std::abs(at.center().x() - host->width() / 2), 1) << "centred";
    // Moves the value from 100 to 30, so the 100 at the end can only come from a fresh card.
    first->sliders()[0]->setValue(3000);
    status->setAdjusting(true);  // announced again: the same card
    EXPECT_EQ(holder.card(), first.data());

    QTest::mouseClick(first->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(holder.card());
    // The holder lets go of the card at once but deletes it later. Deferred deletions wait for the
    // event loop, so they are delivered by hand here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first) << "gone with adjusting";
    status->setAdjusting(true);
    ASSERT_TRUE(holder.card());
    EXPECT_EQ(holder.card()->values(), std::vector<double>{100}) << "starts again from the initial values";
}

} // namespace
