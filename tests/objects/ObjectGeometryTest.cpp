/*
 * Checks the arithmetic of mark objects without drawing them: their boxes, text measurements,
 * handles, and the copies produced by moving, transforming, dragging and resizing. Most tests
 * build an object with the shared fixture, call one operation and compare the returned object with
 * numbers worked out by hand. Text heights depend on the installed fonts, so those tests measure
 * first and derive their expectations from the result. Coordinates are y-up, so the `top()` of a
 * QRectF is the visually lower edge, which explains many of the signs below.
 */
#include "objects/StyleCopying.h"
#include "objects/TextEngine.h"

#include "objects/ObjectFixtures.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>

#include <cmath>

using ObjectFixtures::make;

namespace {

// Both points are the same because a text's box comes from its measured words, hanging down from y
// = 100, and not from a second corner.
MarkObject textObject(const QString &words, double fontSize = 24)
{
    MarkObject text = make(Tool::text, {10, 100}, {10, 100}, 1);
    text.text = words;
    text.font = FontSpec{QStringLiteral("DejaVu Sans"), fontSize, false, false};
    return text;
}

} // namespace

// A marker is centred on `a` and a loupe on `b`, each with `size` as its diameter: 100 − 32 / 2 =
// 84 and 300 − 140 / 2 = 230. An ellipse spans its two points in either order, so {30, 40} and
// {10, 5} give a box starting at (10, 5), 20 wide and 35 high.
TEST(ObjectGeometry, Boxes)
{
    EXPECT_EQ(make(Tool::marker, {100, 100}, {0, 0}, 32).rect(), QRectF(84, 84, 32, 32));
    EXPECT_EQ(make(Tool::loupe, {-50, 9}, {300, 200}, 140).rect(), QRectF(230, 130, 140, 140));
    EXPECT_EQ(make(Tool::ellipse, {30, 40}, {10, 5}, 2).rect(), QRectF(10, 5, 20, 35));

    // A text hangs below `a`: its measured size rounded up, 4 wider.
    const MarkObject text = textObject(QStringLiteral("Hello"));
    const QSizeF measured = TextEngine::measure(text.attributedText());
    const QRectF box = text.rect();
    EXPECT_EQ(box.left(), 10);
    EXPECT_EQ(box.bottom(), 100);  // QRectF's bottom is the larger y: the top edge here
    EXPECT_EQ(box.width(), std::ceil(measured.width()) + 4);
    EXPECT_EQ(box.height(), std::ceil(measured.height()));
}

// One measured line is the unit for the rest of the test, so row heights hold whatever font is
// really in use. It is first checked against the font's own line spacing.
TEST(ObjectGeometry, TextLinesEmptyTextAndTrailingBreak)
{
    const StyledText one = textObject(QStringLiteral("Line")).attributedText();
    const double line = TextEngine::measure(one).height();
    QImage device(1, 1, QImage::Format_RGBA8888_Premultiplied);
    // 2835 dots per metre is 72 dots per inch, which makes one point one pixel, as in object text.
    // Metrics taken at another resolution would not be comparable.
    device.setDotsPerMeterX(2835);
    device.setDotsPerMeterY(2835);
    EXPECT_NEAR(line, QFontMetricsF(one.font, &device).lineSpacing(), 0.1);  // leading included

    struct Row { const char16_t *text; int lines; bool wide; };
    // Empty text still takes one line, a trailing break opens a further empty line, and a carriage
    // return with a line feed counts as a single break. A lone break therefore has two lines and
    // no width.
    for (const Row row : {Row{u"", 1, false}, Row{u"a\nb", 2, true}, Row{u"a\n", 2, true},
                          Row{u"a\r\nb\nc", 3, true}, Row{u"\n", 2, false}}) {
        const MarkObject text = textObject(QString::fromUtf16(row.text));
        const QSizeF size = TextEngine::measure(text.attributedText());
        EXPECT_NEAR(size.height(), row.lines * line, 0.01) << QString::fromUtf16(row.text).toStdString();
        EXPECT_EQ(size.width() > 0, row.wide);
    }
    // No measured width, plus the fixed 4 that each text box gets.
    EXPECT_EQ(textObject(QString()).rect().width(), 4);

    // Texts never wrap; fractional font sizes are kept.
    const QString longLine = QStringLiteral("word ").repeated(200);
    EXPECT_NEAR(TextEngine::measure(textObject(longLine).attributedText()).height(), line, 0.01);
    EXPECT_GT(TextEngine::measure(textObject(QStringLiteral("Wide"), 24.5).attributedText()).width(),
              TextEngine::measure(textObject(QStringLiteral("Wide"), 24).attributedText()).width());
}

// The inset is 2 + 8 = 10 on each side, so a 120 by 400 bubble leaves 100 by 380 for its words.
// Wrapping is checked through the height: more than two lines' worth means that at least three
// lines were laid out.
TEST(ObjectGeometry, BubbleTextWrapsAtTheInnerWidth)
{
    MarkObject bubble = make(Tool::bubble, {0, 0}, {120, 400}, 2);
    bubble.font = FontSpec{QStringLiteral("DejaVu Sans"), 16, false, false};
    EXPECT_EQ(bubble.bubbleTextRect(), QRectF(10, 10, 100, 380));  // inset by size + 8
    // The bubble has no words yet, so this measures the single line that empty text occupies. It
    // must be taken before `text` is set.
    const double line = std::ceil(TextEngine::measure(bubble.attributedText()).height());
    EXPECT_EQ(bubble.attributedText().alignment, Qt::AlignHCenter);

    bubble.text = QStringLiteral("one two three four five six");
    EXPECT_GT(bubble.bubbleTextHeight(), 2 * line);
    // A word longer than the width breaks inside the word.
    bubble.text = QStringLiteral("W").repeated(40);
    EXPECT_GT(bubble.bubbleTextHeight(), 2 * line);
    EXPECT_LE(TextEngine::measure(bubble.attributedText(), 100).width(), 100);

    // A narrow bubble's inset is held to just under half its size.
    EXPECT_EQ(make(Tool::bubble, {0, 0}, {10, 100}, 2).bubbleTextRect(), QRectF(4, 10, 2, 80));
}

// QFontInfo reports the font that was actually matched, whereas QFont only repeats the requested
// family. Comparing through it, and comparing measured sizes, shows that the fallback really took
// place.
TEST(ObjectGeometry, MissingFamilyUsesTheSystemFont)
{
    EXPECT_FALSE(QFontDatabase::hasFamily(QStringLiteral("No Such Family Kolvane")));
    for (const char16_t *family : {u"No Such Family Kolvane", u"Helvetica Neue", u""}) {
        MarkObject text = textObject(QStringLiteral("Fallback"));
        text.font.family = QString::fromUtf16(family);
        if (QFontDatabase::hasFamily(text.font.family))
            continue;  // installed here: nothing to fall back from
        const StyledText styled = text.attributedText();
        const QFont system = TextEngine::systemFont(24, false);
        EXPECT_EQ(QFontInfo(styled.font).family(), QFontInfo(system).family());
        EXPECT_EQ(TextEngine::measure(styled), TextEngine::measure({styled.text, system}));
        EXPECT_EQ(text.font.family, QString::fromUtf16(family));  // the record keeps its family
    }
    MarkObject bold = textObject(QStringLiteral("B"));
    bold.font.family = QStringLiteral("No Such Family Kolvane");
    bold.font.bold = true;
    // Falling back replaces the family only; the requested weight survives.
    EXPECT_EQ(bold.attributedText().font.weight(), QFont::Bold);

    const StyledText serif = [] {
        MarkObject text = textObject(QStringLiteral("Serif"));
        text.font.family = QStringLiteral("DejaVu Serif");
        text.font.italic = true;
        return text.attributedText();
    }();
    EXPECT_EQ(QFontInfo(serif.font).family(), QStringLiteral("DejaVu Serif"));
    EXPECT_TRUE(QFontInfo(serif.font).italic());
}

// The colour is looked up in order: `ink` if it reads as a colour, then `left`, then black. The
// steps below take one source away at a time.
TEST(ObjectGeometry, TextColours)
{
    MarkObject text = textObject(QStringLiteral("ink"));
    text.left = QStringLiteral("#00FF00");
    EXPECT_EQ(text.attributedText().color, QColor(0, 255, 0));
    text.ink = QStringLiteral("#0000FF");
    EXPECT_EQ(text.attributedText().color, QColor(0, 0, 255));
    text.ink = QStringLiteral("blue");  // does not read: `left`
    EXPECT_EQ(text.attributedText().color, QColor(0, 255, 0));
    text.left = QStringLiteral("?");
    EXPECT_EQ(text.attributedText().color, QColor(Qt::black));
}

// The font size depends on how many characters the number has, minus sign included: up to two use
// 0.56 of the diameter, three use 0.4. On a disc of 50, both 42 and -5 get 28 points, while 100
// and -10 get 20.
TEST(ObjectGeometry, MarkerDigits)
{
    struct Row { std::int64_t number; double factor; };
    for (const Row row : {Row{7, 0.56}, Row{42, 0.56}, Row{-5, 0.56}, Row{100, 0.4}, Row{-10, 0.4}}) {
        MarkObject marker = make(Tool::marker, {0, 0}, {0, 0}, 50, QStringLiteral("#FFFF00"));
        marker.number = row.number;
        const StyledText digits = marker.attributedText();
        EXPECT_EQ(digits.text, QString::number(row.number));
        EXPECT_NEAR(digits.font.pointSizeF(), 50 * row.factor, 1e-9) << row.number;
        EXPECT_EQ(digits.font.weight(), QFont::Bold);
    }
    // Light discs get black digits and dark ones white; a disc colour that does not read also gets
    // white.
    struct Colour { const char16_t *disc; QColor digits; };
    for (const Colour c : {Colour{u"#FFFF00", Qt::black}, Colour{u"#000080", Qt::white},
                           Colour{u"#FFFFFF", Qt::black}, Colour{u"nonsense", Qt::white}})
        EXPECT_EQ(make(Tool::marker, {0, 0}, {0, 0}, 30, QString::fromUtf16(c.disc)).attributedText().color,
                  c.digits);
}

// A bubble too short for its words grows downwards only: the upper edge stays at 200 and the lower
// one drops by the missing 30.
TEST(ObjectGeometry, FittingBubbleText)
{
    MarkObject bubble = make(Tool::bubble, {0, 0}, {160, 100}, 2);
    bubble.font = FontSpec{QStringLiteral("DejaVu Sans"), 16, false, false};
    bubble.text = QStringLiteral("several words that need a few lines in this bubble");
    // Make the inner rectangle exactly 30 short of the text: inner height = height − 20.
    const double needed = bubble.bubbleTextHeight();
    bubble.a = QPointF(0, 200 - (needed - 30 + 20));
    bubble.b = QPointF(160, 200);
    const QRectF before = bubble.rect();
    ASSERT_EQ(bubble.bubbleTextRect().height(), needed - 30);

    struct Row { std::optional<QPointF> tail; std::optional<QPointF> expected; };
    // With y pointing up, the smaller y of the box is its visually lower edge.
    const double bottom = before.top();
    const Row rows[] = {
        {std::nullopt, std::nullopt},
        {QPointF(40, bottom - 5), QPointF(40, bottom - 46)},    // 16 below the new bottom edge
        {QPointF(40, bottom - 100), QPointF(40, bottom - 100)},  // already far enough below
        {QPointF(40, 250), QPointF(40, 250)},                    // above: stays
    };
    // The first tail starts 5 below the old edge, but growing by 30 would swallow it, so it moves
    // to 30 + 16 = 46 below. The second is still 70 clear of the new edge and stays put.
    for (const Row &row : rows) {
        MarkObject tailed = bubble;
        tailed.tail = row.tail;
        const MarkObject fitted = tailed.fittingBubbleText();
        EXPECT_EQ(fitted.rect(), QRectF(0, bottom - 30, 160, before.height() + 30));
        EXPECT_EQ(fitted.tail, row.expected);
        // A second fitting must change nothing; otherwise a bubble would creep each time it is
        // fitted.
        EXPECT_EQ(fitted.fittingBubbleText(), fitted);  // fits now
    }

    // Three cases come back equal to the input: no words, an inner height already 70 more than
    // needed (100 added to a shortfall of 30), and a tool other than bubble.
    MarkObject empty = bubble;
    empty.text.clear();
    EXPECT_EQ(empty.fittingBubbleText(), empty);
    MarkObject roomy = bubble;
    roomy.a.ry() -= 100;
    EXPECT_EQ(roomy.fittingBubbleText(), roomy);
    MarkObject rectangle = bubble;
    rectangle.tool = Tool::rectangle;
    EXPECT_EQ(rectangle.fittingBubbleText(), rectangle);
}

// Moving a loupe shifts the lens at `b` and leaves the source point `a` where it was. A bubble
// moves whole, tail included, and keeps its id, so the result is still the same object.
TEST(ObjectGeometry, OffsetBy)
{
    MarkObject loupe = make(Tool::loupe, {5, 5}, {100, 100}, 100);
    const MarkObject movedLoupe = loupe.offsetBy(10, 0);
    EXPECT_EQ(movedLoupe.a, QPointF(5, 5));
    EXPECT_EQ(movedLoupe.b, QPointF(110, 100));

    MarkObject bubble = make(Tool::bubble, {0, 0}, {50, 20}, 2);
    bubble.tail = QPointF(60, -30);
    const MarkObject movedBubble = bubble.offsetBy(-1, 2);
    EXPECT_EQ(movedBubble.a, QPointF(-1, 2));
    EXPECT_EQ(movedBubble.b, QPointF(49, 22));
    EXPECT_EQ(movedBubble.tail, QPointF(59, -28));
    EXPECT_EQ(movedBubble.id, bubble.id);
}

TEST(ObjectGeometry, ApplyingTransforms)
{
    // QTransform takes m11, m12, m21, m22, dx, dy and maps x to m11·x + m21·y + dx, so this one
    // sends (x, y) to (−y, x).
    const QTransform quarterTurn(0, 1, -1, 0, 0, 0);
    struct Row { Tool tool; QTransform transform; bool accepted; };
    const Row rows[] = {
        {Tool::arrow, quarterTurn, true},
        {Tool::text, quarterTurn, false},
        {Tool::rectangle, QTransform::fromScale(-1, 1), true},
        {Tool::stamp, QTransform::fromScale(-1, 1), false},
        {Tool::text, QTransform::fromScale(2, 2.01), true},
        {Tool::text, QTransform::fromScale(2, 2.05), false},
        {Tool::bubble, QTransform::fromScale(3, 3), true},
        {Tool::loupe, QTransform::fromScale(1, -1), false},
        {Tool::ellipse, QTransform::fromScale(2, 0.5), true},
        {Tool::line, QTransform(0, 1, 1, 0, 0, 0), true},  // a diagonal mirror swaps the axes
        {Tool::line, QTransform().rotate(30), false},
        {Tool::line, QTransform(1, 0, 0.5, 1, 0, 0), false},  // a shear
        {Tool::line, QTransform::fromScale(0, 1), false},
        {Tool::line, QTransform(1, 0, 0.001, 0, 1, 0, 0, 0, 1), false},  // a projection
        {Tool::stamp, QTransform::fromTranslate(5, 7), true},
    };
    for (const Row &row : rows) {
        const MarkObject object = make(row.tool, {10, 20}, {30, 60}, 4);
        EXPECT_EQ(object.applying(row.transform).has_value(), row.accepted)
            << rawValue(row.tool).toStdString() << " " << row.transform.m11() << "," << row.transform.m22();
    }

    MarkObject arrow = make(Tool::arrow, {10, 0}, {20, 0}, 4);
    const MarkObject turned = *arrow.applying(quarterTurn);
    EXPECT_EQ(turned.a, QPointF(0, 10));
    EXPECT_EQ(turned.b, QPointF(0, 20));
    // A turn has scale 1, so the line width is untouched.
    EXPECT_EQ(turned.size, 4);

    MarkObject text = make(Tool::text, {10, 20}, {10, 20}, 1);
    text.shadow = ObjectShadow{8, 5, 0.5};
    const MarkObject scaled = *text.applying(QTransform::fromScale(2, 2.01));
    // Lengths grow by the square root of the area factor, here 2 × 2.01 = 4.02, or about 2.005.
    // Font size, blur and distance all follow it, while `strength` is not a length and stays.
    // Points use the exact transform, hence 20 × 2.01 = 40.2.
    const double s = std::sqrt(4.02);
    EXPECT_DOUBLE_EQ(scaled.font.size, 24 * s);
    EXPECT_DOUBLE_EQ(scaled.size, s);
    EXPECT_DOUBLE_EQ(scaled.shadow->blur, 8 * s);
    EXPECT_DOUBLE_EQ(scaled.shadow->distance, 5 * s);
    EXPECT_EQ(scaled.shadow->strength, 0.5);
    EXPECT_EQ(scaled.a, QPointF(20, 40.2));

    MarkObject bubble = make(Tool::bubble, {0, 0}, {10, 10}, 2);
    bubble.tail = QPointF(20, -5);
    const MarkObject shrunk = *bubble.applying(QTransform(0.1, 0, 0, 0.1, 3, 4));
    // 2 × 0.1 would be 0.2. The tail goes through the whole transform, offset included: 20 × 0.1 +
    // 3 = 5 and −5 × 0.1 + 4 = 3.5.
    EXPECT_EQ(shrunk.size, 0.5);  // never below 0.5
    EXPECT_EQ(shrunk.tail, QPointF(5, 3.5));
}

// The order of the list is what `draggingHandle` takes as its index, so changing it changes which
// point a drag moves. For a bubble, 0 to 3 run round the corners from the smallest x and y, and 4
// is the tail.
TEST(ObjectGeometry, HandlesByTool)
{
    EXPECT_EQ(make(Tool::marker, {50, 50}, {0, 0}, 20).handles(), (QList<QPointF>{{60, 40}}));
    EXPECT_EQ(make(Tool::line, {1, 2}, {3, 4}, 2).handles(), (QList<QPointF>{{1, 2}, {3, 4}}));
    const QList<QPointF> loupe = make(Tool::loupe, {5, 6}, {100, 100}, 100).handles();
    ASSERT_EQ(loupe.size(), 2);
    // The rim handle lies 35.36 right of and below the lens centre: radius 50 at 45 degrees, to
    // two decimals. The tolerance is tight enough to tell it from the unrounded 35.3553.
    EXPECT_NEAR(loupe[0].x(), 135.36, 1e-9);
    EXPECT_NEAR(loupe[0].y(), 64.64, 1e-9);
    EXPECT_EQ(loupe[1], QPointF(5, 6));
    MarkObject bubble = make(Tool::bubble, {0, 0}, {10, 20}, 2);
    bubble.tail = QPointF(30, 30);
    EXPECT_EQ(bubble.handles(), (QList<QPointF>{{0, 0}, {10, 0}, {10, 20}, {0, 20}, {30, 30}}));
    EXPECT_FALSE(make(Tool::text, {}, {}, 1).hasBoxHandles());
    EXPECT_FALSE(make(Tool::loupe, {}, {}, 1).hasBoxHandles());
    EXPECT_TRUE(make(Tool::stamp, {}, {}, 1).hasBoxHandles());
    EXPECT_TRUE(make(Tool::line, {}, {}, 1).hasBoxHandles());
}

TEST(ObjectGeometry, DraggingHandles)
{
    // Markers: twice the larger pull right or down from the centre, 10…400.
    const MarkObject marker = make(Tool::marker, {100, 100}, {100, 100}, 30);
    EXPECT_EQ(marker.draggingHandle(0, false, {100, 100}).size, 10);
    EXPECT_EQ(marker.draggingHandle(0, false, {100.4, 89.6}).size, 20);  // rounded to (100, 90)
    EXPECT_EQ(marker.draggingHandle(0, false, {5000, 100}).size, 400);

    // Texts: the bottom edge follows the pointer; above the top gives 0.05 × the font size.
    const MarkObject big = textObject(QStringLiteral("Tall"), 100);
    const double height = big.rect().height();
    // The font scales with the box height: pulling the edge to twice the height doubles 100 to
    // 200. Twenty times would give 2000 and is held to 500, and 0.05 × 24 = 1.2 is raised to 4.
    EXPECT_EQ(big.draggingHandle(0, false, {0, 100 - height * 2}).font.size, 200);
    EXPECT_EQ(big.draggingHandle(0, false, {0, 150}).font.size, 5);
    EXPECT_EQ(textObject(QStringLiteral("Tall"), 24).draggingHandle(0, false, {0, 150}).font.size, 4);
    EXPECT_EQ(big.draggingHandle(0, false, {0, 100 - height * 20}).font.size, 500);
    EXPECT_EQ(big.draggingHandle(0, false, {0, 0}).a, big.a);

    // Lines: Shift keeps the distance and snaps the direction to 45 degrees.
    const MarkObject line = make(Tool::line, {0, 0}, {50, 50}, 2);
    const MarkObject snapped = line.draggingHandle(1, true, {10, 3});
    // The pull (10, 3) is about 17 degrees, so it snaps to horizontal and keeps its length of
    // about 10.44. A snapped end is not rounded to whole pixels, unlike the free drag below, where
    // −2.5 becomes −3.
    EXPECT_NEAR(snapped.b.x(), std::hypot(10, 3), 1e-9);
    EXPECT_NEAR(snapped.b.y(), 0, 1e-9);
    EXPECT_EQ(line.draggingHandle(0, false, {7.6, -2.5}).a, QPointF(8, -3));
    const MarkObject diagonal = line.draggingHandle(0, true, {60, 41});  // from b: (10, -9)
    EXPECT_NEAR(diagonal.a.x(), 50 + std::hypot(10, 9) / std::sqrt(2), 1e-9);
    EXPECT_NEAR(diagonal.a.y(), 50 - std::hypot(10, 9) / std::sqrt(2), 1e-9);

    // Loupes: handle 1 moves the source point, the rim handle sets the diameter (60…400).
    const MarkObject loupe = make(Tool::loupe, {0, 0}, {200, 200}, 100);
    EXPECT_EQ(loupe.draggingHandle(1, false, {10, 20}).a, QPointF(10, 20));
    EXPECT_EQ(loupe.draggingHandle(0, false, {250, 200}).size, 100);
    EXPECT_EQ(loupe.draggingHandle(0, false, {201, 200}).size, 60);
    EXPECT_EQ(loupe.draggingHandle(0, false, {900, 200}).size, 400);

    // Stamps keep their proportions unless Shift is held; sides of at least 2.
    const MarkObject stamp = make(Tool::stamp, {0, 0}, {72, 36}, 72);
    struct Row { int handle; bool shift; QPointF p; QPointF a; QPointF b; double size; };
    // Without Shift the larger of the two side ratios wins: (144, 50) is 2 wide and 1.39 high, so
    // both sides double. (−10, −10) gives 10 / 36, hence 20 by 10, flipped past the anchor. `a`
    // becomes the fixed corner and `b` the dragged one, and `size` is the longer side, at least 2.
    // With Shift the corner follows the pointer even when a side falls below 2.
    const Row rows[] = {
        {2, false, {144, 50}, {0, 0}, {144, 72}, 144},
        {2, false, {1, 1}, {0, 0}, {2, 2}, 2},
        {2, false, {-10, -10}, {0, 0}, {-20, -10}, 20},
        {0, false, {36, 30}, {72, 36}, {36, 18}, 36},
        {2, true, {100, 10}, {0, 0}, {100, 10}, 100},
        {2, true, {1, 0}, {0, 0}, {1, 0}, 2},
    };
    for (const Row &row : rows) {
        const MarkObject dragged = stamp.draggingHandle(row.handle, row.shift, row.p);
        EXPECT_EQ(dragged.a, row.a) << row.p.x() << "," << row.p.y();
        EXPECT_EQ(dragged.b, row.b) << row.p.x() << "," << row.p.y();
        EXPECT_EQ(dragged.size, row.size);
    }

    // Box shapes: the opposite corner stays, Shift squares the box; handle 4 is the tail.
    const MarkObject box = make(Tool::rectangle, {0, 0}, {40, 20}, 3);
    // The longer pull, 10, sets both sides and each keeps its own direction, so y goes to −10. For
    // a shape `size` is not the extent, so it stays 3.
    const MarkObject square = box.draggingHandle(2, true, {10, -4});
    EXPECT_EQ(square.a, QPointF(0, 0));
    EXPECT_EQ(square.b, QPointF(10, -10));
    EXPECT_EQ(square.size, 3);
    const MarkObject fromCorner = box.draggingHandle(1, false, {50, 30});  // anchor (0, 20)
    EXPECT_EQ(fromCorner.a, QPointF(0, 20));
    EXPECT_EQ(fromCorner.b, QPointF(50, 30));
    MarkObject bubble = make(Tool::bubble, {0, 0}, {40, 20}, 3);
    bubble.tail = QPointF(60, -20);
    EXPECT_EQ(bubble.draggingHandle(4, false, {70.2, -30.7}).tail, QPointF(70, -31));
    EXPECT_EQ(box.draggingHandle(9, false, {1, 1}), box);  // not a handle: unchanged
}

// The centre (36, 18) stays fixed: twice the size gives 144 by 72, starting at 36 − 72 = −36 and
// 18 − 36 = −18. Passing the art the stamp already has counts as a plain resize.
TEST(ObjectGeometry, ResizingStamps)
{
    MarkObject stamp = make(Tool::stamp, {0, 0}, {72, 36}, 72);
    stamp.stamp = StampArt{QStringLiteral("M 0 0 L 1 0 L 1 1 Z"), std::nullopt, 2};
    const MarkObject doubled = stamp.resizingStamp(144, std::nullopt);
    EXPECT_EQ(doubled.rect(), QRectF(-36, -18, 144, 72));
    EXPECT_EQ(doubled.size, 144);
    EXPECT_EQ(stamp.resizingStamp(144, stamp.stamp).rect(), doubled.rect());  // same art: scaled

    // Scaling rounds each side and keeps at least 1.
    EXPECT_EQ(stamp.resizingStamp(1, std::nullopt).rect(), QRectF(36, 18, 1, 1));
    EXPECT_EQ(stamp.resizingStamp(10, std::nullopt).rect(), QRectF(31, 16, 10, 5));  // 35.5 rounds away

    // New art is boxed afresh about the old centre.
    const StampArt tall{QStringLiteral("M 0 0 L 1 0 L 0 1 Z"), std::nullopt, 0.5};
    // The last field of the art is width over height. At 0.5 the longer side, 72, becomes the
    // height and the width is 36, whatever the old box's shape was.
    const MarkObject reboxed = stamp.resizingStamp(72, tall);
    EXPECT_EQ(reboxed.rect(), QRectF(18, -18, 36, 72));
    EXPECT_EQ(reboxed.stamp, tall);

    // With a size of 0 there is no ratio to scale by, so the box is kept and only the new size is
    // recorded.
    MarkObject unsized = stamp;
    unsized.size = 0;
    const MarkObject sized = unsized.resizingStamp(50, std::nullopt);
    EXPECT_EQ(sized.rect(), unsized.rect());
    EXPECT_EQ(sized.size, 50);

    // Other tools come back unchanged, even when art is given.
    const MarkObject line = make(Tool::line, {0, 0}, {1, 1}, 3);
    EXPECT_EQ(line.resizingStamp(50, tall), line);
}
