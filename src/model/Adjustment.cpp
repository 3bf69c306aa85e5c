/*
 * Applies one filter or colour adjustment to a rectangle of an image, driven by a static table of
 * names and parameter ranges. adjustImage turns the canvas rectangle into whole pixels in image
 * coordinates, and runKind runs the filter chain for the kind. Raw parameter values reach the
 * filters through Adjustment::value, which fills gaps and clamps, so the formulas can rely on the
 * table's ranges. The table must follow the order of the enumeration, because rows are looked up
 * by index.
 */
#include "model/Adjustment.h"

#include "platform/Rounding.h"
#include "platform/filters/AutoEnhance.h"
#include "platform/filters/ColorChain.h"
#include "platform/filters/ColorClamp.h"
#include "platform/filters/ColorControls.h"
#include "platform/filters/ColorInvert.h"
#include "platform/filters/ColorMatrix.h"
#include "platform/filters/ColorPosterize.h"
#include "platform/filters/DissolveTransition.h"
#include "platform/filters/ExposureAdjust.h"
#include "platform/filters/GammaAdjust.h"
#include "platform/filters/GaussianBlur.h"
#include "platform/filters/HueAdjust.h"
#include "platform/filters/MotionBlur.h"
#include "platform/filters/Noise.h"
#include "platform/filters/Pixellate.h"
#include "platform/filters/SepiaTone.h"
#include "platform/filters/TemperatureAndTint.h"
#include "platform/filters/UnsharpMask.h"
#include "platform/filters/Vibrance.h"
#include "platform/filters/VignetteEffect.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using Kind = Adjustment::Kind;
using Param = Adjustment::Param;

namespace {

struct Row {
    Kind value;
    const char16_t *rawValue;
    const char *title;
    QList<Param> params;
};

Param param(const char *title, double lower, double upper, double initial, const char *unit)
{
    return Param{QString::fromUtf8(title), lower, upper, initial, QString::fromUtf8(unit)};
}

const std::vector<Row> &rows()
{
    // A new kind needs its row at the place of its enumerator. The order of the parameters is the
    // index P takes in runKind, so moving one changes what a formula reads.
    static const std::vector<Row> table{
        {Kind::blur, u"blur", "Blur", {param("Radius", 1, 100, 6, "px")}},
        {Kind::motionBlur, u"motionBlur", "Motion Blur",
         {param("Distance", 1, 200, 20, "px"), param("Angle", 0, 360, 0, "°")}},
        {Kind::pixelate, u"pixelate", "Pixelate", {param("Block", 2, 100, 10, "px")}},
        {Kind::noise, u"noise", "Noise", {param("Amount", 1, 100, 20, "%"), param("Color", 0, 100, 0, "%")}},
        {Kind::sharpen, u"sharpen", "Sharpen", {param("Amount", 1, 300, 80, "%"), param("Radius", 1, 20, 3, "px")}},
        {Kind::invert, u"invert", "Invert Colors", {}},
        {Kind::grayscale, u"grayscale", "Black & White", {param("Strength", 0, 100, 100, "%")}},
        {Kind::sepia, u"sepia", "Sepia", {param("Strength", 0, 100, 80, "%")}},
        {Kind::threshold, u"threshold", "Threshold", {param("Level", 0, 255, 128, "")}},
        {Kind::posterize, u"posterize", "Posterize", {param("Levels", 2, 32, 6, "")}},
        {Kind::vignette, u"vignette", "Vignette",
         {param("Strength", 0, 100, 60, "%"), param("Size", 10, 200, 100, "%")}},
        {Kind::tone, u"tone", "Brightness & Contrast",
         {param("Brightness", -100, 100, 0, ""), param("Contrast", -100, 100, 0, ""),
          param("Saturation", -100, 100, 0, "")}},
        {Kind::levels, u"levels", "Levels",
         {param("Black", 0, 254, 0, ""), param("White", 1, 255, 255, ""), param("Midtones", 10, 300, 100, "%")}},
        {Kind::hue, u"hue", "Hue Shift", {param("Shift", -180, 180, 0, "°")}},
        {Kind::warmth, u"warmth", "Warmth & Tint", {param("Warmth", -100, 100, 0, ""), param("Tint", -100, 100, 0, "")}},
        {Kind::exposure, u"exposure", "Exposure", {param("Stops", -300, 300, 0, "")}},
        {Kind::vibrance, u"vibrance", "Vibrance", {param("Amount", -100, 100, 0, "")}},
        {Kind::enhance, u"enhance", "Auto Enhance", {param("Strength", 0, 100, 100, "%")}},
    };
    return table;
}

const Row &row(Kind kind)
{
    // Indexed by case: a value outside the enumeration reads as the first row.
    const std::vector<Row> &table = rows();
    const auto i = std::size_t(kind);
    Q_ASSERT(i < table.size() && table[i].value == kind);
    return table[i < table.size() ? i : 0];
}

// Crossfade from `source` to `filtered`; a fraction of 1 or more is the filtered picture itself.
QImage dissolve(const QImage &source, const QImage &filtered, double fraction)
{
    // A null result goes back as null, so that adjustImage can put the unchanged region in its
    // place.
    if (fraction >= 1 || filtered.isNull())
        return filtered;
    return Filters::DissolveTransition{std::max(0.0, fraction)}.apply(source, filtered);
}

// The chain of one kind over `r` (image coordinates); null when a kernel gives nothing.
QImage runKind(Kind kind, const std::vector<double> &values, const QImage &image, const QRect &r)
{
    auto P = [&](int i) { return Adjustment::value(kind, values, i); };
    constexpr double degrees = std::numbers::pi / 180;
    switch (kind) {
    case Kind::blur:
        return Filters::GaussianBlur{P(0) * 0.5}.apply(image, r);
    case Kind::motionBlur:
        return Filters::MotionBlur{P(0) * 0.5, P(1) * degrees}.apply(image, r);
    case Kind::pixelate:
        return Filters::Pixellate::anchoredAtBottomLeft(r, P(0)).apply(image, r);
    case Kind::noise:
        return Filters::Noise{P(0) / 100, P(1) / 100}.apply(image, r);
    case Kind::sharpen:
        // Radius goes first here although the table lists Amount first; an Amount of 80 becomes
        // 0.8.
        return Filters::UnsharpMask{P(1), P(0) / 100}.apply(image, r);
    case Kind::invert:
        return Filters::ColorInvert{}.apply(image, r);
    case Kind::grayscale: {
        const QImage grey = Filters::ColorControls{0, 0, 1}.apply(image, r);
        // The source is cropped because the grey picture covers r alone, and both sides of the
        // crossfade must line up.
        return dissolve(Filters::croppedRegion(image, r), grey, P(0) / 100);
    }
    case Kind::sepia:
        return Filters::SepiaTone{P(0) / 100}.apply(image, r);
    case Kind::threshold: {
        // Every colour channel becomes 1000 × (grey − level) + 0.5, clamped: a grey exactly at
        // the level comes out mid grey.
        const double b = P(0) / -255 * 1000 + 0.5;
        Filters::ColorMatrix matrix;
        // Red alone is read, as the channels are equal once the saturation is 0. At level 128 the
        // bias is about -501.46: grey 127 gives -3.42 and clamps to 0, 128 gives 0.5, and 129
        // gives 4.42 and clamps to 1.
        matrix.rVector = matrix.gVector = matrix.bVector = {1000, 0, 0, 0};
        matrix.biasVector = {b, b, b, 0};
        return Filters::applyColorChain(image, r, Filters::ColorControls{0, 0, 1}, matrix, Filters::ColorClamp{});
    }
    case Kind::posterize:
        return Filters::ColorPosterize{Rounding::roundHalfAway(P(0))}.apply(image, r);
    case Kind::vignette: {
        Filters::VignetteEffect effect;
        effect.center = QPointF(r.x() + r.width() * 0.5, r.y() + r.height() * 0.5);
        // The shorter side counts: for an 800 × 600 region, Size 100 gives 600 × 0.5 × 1.2 = 360
        // and Size 200 gives 720.
        effect.radius = std::min(r.width(), r.height()) * 0.5 * P(1) / 100 * 1.2;
        effect.intensity = P(0) / 100;
        effect.falloff = 0.6;
        return effect.apply(image, r);
    }
    case Kind::tone: {
        const double contrast = P(1) / 100;
        // The order is saturation, brightness, contrast, and all zeros give 1, 0, 1. Brightness
        // ±100 becomes ±0.5; contrast 100 becomes 2, but -100 stops at 0.25, which keeps a quarter
        // of the contrast.
        return Filters::ColorControls{1 + P(2) / 100, P(0) / 200, 1 + (contrast < 0 ? contrast * 0.75 : contrast)}
            .apply(image, r);
    }
    case Kind::levels: {
        const double black = P(0) / 255;
        // White is held at least one step above Black, or the scale would divide by zero or turn
        // negative: Black 200 with White 100 uses 201/255 and a scale of 255.
        const double top = std::max(black + 1.0 / 255, P(1) / 255);
        const double scale = 1 / (top - black);
        Filters::ColorMatrix matrix;
        matrix.rVector = {scale, 0, 0, 0};
        matrix.gVector = {0, scale, 0, 0};
        matrix.bVector = {0, 0, scale, 0};
        // Black 51 and White 204 give a scale of 1.667 and a bias of -0.333, so 0.2 maps to 0 and
        // 0.8 to 1.
        matrix.biasVector = {-black * scale, -black * scale, -black * scale, 0};
        // Midtones cannot go below 10, so the division is defined; 200 gives 0.5. The clamp comes
        // before the gamma step so that it gets no negative numbers.
        return Filters::applyColorChain(image, r, matrix, Filters::ColorClamp{}, Filters::GammaAdjust{100 / P(2)});
    }
    case Kind::hue:
        return Filters::HueAdjust(P(0) * degrees).apply(image, r);
    case Kind::warmth:
        // Warmth 100 gives 3500 and -100 gives 9500; with Warmth and Tint at 0 the two points are
        // equal.
        return Filters::TemperatureAndTint({6500, 0}, {6500 - 30 * P(0), P(1)}).apply(image, r);
    case Kind::exposure:
        // Stops are held in hundredths: 150 is passed on as 1.5.
        return Filters::ExposureAdjust{P(0) / 100}.apply(image, r);
    case Kind::vibrance:
        return Filters::Vibrance{P(0) / 100}.apply(image, r);
    case Kind::enhance: {
        const QImage cropped = Filters::croppedRegion(image, r);
        if (cropped.isNull())
            return {};
        // Only the region is analysed, so pixels outside it do not sway the settings. After the
        // crop its coordinates start at 0, hence cropped.rect() and not r.
        const auto settings = Filters::AutoEnhance::analyse(cropped, cropped.rect());
        return dissolve(cropped, settings.apply(cropped, cropped.rect()), P(0) / 100);
    }
    }
    // Reached for a kind outside the enumeration; the null makes adjustImage return the region
    // unchanged.
    return {};
}

} // namespace

double Adjustment::value(Kind kind, const std::vector<double> &values, int index)
{
    const QList<Param> &list = params(kind);
    if (index < 0 || index >= list.size())
        return 0;
    const Param &p = list[index];
    // A list that is too short, or a NaN that std::clamp would let through, gives the initial
    // value. Otherwise a blur radius of 250 becomes 100, and 0 becomes 1.
    if (std::size_t(index) >= values.size() || !std::isfinite(values[std::size_t(index)]))
        return p.initial;
    return std::clamp(values[std::size_t(index)], p.lower, p.upper);
}

bool Adjustment::hasNoEffect() const
{
    switch (kind) {
    case Kind::tone:
    case Kind::levels:
    case Kind::hue:
    case Kind::warmth:
    case Kind::exposure:
    case Kind::vibrance: {
        const QList<Param> &list = params(kind);
        // These kinds are neutral at their initial values, which for Levels are 0, 255 and 100.
        for (int i = 0; i < list.size(); ++i)
            if (value(i) != list[i].initial)
                return false;
        return true;
    }
    case Kind::grayscale:
    case Kind::sepia:
    case Kind::vignette:
    case Kind::enhance:
        // Neutral here is a strength of 0, not the initial value, which for grayscale is 100.
        return value(0) == 0;
    default:
        return false;
    }
}

QString rawValue(Kind kind)
{
    return QString::fromUtf16(row(kind).rawValue);
}

template <>
std::optional<Kind> fromRawValue<Kind>(QStringView text)
{
    // The match is exact, letter case included: "motionblur" finds nothing.
    for (const Row &r : rows())
        if (text == QStringView(r.rawValue))
            return r.value;
    return std::nullopt;
}

template <>
const QList<Kind> &allCases<Kind>()
{
    static const QList<Kind> cases = [] {
        QList<Kind> list;
        for (const Row &r : rows())
            list.append(r.value);
        return list;
    }();
    return cases;
}

QString title(Kind kind)
{
    return QString::fromUtf8(row(kind).title);
}

QString heading(Kind kind)
{
    // Goes by the order of the enumeration, so where a new kind is declared also decides its
    // heading: invert comes before tone, levels after it.
    return int(kind) < int(Kind::tone) ? QStringLiteral("Filters") : QStringLiteral("Adjustments");
}

const QList<Param> &params(Kind kind)
{
    return row(kind).params;
}

std::vector<double> initialValues(Kind kind)
{
    std::vector<double> values;
    for (const Param &p : params(kind))
        values.push_back(p.initial);
    return values;
}

QImage adjustImage(Kind kind, const std::vector<double> &values, const QImage &image, const QRectF &rect)
{
    if (image.isNull())
        return image;
    const auto region = Rounding::integralRectInside(rect, image.width(), image.height());
    // With no whole pixel inside the rectangle the full image comes back, not a crop; past this
    // point the result is only as large as the region.
    if (!region || region->width() < 1 || region->height() < 1)
        return image;
    const QRect r = Filters::imageRectFromCanvas(*region, image.height());
    QImage out = runKind(kind, values, image, r);
    // A result of another size would not fit the region's place, so it is dropped like a null one.
    if (out.isNull() || out.size() != r.size())
        out = Filters::croppedRegion(image, r);  // the region unchanged
    return out;
}
