// Typing on the canvas through real events: the inline editor opened by the Text and Speech
// Bubble tools and the Move tool's double click, what it shows at each zoom, its keys, and what
// its text becomes when it closes.
#include "CanvasFixture.h"
#include "CanvasViewProbe.h"

#include "canvas/CanvasTextView.h"
#include "objects/ColorString.h"
#include "support/QtPrinters.h"
#include "support/TestImages.h"

#include <QAction>
#include <QFontInfo>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Opens the inline editor with a click on a small picture, types into the widget that
// `textEditor()` returns, closes it and then reads the active layer's objects, the undo steps or
// the pixels. The tests share the fixture's `settings`, and a tool or colour change made there is
// followed by `runQueuedWork()` before the canvas is looked at. Closing by key also needs that
// call, while `commitText(true)` closes the editor before it returns. Canvas points have y running
// upwards, so a text or bubble that grows downwards reaches smaller y values. The helpers below
// put objects straight into the layer, so a test can start from a finished text or bubble.
class CanvasText : public CanvasObjectFixture {
protected:
    // Puts the tool first and defaults the size to 300 x 200, which leaves room for two texts or a
    // bubble beside a text. Tests name a size only where width or height matters.
    std::unique_ptr<CanvasTestWindow> picture(Tool tool, int width = 300, int height = 200)
    {
        return CanvasObjectFixture::picture(tool, width, height);
    }
};

// The extent of the near-black pixels of a grab, in its device pixels.
QRect inkBox(const QImage &grab)
{
    // Starts as a null rectangle, which `united` ignores, so the first dark pixel alone sets the
    // box. A grab without ink gives the null rectangle back.
    QRect box;
    for (int y = 0; y < grab.height(); ++y)
        for (int x = 0; x < grab.width(); ++x) {
            const QColor c = TestImages::pixel(grab, x, y);
            // The limit of 110 lets in the darker part of antialiased edges: a grey of 100 counts
            // as ink, one of 128 does not.
            if (c.red() < 110 && c.green() < 110 && c.blue() < 110)
                box = box.united(QRect(x, y, 1, 1));
        }
    return box;
}

::testing::AssertionResult within(const QRect &a, const QRect &b, int tolerance)
{
    // Compares the four edges one by one, so a shift and a change of size are both caught. With a
    // tolerance of 1, left edges at 10 and 11 agree and 10 and 12 do not. Two null rectangles also
    // agree, so a caller has to check for ink separately.
    const bool ok = std::abs(a.left() - b.left()) <= tolerance && std::abs(a.top() - b.top()) <= tolerance
                    && std::abs(a.right() - b.right()) <= tolerance && std::abs(a.bottom() - b.bottom()) <= tolerance;
    if (ok)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.left() << ", " << a.top() << ")–(" << a.right() << ", "
                                         << a.bottom() << ") is not (" << b.left() << ", " << b.top() << ")–("
                                         << b.right() << ", " << b.bottom() << ")";
}

TEST_F(CanvasText, TheTypedTextSitsWhereTheFinishedTextIsDrawn)
{
    // The last zoom brings the 24 unit font to about 5.5 pixels, where rounding of glyph widths
    // matters most.
    for (const double zoom : {1.0, 2.0, 0.22975}) {
        SCOPED_TRACE(zoom);
        auto window = picture(Tool::text, 1200, 800);
        settle(*window, zoom);
        window->click({100.4, 700.2});
        CanvasTextView *editor = window->canvas().textEditor();
        ASSERT_TRUE(editor);
        // At the small zoom a long run is typed so that errors add up: a tenth of a pixel per
        // glyph is 4.6 pixels after 46 letters, far over the tolerance of 1, while seven letters
        // would hide it.
        QTest::keyClicks(editor, zoom < 1 ? QStringLiteral("MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM")
                                          : QStringLiteral("Hamburg"));
        // Makes sure the keys all arrived, since a shorter text would weaken the comparison
        // without failing it.
        EXPECT_EQ(editor->text().size(), zoom < 1 ? 46 : 7);
        editor->clearFocus();  // no caret in the grab
        runQueuedWork();
        const QRect typed = inkBox(window->grabCanvas());
        // The key is sent to the editor widget itself, so it finishes the text although the focus
        // was cleared above.
        QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
        runQueuedWork();
        EXPECT_FALSE(window->canvas().textEditor());
        const QRect finished = inkBox(window->grabCanvas());
        EXPECT_TRUE(within(typed, finished, 1));
        // Two grabs without ink would pass the comparison, so the typed one must show some.
        EXPECT_FALSE(typed.isEmpty());
    }
}

// A text as the Text tool makes it, on the active layer.
MarkObject putText(CanvasTestWindow &window, ToolSettings &settings, QPointF at, const QString &text,
                   std::optional<BackFill> back = std::nullopt)
{
    // Both points are the anchor, the same form a text typed on the canvas has. The text hangs
    // below it, towards smaller y.
    MarkObject object{.tool = Tool::text, .a = at, .b = at, .left = QStringLiteral("#000000"),
                      .right = hexString(settings.secondary()), .size = 1, .antialias = settings.antialias(),
                      .text = text, .font = settings.font(), .ink = QStringLiteral("#000000")};
    object.back = back;
    Layer &layer = window.model().activeLayer();
    // Appending directly records no undo step. The layer has to be told afterwards that its
    // objects changed.
    layer.objects.append(object);
    layer.objectsDidChange();
    return object;
}

MarkObject putBubble(CanvasTestWindow &window, ToolSettings &settings, QRectF rect, const QString &words)
{
    // The words are set after the bubble is made and nothing fits the bubble to them here, so it
    // keeps exactly the rectangle the test gave.
    MarkObject bubble = settings.makeBubble(Qt::black, Qt::white, rect);
    bubble.text = words;
    Layer &layer = window.model().activeLayer();
    layer.objects.append(bubble);
    layer.objectsDidChange();
    return bubble;
}

// Types into the open editor with real key events and finishes with Ctrl+Return.
void typeAndFinish(CanvasTestWindow &window, const QString &text)
{
    // A failed assertion here leaves only this helper, not the calling test, so the checks after
    // the call still run.
    CanvasTextView *editor = window.canvas().textEditor();
    ASSERT_TRUE(editor);
    // Reopened words start out selected, so typing replaces them: "new" typed over "old" gives
    // "new". To add to them instead, a test first moves the caret.
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
    runQueuedWork();
}

// ---- Opening ----------------------------------------------------------------------------------

TEST_F(CanvasText, TheTextToolReopensATextWithinItsMarginOrItsBacking)
{
    struct Case {
        const char *name;
        bool backed;
        QPointF offset;  // from the box's left edge at mid height
        bool reopens;
    };
    // The cases bracket the margin around a bare text: 4 units outside still reopens it, 5.5 does
    // not. The same 5.5 hits once the text has a backing, because the box drawn behind it reaches
    // further than the margin.
    const Case cases[] = {
        {"between the glyphs", false, {30, 0}, true},  {"4 outside", false, {-4, 0}, true},
        {"6 outside", false, {-6, 0}, false},          {"5.5 outside", false, {-5.5, 0}, false},
        {"5.5 outside a backing", true, {-5.5, 0}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto window = picture(Tool::text);
        const std::optional<BackFill> back =
            c.backed ? std::optional(BackFill{BackStyle::box, QStringLiteral("#FFF4B8")}) : std::nullopt;
        const MarkObject text = putText(*window, settings, {100, 150}, QStringLiteral("Ab  cd"), back);
        const QRectF box = text.rect();
        window->click(QPointF(box.left(), box.center().y()) + c.offset);
        // An editor opens in both outcomes, since a miss starts a new text at the click. Only the
        // retyping state and the layer's object count tell the two apart.
        ASSERT_TRUE(window->canvas().textEditor());
        EXPECT_TRUE(CanvasDrag::isNone(window->canvas().drag()));
        const std::optional<CanvasView::Retyping> &retyping = CanvasViewProbe::retyping(window->canvas());
        EXPECT_EQ(retyping.has_value(), c.reopens);
        // A text typed again leaves its layer until the editor closes.
        EXPECT_EQ(window->model().activeLayer().objects.size(), c.reopens ? 0 : 1);
        if (c.reopens) {
            EXPECT_EQ(window->canvas().textEditor()->text(), QStringLiteral("Ab  cd"));
            EXPECT_EQ(window->canvas().textEditor()->textCursor().selectedText(), QStringLiteral("Ab  cd"));
        }
        // Nothing was typed, so a reopened text returns to its layer and a new, empty one adds
        // nothing. Either way one object is left.
        window->canvas().commitText(true);
        EXPECT_EQ(window->model().activeLayer().objects.size(), 1);
    }
}

TEST_F(CanvasText, TheBubbleToolReopensOnlyOnTheBubbleItself)
{
    for (const bool inside : {true, false}) {
        SCOPED_TRACE(inside);
        auto window = picture(Tool::bubble);
        const MarkObject bubble = putBubble(*window, settings, QRectF(60, 80, 160, 80), QStringLiteral("Hi"));
        // The bubble's left edge is at 60, so 61 is just inside and 59 just outside: a bubble has
        // no margin as a text does. A bare press is used because the drag begun by a miss can only
        // be seen before the release.
        window->press(QPointF(inside ? 61 : 59, 120));
        EXPECT_EQ(window->canvas().textEditor() != nullptr, inside);
        EXPECT_EQ(std::holds_alternative<CanvasDrag::Bubble>(window->canvas().drag()), !inside);
        if (inside) {
            // Its words leave it while they are typed again.
            EXPECT_TRUE(window->model().activeLayer().objects[0].text.isEmpty());
            EXPECT_EQ(window->canvas().textEditor()->text(), QStringLiteral("Hi"));
        }
        window->release(QPointF(inside ? 61 : 59, 120));
        // Closes the editor in both cases, as a press and release at one point outside the bubble
        // is a click that makes a new bubble and opens its words.
        window->canvas().commitText(true);
    }
}

TEST_F(CanvasText, TheMoveToolsDoubleClickOpensABubbleButMovesARectangle)
{
    auto window = picture(Tool::move);
    putBubble(*window, settings, QRectF(20, 20, 120, 60), QStringLiteral("Words"));
    const MarkObject box{.tool = Tool::rectangle, .a = {180, 40}, .b = {260, 120}, .left = QStringLiteral("#0000FF"),
                         .right = QStringLiteral("#0000FF"), .size = 2, .style = ShapeStyle::fill};
    window->model().activeLayer().objects.append(box);
    window->model().activeLayer().objectsDidChange();
    // The second press is sent without its release, so the drag it starts, if there is one, is
    // still there to be checked. The caller has to release at the same point before the next
    // gesture.
    const auto doubleClick = [&](QPointF p) {
        window->click(p);
        window->sendMouse(QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton);
    };
    // This is the middle of the rectangle, which spans 180 to 260 and 40 to 120. Having no words,
    // it is picked up for a move as by a single press.
    doubleClick({220, 80});
    EXPECT_FALSE(window->canvas().textEditor());
    EXPECT_TRUE(std::holds_alternative<CanvasDrag::MoveObjects>(window->canvas().drag()));
    window->release({220, 80});
    doubleClick({80, 50});
    ASSERT_TRUE(window->canvas().textEditor());
    EXPECT_EQ(window->canvas().textEditor()->text(), QStringLiteral("Words"));
    EXPECT_TRUE(CanvasDrag::isNone(window->canvas().drag()));
    window->release({80, 50});
}

// ---- Speech bubbles ---------------------------------------------------------------------------

TEST_F(CanvasText, ABubbleClickMakesTheFontsDefaultBubbleAndOpensItsWords)
{
    auto window = picture(Tool::bubble, 400, 300);
    StepLog steps(*window);
    // A marker the canvas would overwrite if the release went on to reset the cursor.
    window->canvas().setCursor(Qt::WaitCursor);
    window->click({50.4, 250.4});
    ASSERT_EQ(window->model().activeLayer().objects.size(), 1);
    const MarkObject bubble = window->model().activeLayer().objects[0];
    EXPECT_EQ(bubble.tool, Tool::bubble);
    // The click is rounded to (50, 250) and becomes the upper left corner on screen. With y
    // running up, the rectangle therefore starts at 250 - 72 = 178 and ends at 250.
    EXPECT_EQ(bubble.rect(), QRectF(50, 250 - 72, 192, 72));
    ASSERT_TRUE(window->canvas().textEditor());
    // Making the bubble is a step of its own, recorded before a word is typed. The words add a
    // second one below, so one undo takes back just the words.
    EXPECT_EQ(steps.count(), 1);
    EXPECT_EQ(steps.last(), QStringLiteral("Speech Bubble"));
    // The common end is skipped: the cursor stays as it was (a stamp's release resets it).
    EXPECT_EQ(window->canvas().cursor().shape(), Qt::WaitCursor);

    typeAndFinish(*window, QStringLiteral("Hello"));
    EXPECT_EQ(window->model().activeLayer().objects[0].text, QStringLiteral("Hello"));
    EXPECT_EQ(steps.count(), 2);
    EXPECT_EQ(steps.last(), QStringLiteral("Edit Speech Bubble"));

    // The counterpart to the cursor check above: a stamp's release does replace the marker, which
    // shows that an unchanged cursor means something.
    settings.setTool(Tool::stamp);
    runQueuedWork();
    window->canvas().setCursor(Qt::WaitCursor);
    window->click({300, 100});
    EXPECT_NE(window->canvas().cursor().shape(), Qt::WaitCursor);
}

TEST_F(CanvasText, ANewBubbleStaysAnObjectAndItsOutlineRunsPastThePicture)
{
    // Even with this setting off, the bubble has to end up as an object in the layer instead of
    // being painted into it.
    settings.setKeepsObjects(false);
    auto window = picture(Tool::bubble, 400, 300);
    // The selection is 100 x 100 and lies away from the drag, so the 200 x 100 reported below can
    // only come from the bubble being drawn.
    select(window->model(), QRectF(0, 0, 100, 100));
    window->press({300, 200});
    // The drag goes right and down and ends at x = 500 in a picture 400 wide. The outline must be
    // the full rectangle from 300 to 500, not cut off at 400.
    window->dragTo({500, 100});
    // This refers to the canvas's own field, so it is read while the button is still down, before
    // the release can change it.
    const std::optional<QPainterPath> &outline = CanvasViewProbe::previewOutline(window->canvas());
    ASSERT_TRUE(outline);
    EXPECT_EQ(outline->boundingRect(), QRectF(300, 100, 200, 100));
    EXPECT_EQ(window->status().selectionSize(), QSizeF(200, 100));
    window->release({500, 100});
    ASSERT_EQ(window->model().activeLayer().objects.size(), 1);
    EXPECT_EQ(window->model().activeLayer().objects[0].rect(), QRectF(300, 100, 200, 100));
    window->canvas().commitText();
}

TEST_F(CanvasText, ABubbleGrownBelowThePictureMovesUpByTheOverflowAsFarAsThereIsRoom)
{
    // The words need about 140 units where the bubbles hold 40: each grows 102 downwards.
    struct Case {
        const char *name;
        int height;  // the picture's
        QRectF rect;
        double shift;
    };
    // Growing by 102 takes the bottom edge from 10 to -92, an overflow of 92. The top stays at 70:
    // a picture 300 high has 230 above it and the bubble rises the whole 92, one of 100 has only
    // 30 to give. In the last case the top is already at 100, so it cannot rise at all.
    const Case cases[] = {
        {"room above", 300, QRectF(20, 10, 200, 60), 92},
        {"little room", 100, QRectF(20, 10, 200, 60), 30},
        {"no room", 100, QRectF(20, 40, 200, 60), 0},
    };
    const QString words = QStringLiteral("one two three four five six seven eight nine ten eleven twelve");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto window = picture(Tool::bubble, 300, c.height);
        const MarkObject bubble = putBubble(*window, settings, c.rect, QString());
        window->click(c.rect.center());
        typeAndFinish(*window, words);
        const MarkObject &grown = window->model().activeLayer().objects[0];
        // The expected bubble is fitted from the original with the same words, which leaves the
        // shift as the only difference from what the canvas made.
        MarkObject fitted = bubble;
        fitted.text = words;
        fitted = fitted.fittingBubbleText();
        // Pins the height the table's shifts are worked out from: 60 + 102 = 162. If the font
        // measured differently, this would stop the case before the shifts are compared.
        ASSERT_EQ(fitted.rect().height(), 162);
        EXPECT_EQ(grown.rect(), fitted.rect().translated(0, c.shift));
        EXPECT_EQ(grown.tail, fitted.tail);  // the tail stays where it was
    }
}

// ---- Inline text --------------------------------------------------------------------------------

TEST_F(CanvasText, ANewTextIsAnchoredAtThePressRounded)
{
    auto window = picture(Tool::text);
    window->click({10.4, 20.5});
    // 10.4 goes down to 10 and the half in 20.5 goes up to 21. The anchor is fixed when the editor
    // opens, before anything is typed.
    EXPECT_EQ(CanvasViewProbe::textOrigin(window->canvas()), QPointF(10, 21));
    typeAndFinish(*window, QStringLiteral("Hi"));
    ASSERT_EQ(window->model().activeLayer().objects.size(), 1);
    const MarkObject &text = window->model().activeLayer().objects[0];
    EXPECT_EQ(text.a, QPointF(10, 21));
    EXPECT_EQ(text.b, QPointF(10, 21));
    EXPECT_EQ(text.text, QStringLiteral("Hi"));
    EXPECT_EQ(text.left, QStringLiteral("#000000"));
    EXPECT_EQ(text.ink, QStringLiteral("#000000"));
    // A new text is recorded as "Text", one typed again as "Edit Text".
    EXPECT_EQ(window->undo().undoActionName(), QStringLiteral("Text"));
}

TEST_F(CanvasText, TheEditorShowsTheFontAtTheZoomWhileTheObjectKeepsItsSize)
{
    auto window = picture(Tool::text);
    settle(*window, 2);
    window->click({50, 150});
    CanvasTextView *editor = window->canvas().textEditor();
    ASSERT_TRUE(editor);
    // `QFontInfo` tells the font really in use, not the one asked for: 24 at zoom 2 is 48 pixels.
    EXPECT_EQ(QFontInfo(editor->font()).pixelSize(), 48);
    typeAndFinish(*window, QStringLiteral("Big"));
    EXPECT_EQ(window->model().activeLayer().objects[0].font.size, 24);

    // At a fitted zoom the size on screen is fractional, and asked for as such.
    settle(*window, 0.22975);
    window->click({50, 100});
    editor = window->canvas().textEditor();
    ASSERT_TRUE(editor);
    // Points times dpi over 72 gives pixels, here 24 * 0.22975 = 5.514. A size rounded to 5 or 6
    // pixels would miss the tolerance by far and put the typed glyphs out of step with the drawn
    // ones.
    EXPECT_NEAR(editor->font().pointSizeF() * editor->logicalDpiY() / 72, 24 * 0.22975, 1e-6);
    window->canvas().commitText(true);
}

TEST_F(CanvasText, CtrlReturnAndCtrlEnterFinishAndReturnAddsALine)
{
    struct Case {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    // The keypad's Enter carries the keypad modifier besides Ctrl, so a test for exactly Ctrl
    // would not recognise it.
    for (const Case c : {Case{"Ctrl+Return", Qt::Key_Return, Qt::ControlModifier},
                         Case{"Ctrl+keypad Enter", Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier}}) {
        SCOPED_TRACE(c.name);
        auto window = picture(Tool::text);
        window->click({50, 150});
        CanvasTextView *editor = window->canvas().textEditor();
        ASSERT_TRUE(editor);
        QTest::keyClicks(editor, QStringLiteral("one"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClicks(editor, QStringLiteral("two"));
        // The plain Return must have left the editor open, or "two" would have gone elsewhere.
        EXPECT_TRUE(window->canvas().textEditor());
        QTest::keyClick(editor, c.key, c.modifiers);
        runQueuedWork();
        EXPECT_FALSE(window->canvas().textEditor());
        ASSERT_EQ(window->model().activeLayer().objects.size(), 1);
        EXPECT_EQ(window->model().activeLayer().objects[0].text, QStringLiteral("one\ntwo"));
    }
}

TEST_F(CanvasText, OnlyTheEmptinessTestTrims)
{
    // Typed with real keys: spaces, new lines and a no-break space around the words are kept.
    auto window = picture(Tool::text);
    window->click({50, 150});
    CanvasTextView *editor = window->canvas().textEditor();
    QTest::keyClick(editor, Qt::Key_Return);
    // The no-break space shows how the text is read back: Qt's `toPlainText()` turns it into an
    // ordinary space, which would fail the comparison below.
    QTest::keyClicks(editor, QStringLiteral("  a b") + QChar(0x00A0));
    QTest::keyClick(editor, Qt::Key_Return);
    typeAndFinish(*window, QStringLiteral(" "));
    ASSERT_EQ(window->model().activeLayer().objects.size(), 1);
    EXPECT_EQ(window->model().activeLayer().objects[0].text, QStringLiteral("\n  a b") + QChar(0x00A0) + QStringLiteral("\n "));

    // Nothing but spaces and new lines: no new text; a text typed again to it is deleted, and a
    // bubble's words become "".
    StepLog steps(*window);
    window->click({50, 50});
    QTest::keyClicks(window->canvas().textEditor(), QStringLiteral("  "));
    // The no-break space counts as blank too, so two spaces followed by one are still an empty
    // text and no step is recorded.
    typeAndFinish(*window, QString(QChar(0x00A0)));
    EXPECT_EQ(window->model().activeLayer().objects.size(), 1);
    EXPECT_EQ(steps.count(), 0);

    // Used only to find where to click. Reopening takes the object out of the list, so this
    // reference must not be read after the click.
    const MarkObject &kept = window->model().activeLayer().objects[0];
    window->click(kept.rect().center());
    ASSERT_TRUE(CanvasViewProbe::retyping(window->canvas()));
    // The whole text is selected on reopening, so one Delete empties it.
    QTest::keyClick(window->canvas().textEditor(), Qt::Key_Delete);
    typeAndFinish(*window, QStringLiteral(" "));
    EXPECT_TRUE(window->model().activeLayer().objects.isEmpty());
    EXPECT_EQ(steps.count(), 1);
    EXPECT_EQ(steps.last(), QStringLiteral("Edit Text"));
    // Deleting by emptying is an ordinary step: undoing it returns the text with its outer blanks
    // intact.
    window->undo().undo();
    ASSERT_EQ(window->model().activeLayer().objects.size(), 1);
    EXPECT_EQ(window->model().activeLayer().objects[0].text, QStringLiteral("\n  a b") + QChar(0x00A0) + QStringLiteral("\n "));

    settings.setTool(Tool::bubble);
    runQueuedWork();
    const MarkObject bubble = putBubble(*window, settings, QRectF(150, 50, 120, 80), QStringLiteral("Words"));
    window->click(bubble.rect().center());
    QTest::keyClick(window->canvas().textEditor(), Qt::Key_Delete);
    typeAndFinish(*window, QStringLiteral("  "));
    // Unlike a text, a bubble without words still has a shape to show, so it stays in the layer
    // and only its words are emptied.
    EXPECT_EQ(window->model().activeLayer().objects.last().text, QString());
    EXPECT_EQ(window->undo().undoActionName(), QStringLiteral("Edit Speech Bubble"));
}

TEST_F(CanvasText, EscapeAndUnchangedTextsLeaveNoStep)
{
    auto window = picture(Tool::text);
    const MarkObject first = putText(*window, settings, {40, 150}, QStringLiteral("first"));
    const MarkObject second = putText(*window, settings, {40, 80}, QStringLiteral("second"));
    // Created after the two texts are in place and checked once at the end, so a step left by any
    // of the endings below is caught.
    StepLog steps(*window);

    // Escape while typing a text again: the same text back at its index.
    window->click(first.rect().center());
    QTest::keyClicks(window->canvas().textEditor(), QStringLiteral("changed"));
    QTest::keyClick(window->canvas().textEditor(), Qt::Key_Escape);
    runQueuedWork();
    EXPECT_FALSE(window->canvas().textEditor());
    ASSERT_EQ(window->model().activeLayer().objects.size(), 2);
    // The text has to return to index 0. Appended at the end instead, it would be drawn above the
    // second text.
    EXPECT_EQ(window->model().activeLayer().objects[0], first);
    EXPECT_EQ(window->model().activeLayer().objects[1], second);

    // Finished without a change.
    window->click(second.rect().center());
    QTest::keyClick(window->canvas().textEditor(), Qt::Key_Return, Qt::ControlModifier);
    runQueuedWork();
    EXPECT_EQ(window->model().activeLayer().objects[1], second);

    // Escape on a new text discards it.
    window->click({200, 40});
    QTest::keyClicks(window->canvas().textEditor(), QStringLiteral("new"));
    QTest::keyClick(window->canvas().textEditor(), Qt::Key_Escape);
    runQueuedWork();
    EXPECT_EQ(window->model().activeLayer().objects.size(), 2);

    // A bubble's words finished as they were.
    settings.setTool(Tool::bubble);
    runQueuedWork();
    // Placed while the steps are being counted, which is fine because the helper records none.
    const MarkObject bubble = putBubble(*window, settings, QRectF(150, 100, 120, 80), QStringLiteral("Words"));
    window->click(bubble.rect().center());
    QTest::keyClick(window->canvas().textEditor(), Qt::Key_Return, Qt::ControlModifier);
    runQueuedWork();
    EXPECT_EQ(window->model().activeLayer().objects.last(), bubble);
    EXPECT_EQ(steps.count(), 0);
}

TEST_F(CanvasText, AFullyTransparentTextColourErasesANewTextAndLeavesARetypedOneItsColour)
{
    auto window = picture(Tool::text);
    // The helper always makes black text, so the object is replaced by a red copy. The copy keeps
    // its id, which is compared after the text is typed again.
    const MarkObject red = [&] {
        MarkObject o = putText(*window, settings, {40, 60}, QStringLiteral("red"));
        o.left = QStringLiteral("#FF0000");
        o.ink = QStringLiteral("#FF0000");
        window->model().activeLayer().objects[0] = o;
        window->model().activeLayer().objectsDidChange();
        return o;
    }();
    settings.setTextColor(QColor(0, 0, 0, 0));
    runQueuedWork();
    StepLog steps(*window);
    window->click({40, 180});
    typeAndFinish(*window, QStringLiteral("MMMM"));
    // Erasing changes the layer's pixels and is undoable, though it leaves no object behind. The
    // one object still counted is the red text.
    EXPECT_EQ(steps.count(), 1);
    EXPECT_EQ(steps.last(), QStringLiteral("Text"));
    Layer &layer = window->model().activeLayer();
    EXPECT_EQ(layer.objects.size(), 1);  // no new object
    int erased = 0;
    // The anchor is at y = 180 and the text hangs below it, so the 60 x 30 area under the anchor
    // is searched. More than 100 cleared pixels out of 1800 is a loose bound that does not depend
    // on exact glyph shapes.
    for (int x = 40; x < 100; ++x)
        for (int y = 150; y < 180; ++y)
            erased += layerPixel(layer, x, y).alpha() == 0;
    EXPECT_GT(erased, 100);

    // Typed again with the transparent colour, the red text keeps its colour.
    window->click(red.rect().center());
    settings.setTextColor(QColor(0, 0, 0, 0));  // typing again took the text's colour
    runQueuedWork();
    // End drops the selection and puts the caret after "red", so "der" is added to make "redder"
    // instead of replacing the word.
    QTest::keyClick(window->canvas().textEditor(), Qt::Key_End);
    typeAndFinish(*window, QStringLiteral("der"));
    const MarkObject &retyped = layer.objects[0];
    EXPECT_EQ(retyped.text, QStringLiteral("redder"));
    EXPECT_EQ(retyped.id, red.id);
    EXPECT_EQ(retyped.left, QStringLiteral("#FF0000"));
    EXPECT_EQ(retyped.ink, QStringLiteral("#FF0000"));
}

// ---- The editor ---------------------------------------------------------------------------------

TEST_F(CanvasText, AFreeEditorWidensWithoutWrappingAndABubblesWrapsAndGrowsDownwards)
{
    auto window = picture(Tool::text, 1200, 300);
    window->click({20, 250});
    CanvasTextView *editor = window->canvas().textEditor();
    // A copy of the geometry as the editor opened, so it still holds the old size after the editor
    // has grown.
    const QRect opened = editor->geometry();
    QTest::keyClicks(editor, QStringLiteral("a long line of words that keeps going on and on"));
    EXPECT_GT(editor->width(), 400);
    // The same height means the line was not wrapped, and the fixed corner means the editor grew
    // only to the right.
    EXPECT_EQ(editor->height(), opened.height());
    EXPECT_EQ(editor->geometry().topLeft(), opened.topLeft());
    window->canvas().commitText(true);

    settings.setTool(Tool::bubble);
    runQueuedWork();
    window->click({100, 250});
    editor = window->canvas().textEditor();
    ASSERT_TRUE(editor);
    const QRect bubble = editor->geometry();
    QTest::keyClicks(editor, QStringLiteral("a long line of words that keeps going on and on"));
    EXPECT_EQ(editor->width(), bubble.width());
    // The width is held to the bubble's, so the same words have to wrap, and three times the
    // opening height shows the editor growing to hold them.
    EXPECT_GE(editor->height(), 3 * bubble.height());
    EXPECT_EQ(editor->geometry().topLeft(), bubble.topLeft());
    window->canvas().commitText(true);
}

TEST_F(CanvasText, OneUndoAfterEditTextBringsTheOldTextBack)
{
    auto window = picture(Tool::text);
    const MarkObject text = putText(*window, settings, {40, 150}, QStringLiteral("old"));
    window->click(text.rect().center());
    typeAndFinish(*window, QStringLiteral("new"));
    EXPECT_EQ(window->model().activeLayer().objects[0].text, QStringLiteral("new"));
    EXPECT_EQ(window->undo().undoActionName(), QStringLiteral("Edit Text"));
    window->undo().undo();
    ASSERT_EQ(window->model().activeLayer().objects.size(), 1);
    // Compares the whole object and not just its words, so an undo that gave back the text with
    // another place or colour would fail.
    EXPECT_EQ(window->model().activeLayer().objects[0], text);
}

// ---- What ends the editing first ---------------------------------------------------------------

TEST_F(CanvasText, APressAZoomAToolChangeAndAModelCommandEachFinishTheTextFirst)
{
    // Apart from the tool change, which needs its queued work run, these have to close the editor
    // before they return, since nothing runs the event loop between them and the checks.
    const std::function<void(CanvasTestWindow &)> ends[] = {
        [](CanvasTestWindow &w) { w.click({250, 40}); },
        [](CanvasTestWindow &w) { w.canvas().setZoom(2); },
        [this](CanvasTestWindow &) {
            settings.setTool(Tool::brush);
            runQueuedWork();
        },
        [](CanvasTestWindow &w) { w.model().dropSelection(); },
    };
    int i = 0;
    for (const auto &end : ends) {
        SCOPED_TRACE(i++);
        auto window = picture(Tool::text);
        window->click({50, 150});
        QTest::keyClicks(window->canvas().textEditor(), QStringLiteral("kept"));
        end(*window);
        EXPECT_FALSE(window->canvas().textEditor());
        ASSERT_EQ(window->model().activeLayer().objects.size(), 1);
        EXPECT_EQ(window->model().activeLayer().objects[0].text, QStringLiteral("kept"));
        // The press only ended the typing.
        EXPECT_TRUE(CanvasDrag::isNone(window->canvas().drag()));
    }
}

TEST_F(CanvasText, WhileRetypingAModelCommandPutsTheTextBackBeforeItActs)
{
    auto window = picture(Tool::text);
    const MarkObject text = putText(*window, settings, {40, 150}, QStringLiteral("mine"));
    // Gives `dropSelection()` something to act on, so the text has to be back in the layer while a
    // real command runs.
    window->model().floating = floatingAt(QRectF(200, 20, 40, 40));
    window->click(text.rect().center());
    ASSERT_TRUE(window->canvas().textEditor());
    EXPECT_TRUE(window->model().activeLayer().objects.isEmpty());
    // No queued work is run after this, so the text must be back by the time the command returns.
    window->model().dropSelection();
    ASSERT_EQ(window->model().activeLayer().objects.size(), 1);
    EXPECT_EQ(window->model().activeLayer().objects[0], text);
}

TEST_F(CanvasText, TheCanvasIsBusyAndARefitWaitsWhileTheEditorIsOpen)
{
    auto window = picture(Tool::text);
    window->click({50, 150});
    EXPECT_TRUE(window->canvas().isBusy());
    window->status().setFitsWindow(true);
    // The refit is asked for while the editor is open, and running the queue must not carry it
    // out: a zoom change would finish the text being typed.
    window->canvas().scheduleRefit();
    runQueuedWork();
    EXPECT_EQ(window->canvas().zoom(), 1);
    window->canvas().commitText(true);
    EXPECT_FALSE(window->canvas().isBusy());
    // The waiting refit is remembered, not dropped, but it runs from the event loop and not inside
    // `commitText`.
    runQueuedWork();
    EXPECT_NE(window->canvas().zoom(), 1);  // the refit its closing scheduled
}

TEST_F(CanvasText, FontAndColourChangesReachTheOpenEditor)
{
    auto window = picture(Tool::text);
    window->click({50, 150});
    CanvasTextView *editor = window->canvas().textEditor();
    settings.setFontSize(48);
    settings.setBold(true);
    settings.setTextColor(Qt::red);
    runQueuedWork();
    // At zoom 1 there is no scaling to tell apart, so the font's size can be compared directly
    // with the 48 that was set.
    EXPECT_EQ(editor->textFont().pointSizeF(), 48);
    EXPECT_TRUE(editor->textFont().bold());
    EXPECT_EQ(editor->palette().color(QPalette::Text), QColor(Qt::red));
    settings.setTextColor(QColor(255, 0, 0, 0));
    runQueuedWork();
    // A fully transparent colour would make the typing invisible, so the editor shows mid grey in
    // its place.
    EXPECT_EQ(editor->palette().color(QPalette::Text), QColor(128, 128, 128));
    typeAndFinish(*window, QStringLiteral("x"));
}

TEST_F(CanvasText, TheEditorKeepsItsKeysFromTheCanvasAndTheWindowsShortcuts)
{
    auto window = picture(Tool::text);
    // Qt triggers a window's shortcut only while that window is active. Without this the count of
    // 0 at the end would prove nothing.
    window->showActive();
    int triggered = 0;
    QAction undoAction(window.get());
    undoAction.setShortcut(QKeySequence::Undo);
    QObject::connect(&undoAction, &QAction::triggered, [&] { ++triggered; });
    window->addAction(&undoAction);
    window->click({50, 150});
    CanvasTextView *editor = window->canvas().textEditor();
    ASSERT_TRUE(editor);

    struct Watch : QObject {
        int keys = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            keys += event->type() == QEvent::KeyPress;
            // Returning false lets the events through, so the watch only counts and changes
            // nothing for the canvas.
            return false;
        }
    } watch;
    window->canvas().installEventFilter(&watch);
    QTest::keyClicks(editor, QStringLiteral("ab"));
    QTest::keyClick(editor, Qt::Key_B, Qt::ControlModifier);  // not the editor's: it stops at the host
    EXPECT_EQ(editor->text(), QStringLiteral("ab"));
    EXPECT_EQ(settings.tool(), Tool::text);
    EXPECT_EQ(watch.keys, 0);
    // The same keys as the window's undo action. The editor has to claim them for its own undo,
    // which takes back "ab", while the action is not triggered.
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor->text(), QString());
    EXPECT_EQ(triggered, 0);
    window->canvas().commitText(true);
}

} // namespace
