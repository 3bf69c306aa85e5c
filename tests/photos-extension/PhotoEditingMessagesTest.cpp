// The session's messages: undo and redo, the adjust card, selecting, cancelling.

#include "photos-extension/PhotoSessionFixture.h"

#include "canvas/CanvasTextView.h"
#include "canvas/CanvasView.h"
#include "editor/status/EditorStatus.h"
#include "files/PhotosLibrary.h"
#include "model/CanvasModel.h"
#include "model/Layer.h"
#include "objects/ToolSettings.h"
#include "panels/AdjustCard.h"
#include "panels/Workbench.h"
#include "platform/UndoManager.h"
#include "support/QtPrinters.h"
#include "support/TestImages.h"

#include <QAction>
#include <QPainter>
#include <QTest>

namespace {

// A white square on black: a blur changes its edges.
QImage squareOnBlack(int width = 240, int height = 160)
{
    // With the default 240 x 160 the white square is 120 x 80 at (60, 40), so black surrounds it
    // and a blur has edges to soften on all four sides.
    QImage image = TestImages::filled(width, height, Qt::black);
    QPainter painter(&image);
    painter.fillRect(QRect(width / 4, height / 4, width / 2, height / 2), Qt::white);
    return image;
}

// Sets the kind and a single value, the radius. Whether the adjustment is previewed or applied is
// not part of it: that is the flag passed beside it to adjust().
Adjustment blur(double radius)
{
    Adjustment adjustment;
    adjustment.kind = Adjustment::Kind::blur;
    adjustment.values = {radius};
    return adjustment;
}

// The tests here start from a painted image instead of a file, so the expected pixels are known
// exactly and can be compared with plain equality.
class PhotoEditingMessages : public PhotoSessionFixture {
protected:
    // The empty path leaves the input without a file, so the placeholder becomes the picture. Call
    // this first in a test: openCard() and shownCanvas() work on the session it starts.
    PhotoEditingViewController &session() { return start(fileInput(QString()), squareOnBlack()); }

    // The request travels as the sender's data, the kind's raw value such as "blur", not as its
    // text. settle() comes before the return so that the card exists when the caller looks for it.
    void openCard(const QString &rawKind)
    {
        QAction sender;
        sender.setData(rawKind);
        controller().openFilter(&sender);
        settle();
    }
    // Grabs the widget as painted. A preview, which the model holds beside the layers, therefore
    // shows up here before it is applied.
    QImage shownCanvas() { return canvas().grab().toImage(); }
};

TEST_F(PhotoEditingMessages, UndoAndRedoGoThroughTheSessionsStack)
{
    PhotoEditingViewController &s = session();
    const QImage before = picture();
    // A fresh session has nothing to lose, so cancelling it needs no question.
    EXPECT_FALSE(s.shouldShowCancelConfirmation());
    stroke();
    const QImage stroked = picture();
    // This has to hold before anything else is compared: if the stroke had painted nothing, the
    // undo and redo checks below would pass without proving anything.
    ASSERT_NE(stroked, before);
    EXPECT_TRUE(s.canUndo());
    EXPECT_FALSE(s.canRedo());
    EXPECT_EQ(s.undoActionName(), QStringLiteral("Brush"));
    EXPECT_TRUE(s.edited());
    EXPECT_TRUE(s.shouldShowCancelConfirmation());

    // The step moves from the undo side to the redo side and keeps its name, so "Brush" is now
    // what redo offers.
    s.undoEdit();
    EXPECT_EQ(picture(), before);
    EXPECT_TRUE(s.canRedo());
    EXPECT_EQ(s.redoActionName(), QStringLiteral("Brush"));
    s.redoEdit();
    EXPECT_EQ(picture(), stroked);
}

// One undoEdit() has two things to do here. The blur is a preview and no step on the stack, so it
// is thrown away, and the same call then takes back the stroke, the one step there is. Had the
// preview been applied on closing, undo would have removed the blur and left the stroke.
TEST_F(PhotoEditingMessages, UndoWithTheCardOpenClosesItUnappliedThenUndoes)
{
    PhotoEditingViewController &s = session();
    const QImage before = picture();
    stroke();
    openCard(QStringLiteral("blur"));
    ASSERT_TRUE(s.status().adjusting());
    EXPECT_EQ(s.status().filterKind(), Adjustment::Kind::blur);
    ASSERT_TRUE(s.workbench()->findChild<AdjustCard *>()) << "the card shows";
    // False asks for a preview: the result goes into adjustPreviews and the layer keeps its
    // pixels.
    s.workbench()->actions().adjust(blur(8), false);
    ASSERT_FALSE(s.model()->adjustPreviews.isEmpty());

    s.undoEdit();
    EXPECT_FALSE(s.status().adjusting());
    EXPECT_TRUE(s.model()->adjustPreviews.isEmpty());
    EXPECT_EQ(picture(), before) << "the stroke undone, nothing blurred";
    EXPECT_EQ(s.redoActionName(), QStringLiteral("Brush"));
    // The status changes at once, while the card widget is looked for only after pending events
    // have run.
    settle();
    EXPECT_FALSE(s.workbench()->findChild<AdjustCard *>());
}

TEST_F(PhotoEditingMessages, TheCardAppliesWhatItPreviewedAsOneStep)
{
    PhotoEditingViewController &s = session();
    openCard(QStringLiteral("blur"));
    s.workbench()->actions().adjust(blur(8), false);
    // Previews are kept by layer id. A missing entry gives a null image, which the next line
    // rejects before it could be compared with anything.
    const QImage previewed = s.model()->adjustPreviews.value(s.model()->activeLayer().id);
    ASSERT_FALSE(previewed.isNull());
    // The same values with true apply the adjustment. The picture must then equal the preview
    // pixel for pixel, so a preview worked out at a lower resolution or by another route would
    // fail here.
    s.workbench()->actions().adjust(blur(8), true);
    EXPECT_FALSE(s.status().adjusting());
    EXPECT_TRUE(s.model()->adjustPreviews.isEmpty());
    EXPECT_EQ(picture(), previewed);
    EXPECT_EQ(s.undoActionName(), QStringLiteral("Blur"));
    EXPECT_TRUE(s.edited());
}

// The adjustment is a valid one, so what must stop it is that no card is open. Both values of the
// flag are tried, and neither may leave a preview, changed pixels or an undo step.
TEST_F(PhotoEditingMessages, EndingAnAdjustmentWithoutTheCardDoesNothing)
{
    PhotoEditingViewController &s = session();
    const QImage before = picture();
    s.endAdjusting(blur(8), false);
    EXPECT_TRUE(s.model()->adjustPreviews.isEmpty());
    s.endAdjusting(blur(8), true);
    EXPECT_EQ(picture(), before);
    EXPECT_FALSE(s.canUndo());
}

// One sender and its outcome: data is what the action carries, and opens is the kind the card
// should show, or empty when the request must be ignored.
struct FilterCase {
    const char *name;
    QVariant data;
    std::optional<Adjustment::Kind> opens;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// FilterCase. Without it a failure would print the struct's raw bytes.
void PrintTo(const FilterCase &c, std::ostream *os)
{
    *os << c.name;
}

class PhotoEditingOpenFilter : public PhotoEditingMessages, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(PhotoEditingOpenFilter, OpensOnlyOnAKindNamedByItsRawValue)
{
    PhotoEditingViewController &s = session();
    // Vignette is in none of the cases, so it works as a marker: if a refused request touched the
    // kind, the marker would be gone.
    s.status().setFilterKind(Adjustment::Kind::vignette);
    QAction sender;
    sender.setData(GetParam().data);
    s.openFilter(&sender);
    // Traced for two cases: "tone" gives adjusting true and kind tone, while "Blur" has no opens
    // value, so adjusting stays false and value_or() expects the vignette set above.
    EXPECT_EQ(s.status().adjusting(), GetParam().opens.has_value());
    EXPECT_EQ(s.status().filterKind(), GetParam().opens.value_or(Adjustment::Kind::vignette));
}

// Raw values must match exactly: "Blur" is refused although "blur" is a kind, and the number 0
// must not be taken for a position in the enum. The invalid QVariant is an action whose data was
// not set. The names become part of the test names, so they must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    Senders, PhotoEditingOpenFilter,
    ::testing::Values(FilterCase{"Tone", QVariant(QStringLiteral("tone")), Adjustment::Kind::tone},
                      FilterCase{"MotionBlur", QVariant(QStringLiteral("motionBlur")), Adjustment::Kind::motionBlur},
                      FilterCase{"Title", QVariant(QStringLiteral("Blur")), std::nullopt},
                      FilterCase{"Unknown", QVariant(QStringLiteral("lens")), std::nullopt},
                      FilterCase{"Number", QVariant(0), std::nullopt},
                      FilterCase{"Nothing", QVariant(), std::nullopt}),
    [](const ::testing::TestParamInfo<FilterCase> &info) { return std::string(info.param.name); });

// Two unfinished things are set up at once, a floating selection and an open text editor, because
// a filter has to work on settled layer pixels. The checks after openFilter() show both finished
// and the card open.
TEST_F(PhotoEditingMessages, OpeningAFilterSettlesTextSelectionAndObjectFirst)
{
    PhotoEditingViewController &s = session();
    floatBox(QPointF(50, 0));
    ASSERT_TRUE(s.model()->floating) << "the moved selection floats";
    // No existing object is passed, so committing the typed text adds a new one and the layer's
    // object count becomes 1.
    canvas().openTextEditor(std::nullopt, QPointF(150, 130));
    ASSERT_TRUE(canvas().textEditor());
    QTest::keyClicks(canvas().textEditor(), QStringLiteral("Hi"));

    QAction sender;
    sender.setData(QStringLiteral("invert"));
    s.openFilter(&sender);
    EXPECT_FALSE(canvas().textEditor()) << "the text was committed";
    EXPECT_EQ(s.model()->activeLayer().objects.size(), 1);
    EXPECT_FALSE(s.model()->floating);
    // The name on top of the stack tells the order: the text was committed first and the selection
    // dropped after it. The other way round, the text's step would be the latest.
    EXPECT_EQ(s.undoActionName(), QStringLiteral("Drop Selection"));
    EXPECT_FALSE(s.model()->selectedObjectID());
    EXPECT_TRUE(s.status().adjusting());
    EXPECT_EQ(s.status().filterKind(), Adjustment::Kind::invert);
}

TEST_F(PhotoEditingMessages, SelectAllIsTheWholeCanvasAsADiscardableStep)
{
    PhotoEditingViewController &s = session();
    s.selectEverything();
    ASSERT_TRUE(s.model()->selection);
    // This refers into the model's own selection, so it must not be used after invertSelection()
    // below, which empties that selection.
    const Selection &all = *s.model()->selection;
    EXPECT_EQ(all.bounds, QRectF(0, 0, 240, 160));
    // QImage equality compares the format as well as the pixels, so the expected mask has to be
    // 8-bit grayscale too, with 255 for a fully selected pixel.
    QImage full(240, 160, QImage::Format_Grayscale8);
    full.fill(255);
    EXPECT_EQ(all.mask, full) << "every pixel wholly, no antialiased edge";
    EXPECT_EQ(s.undoActionName(), QStringLiteral("Select All"));
    // A selection step can be undone but changes no pixel, so edited() cannot simply mean that the
    // stack has something on it.
    EXPECT_FALSE(s.edited());
    EXPECT_FALSE(s.shouldShowCancelConfirmation());

    s.invertSelection();
    EXPECT_FALSE(s.model()->selection) << "nothing is left outside everything";
    EXPECT_EQ(s.undoActionName(), QStringLiteral("Invert Selection"));
    s.selectEverything();
    s.deselect();
    EXPECT_FALSE(s.model()->selection);
    EXPECT_EQ(s.undoActionName(), QStringLiteral("Deselect"));
    EXPECT_FALSE(s.shouldShowCancelConfirmation());
}

TEST_F(PhotoEditingMessages, BeforeAStartEveryMessageIsSafe)
{
    // No startContentEditing() is called on this one, so each message meets a session without a
    // picture and has to return without doing anything.
    PhotoEditingViewController s;
    s.selectEverything();
    s.invertSelection();
    s.deselect();
    s.undoEdit();
    s.redoEdit();
    s.cancelContentEditing();
    QAction sender;
    sender.setData(QStringLiteral("blur"));
    s.openFilter(&sender);
    s.openFilter(nullptr);
    EXPECT_FALSE(s.status().adjusting());
    EXPECT_FALSE(s.canUndo());
    EXPECT_FALSE(s.shouldShowCancelConfirmation());
    bool answered = false;
    // Starts out holding a value, so the final check proves that the handler was given an empty
    // result and not that the variable was left alone.
    std::optional<PhotoEditingOutput> output = PhotoEditingOutput{};
    s.finishContentEditing([&](std::optional<PhotoEditingOutput> given) {
        answered = true;
        output = std::move(given);
    });
    // Nothing is waited for between the call and this check, so the handler must run inside
    // finishContentEditing() when there is nothing to render.
    EXPECT_TRUE(answered) << "at once";
    EXPECT_FALSE(output);
}

TEST_F(PhotoEditingMessages, PreviousEditsAreNeverTakenUp)
{
    PhotoEditingViewController &s = session();
    // The library's own adjustment data is refused as well as a foreign identifier.
    EXPECT_FALSE(s.canHandleAdjustmentData(PhotosLibrary::adjustmentData()));
    EXPECT_FALSE(s.canHandleAdjustmentData(PhotoAdjustmentData{QStringLiteral("org.example"), QStringLiteral("2"), {}}));
}

TEST_F(PhotoEditingMessages, CancelEmptiesTheStackButRemembersTheChange)
{
    PhotoEditingViewController &s = session();
    stroke();
    const QImage stroked = picture();
    s.cancelContentEditing();
    EXPECT_FALSE(s.canUndo());
    EXPECT_FALSE(s.canRedo());
    // The stack is empty by now, so this answer has to come from something remembered apart from
    // it. Were it worked out from canUndo(), cancelling would make a changed picture look
    // untouched.
    EXPECT_TRUE(s.edited());
    EXPECT_TRUE(s.shouldShowCancelConfirmation());
    EXPECT_EQ(picture(), stroked) << "cancelling changes no pixel; the host discards the session";
}

TEST_F(PhotoEditingMessages, CancelTakesAPreviewOffTheCanvas)
{
    PhotoEditingViewController &s = session();
    const QImage plain = shownCanvas();
    openCard(QStringLiteral("blur"));
    s.workbench()->actions().adjust(blur(12), false);
    settle();
    ASSERT_NE(shownCanvas(), plain) << "the preview shows";

    s.cancelContentEditing();
    settle();
    EXPECT_TRUE(s.model()->adjustPreviews.isEmpty());
    EXPECT_TRUE(TestImages::imagesNear(shownCanvas(), plain, 1));
    EXPECT_TRUE(s.status().adjusting()) << "the card's state is the host's to end";
    // A preview that was not applied does not count as an edit.
    EXPECT_FALSE(s.edited());
}

TEST_F(PhotoEditingMessages, CancelTakesAFloatingSelectionsPreviewOffTooWithoutDroppingIt)
{
    PhotoEditingViewController &s = session();
    floatBox(QPointF(60, 40));
    ASSERT_TRUE(s.model()->floating);
    settle();
    // Taken with the selection already floating, so matching it at the end shows that the lifted
    // pixels are still drawn in their moved place.
    const QImage plain = shownCanvas();
    // The card opened by hand on the floating pixels (openFilter would drop them first).
    s.status().setFilterKind(Adjustment::Kind::invert);
    s.status().setAdjusting(true);
    Adjustment invert;
    invert.kind = Adjustment::Kind::invert;
    s.workbench()->actions().adjust(invert, false);
    settle();
    // With a selection floating, the preview has a field of its own instead of an entry by layer
    // id in adjustPreviews, so cancelling has to clear both places.
    ASSERT_TRUE(s.model()->adjustFloatingPreview);
    ASSERT_NE(shownCanvas(), plain);

    s.cancelContentEditing();
    settle();
    EXPECT_FALSE(s.model()->adjustFloatingPreview);
    EXPECT_TRUE(s.model()->floating);
    EXPECT_TRUE(TestImages::imagesNear(shownCanvas(), plain, 1));
}

} // namespace
