/*
 * Gives each backing style its stored name and builds the outline painted behind an object. The
 * names come from one table, read by position in one direction and searched by text in the other,
 * while the outline is grown from the object's rectangle by a pad.
 */
#include "objects/BackStyle.h"

#include "platform/Rounding.h"

#include <algorithm>
#include <cmath>

namespace {

struct Row {
    BackStyle value;
    const char16_t *rawValue;
};

// Keep the rows in enum order: rawValue() uses the style's number as the index.
const Row rows[] = {
    {BackStyle::none, u"none"},
    {BackStyle::box, u"box"},
    {BackStyle::rounded, u"rounded"},
    {BackStyle::oval, u"oval"},
};

// √2 − 1 as the oval's growth factor: an ellipse through the corners of a rectangle.
constexpr double ovalGrowth = 0.41421356237309515;

} // namespace

QString rawValue(BackStyle style)
{
    return QString::fromUtf16(rows[static_cast<int>(style)].rawValue);
}

template <>
std::optional<BackStyle> fromRawValue<BackStyle>(QStringView text)
{
    return findRawValue<BackStyle>(rows, text);
}

template <>
const QList<BackStyle> &allCases<BackStyle>()
{
    static const QList<BackStyle> cases{BackStyle::none, BackStyle::box, BackStyle::rounded,
                                        BackStyle::oval};
    return cases;
}

// With pad 10 and a grown rectangle of 40 × 16, 12 is cut to 8, half the height. The last max()
// matters when a negative pad turns the grown size negative.
double roundedBackingRadius(const QRectF &grown, double pad)
{
    double r = std::max(4.0, 1.2 * pad);
    r = std::min(r, grown.width() / 2);
    r = std::min(r, grown.height() / 2);
    return std::max(r, 0.0);
}

QPainterPath path(BackStyle style, const QRectF &rect, double pad)
{
    QPainterPath result;
    if (style == BackStyle::none || !Rounding::isFinite(rect) || !std::isfinite(pad))
        return result;
    // Without this a rectangle of negative width would shrink where the pad should widen it.
    const QRectF r = rect.normalized();
    const QRectF grown = r.adjusted(-pad, -pad, pad, pad);
    switch (style) {
    case BackStyle::none:
        break;
    case BackStyle::box:
        result.addRect(grown);
        break;
    case BackStyle::rounded: {
        const double radius = roundedBackingRadius(grown, pad);
        result.addRoundedRect(grown, radius, radius);
        break;
    }
    case BackStyle::oval: {
        // An ellipse through the corners is √2 times as wide as the rectangle, so each side gains
        // half of √2 − 1. For width 100 and pad 10 that is 20.7 + 5 = 25.7.
        const double dx = ovalGrowth / 2 * r.width() + pad / 2;
        const double dy = ovalGrowth / 2 * r.height() + pad / 2;
        result.addEllipse(r.adjusted(-dx, -dy, dx, dy));
        break;
    }
    }
    result.setFillRule(Qt::WindingFill);
    return result;
}
