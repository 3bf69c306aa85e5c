/*
 * Answers what the editor knows about each tool from one constant table: names, symbol, shortcut
 * key, default size, usage hint and a set of yes/no traits packed into bits. The small public
 * functions go through row(), which finds the tool's line, and the trait questions add a bit test
 * in has(). In the other direction, fromRawValue searches the table for a stored name, and
 * decodeTool turns a miss into an error. The table is fixed at build time and nothing here changes
 * at run time, so the lookups need no order of calls.
 */
#include "objects/Tool.h"


namespace {

// Each trait is a bit of its own, so a row can combine them with | in one unsigned number. The
// fixed underlying type makes that combination an unsigned, the type Row::families holds.
enum Family : unsigned {
    Selection = 1u << 0,
    Shape = 1u << 1,
    Text = 1u << 2,
    BoxShape = 1u << 3,
    ShapeStyle = 1u << 4,
    Tolerance = 1u << 5,
    Size = 1u << 6,
    Backing = 1u << 7,
    StaysEditable = 1u << 8,
    AddsObject = 1u << 9,
    RightDrag = 1u << 10,
};

// Plain pointers to UTF-16 literals, since a QString could not be part of a constexpr table. The
// texts must end in a null character, as the readers below find their length by it.
struct Row {
    Tool value;
    const char16_t *rawValue;
    const char16_t *title;
    const char16_t *symbol;
    const char16_t *shortcut;
    double defaultSize;
    unsigned families;
    const char16_t *hint;
};

// Shared by the three selection tools that are dragged; the magic wand is clicked and has its own
// text.
constexpr const char16_t *selectHint =
    u"Drag to select · ⇧ add · Alt subtract · drag inside to move (Alt copies) · drag the outline to resize · ⌫ clears";
constexpr const char16_t *paintHint =
    u"Drag paints the left color · right-drag the right color · right-click for options";
constexpr const char16_t *lineHint = u"⇧ snaps to 45°";
constexpr const char16_t *boxHint = u"⇧ square/circle · Alt from center · right-drag swaps colors";

// The traits common to text, shapes, step markers and stamps: 128 + 256 + 512 + 1024 = 1920. The
// bubble and the loupe list their bits singly because they add an object without Backing or
// StaysEditable.
constexpr unsigned editableObject = Backing | StaysEditable | AddsObject | RightDrag;

// One row per tool, in declaration order.
constexpr Row rows[] = {
    {Tool::rectSelect, u"rectSelect", u"Rectangle Select", u"rectangle.dashed", u"m", 3, Selection, selectHint},
    {Tool::ellipseSelect, u"ellipseSelect", u"Ellipse Select", u"circle.dashed", u"q", 3, Selection, selectHint},
    {Tool::lasso, u"lasso", u"Lasso Select", u"lasso", u"l", 3, Selection, selectHint},
    {Tool::magicWand, u"magicWand", u"Magic Wand", u"wand.and.stars", u"w", 3, Selection | Tolerance,
     u"Click to select similar color · ⇧ add · Alt subtract"},
    {Tool::move, u"move", u"Move", u"arrow.up.and.down.and.arrow.left.and.right", u"v", 3, 0,
     u"Drag to move a selection, object or layer · click text or shapes to edit them · ⇧-click or ⇧-drag picks several · Ctrl ignores the guides"},
    {Tool::eyedropper, u"eyedropper", u"Color Picker", u"eyedropper", u"i", 3, RightDrag,
     u"Click picks the left color · right-click picks the right color"},
    {Tool::pencil, u"pencil", u"Pencil", u"pencil", u"p", 1, Size | RightDrag, paintHint},
    {Tool::brush, u"brush", u"Brush", u"paintbrush.pointed", u"b", 6, Size | RightDrag, paintHint},
    {Tool::highlighter, u"highlighter", u"Highlighter", u"highlighter", u"k", 18, Size | RightDrag, paintHint},
    {Tool::eraser, u"eraser", u"Eraser", u"eraser", u"e", 16, Size | RightDrag, u"Erases to transparent"},
    {Tool::blur, u"blur", u"Blur", u"drop.halffull", u"5", 30, Size | RightDrag,
     u"Drag over what should be softer · go over it again for more · Strength sets how much"},
    {Tool::spray, u"spray", u"Airbrush", u"aqi.medium", u"a", 24, Size | RightDrag, paintHint},
    {Tool::fill, u"fill", u"Paint Bucket", u"drop.fill", u"g", 3, Tolerance | RightDrag,
     u"Click fills with the left color · right-click with the right color"},
    {Tool::text, u"text", u"Text", u"textformat", u"t", 3, Text | editableObject,
     u"Click to type, or click text to change it · click outside or Ctrl+↩ to place · Esc cancels"},
    {Tool::line, u"line", u"Line", u"line.diagonal", u"n", 3, Shape | Size | editableObject, lineHint},
    {Tool::arrow, u"arrow", u"Arrow", u"arrow.up.right", u"r", 3, Shape | Size | editableObject, lineHint},
    {Tool::rectangle, u"rectangle", u"Rectangle", u"rectangle", u"u", 3,
     Shape | BoxShape | ShapeStyle | Size | editableObject, boxHint},
    {Tool::roundedRect, u"roundedRect", u"Rounded Rectangle", u"app", u"f", 3,
     Shape | BoxShape | ShapeStyle | Size | editableObject, boxHint},
    {Tool::ellipse, u"ellipse", u"Ellipse", u"circle", u"c", 3,
     Shape | BoxShape | ShapeStyle | Size | editableObject, boxHint},
    {Tool::marker, u"marker", u"Step Marker", u"1.circle.fill", u"s", 32, Size | editableObject,
     u"Click to drop 1, 2, 3 … · click one with the Move tool to change it"},
    {Tool::redact, u"redact", u"Redact", u"mosaic", u"o", 14, Size | RightDrag,
     u"Drag over names, faces or numbers · covers every visible layer of this frame"},
    {Tool::bubble, u"bubble", u"Speech Bubble", u"text.bubble", u"y", 3, Text | Size | AddsObject | RightDrag,
     u"Drag a bubble, then type · drag the dot at its tip to point somewhere else · click a bubble to change its words"},
    {Tool::loupe, u"loupe", u"Magnifier", u"dot.circle.viewfinder", u"2", 140, Size | AddsObject | RightDrag,
     u"Press on a detail and drag to where the enlarged view should go"},
    {Tool::crop, u"crop", u"Crop", u"crop", u"j", 3, 0,
     u"Drag the edges, or drag outside to start over · ↩ or double-click crops · Esc resets"},
    {Tool::cutout, u"cutout", u"Remove Background", u"person.and.background.dotted", u"3", 3, Tolerance,
     u"Click a plain background to make it see-through · works on the current layer · raise the tolerance if some is left"},
    {Tool::stamp, u"stamp", u"Stamp", u"star.fill", u"4", 72, ShapeStyle | Size | editableObject,
     u"Click to place, or drag to any size · ⇧ stretches · right-drag swaps colors · change it later with the Move tool"},
    {Tool::zoom, u"zoom", u"Zoom", u"magnifyingglass", u"z", 3, 0,
     u"Click to zoom in · Alt-click to zoom out · Ctrl+9 fits the window"},
    {Tool::hand, u"hand", u"Hand", u"hand.raised", u"h", 3, 0, u"Drag to scroll · hold Space in any tool"},
};
static_assert(inCaseOrder(rows), "the rows must follow the order of the cases");

// The count is written out, so a new tool means changing the enum, the table and this number
// together.
static_assert(std::size(rows) == 28);

// Returns a reference into the constant table, valid for the whole run.
const Row &row(Tool tool)
{
    return rowOf(rows, tool);
}

// For the text tool the mask is 4 + 1920 = 1924; with Size (64) the & gives 0, so false, and with
// Text (4) it gives 4, so true. A `family` of several bits would be true when any one of them is
// set.
bool has(Tool tool, unsigned family)
{
    return (row(tool).families & family) != 0;
}

} // namespace

QString rawValue(Tool tool)
{
    return QString::fromUtf16(row(tool).rawValue);
}

// Compares whole names, letter case included: "pencil" is found, "Pencil" and an empty text are
// not. The scan is linear, which costs little over 28 rows.
template <>
std::optional<Tool> fromRawValue<Tool>(QStringView text)
{
    for (const Row &r : rows)
        if (text == QStringView(r.rawValue))
            return r.value;
    return std::nullopt;
}

template <>
const QList<Tool> &allCases<Tool>()
{
    return casesOf<Tool>(rows);
}

// Use this for names read from files, where a miss must be reported; fromRawValue suits callers
// that have a fallback. The message carries the rejected name.
Result<Tool> decodeTool(const QString &name)
{
    if (const auto tool = fromRawValue<Tool>(name))
        return *tool;
    return fail(ErrorCode::dataCorrupted,
                QStringLiteral("Cannot initialize Tool from invalid String value %1").arg(name));
}

// These four build a new QString from the table's literal on each call.
QString title(Tool tool) { return QString::fromUtf16(row(tool).title); }
QString symbol(Tool tool) { return QString::fromUtf16(row(tool).symbol); }
QString shortcut(Tool tool) { return QString::fromUtf16(row(tool).shortcut); }
QString hint(Tool tool) { return QString::fromUtf16(row(tool).hint); }
// Rows without the Size bit hold 3 as a filler, so ask hasSize before giving the number a meaning.
double defaultSize(Tool tool) { return row(tool).defaultSize; }

// The traits are independent bits, and one does not imply another: a stamp takes a shape style
// without being a shape, and a bubble has text but cannot stay editable.
bool isSelection(Tool tool) { return has(tool, Selection); }
bool isShape(Tool tool) { return has(tool, Shape); }
bool hasText(Tool tool) { return has(tool, Text); }
bool isBoxShape(Tool tool) { return has(tool, BoxShape); }
bool takesShapeStyle(Tool tool) { return has(tool, ShapeStyle); }
bool usesTolerance(Tool tool) { return has(tool, Tolerance); }
bool hasSize(Tool tool) { return has(tool, Size); }
bool takesBacking(Tool tool) { return has(tool, Backing); }
bool canStayEditable(Tool tool) { return has(tool, StaysEditable); }
bool addsObject(Tool tool) { return has(tool, AddsObject); }
bool usesRightDrag(Tool tool) { return has(tool, RightDrag); }
