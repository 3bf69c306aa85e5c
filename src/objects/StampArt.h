#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <optional>

class KeyedDecoder;
class KeyedEncoder;

// The art of a stamp: an outline shape in the unit box, or a small PNG picture. Art made here
// carries exactly one of the two; art with neither draws as its plain box.
struct StampArt {
    std::optional<QString> outline;     // outline text in the unit box
    std::optional<QByteArray> picture;  // PNG bytes
    double aspect = 1;                  // width / height of the art

    // Outlines by canonical equivalence, pictures by bytes, aspects numerically.
    bool operator==(const StampArt &other) const;

    // Keys "outline" and "picture" (each only when present) and "aspect" (required). The same
    // container is the whole content of a custom stamp file.
    void encode(KeyedEncoder &encoder) const;
    static Result<StampArt> decode(KeyedDecoder &decoder);

    // The outline scaled into `rect` (x' = minX + x × width, y' = minY + y × height); the
    // rectangle itself when there is no outline. The aspect is not applied: `rect` is expected
    // to be the stamp's box. Parsed outlines are cached by their text.
    QPainterPath fittedPath(const QRectF &rect) const;

    // The box of a stamp of size `size` (its longer side) around `centre`: whole-number sides
    // of at least 1, the origin rounded halves away from zero. A null rectangle for
    // non-finite input.
    QRectF box(double size, QPointF centre) const;

    // Outline art of any path mapped into the unit box by its bounding box. None when the box
    // is 0.5 or less wide or high, or the path has fewer than 3 or more than 6000 elements.
    static std::optional<StampArt> fromPath(const QPainterPath &path);

    // Picture art: the image reduced to at most 1024 pixels on its longer side and stored as
    // PNG; the aspect is that of the image given. None when it cannot be encoded.
    static std::optional<StampArt> fromPicture(const QImage &image);
};

std::size_t qHash(const StampArt &art, std::size_t seed = 0);

// Outline text: "M", "L", "C", "Q" and "Z" elements with points written "%.5f %.5f" (always a
// decimal point), tokens joined by single spaces. A line that returns to its subpath's start
// as the last element of the subpath is written "Z". None for fewer than 3 or more than 6000
// elements.
std::optional<QString> outlineText(const QPainterPath &path);

// The path an outline text describes. Never fails: reading stops at the first bad token, a
// number that does not parse, is not finite or lies outside (−100, 100), or missing numbers,
// and keeps what was read. A token other than "M" first gives the empty path.
QPainterPath parseOutline(QStringView text);
