/*
 * Turns painter paths into outline text and back, and places the result on the canvas. fromPath
 * squeezes a path into the unit box and has outlineText write it; later fittedPath parses that
 * text through a cache shared by all callers and stretches it over a rectangle, normally the one
 * box computes from size, centre and aspect. Writing is strict and gives nothing when the element
 * count is out of range, while reading keeps whatever came before the first bad token. Equality
 * and hashing both treat canonically equivalent outline text as the same, and must be changed
 * together.
 */
#include "objects/StampArt.h"

#include "objects/KeyedDecoder.h"
#include "objects/KeyedEncoder.h"
#include "objects/TextEquivalence.h"
#include "platform/CostCache.h"
#include "platform/Rounding.h"

#include <QHashFunctions>
#include <QTransform>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// Both limits are inclusive and count written letters, not Qt elements: a curve is three elements
// in the path but one "C" here, and a skipped empty move counts nothing.
constexpr int minimumElements = 3;
constexpr int maximumElements = 6000;

// "%.5f" without the C locale: under a comma-decimal locale printf would write "0,50000".
void appendNumber(QString &out, double value)
{
    char buffer[400];  // fixed notation of the largest double is 309 digits plus decimals
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value,
                                            std::chars_format::fixed, 5);
    if (error == std::errc())
        out += QLatin1StringView(buffer, end - buffer);
    else
        out += u"nan";  // unreachable for the sizes above; never parses back, so reading stops
}

// Each number brings its own leading space, so the letter written before it must not be followed
// by one.
void appendPoint(QString &out, const QPainterPath::Element &point)
{
    out += u' ';
    appendNumber(out, point.x);
    out += u' ';
    appendNumber(out, point.y);
}

bool isLastOfSubpath(const QPainterPath &path, int index)
{
    return index + 1 >= path.elementCount() || path.elementAt(index + 1).isMoveTo();
}

// Accepts a token only when the whole of it is a number: "0.5" gives 0.5, but "0.5x" leaves ptr
// short of end and is refused, as are 100 and −100 themselves.
std::optional<double> parseNumber(QStringView token)
{
    char buffer[64];
    if (token.size() >= qsizetype(sizeof buffer))
        return std::nullopt;
    for (qsizetype i = 0; i < token.size(); ++i) {
        const char16_t c = token[i].unicode();
        // Checked before the narrowing below, which would otherwise cut a wide character down to
        // some unrelated byte that might read as a digit.
        if (c > 0x7f)
            return std::nullopt;
        buffer[i] = char(c);
    }
    const char *end = buffer + token.size();
    double value = 0;
    const auto [ptr, error] = std::from_chars(buffer, end, value, std::chars_format::general);
    if (error != std::errc() || ptr != end || !std::isfinite(value) || value <= -100 || value >= 100)
        return std::nullopt;
    return value;
}

// Parsed outlines by text, shared by every thread. The bound (in path elements) only keeps
// memory in check: an evicted outline is parsed again on its next use. Two threads missing the
// same text both parse it and store equal paths.
QPainterPath cachedOutline(const QString &text)
{
    static CostCache<QString, QPainterPath> cache(4'000'000);
    if (std::optional<QPainterPath> hit = cache.object(text))
        return *hit;
    QPainterPath parsed = parseOutline(text);
    // The extra 1 gives even an empty path a cost, so texts that parse to nothing still count
    // against the bound.
    cache.insert(text, parsed, parsed.elementCount() + 1);
    return parsed;
}

} // namespace
std::optional<QString> outlineText(const QPainterPath &path)
{
    QString out;
    int count = 0;
    QPainterPath::Element start{};
    int drawnInSubpath = 0;
    // Writes the letter and its separator, or returns false once the limit is passed so that no
    // points follow. The count stays above the maximum then, which is how the check after the loop
    // knows to discard the text.
    auto append = [&](char16_t letter) {
        ++count;
        if (count > maximumElements)
            return false;
        if (!out.isEmpty())
            out += u' ';
        out += QChar(letter);
        return true;
    };
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            // An empty subpath (a move straight followed by another, or by nothing) is left out:
            // parsing "M a M b" keeps only the second move, so writing it would not read back.
            if (i + 1 == path.elementCount() || path.elementAt(i + 1).type == QPainterPath::MoveToElement)
                break;
            start = e;
            drawnInSubpath = 0;
            if (append(u'M'))
                appendPoint(out, e);
            break;
        case QPainterPath::LineToElement:
            // Qt closes a subpath with a line back to its start; that line is the "Z".
            if (drawnInSubpath > 0 && e.x == start.x && e.y == start.y && isLastOfSubpath(path, i)) {
                append(u'Z');
            } else if (append(u'L')) {
                appendPoint(out, e);
            }
            ++drawnInSubpath;
            break;
        case QPainterPath::CurveToElement:
            if (i + 2 < path.elementCount() && append(u'C')) {
                appendPoint(out, e);
                appendPoint(out, path.elementAt(i + 1));
                appendPoint(out, path.elementAt(i + 2));
            }
            // Steps over the two data elements holding the second control point and the end point;
            // the loop's own increment then reaches the next real element.
            i += 2;
            ++drawnInSubpath;
            break;
        case QPainterPath::CurveToDataElement:
            break;  // consumed with its curve
        }
    }
    if (count < minimumElements || count > maximumElements)
        return std::nullopt;
    return out;
}

QPainterPath parseOutline(QStringView text)
{
    QPainterPath path;
    bool started = false;
    const QList<QStringView> tokens = text.split(u' ', Qt::SkipEmptyParts);
    qsizetype next = 0;
    // Moves next forward only after every number has parsed. A failed call may have filled some of
    // the points, so callers break without using them.
    auto readPoints = [&](int count, QPointF *points) {
        if (tokens.size() - next < 2 * count)
            return false;
        for (int i = 0; i < count; ++i) {
            const std::optional<double> x = parseNumber(tokens[next + 2 * i]);
            const std::optional<double> y = parseNumber(tokens[next + 2 * i + 1]);
            if (!x || !y)
                return false;
            points[i] = QPointF(*x, *y);
        }
        next += 2 * count;
        return true;
    };
    while (next < tokens.size()) {
        const QStringView token = tokens[next++];
        QPointF p[3];
        if (token == u"M") {
            if (!readPoints(1, p))
                break;
            path.moveTo(p[0]);
            started = true;
        } else if (!started) {
            break;  // only a move may start a path
        } else if (token == u"L") {
            if (!readPoints(1, p))
                break;
            path.lineTo(p[0]);
        } else if (token == u"Q") {
            if (!readPoints(2, p))
                break;
            path.quadTo(p[0], p[1]);
        } else if (token == u"C") {
            if (!readPoints(3, p))
                break;
            path.cubicTo(p[0], p[1], p[2]);
        } else if (token == u"Z") {
            path.closeSubpath();
        } else {
            break;
        }
    }
    // Not on the empty path: setting a fill rule gives it an element.
    if (started)
        path.setFillRule(Qt::WindingFill);
    return path;
}

bool StampArt::operator==(const StampArt &other) const
{
    return canonicallyEqual(outline, other.outline) && picture == other.picture
        && aspect == other.aspect;
}

std::size_t qHash(const StampArt &art, std::size_t seed)
{
    // Consistent with ==: outlines in their composed form, and 0 and −0 alike.
    const QString outline = art.outline ? art.outline->normalized(QString::NormalizationForm_C)
                                        : QString();
    // The has_value flags keep a missing outline or picture apart from an empty one, and the
    // aspect test folds −0 into 0 because the two compare equal.
    return qHashMulti(seed, art.outline.has_value(), outline, art.picture.has_value(),
                      art.picture.value_or(QByteArray()), art.aspect == 0 ? 0.0 : art.aspect);
}

void StampArt::encode(KeyedEncoder &encoder) const
{
    if (outline)
        encoder.putString(QStringLiteral("outline"), *outline);
    if (picture)
        encoder.putData(QStringLiteral("picture"), *picture);
    encoder.putReal(QStringLiteral("aspect"), aspect);
}

Result<StampArt> StampArt::decode(KeyedDecoder &decoder)
{
    StampArt art{
        .outline = decoder.optionalString(QStringLiteral("outline")),
        .picture = decoder.optionalData(QStringLiteral("picture")),
        .aspect = decoder.real(QStringLiteral("aspect")),
    };
    return decoder.finish(std::move(art));
}

QPainterPath StampArt::fittedPath(const QRectF &rect) const
{
    QPainterPath result;
    if (!Rounding::isFinite(rect))
        return result;
    // A rectangle with negative sides is turned the right way round first, so the art is not
    // mirrored.
    const QRectF r = rect.normalized();
    if (!outline) {
        result.addRect(r);
    } else {
        const QPainterPath unit = cachedOutline(*outline);
        // Returns before the fill rule is set below, so an outline that parses to nothing stays a
        // path without elements.
        if (unit.elementCount() == 0)
            return result;
        // With a rectangle at 10,20 of 100 × 50, the unit point 0.5,1 lands at 60,70.
        result = QTransform(r.width(), 0, 0, r.height(), r.left(), r.top()).map(unit);
    }
    result.setFillRule(Qt::WindingFill);
    return result;
}

QRectF StampArt::box(double size, QPointF centre) const
{
    double a = aspect;
    // Every comparison with NaN is false, so the negated form catches it together with values of
    // 50 and above. The aspect used below then lies between 0.02 and 50, which also rules out a
    // division by zero.
    if (!(a < 50))
        a = 50;  // also a NaN
    if (a < 0.02)
        a = 0.02;
    // The longer side takes the full size: size 100 gives 100 × 50 for aspect 2 and 50 × 100 for
    // aspect 0.5.
    const auto w = Rounding::roundAway(a >= 1 ? size : size * a);
    const auto h = Rounding::roundAway(a >= 1 ? size / a : size);
    if (!w || !h)
        return {};
    const double width = double(std::max<std::int64_t>(1, *w));
    const double height = double(std::max<std::int64_t>(1, *h));
    // Uses the rounded sides, not the raw ones, so the origin belongs to the box actually
    // returned.
    const auto x = Rounding::roundAway(centre.x() - width / 2);
    const auto y = Rounding::roundAway(centre.y() - height / 2);
    if (!x || !y)
        return {};
    return QRectF(double(*x), double(*y), width, height);
}

std::optional<StampArt> StampArt::fromPath(const QPainterPath &path)
{
    const QRectF bounds = path.boundingRect();
    if (bounds.isNull() || !Rounding::isFinite(bounds) || bounds.width() <= 0.5
        || bounds.height() <= 0.5)
        return std::nullopt;
    const double w = bounds.width();
    const double h = bounds.height();
    // Scales and shifts in one step: for bounds at 10,20 of 200 × 100, the point 110,70 becomes
    // 0.5,0.5 and the aspect kept alongside is 2. The size checks above keep both divisors over
    // 0.5.
    const QPainterPath unit = QTransform(1 / w, 0, 0, 1 / h, -bounds.left() / w, -bounds.top() / h).map(path);
    std::optional<QString> text = outlineText(unit);
    if (!text)
        return std::nullopt;
    return StampArt{.outline = std::move(text), .picture = std::nullopt, .aspect = w / h};
}
