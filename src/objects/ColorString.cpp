/*
 * Converts colours to hexadecimal text and back. Writing brings the colour to RGB and scales each
 * component to a byte; reading strips the text down to its digits, gathers them into one number
 * and cuts the bytes out of it. Both directions put alpha last.
 */
#include "objects/ColorString.h"

#include "platform/Rounding.h"

#include <algorithm>
#include <cmath>

namespace {

int component255(double value)
{
    // std::clamp lets a NaN through, and converting that to int is undefined. Infinity also
    // becomes 0 here, not 1.
    if (!std::isfinite(value))
        value = 0;
    return static_cast<int>(Rounding::roundHalfAway(std::clamp(value, 0.0, 1.0) * 255.0));
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

} // namespace

QString hexString(const QColor &color)
{
    // toRgb() converts HSV, HSL and CMYK colours; an extended-range colour keeps its
    // out-of-gamut components, which the clamp folds into range.
    const QColor rgb = color.spec() == QColor::Rgb || color.spec() == QColor::ExtendedRgb
        ? color
        : color.toRgb();
    const int r = component255(rgb.redF());
    const int g = component255(rgb.greenF());
    const int b = component255(rgb.blueF());
    const int a = component255(rgb.alphaF());
    auto hex2 = [](int v) { return QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0')).toUpper(); };
    QString out = QStringLiteral("#") + hex2(r) + hex2(g) + hex2(b);
    // The test is on the rounded byte: an alpha of 0.999 gives 254.7, rounds to 255 and is left
    // out.
    if (a != 255)
        out += hex2(a);
    return out;
}

std::optional<QColor> colorFromHex(const QString &text)
{
    QString digits = text.trimmed();
    if (digits.startsWith(QLatin1Char('#')))
        digits.remove(0, 1);
    // Each short digit is doubled, so "f80" becomes "ff8800". This has to come before the length
    // check, which knows only the long forms.
    if (digits.size() == 3) {
        QString expanded;
        for (QChar c : digits)
            expanded += QString(2, c);
        digits = expanded;
    }
    if (digits.size() != 6 && digits.size() != 8)
        return std::nullopt;
    quint32 value = 0;
    for (QChar c : digits) {
        const int d = hexDigit(c);
        if (d < 0)
            return std::nullopt;
        // Eight digits of four bits fill the 32 bits exactly, so no digit is shifted out.
        value = (value << 4) | quint32(d);
    }
    int r, g, b, a = 255;
    // Alpha is the lowest byte here, whereas QColor's own eight-digit names put it first.
    if (digits.size() == 8) {
        r = (value >> 24) & 0xFF;
        g = (value >> 16) & 0xFF;
        b = (value >> 8) & 0xFF;
        a = value & 0xFF;
    } else {
        r = (value >> 16) & 0xFF;
        g = (value >> 8) & 0xFF;
        b = value & 0xFF;
    }
    return QColor(r, g, b, a);
}

const QColor &transparentColor()
{
    static const QColor transparent(0, 0, 0, 0);
    return transparent;
}
