/*
 * Carries style between the settings and the objects on the canvas. beginObjectEditing copies an
 * object's style into the settings, the controls change it there, and restyle dresses an object in
 * the result; makeBubble builds a new object from the same settings. Size and style are looked up
 * through activeTool, so they follow the edited object's tool until endObjectEditing clears it.
 * restyle and makeBubble both finish in styleNewObject, which alone decides backing and shadow.
 */
#include "objects/ToolSettings.h"

#include "objects/ColorString.h"
#include "platform/Rounding.h"

#include <algorithm>
#include <cmath>

namespace {

const QColor black(0, 0, 0);
const QColor white(255, 255, 255);

bool isText(const MarkObject &o) { return o.tool == Tool::text; }
bool hasFont(const MarkObject &o) { return o.tool == Tool::text || o.tool == Tool::bubble; }

// The colour a text is shown in: its ink when that parses, else its left colour, else black.
QColor presentInk(const MarkObject &o)
{
    if (o.ink)
        if (std::optional<QColor> ink = colorFromHex(*o.ink))
            return *ink;
    return colorFromHex(o.left).value_or(black);
}

} // namespace

Tool ToolSettings::activeTool() const
{
    return m_objectKind.value_or(m_tool);
}

double ToolSettings::size() const
{
    const Tool tool = activeTool();
    const auto entry = m_sizes.find(tool);
    return entry != m_sizes.end() ? entry->second : defaultSize(tool);
}

void ToolSettings::setSize(double value)
{
    if (std::isnan(value))
        return;
    // The limits apply after rounding: 0.4 rounds to 0 and is raised to 1, 2.5 becomes 3, and 500
    // becomes 400 but stays 500 for a stamp.
    const Tool tool = activeTool();
    double r = Rounding::roundHalfAway(value);
    r = std::min(r, tool == Tool::stamp ? 20000.0 : 400.0);
    r = std::max(r, 1.0);
    std::map<Tool, double> sizes = m_sizes;
    sizes[tool] = r;
    setSizes(sizes);
}

ShapeStyle ToolSettings::style() const
{
    return activeTool() == Tool::stamp ? m_stampStyle : m_shapeStyle;
}

void ToolSettings::setStyle(ShapeStyle value)
{
    if (activeTool() == Tool::stamp)
        setStampStyle(value);
    else
        setShapeStyle(value);
}

FontSpec ToolSettings::font() const
{
    return FontSpec{m_fontFamily, m_fontSize, m_bold, m_italic};
}

void ToolSettings::beginObjectEditing(const MarkObject &o, int count, QObject *owner)
{
    // The owner is set before the first setter, so whoever handles the signals below already finds
    // the new one.
    m_objectOwner = owner;
    setObjectCount(count);
    // This has to come before setSize, which files the size under the active tool: set later, the
    // object's size would overwrite that of another tool.
    setObjectKind(o.tool);

    // A text is drawn in its ink alone: its left and right colours are not shown.
    if (!isText(o)) {
        setPrimary(colorFromHex(o.left).value_or(black));
        setSecondary(colorFromHex(o.right).value_or(white));
    }
    if (hasFont(o)) {
        setFontFamily(o.font.family);
        setFontSize(o.font.size);
        setBold(o.font.bold);
        setItalic(o.font.italic);
        setTextColor(presentInk(o));
        if (o.tool == Tool::bubble) {
            setBubbleStyle(o.bubbleStyle.value_or(ShapeStyle::both));
            // A bubble without a corner of its own takes its size plus 12, so size 4 gives 16;
            // restyle uses the same sum.
            setBubbleCorner(o.corner.value_or(o.size + 12));
        }
    }
    if (hasSize(o.tool))
        setSize(o.size);
    // An absent magnification stands for 2, and anything below 1.1 is raised to it.
    if (o.tool == Tool::loupe)
        setMagnify(std::max(o.magnify.value_or(2.0), 1.1));
    if (isShape(o.tool)) {
        setShapeStyle(o.style);
        setDashed(o.dashed);
    }
    if (o.tool == Tool::stamp) {
        setStampStyle(o.style);
        if (o.stamp)
            setStamp(*o.stamp);
    }
    if (takesBacking(o.tool)) {
        // Without a backing only the style is reset; the backing colour stays as it was, as it
        // does when the object's colour doesn't parse.
        setBackStyle(o.back ? o.back->style : BackStyle::none);
        if (o.back)
            if (std::optional<QColor> color = colorFromHex(o.back->color))
                setBack(*color);
    }
    setHasShadow(o.shadow.has_value());
    if (o.shadow)
        setShadow(*o.shadow);
    setAntialias(o.antialias);
    setMarkerNumber(o.number);
}

void ToolSettings::endObjectEditing(QObject *owner)
{
    // A call from a view that is not the one editing is ignored, so it can't end the editing that
    // another view has begun since.
    if (!m_objectOwner || m_objectOwner.data() != owner)
        return;
    m_objectOwner = nullptr;
    setObjectCount(0);
    if (m_objectKind)
        setObjectKind(std::nullopt);
}

MarkObject ToolSettings::restyle(const MarkObject &o) const
{
    // Changes go into the copy while comparisons read the untouched original, so what an absent
    // value stood for is judged by the object as it came in.
    MarkObject c = o;
    if (!isText(o)) {
        if (m_primary.alphaF() > 0)
            c.left = hexString(m_primary);
        if (m_secondary.alphaF() > 0)
            c.right = hexString(m_secondary);
        // A stamp takes its size together with its art here, and is therefore left out of the size
        // step further down.
        if (o.tool == Tool::stamp) {
            // Colours kept: resizing reads only the box, size and art.
            c = c.resizingStamp(size(), m_stamp);
            c.style = m_stampStyle;
        }
    }
    if (o.tool != Tool::stamp) {
        if (hasFont(o)) {
            c.font = font();
            if (m_textColor.alphaF() > 0) {
                const QString ink = hexString(m_textColor);
                // An object without ink of its own keeps none while the text colour equals
                // the colour it is shown in.
                if (ink != hexString(presentInk(o)))
                    c.ink = ink;
            }
            if (o.tool == Tool::bubble) {
                if (m_bubbleStyle != o.bubbleStyle.value_or(ShapeStyle::both))
                    c.bubbleStyle = m_bubbleStyle;
                // For a bubble of size 4 without a corner, a setting of 16 leaves the corner
                // absent, while 20 is written into it.
                if (m_bubbleCorner != o.corner.value_or(o.size + 12))
                    c.corner = m_bubbleCorner;
            }
        }
        // size() answers for the active tool, not for o.tool, so the object gets its own tool's
        // size only while the two are the same.
        if (hasSize(o.tool))
            c.size = size();
        if (o.tool == Tool::loupe)
            c.magnify = m_magnify;
    }
    if (isShape(o.tool)) {
        c.style = m_shapeStyle;
        c.dashed = m_dashed;
    }
    if (o.tool == Tool::marker)
        c.number = m_markerNumber;
    c.antialias = m_antialias;
    return styleNewObject(c);
}

MarkObject ToolSettings::styleNewObject(const MarkObject &o) const
{
    MarkObject c = o;
    // A fully transparent backing colour counts as no backing. The other branch clears the field,
    // so restyling also takes away a backing the object had.
    if (takesBacking(o.tool) && m_backStyle != BackStyle::none && m_back.alphaF() > 0)
        c.back = BackFill{m_backStyle, hexString(m_back)};
    else
        c.back = std::nullopt;
    c.shadow = m_hasShadow ? std::optional<ObjectShadow>(m_shadow) : std::nullopt;
    return c;
}

MarkObject ToolSettings::makeBubble(const QColor &outline, const QColor &fill, const QRectF &rect) const
{
    // A rectangle with negative width or height is turned round first, so that a is the lower left
    // corner and b the upper right.
    const QRectF r = rect.normalized();
    const double minX = r.x(), minY = r.y();
    const double maxX = r.x() + r.width(), maxY = r.y() + r.height();

    MarkObject bubble;
    bubble.tool = Tool::bubble;
    bubble.a = QPointF(minX, minY);
    bubble.b = QPointF(maxX, maxY);
    bubble.left = hexString(outline.alphaF() > 0 ? outline : black);
    bubble.right = hexString(fill);
    bubble.size = size();
    bubble.style = ShapeStyle::outline;
    bubble.dashed = false;
    bubble.antialias = m_antialias;
    bubble.text = QString();
    bubble.font = font();
    bubble.number = 1;

    // The tail points down from the body when there is room below it, else up.
    const double length = std::clamp(r.height() / 2, 24.0, 90.0);
    const double tipX = Rounding::roundHalfAway(minX + 0.2 * r.width());
    // A body from y 30 to 130 has a tail length of 50; 30 - 50 is below 0, so the tip goes to 180.
    // From y 60 to 160 it goes to 10.
    const double tipY = minY - length >= 0 ? Rounding::roundHalfAway(minY - length)
                                           : Rounding::roundHalfAway(maxY + length);
    bubble.tail = QPointF(tipX, tipY);

    // The ink is written even when it is black; left absent, the text would be shown in the
    // outline colour.
    bubble.ink = hexString(m_textColor.alphaF() > 0 ? m_textColor : black);
    bubble.bubbleStyle = m_bubbleStyle;
    bubble.corner = m_bubbleCorner;
    return styleNewObject(bubble);
}
