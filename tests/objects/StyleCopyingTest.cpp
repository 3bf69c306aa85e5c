/*
 * Checks two ways of carrying style between objects. applyingStyle gives a target whatever the
 * source's style can offer it, while applyingStyleChange compares a before and an after object and
 * carries over just the differences. Both return a new object, so the tests compare that result
 * with a copy of the target in which the expected fields were edited by hand. What is carried
 * depends on the tools at both ends, and a changed stamp size or a larger bubble font also changes
 * the target's box.
 */
#include "objects/StyleCopying.h"

#include "objects/ObjectFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using ObjectFixtures::make;

namespace {

// Gives objects of different tools a common starting point: size 3, left colour #112233 and right
// colour #445566. Later checks rely on these values to tell a kept field from a copied one.
MarkObject styled(Tool tool, QPointF a = {0, 0}, QPointF b = {100, 50})
{
    MarkObject object = make(tool, a, b, 3, QStringLiteral("#112233"));
    object.right = QStringLiteral("#445566");
    return object;
}

} // namespace

TEST(StyleCopying, SharesSize)
{
    // Size means the same for two objects if they have the same tool or are both in this list. A
    // line and a bubble share it; a text and a bubble do not, but two texts do.
    const QList<Tool> lineWidths{Tool::line, Tool::arrow, Tool::rectangle, Tool::roundedRect,
                                 Tool::ellipse, Tool::bubble};
    for (Tool a : allCases<Tool>())
        for (Tool b : allCases<Tool>())
            EXPECT_EQ(sharesSize(a, b), a == b || (lineWidths.contains(a) && lineWidths.contains(b)))
                << rawValue(a).toStdString() << " " << rawValue(b).toStdString();
}

TEST(StyleCopying, PasteStyleFromALineOntoARectangle)
{
    // The line is given a style although a rectangle must not take it from a line, so a wrongly
    // copied style would show up.
    MarkObject line = styled(Tool::line);
    line.size = 6;
    line.dashed = true;
    line.antialias = false;
    line.style = ShapeStyle::both;
    line.back = BackFill{BackStyle::oval, QStringLiteral("#FFFFFF")};
    line.shadow = ObjectShadow{2, 3, 0.4};
    MarkObject rectangle = make(Tool::rectangle, {10, 10}, {40, 40}, 1, QStringLiteral("#FF0000"));
    rectangle.right = QStringLiteral("#00FF00");

    // Starting from the untouched rectangle makes the comparison strict: a field copied beyond
    // those set here fails it.
    MarkObject expected = rectangle;
    expected.left = line.left;
    expected.size = 6;
    expected.dashed = true;
    expected.antialias = false;
    expected.back = line.back;
    expected.shadow = line.shadow;
    EXPECT_EQ(rectangle.applyingStyle(line), expected);  // neither `right` nor `style`
}

TEST(StyleCopying, PasteStyleRows)
{
    // A fill rectangle onto an ellipse copies the style, not the right colour; `both` copies both.
    MarkObject fill = styled(Tool::rectangle);
    fill.style = ShapeStyle::fill;
    const MarkObject ellipse = make(Tool::ellipse, {0, 0}, {10, 10}, 1);
    const MarkObject pasted = ellipse.applyingStyle(fill);
    // With style fill the right colour stays the ellipse's own; once the source's style is both,
    // the same paste brings the right colour along.
    EXPECT_EQ(pasted.style, ShapeStyle::fill);
    EXPECT_EQ(pasted.right, ellipse.right);
    fill.style = ShapeStyle::both;
    EXPECT_EQ(ellipse.applyingStyle(fill).right, fill.right);

    // A text onto a speech bubble: font and text colour, not the size.
    MarkObject text = styled(Tool::text);
    text.font = FontSpec{QStringLiteral("DejaVu Serif"), 13, true, false};
    text.size = 1;
    // Lower case on purpose: the pasted ink arrives in upper case. The sizes 1 and 4 differ so
    // that a copied size would be seen.
    text.ink = QStringLiteral("#abcdef");
    MarkObject bubble = styled(Tool::bubble, {0, 0}, {300, 200});
    bubble.size = 4;
    bubble.bubbleStyle = ShapeStyle::outline;
    bubble.corner = 20;
    const MarkObject fromText = bubble.applyingStyle(text);
    EXPECT_EQ(fromText.font, text.font);
    EXPECT_EQ(fromText.ink, QStringLiteral("#ABCDEF"));
    EXPECT_EQ(fromText.size, 4);
    EXPECT_EQ(fromText.bubbleStyle, ShapeStyle::outline);
    EXPECT_EQ(fromText.right, bubble.right);  // a text has no fill colour to give
    // Text that is no colour is not copied. The source's left colour, #112233 from the helper, is
    // used instead.
    text.ink = QStringLiteral("nonsense");
    EXPECT_EQ(bubble.applyingStyle(text).ink, QStringLiteral("#112233"));  // falls back to `left`

    // Bubble onto bubble: also the bubble style, corner and outline width.
    MarkObject source = styled(Tool::bubble);
    source.size = 7;
    source.bubbleStyle = ShapeStyle::fill;
    // An absent corner is a value to copy as well: it replaces the target's 20 instead of leaving
    // it.
    source.corner = std::nullopt;
    const MarkObject fromBubble = bubble.applyingStyle(source);
    EXPECT_EQ(fromBubble.bubbleStyle, ShapeStyle::fill);
    EXPECT_EQ(fromBubble.corner, std::nullopt);
    EXPECT_EQ(fromBubble.size, 7);
    EXPECT_EQ(fromBubble.right, source.right);

    // Objects that take no backing leave the target's backing alone; a missing shadow removes it.
    MarkObject rectangle = styled(Tool::rectangle);
    rectangle.back = BackFill{BackStyle::box, QStringLiteral("#000000")};
    rectangle.shadow = ObjectShadow{8, 5, 0.5};
    for (Tool tool : {Tool::bubble, Tool::loupe}) {
        MarkObject unbacked = styled(tool);
        // A backing is set on tools that take none, to show that the source's tool decides and not
        // whether the field is filled.
        unbacked.back = BackFill{BackStyle::oval, QStringLiteral("#FFFFFF")};
        const MarkObject result = rectangle.applyingStyle(unbacked);
        EXPECT_EQ(result.back, rectangle.back) << rawValue(tool).toStdString();
        // The source has no shadow, and that is copied: the rectangle loses its own. An unusable
        // backing, by contrast, leaves the target's in place.
        EXPECT_FALSE(result.shadow);
    }

    // Magnification only from loupe onto loupe.
    MarkObject loupe = styled(Tool::loupe);
    loupe.magnify = 3;
    MarkObject otherLoupe = styled(Tool::loupe);
    EXPECT_EQ(otherLoupe.applyingStyle(loupe).magnify, 3);
    MarkObject marker = styled(Tool::marker);
    marker.magnify = 5;  // carried but unused
    // The target has no magnification of its own, and the marker's 5 must not reach it. In the
    // other direction the marker keeps its 5 and ignores the loupe's 3.
    EXPECT_EQ(otherLoupe.applyingStyle(marker).magnify, std::nullopt);
    EXPECT_EQ(marker.applyingStyle(loupe).magnify, 5);
}

TEST(StyleCopying, PasteStyleBetweenStamps)
{
    const StampArt keep{QStringLiteral("M 0 0 L 1 0 L 1 1 Z"), std::nullopt, 1};
    // This box is centred on (100, 100). With the source's size 72 and the kept aspect of 1, the
    // new corner is 100 - 36 = 64 on both axes.
    MarkObject target = make(Tool::stamp, {85, 85}, {115, 115}, 30);
    target.stamp = keep;
    MarkObject source = make(Tool::stamp, {0, 0}, {72, 72}, 72);
    source.stamp = StampArt{QStringLiteral("M 0 0 L 1 1 L 0 1 Z"), std::nullopt, 1};
    source.style = ShapeStyle::both;
    const MarkObject pasted = target.applyingStyle(source);
    EXPECT_EQ(pasted.rect(), QRectF(64, 64, 72, 72));  // re-boxed around the old centre
    EXPECT_EQ(pasted.size, 72);
    // The art is content, not style, so the target keeps its own outline while size, style and
    // colour come from the source.
    EXPECT_EQ(pasted.stamp, keep);
    EXPECT_EQ(pasted.style, ShapeStyle::both);
    EXPECT_EQ(pasted.right, source.right);
}

TEST(StyleCopying, PasteStyleFitsTheBubbleText)
{
    MarkObject bubble = make(Tool::bubble, {0, 0}, {120, 60}, 2);
    bubble.text = QStringLiteral("some words that will need more room");
    bubble.font = FontSpec{QStringLiteral("DejaVu Sans"), 8, false, false};
    MarkObject large = styled(Tool::text);
    large.font = FontSpec{QStringLiteral("DejaVu Sans"), 30, false, false};
    const MarkObject pasted = bubble.applyingStyle(large);
    // QRectF calls the larger y the bottom, so the edge at 60 is fixed and the box grows towards
    // smaller y, below 0.
    EXPECT_EQ(pasted.rect().bottom(), 60);  // the top edge stays
    EXPECT_LT(pasted.rect().top(), 0);
    // Fitting a bubble that already fits changes nothing, so this shows that the paste did the
    // complete fitting.
    EXPECT_EQ(pasted, pasted.fittingBubbleText());
}

TEST(StyleCopying, StyleChangeTouchesOnlyWhatChanged)
{
    MarkObject before = styled(Tool::rectangle);
    MarkObject after = before;
    // Only the shadow differs between the two objects. The other fields are equal, so they must
    // leave the target alone even where the target has different values.
    after.shadow = ObjectShadow{8, 5, 0.5};

    MarkObject text = styled(Tool::text);
    text.ink = QStringLiteral("#ABCDEF");
    MarkObject stamp = make(Tool::stamp, {0, 0}, {20, 10}, 20);
    stamp.stamp = StampArt{QStringLiteral("M 0 0 L 1 0 L 1 1 Z"), std::nullopt, 2};
    // Bubble and stamp could also change indirectly, by fitting the text or by boxing the art
    // again. The full comparison below shows that a mere shadow change sets off neither.
    MarkObject bubble = styled(Tool::bubble);
    bubble.text = QStringLiteral("words");
    for (const MarkObject &target : {text, stamp, bubble, styled(Tool::loupe), styled(Tool::marker),
                                     styled(Tool::line)}) {
        MarkObject expected = target;
        expected.shadow = after.shadow;
        EXPECT_EQ(target.applyingStyleChange(before, after), expected) << rawValue(target.tool).toStdString();
    }
}

TEST(StyleCopying, StyleChangeRows)
{
    // Size: carried between line widths, resizing a stamp about its centre, never onto a text.
    MarkObject before = styled(Tool::line);
    MarkObject after = before;
    after.size = 9;
    // A line and a bubble both use size as a line width, so 9 is carried over. A text does not,
    // and it stays at the helper's 3.
    EXPECT_EQ(styled(Tool::bubble).applyingStyleChange(before, after).size, 9);
    EXPECT_EQ(styled(Tool::text).applyingStyleChange(before, after).size, 3);

    MarkObject stamp = make(Tool::stamp, {0, 0}, {20, 10}, 20);
    stamp.stamp = StampArt{QStringLiteral("M 0 0 L 1 0 L 1 1 Z"), std::nullopt, 2};
    MarkObject stampBefore = stamp;
    MarkObject stampAfter = stamp;
    stampAfter.size = 40;
    // The box is centred on (10, 5). Size 40 at aspect 2 gives 40 × 20, so the corner is (10 - 20,
    // 5 - 10) = (-10, -5).
    const MarkObject grown = stamp.applyingStyleChange(stampBefore, stampAfter);
    EXPECT_EQ(grown.rect(), QRectF(-10, -5, 40, 20));
    EXPECT_EQ(grown.size, 40);

    // New art: the target takes it, boxed in its proportions around the same centre.
    stampAfter = stampBefore;
    stampAfter.stamp = StampArt{QStringLiteral("M 0 0 L 1 0 L 0 1 Z"), std::nullopt, 0.5};
    // The size stays 20 but is now the height, because aspect 0.5 makes the art taller than wide:
    // 10 × 20 around (10, 5) starts at (5, -5).
    const MarkObject reArted = stamp.applyingStyleChange(stampBefore, stampAfter);
    EXPECT_EQ(reArted.stamp, stampAfter.stamp);
    EXPECT_EQ(reArted.rect(), QRectF(5, -5, 10, 20));

    // Font parts one by one; ink by the effective colour.
    MarkObject text = styled(Tool::text);
    text.font = FontSpec{QStringLiteral("DejaVu Serif"), 30, false, true};
    MarkObject textBefore = styled(Tool::text);
    MarkObject textAfter = textBefore;
    textAfter.font.bold = true;
    // Only the bold flag differs between before and after, so the target keeps its own family, its
    // size of 30 and its last flag. Copying the whole font would overwrite them.
    const MarkObject bolder = text.applyingStyleChange(textBefore, textAfter);
    EXPECT_EQ(bolder.font, (FontSpec{QStringLiteral("DejaVu Serif"), 30, true, true}));
    EXPECT_EQ(bolder.ink, std::nullopt);  // the text colour did not change

    textAfter = textBefore;
    textAfter.ink = QStringLiteral("#112233");  // the same colour `left` already gave
    // Without an ink a text shows its left colour, so setting ink to that same #112233 changes
    // nothing visible. The target stays as it was, without an ink of its own.
    EXPECT_EQ(text.applyingStyleChange(textBefore, textAfter), text);
    textAfter.ink = QStringLiteral("#FF0000");
    EXPECT_EQ(text.applyingStyleChange(textBefore, textAfter).ink, QStringLiteral("#FF0000"));
    // The ink did change here, but a rectangle has no text to colour and takes none.
    EXPECT_EQ(styled(Tool::rectangle).applyingStyleChange(textBefore, textAfter).ink, std::nullopt);

    // Bubble style only between bubbles; style onto stamps and box shapes; dashing onto shapes.
    MarkObject bubbleBefore = styled(Tool::bubble);
    MarkObject bubbleAfter = bubbleBefore;
    // Three changes are made at once, and each target picks out those that suit its tool: the
    // bubble takes the bubble style, the ellipse takes style and dashing, and the marker keeps its
    // outline style.
    bubbleAfter.bubbleStyle = ShapeStyle::outline;
    bubbleAfter.style = ShapeStyle::fill;
    bubbleAfter.dashed = true;
    EXPECT_EQ(styled(Tool::bubble).applyingStyleChange(bubbleBefore, bubbleAfter).bubbleStyle,
              ShapeStyle::outline);
    const MarkObject ellipse = styled(Tool::ellipse).applyingStyleChange(bubbleBefore, bubbleAfter);
    EXPECT_EQ(ellipse.bubbleStyle, std::nullopt);
    EXPECT_EQ(ellipse.style, ShapeStyle::fill);
    EXPECT_TRUE(ellipse.dashed);
    EXPECT_EQ(styled(Tool::marker).applyingStyleChange(bubbleBefore, bubbleAfter).style, ShapeStyle::outline);

    // Backing only onto objects that take one; magnification only onto loupes.
    MarkObject backBefore = styled(Tool::text);
    MarkObject backAfter = backBefore;
    backAfter.back = BackFill{BackStyle::box, QStringLiteral("#FFFFFF")};
    // The backing and the magnification change together, and the four targets below show that each
    // is accepted or refused on its own.
    backAfter.magnify = 4;
    EXPECT_EQ(styled(Tool::marker).applyingStyleChange(backBefore, backAfter).back, backAfter.back);
    EXPECT_EQ(styled(Tool::bubble).applyingStyleChange(backBefore, backAfter).back, std::nullopt);
    EXPECT_EQ(styled(Tool::loupe).applyingStyleChange(backBefore, backAfter).magnify, 4);
    EXPECT_EQ(styled(Tool::marker).applyingStyleChange(backBefore, backAfter).magnify, std::nullopt);

    // A NaN counts as a change, even against a NaN.
    MarkObject nanBefore = before;
    // NaN never compares equal, not even to itself, so the size counts as changed although both
    // objects are copies. Line and arrow share their size, so the arrow's 3 is replaced by NaN.
    nanBefore.size = std::nan("");
    const MarkObject nanAfter = nanBefore;
    EXPECT_TRUE(std::isnan(styled(Tool::arrow).applyingStyleChange(nanBefore, nanAfter).size));
}
