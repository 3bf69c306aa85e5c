/*
 * Carries style from one object to another in two ways. applyingStyle takes over everything the
 * two tools have in common, while applyingStyleChange compares two states of an edited object and
 * passes on just the fields that differ, leaving the target's other values alone. Both work on a
 * copy and return it, and both use the tool tests here to decide which fields fit. Text colour
 * goes through effectiveInk in both, so it is compared and stored in resolved form.
 */
#include "objects/StyleCopying.h"

#include "objects/ColorString.h"
#include "objects/TextEquivalence.h"

namespace {

bool sharesLineWidth(Tool tool)
{
    switch (tool) {
    case Tool::line:
    case Tool::arrow:
    case Tool::rectangle:
    case Tool::roundedRect:
    case Tool::ellipse:
    case Tool::bubble:
        return true;
    default:
        return false;
    }
}

bool takesStyle(Tool tool)
{
    return tool == Tool::stamp || isBoxShape(tool);
}

// Reals compare numerically; a NaN differs from everything.
bool differs(double a, double b)
{
    return !(a == b);
}

template <typename T>
bool differs(const std::optional<T> &a, const std::optional<T> &b)
{
    if (a.has_value() != b.has_value())
        return true;
    // Two empty values do not differ: a is false and the contents are not read.
    return a && !(*a == *b);
}

bool differs(const QString &a, const QString &b)
{
    return !canonicallyEqual(a, b);
}

} // namespace

bool sharesSize(Tool a, Tool b)
{
    // A line and an ellipse share a size because both are in the line-width group; a loupe shares
    // one only with another loupe.
    return a == b || (sharesLineWidth(a) && sharesLineWidth(b));
}

QString effectiveInk(const MarkObject &object)
{
    // Ink that is missing or does not parse falls back to the left colour, then to black. Parsing
    // and rewriting gives one spelling per colour, which lets callers compare the results as plain
    // strings.
    if (object.ink)
        if (const std::optional<QColor> color = colorFromHex(*object.ink))
            return hexString(*color);
    if (const std::optional<QColor> color = colorFromHex(object.left))
        return hexString(*color);
    return hexString(QColor(Qt::black));
}

MarkObject MarkObject::applyingStyle(const MarkObject &s) const
{
    MarkObject t = *this;
    t.left = s.left;
    // The right colour is taken only from a source that is a bubble or is painted with both fill
    // and stroke; otherwise the target keeps its own.
    if (s.tool == Tool::bubble || (takesStyle(s.tool) && s.style == ShapeStyle::both))
        t.right = s.right;
    t.antialias = s.antialias;
    if (hasText(t.tool) && hasText(s.tool)) {
        t.font = s.font;
        // The target gets an explicit ink even if the source had none and was showing its left
        // colour.
        t.ink = effectiveInk(s);
    }
    if (t.tool == Tool::bubble && s.tool == Tool::bubble) {
        t.bubbleStyle = s.bubbleStyle;
        t.corner = s.corner;
    }
    // Must come before the sharesSize test, which two stamps would also pass and so get the bare
    // size assignment.
    if (t.tool == Tool::stamp && s.tool == Tool::stamp)
        t = t.resizingStamp(s.size, std::nullopt);
    else if (sharesSize(s.tool, t.tool))
        t.size = s.size;
    if (isShape(t.tool) && isShape(s.tool))
        t.dashed = s.dashed;
    if (takesStyle(t.tool) && takesStyle(s.tool))
        t.style = s.style;
    if (takesBacking(t.tool) && takesBacking(s.tool))
        t.back = s.back;
    t.shadow = s.shadow;
    if (t.tool == Tool::loupe && s.tool == Tool::loupe)
        t.magnify = s.magnify;
    // Comes last because the font, size and corner set above have to be final before the text is
    // fitted.
    return t.fittingBubbleText();
}

MarkObject MarkObject::applyingStyleChange(const MarkObject &before, const MarkObject &after) const
{
    MarkObject t = *this;
    if (differs(before.left, after.left))
        t.left = after.left;
    if (differs(before.right, after.right))
        t.right = after.right;
    if (before.antialias != after.antialias)
        t.antialias = after.antialias;
    if (differs(before.size, after.size) && sharesSize(after.tool, t.tool)) {
        if (t.tool == Tool::stamp)
            t = t.resizingStamp(after.size, std::nullopt);
        else
            t.size = after.size;
    }
    // Uses t.size, which the block above may just have updated, so a change of size and art
    // together keeps both. With the size unchanged, the target's own size stays.
    if (t.tool == Tool::stamp && differs(before.stamp, after.stamp) && after.stamp)
        t = t.resizingStamp(t.size, after.stamp);
    if (differs(before.back, after.back) && takesBacking(t.tool))
        t.back = after.back;
    if (differs(before.shadow, after.shadow))
        t.shadow = after.shadow;
    if (hasText(t.tool)) {
        if (differs(before.font.family, after.font.family))
            t.font.family = after.font.family;
        if (differs(before.font.size, after.font.size))
            t.font.size = after.font.size;
        if (before.font.bold != after.font.bold)
            t.font.bold = after.font.bold;
        if (before.font.italic != after.font.italic)
            t.font.italic = after.font.italic;
        // Comparing resolved colours means that a new left colour on an object without ink counts
        // as a text colour change, while writing out the ink it already showed does not.
        const QString inkBefore = effectiveInk(before);
        const QString inkAfter = effectiveInk(after);
        if (inkBefore != inkAfter)
            t.ink = inkAfter;
    }
    if (t.tool == Tool::bubble && after.tool == Tool::bubble) {
        if (differs(before.bubbleStyle, after.bubbleStyle))
            t.bubbleStyle = after.bubbleStyle;
        if (differs(before.corner, after.corner))
            t.corner = after.corner;
    }
    if (takesStyle(t.tool) && before.style != after.style)
        t.style = after.style;
    if (isShape(t.tool) && before.dashed != after.dashed)
        t.dashed = after.dashed;
    if (t.tool == Tool::loupe && differs(before.magnify, after.magnify))
        t.magnify = after.magnify;
    return t;
}
