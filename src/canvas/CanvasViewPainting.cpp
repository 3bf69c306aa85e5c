// The painting operations: the paint colour and the eyedropper, stroke points and previews, the
// stroke commit (the blur brush's too), the eraser, the airbrush and erasing by an object's
// shape. Every write goes through the selection by coverage (LayerWrite) and first turns into
// pixels the objects it touches.
#include "canvas/CanvasView.h"

#include "canvas/LayerWrite.h"
#include "model/CanvasModel.h"
#include "objects/ObjectDrawing.h"
#include "objects/ToolSettings.h"
#include "platform/CanvasPainter.h"
#include "platform/MaskCompositor.h"
#include "platform/PathOps.h"
#include "platform/Rounding.h"

#include <QPainter>
#include <QTimer>

#include <cmath>
#include <numbers>

namespace {

// The path with its head, as the redraw areas measure a spec.
QRectF specBox(const DrawSpec &spec)
{
    // Geometry only, without the pen's width: callers widen the result by the line width before
    // they redraw.
    QRectF box = spec.path.boundingRect();
    if (spec.head)
        box = box.united(spec.head->boundingRect());
    return box;
}

QRectF grown(const QRectF &rect, double by)
{
    return rect.adjusted(-by, -by, by, by);
}

// The rect spanned by two points.
QRectF spanned(QPointF a, QPointF b)
{
    // A horizontal or vertical segment gives a rect with no height or no width, so callers grow it
    // before use.
    return QRectF(QPointF(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                  QSizeF(std::abs(a.x() - b.x()), std::abs(a.y() - b.y())));
}

QPainterPath winding(QPainterPath path)
{
    // Qt fills odd-even by default, which would leave holes where a path crosses itself.
    path.setFillRule(Qt::WindingFill);
    return path;
}

} // namespace

QColor CanvasView::paintColor() const
{
    // otherColor() makes the opposite choice from the same flag, so the two always name different
    // slots. A colour whose RGB form is not valid is returned as it was.
    const QColor &color = m_useSecondary ? m_settings->secondary() : m_settings->primary();
    const QColor rgb = color.toRgb();
    return rgb.isValid() ? rgb : color;
}

std::optional<QColor> CanvasView::pickColor(QPointF p)
{
    const std::optional<QColor> color = m_model.colorAt(p.x(), p.y());
    if (!color)
        return std::nullopt;
    // The colour goes into the slot paintColor() reads, so the next stroke uses it. Where the
    // canvas gives no colour, the settings stay as they were.
    if (m_useSecondary)
        m_settings->setSecondary(*color);
    else
        m_settings->setPrimary(*color);
    return color;
}

QPointF CanvasView::alignStrokePoint(double x, double y) const
{
    const double size = m_settings->size();
    // Only the whole part of the size decides, and a size that is not finite counts as 1. At size
    // 3.7 an x of 10.2 becomes 10.5; at size 4 it becomes 10, and 10.5 becomes 11.
    const long long s = std::isfinite(size) ? static_cast<long long>(std::trunc(size)) : 1;
    if (s % 2 != 0)
        return {std::floor(x) + 0.5, std::floor(y) + 0.5};  // the pixel's centre
    return {Rounding::roundHalfAway(x), Rounding::roundHalfAway(y)};  // the nearest corner
}

void CanvasView::updateStrokePreview(const QList<QPointF> &points)
{
    if (points.isEmpty())
        return;
    // The whole path is rebuilt at each point, because the pending spec is also what the commit
    // paints, not just what the screen shows.
    QPainterPath path;
    path.moveTo(points.first());
    if (points.size() == 1)
        path.lineTo(points.first().x() + 0.01, points.first().y());  // a click leaves a dot
    else
        for (qsizetype i = 1; i < points.size(); ++i)
            path.lineTo(points[i]);

    DrawSpec spec;
    spec.path = path;
    spec.stroke = paintColor();
    spec.lineWidth = m_settings->size();
    // Caps, blend and alpha are stored in the spec, so the committed stroke is rendered with the
    // same values as its preview.
    switch (m_dragTool) {
    case Tool::pencil:
        spec.antialias = false;
        spec.lineCap = Qt::SquareCap;
        spec.lineJoin = Qt::MiterJoin;
        break;
    case Tool::highlighter:
        spec.antialias = true;
        spec.lineCap = Qt::SquareCap;
        spec.lineJoin = Qt::RoundJoin;
        spec.blend = QPainter::CompositionMode_Multiply;
        spec.alpha = 0.45;
        break;
    default:
        spec.antialias = m_settings->antialias();
        spec.lineCap = Qt::RoundCap;
        spec.lineJoin = Qt::RoundJoin;
        break;
    }

    QRectF area;
    // A first point also redraws the area of any older preview, which would otherwise stay on
    // screen after being replaced.
    if (points.size() == 1) {
        area = grown(specBox(spec), 2 + spec.lineWidth);
        if (m_pending)
            area = area.united(grown(specBox(*m_pending), 2 + m_pending->lineWidth));
    } else {
        // Only the newest segment changes on screen.
        area = grown(spanned(points[points.size() - 2], points.last()), 2 + m_settings->size());
    }
    // Replaced only after the area is measured, since the single-point case still needs the old
    // spec.
    m_pending = spec;
    redraw(dirtyRect(area));
}

QRectF CanvasView::shapePreviewRect(const DrawSpec &spec) const
{
    QRectF rect = grown(specBox(spec), 2 + spec.lineWidth);
    if (!m_pendingObject)
        return rect;
    const MarkObject &object = *m_pendingObject;
    // The spec's own path does not tell how far the object's backing and shadow reach, so the
    // object is measured as well.
    QRectF extent = object.area(1).boundingRect();
    if (const std::optional<QPainterPath> backing = object.backingPath())
        extent = extent.united(backing->boundingRect());
    if (object.shadow) {
        const double d = object.shadow->distance;
        const double b = object.shadow->blur;
        // The shadow falls at 45 degrees, down and to the right in y-up coordinates: a distance of
        // 10 moves it by (7.07, -7.07). A blur of 4 then spreads it 6 further on each side.
        extent = extent.united(grown(extent.translated(0.7071 * d, -0.7071 * d), 1.5 * b));
    }
    return rect.united(extent);
}

QList<QPainterPath> CanvasView::paintArea(const DrawSpec &spec)
{
    // The parts stay separate paths that may overlap; callers test, unite or draw them one by one.
    // A spec with neither fill nor stroke gives an empty list, so it touches no object.
    QList<QPainterPath> parts;
    if (spec.fill)
        parts.append(winding(spec.path));
    if (spec.stroke) {
        // Hairlines, and widths that are not finite, count as 1 wide, so even the thinnest stroke
        // has an area to test and cover.
        const double width = std::isfinite(spec.lineWidth) && spec.lineWidth > 1 ? spec.lineWidth : 1;
        parts.append(PathOps::stroked(spec.path, width, spec.lineCap, spec.lineJoin, 10));
        if (spec.head)
            parts.append(winding(*spec.head));
    }
    return parts;
}

void CanvasView::bakeTouchedObjects(Layer &layer, const QList<QPainterPath> &area)
{
    if (layer.objects.isEmpty())
        return;
    // Indices from all parts are gathered before the single bake: an object hit by both fill and
    // stroke counts once, and no index is looked up after the object list has changed.
    QSet<int> touched;
    for (const QPainterPath &part : area)
        touched.unite(layer.indicesTouching(part));
    layer.bakeObjects(touched);  // with the objects overlapping those, so the stacking holds
}

bool CanvasView::paintPendingStroke()
{
    // False tells the commits that nothing was painted, so they register no undo step.
    if (!m_pending) {
        m_blurMaker.reset();
        return false;
    }
    if (m_blurMaker && m_pendingBlur) {
        // The blur under the stroke is made from the picture of the press, which is let go
        // before the layer is written, so the write copies nothing of it.
        QRectF bounds;
        for (const QPainterPath &part : paintArea(*m_pending))
            bounds = bounds.united(part.boundingRect());
        fillPendingBlur(grown(bounds, 2));
    }
    m_blurMaker.reset();
    // Taken out of the members before the layer is written, so the preview cannot be drawn again
    // over the finished stroke.
    const DrawSpec spec = *std::exchange(m_pending, std::nullopt);
    const std::optional<QImage> blur = std::exchange(m_pendingBlur, std::nullopt);
    Layer &layer = m_model.activeLayer();
    // Objects under the stroke must become pixels first; painted the other way round, they would
    // cover it.
    bakeTouchedObjects(layer, paintArea(spec));
    paintPending(layer, blur, spec);
    return true;
}

void CanvasView::commitStroke(const CanvasSnapshot &before, const QString &actionName)
{
    // The shape release calls this with nothing pending as well, and then it leaves the history
    // alone.
    if (!paintPendingStroke())
        return;
    m_model.registerUndo(before, actionName, false);
    m_model.refreshAfterEdit();
}

void CanvasView::commitStroke(const StrokeBefore &before, const QString &actionName)
{
    // The order matters: the stroke is painted, then the before state is completed, and only then
    // may the function return early.
    const bool painted = paintPendingStroke();
    const CanvasSnapshot whole = before.finish(m_model);  // the layer stops keeping tiles either way
    if (!painted)
        return;
    m_model.registerUndo(whole, actionName, false);
    m_model.refreshAfterEdit();
}

void CanvasView::fillPendingBlur(const QRectF &canvasRect)
{
    // Besides the missing pieces, an empty canvas is turned away here, as its size divides the
    // scale below.
    if (!m_blurMaker || !m_pendingBlur || m_pendingBlur->isNull() || !(m_model.width > 0 && m_model.height > 0))
        return;
    // The blur covers the canvas, scaled as the drawing scales it; whole pixels around the rect.
    const double sx = m_pendingBlur->width() / double(m_model.width);
    const double sy = m_pendingBlur->height() / double(m_model.height);
    const QRectF image = CanvasGeometry::imageRectFromCanvas(canvasRect, m_model.height);
    const QRectF scaled(image.x() * sx, image.y() * sy, image.width() * sx, image.height() * sy);
    // An infinite or NaN rect has no meaningful whole-pixel form, so it stops before the
    // conversion to integers.
    if (!Rounding::isFinite(scaled))
        return;
    // Rounded outwards and widened by one: a span from 10.3 to 20.6 becomes 10 to 21, then 9 to
    // 22, so soft edges find filled pixels.
    m_blurMaker->fill(*m_pendingBlur, scaled.toAlignedRect().adjusted(-1, -1, 1, 1));
}

void CanvasView::paintPending(Layer &layer, const std::optional<QImage> &blur, const DrawSpec &spec)
{
    const Selection *selection = m_model.selection ? &*m_model.selection : nullptr;
    const QList<QPainterPath> area = paintArea(spec);
    QRectF bounds;
    for (const QPainterPath &part : area)
        bounds = bounds.united(part.boundingRect());
    bounds = grown(bounds, 2);  // antialiased edges

    // Without a blur the spec renders itself with its own colour and blend; with one, only its
    // area counts.
    if (!blur) {
        LayerWrite::paint(layer, bounds, selection, [&](QPainter &canvas) { DrawSpec::render(canvas, spec); });
        return;
    }
    if (blur->isNull())
        return;  // the blurred picture could not be made: the stroke changes nothing
    const double height = layer.size().height();
    LayerWrite::change(layer, bounds, selection, [&](QImage &piece, QPoint at) {
        // The stroke's own area as coverage: pixels inside become the blurred picture's, edges
        // part way, whatever the stroke's colour.
        QImage shape(piece.size(), QImage::Format_Grayscale8);
        // If the mask cannot be allocated, the piece is left as it is.
        if (shape.isNull())
            return;
        shape.fill(0);
        {
            // The inner block ends the painter before the mask is read. The shift puts the piece's
            // corner, found at at in the image, on the mask's (0, 0).
            QPainter sp(&shape);
            sp.setRenderHint(QPainter::Antialiasing, spec.antialias);
            sp.setTransform(QTransform::fromTranslate(-at.x(), -at.y()));
            CanvasPainter canvas(&sp, height);
            canvas.painter().setPen(Qt::NoPen);
            canvas.painter().setBrush(Qt::white);
            // White over white stays white, so overlapping parts do not add up to more than full
            // coverage.
            for (const QPainterPath &part : area)
                canvas.painter().drawPath(part);
        }
        // Cut at the piece's own position and size, so source, mask and piece line up pixel for
        // pixel.
        const QImage source =
            blur->copy(QRect(at, piece.size())).convertToFormat(QImage::Format_RGBA8888_Premultiplied);
        MaskCompositor::composite(piece, source, shape, MaskCompositor::Op::copy);
    });
}

// Unlike the brushes, the eraser keeps no pending stroke: each segment is written to the layer at
// once.
void CanvasView::eraseSegment(QPointF from, QPointF to)
{
    const double s = m_settings->size();
    if (from == to)
        to.rx() += 0.01;  // a click clears a round dot
    QPainterPath segment;
    segment.moveTo(from);
    segment.lineTo(to);
    Layer &layer = m_model.activeLayer();
    // Objects along the segment become pixels first, otherwise the eraser would pass beneath them.
    if (!layer.objects.isEmpty())
        bakeTouchedObjects(layer, {PathOps::stroked(segment, s, Qt::RoundCap, Qt::RoundJoin, 10)});
    // Growing by the full size is twice what the round pen reaches: at size 10 it extends 5 from
    // the line, leaving 5 to spare.
    const QRectF span = grown(spanned(from, to), s);
    const bool antialias = m_settings->antialias();
    LayerWrite::paint(layer, span, m_model.selection ? &*m_model.selection : nullptr, [&](QPainter &canvas) {
        // Clear mode removes pixels by coverage alone, so the pen's black never shows.
        canvas.setCompositionMode(QPainter::CompositionMode_Clear);
        canvas.setRenderHint(QPainter::Antialiasing, antialias);
        QPen pen(Qt::black, s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        pen.setMiterLimit(10);
        canvas.setPen(pen);
        canvas.setBrush(Qt::NoBrush);
        canvas.drawPath(segment);
    });
    if (m_model.onDisplay)
        m_model.onDisplay(span);
}

CanvasView::SprayShape CanvasView::sprayShape(double size)
{
    // The dot count follows the area: size 40 gives radius 20 and 400 / 10 = 40 dots. Size 10
    // gives radius 5, where 2.5 is raised to the minimum of 3.
    const double r = std::isfinite(size) ? std::max(0.5 * size, 2.0) : 2.0;
    return {r, int(std::max(r * r / 10, 3.0))};
}

void CanvasView::sprayDab()
{
    const auto [r, n] = sprayShape(m_settings->size());
    const QRectF square(m_sprayPoint - QPointF(r, r), QSizeF(2 * r, 2 * r));
    Layer &layer = m_model.activeLayer();
    if (!layer.objects.isEmpty()) {
        // The circle, not its square, decides which objects become pixels, so one that only
        // reaches into a corner stays editable.
        QPainterPath circle;
        circle.addEllipse(square);
        bakeTouchedObjects(layer, {circle});
    }
    // Dots sit on whole pixels at (floor(x), floor(y)), up to a pixel past the square.
    LayerWrite::paint(layer, grown(square, 1), m_model.selection ? &*m_model.selection : nullptr,
                      [&](QPainter &canvas) { sprayDots(canvas, n, r, m_sprayPoint); });
    if (m_model.onDisplay)
        m_model.onDisplay(grown(square, 2));
}

void CanvasView::sprayTick(const QPointer<CanvasView> &canvas)
{
    // The guarded pointer turns null when the view is destroyed, so a late tick does nothing.
    if (canvas)
        canvas->sprayDab();
}

void CanvasView::sprayDots(QPainter &painter, int count, double radius, QPointF centre)
{
    QColor color = paintColor();
    painter.save();
    if (color.alphaF() == 0) {
        // A fully transparent colour sprays holes.
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        // This mode takes away as much as the source is opaque; the transparent colour itself
        // would remove nothing.
        color = Qt::black;
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    std::uniform_real_distribution<double> angle(0, 2 * std::numbers::pi);
    // A draw of 0.25 gives half the radius, and the disc within that holds a quarter of the area,
    // so each part gets its fair share.
    std::uniform_real_distribution<double> unit(0, 1);
    for (int i = 0; i < count; ++i) {
        const double a = angle(m_sprayRandom);
        // The square root spreads the dots evenly over the disc's area.
        const double d = std::sqrt(unit(m_sprayRandom)) * radius;
        // The cell that holds the point is filled whole, which keeps every dot one hard pixel.
        const double x = centre.x() + d * std::cos(a);
        const double y = centre.y() + d * std::sin(a);
        painter.fillRect(QRectF(std::floor(x), std::floor(y), 1, 1), color);
    }
    painter.restore();
}

void CanvasView::eraseObjectShape(Layer &layer, const MarkObject &object)
{
    const double height = layer.size().height();
    // The write goes through the selection as painting does, so parts of the shape outside it are
    // not erased.
    LayerWrite::change(layer, grown(object.paintedBounds(), 2), m_model.selection ? &*m_model.selection : nullptr,
                       [&](QImage &piece, QPoint at) {
                           // Object and shadow drawn as one piece, then taken out of the pixels
                           // by its coverage.
                           QImage group(piece.size(), QImage::Format_RGBA8888_Premultiplied);
                           // Without memory for the group, this piece keeps its pixels.
                           if (group.isNull())
                               return;
                           group.fill(Qt::transparent);
                           {
                               QPainter gp(&group);
                               gp.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
                               gp.setTransform(QTransform::fromTranslate(-at.x(), -at.y()));
                               CanvasPainter canvas(&gp, height);
                               drawWithShadow(canvas.painter(), object);
                           }
                           // Only the group's alpha matters, not its colours: where it is 0.25,
                           // three quarters of the pixel remain.
                           QPainter pp(&piece);
                           pp.setCompositionMode(QPainter::CompositionMode_DestinationOut);
                           pp.drawImage(0, 0, group);
                       });
}
