/*
 * Checks the fixed table of tools and the free functions that look things up in it: raw values,
 * titles, symbols, shortcuts, default sizes, hints and the yes-or-no families. The order of the
 * table matters throughout, since it must agree with the enum's numeric values and it sets the
 * order of the letters in the family strings. Those strings name tools by shortcut, which works
 * because each shortcut is a single character used by one tool.
 */
#include "objects/Tool.h"

#include <gtest/gtest.h>

#include <QSet>

TEST(Tool, TableOrderAndRawValues)
{
    const auto &cases = allCases<Tool>();
    // Stops the test on a wrong count, so first() and last() below are never called on an empty
    // list.
    ASSERT_EQ(cases.size(), 28);
    EXPECT_EQ(cases.first(), Tool::rectSelect);
    EXPECT_EQ(cases.last(), Tool::hand);
    // Position and numeric value must agree, so a tool inserted in only one of the two places
    // fails here. The round trip through the raw value also fails if two tools share one.
    for (int i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(static_cast<int>(cases[i]), i);
        EXPECT_EQ(fromRawValue<Tool>(rawValue(cases[i])), cases[i]);
    }
}

TEST(Tool, RawValueLookupIsExact)
{
    EXPECT_EQ(fromRawValue<Tool>(u"roundedRect"), Tool::roundedRect);
    // Lookup neither folds case, trims spaces nor accepts a prefix: rect does not find
    // roundedRect.
    for (const char16_t *bad : {u"Pencil", u"", u"rect", u"roundedrect", u" pencil"})
        EXPECT_FALSE(fromRawValue<Tool>(QStringView(bad))) << QString::fromUtf16(bad).toStdString();
    const auto decoded = decodeTool(QStringLiteral("paintbrush"));
    // The error is read only once it is certain that no tool came back.
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().code, ErrorCode::dataCorrupted);
    EXPECT_EQ(decodeTool(QStringLiteral("loupe")), Tool::loupe);
}

TEST(Tool, TitlesSymbolsShortcuts)
{
    struct Row { Tool tool; const char16_t *title; const char16_t *symbol; const char16_t *key; double size; };
    // A sample of the table, not all of it. The rows with size 3 are tools outside the hasSize
    // family, so 3 is what a tool without a size of its own reports.
    const Row rows[] = {
        {Tool::rectSelect, u"Rectangle Select", u"rectangle.dashed", u"m", 3},
        {Tool::eyedropper, u"Color Picker", u"eyedropper", u"i", 3},
        {Tool::pencil, u"Pencil", u"pencil", u"p", 1},
        {Tool::brush, u"Brush", u"paintbrush.pointed", u"b", 6},
        {Tool::highlighter, u"Highlighter", u"highlighter", u"k", 18},
        {Tool::eraser, u"Eraser", u"eraser", u"e", 16},
        {Tool::blur, u"Blur", u"drop.halffull", u"5", 30},
        {Tool::spray, u"Airbrush", u"aqi.medium", u"a", 24},
        {Tool::fill, u"Paint Bucket", u"drop.fill", u"g", 3},
        {Tool::marker, u"Step Marker", u"1.circle.fill", u"s", 32},
        {Tool::redact, u"Redact", u"mosaic", u"o", 14},
        {Tool::loupe, u"Magnifier", u"dot.circle.viewfinder", u"2", 140},
        {Tool::cutout, u"Remove Background", u"person.and.background.dotted", u"3", 3},
        {Tool::stamp, u"Stamp", u"star.fill", u"4", 72},
        {Tool::move, u"Move", u"arrow.up.and.down.and.arrow.left.and.right", u"v", 3},
        {Tool::zoom, u"Zoom", u"magnifyingglass", u"z", 3},
        {Tool::hand, u"Hand", u"hand.raised", u"h", 3},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(title(r.tool), QString::fromUtf16(r.title));
        EXPECT_EQ(symbol(r.tool), QString::fromUtf16(r.symbol));
        EXPECT_EQ(shortcut(r.tool), QString::fromUtf16(r.key));
        EXPECT_EQ(defaultSize(r.tool), r.size) << title(r.tool).toStdString();
    }
    // Sets drop duplicates, so 28 titles and 28 keys at the end mean that no two tools share
    // either.
    QSet<QString> titles, keys;
    for (Tool t : allCases<Tool>()) {
        EXPECT_EQ(shortcut(t).size(), 1);
        titles.insert(title(t));
        keys.insert(shortcut(t));
    }
    EXPECT_EQ(titles.size(), 28);
    EXPECT_EQ(keys.size(), 28);
}

TEST(Tool, HintsUseLinuxKeyNames)
{
    EXPECT_EQ(hint(Tool::lasso),
              QStringLiteral("Drag to select · ⇧ add · Alt subtract · drag inside to move (Alt copies) · drag the outline to resize · ⌫ clears"));
    EXPECT_EQ(hint(Tool::move),
              QStringLiteral("Drag to move a selection, object or layer · click text or shapes to edit them · ⇧-click or ⇧-drag picks several · Ctrl ignores the guides"));
    EXPECT_EQ(hint(Tool::eraser), QStringLiteral("Erases to transparent"));
    EXPECT_EQ(hint(Tool::marker), QStringLiteral("Click to drop 1, 2, 3 … · click one with the Move tool to change it"));
    EXPECT_EQ(hint(Tool::eyedropper), QStringLiteral("Click picks the left color · right-click picks the right color"));
    EXPECT_EQ(hint(Tool::fill), QStringLiteral("Click fills with the left color · right-click with the right color"));
    for (Tool t : allCases<Tool>()) {
        const QString h = hint(t);
        // The three code points are the Mac signs for Command, Option and Control. The signs for
        // Shift and Backspace are allowed and appear in the hints above.
        EXPECT_FALSE(h.contains(QChar(0x2318)) || h.contains(QChar(0x2325)) || h.contains(QChar(0x2303)))
            << h.toStdString();
        // The window manager takes Meta+click; the right button is what a Control-click was.
        EXPECT_FALSE(h.contains(QLatin1String("Meta-click"))) << h.toStdString();
        // Hints use the single ellipsis character, as the marker's does, not three dots.
        EXPECT_FALSE(h.contains(QStringLiteral("..."))) << h.toStdString();
    }
}

TEST(Tool, Families)
{
    // One string per family: the tools (by shortcut) that belong to it.
    auto members = [](bool (*family)(Tool)) {
        QString out;
        for (Tool t : allCases<Tool>())
            if (family(t))
                out += shortcut(t);
        return out;
    };
    EXPECT_EQ(members(isSelection), QStringLiteral("mqlw"));
    EXPECT_EQ(members(isShape), QStringLiteral("nrufc"));
    EXPECT_EQ(members(hasText), QStringLiteral("ty"));
    EXPECT_EQ(members(isBoxShape), QStringLiteral("ufc"));
    // The three box shapes plus the stamp, whose shortcut is 4.
    EXPECT_EQ(members(takesShapeStyle), QStringLiteral("ufc4"));
    EXPECT_EQ(members(usesTolerance), QStringLiteral("wg3"));
    EXPECT_EQ(members(hasSize), QStringLiteral("pbke5anrufcsoy24"));
    EXPECT_EQ(members(takesBacking), QStringLiteral("tnrufcs4"));
    EXPECT_EQ(members(canStayEditable), QStringLiteral("tnrufcs4"));
    // The editable tools plus y and the magnifier, 2. Redact, o, has a size but adds no object.
    EXPECT_EQ(members(addsObject), QStringLiteral("tnrufcsy24"));
    // The tools that have a size plus i, g and t: the color picker, the paint bucket and one of
    // the two text tools.
    EXPECT_EQ(members(usesRightDrag), QStringLiteral("ipbke5agtnrufcsoy24"));
}
