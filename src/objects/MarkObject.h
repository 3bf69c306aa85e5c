#pragma once

#include "objects/BackFill.h"
#include "objects/FontSpec.h"
#include "objects/ObjectShadow.h"
#include "objects/ShapeStyle.h"
#include "objects/StampArt.h"
#include "objects/Tool.h"
#include "platform/Result.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QTransform>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>

class KeyedDecoder;
class KeyedEncoder;
class QPainter;
struct DrawSpec;
struct StyledText;

// An editable object lying on a layer above its pixels: a text, line, arrow, box shape, step
// marker, speech bubble, loupe or stamp. A plain value: every edit makes a new record and `id`
// carries the identity across versions. Coordinates are the layer's canvas coordinates (y up).
//
// The fields are in declaration order, which is also the order of the keys when coded. A
// default-made record has a fresh id and the defaults every tool starts from; the tool sets the
// rest (e.g. MarkObject{.tool = Tool::line, .a = start, .b = end, .left = colour, .size = 4}).
struct MarkObject {
    QUuid id = QUuid::createUuid();
    Tool tool = Tool::line;
    QPointF a;             // first anchor; meaning per tool
    QPointF b;             // second anchor; meaning per tool
    QString left;          // primary colour string: stroke, outline, disc, rim or text colour
    QString right;         // secondary colour string: fill where the style asks for one
    double size = 1;       // line width, diameter or stamp size
    ShapeStyle style = ShapeStyle::outline;
    bool dashed = false;
    bool antialias = true;
    QString text;          // may hold line breaks
    FontSpec font;         // FontSpec::defaultFamily() at 24, neither bold nor italic
    std::int64_t number = 1;  // shown by a step marker
    std::optional<QPointF> tail;        // tip of a bubble's tail
    std::optional<double> magnify;      // loupe magnification; absent means 2
    std::optional<QByteArray> picture;  // encoded picture in a loupe's lens
    std::optional<BackFill> back;
    std::optional<ObjectShadow> shadow;
    std::optional<StampArt> stamp;
    std::optional<QString> ink;         // text colour string; takes precedence over `left`
    std::optional<ShapeStyle> bubbleStyle;  // absent behaves as `both`
    std::optional<double> corner;       // bubble corner radius; absent means size + 12

    // Field by field in declaration order: ids by their bytes, reals numerically (a NaN makes a
    // record unequal even to itself), texts by canonical equivalence (letter case matters).
    bool operator==(const MarkObject &other) const;

    // The 13 required keys always, each optional key only when its field holds a value.
    void encode(KeyedEncoder &encoder) const;
    // A missing required key, a value of the wrong type, or an unknown tool or style name fails
    // the whole record; keys not listed are ignored.
    static Result<MarkObject> decode(KeyedDecoder &decoder);

    // ---- Geometry, shapes, drawing and style copying --------------------------------------
    // Pure operations on the record: each returns a new value. They run on any thread.

    // Geometry (ObjectGeometry.cpp).
    QRectF rect() const;  // the box: text hangs below `a`; markers and loupes are squares
    StyledText attributedText() const;
    QRectF bubbleTextRect() const;    // the box inset by the bubble's text inset
    double bubbleTextHeight() const;  // the text wrapped at the inner width, rounded up
    MarkObject fittingBubbleText() const;
    MarkObject offsetBy(double dx, double dy) const;
    // None for transforms that neither keep nor swap the axes, and for texts, bubbles, loupes
    // and stamps anything but a positive, near-uniform scale.
    std::optional<MarkObject> applying(const QTransform &transform) const;
    QList<QPointF> handles() const;
    bool hasBoxHandles() const;
    // `index` must be one of handles(); `point` is rounded to whole numbers first.
    MarkObject draggingHandle(int index, bool shift, QPointF point) const;
    MarkObject resizingStamp(double newSize, const std::optional<StampArt> &newArt) const;

    // Shapes (ObjectShapes.cpp). Areas of several outlines are their union (winding fill).
    std::optional<DrawSpec> drawSpec() const;
    QPainterPath bubblePath() const;
    QPainterPath loupePath() const;
    std::optional<QPainterPath> backingPath() const;
    // Every number that shapes the object is finite, and its sizes are not negative. An object
    // that fails this (a damaged record) has no area, no painted bounds and draws nothing.
    bool hasDrawableNumbers() const;
    QPainterPath area(double margin) const;
    QRectF paintedBounds() const;  // everything drawn, the shadow included

    // Drawing (ObjectDrawing.cpp), into a painter in y-up canvas coordinates; the painter's
    // state is kept. draw() paints backing and body but not the shadow: drawWithShadow()
    // (ObjectDrawing.h) draws the cached shadow first, and is what callers use.
    struct DrawnShadow;
    void draw(QPainter &painter) const;
    void drawContent(QPainter &painter) const;
    void drawLoupe(QPainter &painter) const;
    // The shadow rendered for this exact version of the object, from the shadow cache.
    std::optional<DrawnShadow> shadowImage() const;

    // Style copying (StyleCopying.cpp).
    MarkObject applyingStyle(const MarkObject &styleObject) const;
    MarkObject applyingStyleChange(const MarkObject &oldVersion, const MarkObject &newVersion) const;
    // ---- end of geometry, shapes, drawing and style copying -------------------------------
};

// A rendered shadow as the shadow cache keeps it: the object as it was rendered, the image and
// the canvas rectangle it is drawn into (stretched; row 0 is the rectangle's top edge).
struct MarkObject::DrawnShadow {
    MarkObject of;
    QImage image;
    QRectF rect;
};
