/*
 * Checks how a mark object's look travels into ToolSettings and back. beginObjectEditing loads the
 * look of a selected object into the settings and makes its tool the active one until the owning
 * view calls endObjectEditing. restyle goes the other way and copies the current settings onto an
 * existing object, while styleNewObject and makeBubble apply them to new ones. Much of the testing
 * is about values that are absent, unparsable, transparent or out of range, since these decide
 * whether a field is replaced, held to a limit or left alone.
 */
#include "ToolSettingsFixture.h"

#include "objects/ColorString.h"
#include "objects/ToolSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Written the way hexString writes opaque colours, so the same constants serve as object fields
// and as expected results.
const QString red = QStringLiteral("#FF0000");
const QString blue = QStringLiteral("#0000FF");

// GoogleTest builds a new fixture for each test, so tests share no settings. The domain must stay
// declared before the reference, whose initialiser calls launch on it.
struct ToolSettingsEditing : ::testing::Test {
    SettingsDomain domain;
    // Refers to an object the domain owns. Another launch in a test would destroy that object and
    // leave this reference dangling.
    ToolSettings &s = domain.launch();
    QObject view;       // the canvas view that owns the editing state
    // A view that never begins editing, used to show that a stranger cannot end it.
    QObject otherView;
};

} // namespace

TEST_F(ToolSettingsEditing, SetSizeRoundsAndHoldsTheActiveToolsSize)
{
    // The size is rounded first and then held to the tool's range: 0.4 becomes 0 and is raised to
    // 1, and 2.5 becomes 3 rather than the even 2. The upper limit is 20000 for a stamp and 400
    // for a brush, and infinity ends at the limit like other large values.
    struct Row { Tool tool; double given; double stored; };
    const Row rows[] = {
        {Tool::brush, 0.4, 1},
        {Tool::brush, 2.5, 3},
        {Tool::brush, -2.5, 1},
        {Tool::brush, 1000, 400},
        {Tool::brush, std::numeric_limits<double>::infinity(), 400},
        {Tool::stamp, 1000, 1000},
        {Tool::stamp, 25000, 20000},
        {Tool::stamp, 19999.5, 20000},
        {Tool::line, 6.49, 6},
    };
    for (const Row &row : rows) {
        // The tool has to be chosen first, because setSize changes the size of whichever tool is
        // active.
        s.setTool(row.tool);
        s.setSize(row.given);
        EXPECT_EQ(s.size(), row.stored) << rawValue(row.tool).toStdString() << " " << row.given;
    }
    // Each tool keeps its own entry.
    EXPECT_EQ(s.sizes().at(Tool::brush), 400);
    // The last stamp row gave 20000, and the line's later 6 did not touch it.
    EXPECT_EQ(s.sizes().at(Tool::stamp), 20000);
    EXPECT_EQ(s.sizes().size(), 3u);
    // Not a number leaves the size as it was.
    s.setSize(std::nan(""));
    // The line is still the active tool from the last row, hence 6.
    EXPECT_EQ(s.size(), 6);
}

TEST_F(ToolSettingsEditing, TheSelectedObjectsToolIsTheActiveTool)
{
    s.setTool(Tool::brush);
    EXPECT_EQ(s.size(), 6);  // the brush's default until set
    // The selection overrides the chosen brush without replacing it, which is why the brush is
    // back after the end below.
    s.beginObjectEditing(MarkObject{.tool = Tool::ellipse, .size = 12}, 3, &view);
    EXPECT_EQ(s.activeTool(), Tool::ellipse);
    EXPECT_EQ(s.objectCount(), 3);
    EXPECT_EQ(s.objectOwner(), &view);
    EXPECT_EQ(s.size(), 12);
    // Reading the default did not create an entry, and the object's 12 went to the ellipse instead
    // of the brush.
    EXPECT_FALSE(s.sizes().contains(Tool::brush));
    s.endObjectEditing(&view);
    EXPECT_EQ(s.activeTool(), Tool::brush);
    EXPECT_EQ(s.size(), 6);
    // The size the object brought outlives the editing and is now the ellipse's own size.
    EXPECT_EQ(s.sizes().at(Tool::ellipse), 12);
}

TEST_F(ToolSettingsEditing, StyleIsTheStampStyleOnlyForStamps)
{
    s.setTool(Tool::stamp);
    // The two styles start apart, fill for stamps and outline for shapes, so a mix-up would show
    // even before anything is set.
    EXPECT_EQ(s.style(), ShapeStyle::fill);
    s.setStyle(ShapeStyle::both);
    EXPECT_EQ(s.stampStyle(), ShapeStyle::both);
    EXPECT_EQ(s.shapeStyle(), ShapeStyle::outline);
    s.setTool(Tool::rectangle);
    EXPECT_EQ(s.style(), ShapeStyle::outline);
    s.setStyle(ShapeStyle::fill);
    EXPECT_EQ(s.shapeStyle(), ShapeStyle::fill);
    EXPECT_EQ(s.stampStyle(), ShapeStyle::both);
}

TEST_F(ToolSettingsEditing, ATextBringsItsFontAndInkButNotLeftAndRight)
{
    s.setPrimary(QColor(0, 255, 0));
    s.setSecondary(QColor(255, 255, 0));
    // Drops the writes for the two colours just set, so that the count below belongs to the
    // object's arrival.
    domain.fileWrites();
    const MarkObject text{.tool = Tool::text, .left = red, .right = red,
                          .font = {QStringLiteral("DejaVu Serif"), 40, true, true}, .ink = blue};
    s.beginObjectEditing(text, 1, &view);
    EXPECT_EQ(hexString(s.primary()), "#00FF00");
    EXPECT_EQ(hexString(s.secondary()), "#FFFF00");
    EXPECT_EQ(hexString(s.textColor()), blue);
    EXPECT_EQ(s.font(), (FontSpec{QStringLiteral("DejaVu Serif"), 40, true, true}));
    // Only the text colour was stored.
    EXPECT_EQ(domain.fileWrites(), 1);
    EXPECT_EQ(domain.onDisk(QStringLiteral("LMTextColor")), PlistValue(blue));
    EXPECT_EQ(domain.onDisk(QStringLiteral("LMLeftColor")), PlistValue(QStringLiteral("#00FF00")));

    // Without an ink that parses, the left colour is the text colour; else black.
    MarkObject noInk = text;
    noInk.ink = std::nullopt;
    // The same view begins again without ending first; the new object's values simply replace the
    // earlier ones.
    s.beginObjectEditing(noInk, 1, &view);
    EXPECT_EQ(hexString(s.textColor()), red);
    noInk.ink = QStringLiteral("ink");
    // Five hex digits do not form a colour, so both the ink and its fallback fail and black is
    // left.
    noInk.left = QStringLiteral("#12345");
    s.beginObjectEditing(noInk, 1, &view);
    EXPECT_EQ(hexString(s.textColor()), "#000000");
}

TEST_F(ToolSettingsEditing, AShapeBringsColoursSizeStylesBackingShadowAndNumber)
{
    domain.fileWrites();
    // Several values here need correcting on the way in: "none" is no colour, 1000 is over the
    // rectangle's limit of 400, and the backing colour is in lower case, which comes back as
    // #00FF00.
    const MarkObject box{.tool = Tool::rectangle, .left = red, .right = QStringLiteral("none"), .size = 1000,
                         .style = ShapeStyle::both, .dashed = true, .antialias = false, .number = 7,
                         .back = BackFill{BackStyle::rounded, QStringLiteral("#00ff00")},
                         .shadow = ObjectShadow{2, 3, 0.25}};
    s.beginObjectEditing(box, 1, &view);
    EXPECT_EQ(hexString(s.primary()), red);
    EXPECT_EQ(hexString(s.secondary()), "#FFFFFF");  // unparsable: white
    EXPECT_EQ(s.size(), 400);
    EXPECT_EQ(s.shapeStyle(), ShapeStyle::both);
    EXPECT_TRUE(s.dashed());
    EXPECT_FALSE(s.antialias());
    EXPECT_EQ(s.markerNumber(), 7);
    EXPECT_EQ(s.backStyle(), BackStyle::rounded);
    EXPECT_EQ(hexString(s.back()), "#00FF00");
    EXPECT_TRUE(s.hasShadow());
    EXPECT_EQ(s.shadow(), (ObjectShadow{2, 3, 0.25}));
    EXPECT_EQ(domain.fileWrites(), 1);  // left, right and back, in one write for the turn
    EXPECT_EQ(domain.onDisk(QStringLiteral("LMRightColor")), PlistValue(QStringLiteral("#FFFFFF")));
    EXPECT_EQ(domain.onDisk(QStringLiteral("LMBackColor")), PlistValue(QStringLiteral("#00FF00")));

    // An object without backing or shadow turns them off but keeps the shadow's look and
    // the back colour.
    s.beginObjectEditing(MarkObject{.tool = Tool::line, .left = red}, 1, &view);
    EXPECT_EQ(s.backStyle(), BackStyle::none);
    EXPECT_EQ(hexString(s.back()), "#00FF00");
    EXPECT_FALSE(s.hasShadow());
    EXPECT_EQ(s.shadow(), (ObjectShadow{2, 3, 0.25}));
}

TEST_F(ToolSettingsEditing, ABubbleWithoutCornerOrStyleKeepsThemAbsentThroughRestyling)
{
    const MarkObject bubble{.tool = Tool::bubble, .a = {10, 10}, .b = {200, 100}, .left = red,
                            .right = QStringLiteral("#FFFFFF"), .size = 4};
    s.beginObjectEditing(bubble, 1, &view);
    EXPECT_EQ(s.bubbleCorner(), 16);  // size + 12
    // A bubble that stores no style is shown as both, and one that stores no ink uses its left
    // colour for the text.
    EXPECT_EQ(s.bubbleStyle(), ShapeStyle::both);
    EXPECT_EQ(hexString(s.textColor()), red);

    // The settings now hold 16, both and red, which are what the bubble shows anyway. restyle
    // therefore leaves the three fields empty instead of writing the fallbacks into them, and the
    // object stays equal to the original.
    const MarkObject restyled = s.restyle(bubble);
    EXPECT_FALSE(restyled.corner);
    EXPECT_FALSE(restyled.bubbleStyle);
    EXPECT_FALSE(restyled.ink);
    EXPECT_EQ(restyled, bubble);

    s.setBubbleCorner(5);
    s.setBubbleStyle(ShapeStyle::fill);
    s.setTextColor(QColor(0, 0, 255));
    const MarkObject changed = s.restyle(bubble);
    // 5 is not the 16 the bubble falls back to, so this time the field is filled; style and ink
    // follow the same rule.
    EXPECT_EQ(changed.corner, 5);
    EXPECT_EQ(changed.bubbleStyle, ShapeStyle::fill);
    EXPECT_EQ(changed.ink, blue);

    // A bubble that stores its corner loads it as it is.
    MarkObject withCorner = bubble;
    withCorner.corner = 3;
    withCorner.bubbleStyle = ShapeStyle::outline;
    s.beginObjectEditing(withCorner, 1, &view);
    // Size 4 would give 16 by the fallback, but a stored corner wins even when it is smaller.
    EXPECT_EQ(s.bubbleCorner(), 3);
    EXPECT_EQ(s.bubbleStyle(), ShapeStyle::outline);
}

TEST_F(ToolSettingsEditing, LoupeMagnificationIsAtLeast1Point1)
{
    struct Row { std::optional<double> stored; double loads; };
    // Values under 1.1 are raised to it and an absent one loads as 2.
    for (const Row &row : {Row{1.0, 1.1}, Row{std::nullopt, 2}, Row{3.5, 3.5}, Row{0.2, 1.1}}) {
        const MarkObject loupe{.tool = Tool::loupe, .size = 140, .magnify = row.stored};
        s.beginObjectEditing(loupe, 1, &view);
        EXPECT_DOUBLE_EQ(s.magnify(), row.loads);
        // Unlike a bubble's corner, an absent magnification is filled in: the loupe that stored
        // nothing comes back with 2.
        EXPECT_EQ(s.restyle(loupe).magnify, row.loads);
    }
}

TEST_F(ToolSettingsEditing, EndingIsForTheOwnerOnlyAndKeepsWhatTheObjectBrought)
{
    s.setTool(Tool::brush);
    s.beginObjectEditing(MarkObject{.tool = Tool::arrow, .left = red, .size = 9}, 2, &view);
    // The caller is compared with the owner, so this call leaves the owner, the count and the kind
    // as they are.
    s.endObjectEditing(&otherView);
    EXPECT_EQ(s.objectOwner(), &view);
    EXPECT_EQ(s.objectCount(), 2);
    EXPECT_EQ(s.objectKind(), Tool::arrow);

    // Counting starts after editing began, so the single signal expected below comes from the end
    // alone.
    auto kindSignals = countSignal(&s, &ToolSettings::objectKindChanged);
    s.endObjectEditing(&view);
    EXPECT_EQ(s.objectOwner(), nullptr);
    EXPECT_EQ(s.objectCount(), 0);
    EXPECT_FALSE(s.objectKind());
    EXPECT_EQ(*kindSignals, 1);
    // Ending releases the selection but does not restore the earlier look: the arrow's red and its
    // size 9 stay in the settings.
    EXPECT_EQ(hexString(s.primary()), red);
    EXPECT_EQ(s.sizes().at(Tool::arrow), 9);
    EXPECT_EQ(s.activeTool(), Tool::brush);

    // Idle already: nothing happens, also for the former owner.
    s.endObjectEditing(&view);
    EXPECT_EQ(*kindSignals, 1);
}

TEST_F(ToolSettingsEditing, RestyleCopiesWhatEachKindOfObjectTakes)
{
    s.setPrimary(QColor(255, 0, 0));
    s.setSecondary(QColor(0, 0, 255));
    s.setShapeStyle(ShapeStyle::fill);
    s.setStampStyle(ShapeStyle::both);
    s.setDashed(true);
    s.setAntialias(false);
    s.setMarkerNumber(12);
    s.setTool(Tool::line);
    // Goes to the line because that tool was chosen just before; restyle then applies 7 to the
    // line object.
    s.setSize(7);

    const MarkObject line{.tool = Tool::line, .a = {0, 0}, .b = {50, 50}, .left = QStringLiteral("#00FF00"),
                          .size = 3, .number = 4};
    const MarkObject l = s.restyle(line);
    EXPECT_EQ(l.left, red);
    EXPECT_EQ(l.right, blue);
    EXPECT_EQ(l.style, ShapeStyle::fill);
    EXPECT_TRUE(l.dashed);
    EXPECT_FALSE(l.antialias);
    EXPECT_EQ(l.size, 7);
    EXPECT_EQ(l.number, 4);  // only markers take the marker number
    EXPECT_EQ(l.font, line.font);
    // Restyling must keep the identity, so that the result still stands for the same object.
    EXPECT_EQ(l.id, line.id);

    const MarkObject marker = s.restyle(MarkObject{.tool = Tool::marker, .number = 2});
    EXPECT_EQ(marker.number, 12);

    // A fully transparent colour leaves the object's own colour.
    s.setPrimary(QColor(255, 0, 0, 0));
    // Only alpha counts: the primary above has red 255 but alpha 0, and is passed over all the
    // same.
    s.setSecondary(transparentColor());
    const MarkObject kept = s.restyle(line);
    EXPECT_EQ(kept.left, "#00FF00");
    // The line was made without a right colour, so keeping its own means it stays empty.
    EXPECT_EQ(kept.right, QString());
}

TEST_F(ToolSettingsEditing, RestylingTextChangesTheInkOnlyWhenItDiffers)
{
    s.setPrimary(QColor(0, 255, 0));
    const MarkObject text{.tool = Tool::text, .left = red, .right = red, .text = QStringLiteral("Hi")};
    // The text has no ink and is shown in its left colour, red. Setting the same red is no change,
    // so restyle must not write an ink.
    s.setTextColor(QColor(255, 0, 0));
    MarkObject t = s.restyle(text);
    EXPECT_FALSE(t.ink);           // shown in red already
    EXPECT_EQ(t.left, red);        // a text's left and right are not its colours
    EXPECT_EQ(t.right, red);
    s.setTextColor(QColor(0, 0, 255));
    s.setFontFamily(QStringLiteral("DejaVu Sans"));
    s.setFontSize(31);
    t = s.restyle(text);
    EXPECT_EQ(t.ink, blue);
    EXPECT_EQ(t.font, (FontSpec{QStringLiteral("DejaVu Sans"), 31, false, false}));
    // A transparent text colour keeps the ink.
    s.setTextColor(transparentColor());
    // Starts from t, which already has the blue ink, so blue here shows that the field was kept.
    EXPECT_EQ(s.restyle(t).ink, blue);
}

TEST_F(ToolSettingsEditing, RestylingAStampResizesItAndTakesTheStampStyleAndArt)
{
    const StampArt heart = art(PresetStamp::heart);
    // The corners are 72 apart, in agreement with the size, and the centre is at (136, 136).
    const MarkObject stamp{.tool = Tool::stamp, .a = {100, 100}, .b = {172, 172}, .left = blue,
                           .right = QStringLiteral("#FFFFFF"), .size = 72,
                           .style = ShapeStyle::fill, .font = {QStringLiteral("X"), 9, false, false},
                           .stamp = art(PresetStamp::star)};
    s.beginObjectEditing(stamp, 1, &view);
    EXPECT_EQ(s.stamp(), art(PresetStamp::star));
    EXPECT_EQ(s.stampStyle(), ShapeStyle::fill);
    // Loading the stamp brought its own values into the settings, so both routes give the same
    // object as long as nothing is changed.
    EXPECT_EQ(s.restyle(stamp), s.styleNewObject(stamp));  // nothing to change

    s.setSize(144);
    s.setStampStyle(ShapeStyle::outline);
    s.setPrimary(QColor(255, 0, 0));
    MarkObject r = s.restyle(stamp);
    EXPECT_EQ(r.size, 144);
    // Half of 144 is 72, and 136 − 72 = 64 gives the new corner on both axes.
    EXPECT_EQ(r.rect(), QRectF(64, 64, 144, 144));  // grown about its centre
    EXPECT_EQ(r.style, ShapeStyle::outline);
    EXPECT_EQ(r.left, red);
    EXPECT_EQ(r.font, stamp.font);  // no text steps for stamps

    s.setStamp(heart);
    r = s.restyle(stamp);
    EXPECT_EQ(r.stamp, heart);
    // restyle has to place the corners just as resizingStamp does for the same size and art.
    MarkObject expected = stamp.resizingStamp(144, heart);
    EXPECT_EQ(r.a, expected.a);
    EXPECT_EQ(r.b, expected.b);

    // A stamp size beyond the limit is held to 20000 when loaded.
    MarkObject huge = stamp;
    huge.size = 25000;
    s.beginObjectEditing(huge, 1, &view);
    EXPECT_EQ(s.size(), 20000);
}

TEST_F(ToolSettingsEditing, NewObjectsGetABackingOnlyWhenTheyTakeOneAndTheShadowAlways)
{
    // The object arrives with a backing and a shadow of its own, to show that the settings replace
    // them and nothing is carried over.
    const MarkObject line{.tool = Tool::line, .back = BackFill{BackStyle::box, red}, .shadow = ObjectShadow{1, 1, 1}};
    // No backing style, and no shadow: both go.
    MarkObject n = s.styleNewObject(line);
    EXPECT_FALSE(n.back);
    EXPECT_FALSE(n.shadow);

    s.setBackStyle(BackStyle::box);
    s.setBack(QColor(255, 0, 0, 0));
    // Both conditions must hold: a backing style other than none and a back colour that is not
    // fully transparent.
    EXPECT_FALSE(s.styleNewObject(line).back);  // a fully transparent back colour
    s.setBack(QColor(255, 244, 184));
    s.setHasShadow(true);
    n = s.styleNewObject(line);
    EXPECT_EQ(n.back, (BackFill{BackStyle::box, QStringLiteral("#FFF4B8")}));
    // The shadow's look was never set in this test, so these are its starting values.
    EXPECT_EQ(n.shadow, (ObjectShadow{8, 5, 0.5}));

    // Bubbles never take a backing; the shadow is for every tool.
    const MarkObject bubble = s.styleNewObject(MarkObject{.tool = Tool::bubble});
    EXPECT_FALSE(bubble.back);
    EXPECT_EQ(bubble.shadow, (ObjectShadow{8, 5, 0.5}));
    // The same shadow reaches an existing bubble through restyle.
    EXPECT_EQ(s.restyle(MarkObject{.tool = Tool::bubble}).shadow, (ObjectShadow{8, 5, 0.5}));
}

TEST_F(ToolSettingsEditing, MakeBubblePutsTheTailBelowWhenThereIsRoomElseAbove)
{
    s.setTool(Tool::bubble);
    s.setSize(5);
    s.setBubbleCorner(9);
    s.setBubbleStyle(ShapeStyle::fill);
    s.setTextColor(QColor(0, 0, 255));
    s.setAntialias(false);

    // Height 30 at y 10: L = 24 and 10 − 24 < 0, so the tip goes above, at 40 + 24.
    MarkObject b = s.makeBubble(QColor(255, 0, 0), QColor(255, 255, 255), QRectF(100, 10, 50, 30));
    EXPECT_EQ(b.tool, Tool::bubble);
    EXPECT_EQ(b.a, QPointF(100, 10));
    EXPECT_EQ(b.b, QPointF(150, 40));
    EXPECT_EQ(b.tail, QPointF(110, 64));
    EXPECT_EQ(b.left, red);
    EXPECT_EQ(b.right, "#FFFFFF");
    EXPECT_EQ(b.size, 5);
    // The bubble's own look is in bubbleStyle; the fill set above does not reach the general
    // style.
    EXPECT_EQ(b.style, ShapeStyle::outline);
    EXPECT_FALSE(b.antialias);
    EXPECT_EQ(b.ink, blue);
    EXPECT_EQ(b.bubbleStyle, ShapeStyle::fill);
    EXPECT_EQ(b.corner, 9);
    EXPECT_EQ(b.font, s.font());
    EXPECT_TRUE(b.text.isEmpty());
    EXPECT_FALSE(b.magnify || b.picture || b.back || b.shadow || b.stamp);

    // Height 400 at y 500: L = 90 and the tip is below, at 410; x rounds halves away.
    b = s.makeBubble(QColor(255, 0, 0), QColor(255, 255, 255), QRectF(12.5, 500, 100, 400));
    // 12.5 + 20 = 32.5, which rounds to 33, and 500 − 90 = 410.
    EXPECT_EQ(b.tail, QPointF(33, 410));

    // Fully transparent outline and text colours give black.
    s.setTextColor(transparentColor());
    s.setHasShadow(true);
    b = s.makeBubble(transparentColor(), transparentColor(), QRectF(0, 100, 80, 60));
    EXPECT_EQ(b.left, "#000000");
    // The fill has no such fallback and keeps its transparency, written with alpha digits.
    EXPECT_EQ(b.right, "#00000000");
    EXPECT_EQ(b.ink, "#000000");
    EXPECT_EQ(b.tail, QPointF(16, 70));  // L = 30, 100 − 30 ≥ 0
    EXPECT_EQ(b.shadow, (ObjectShadow{8, 5, 0.5}));
    EXPECT_FALSE(b.back);
}
