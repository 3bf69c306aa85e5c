// Drawing the picture, back to front: backdrop, checkerboard, layers with the floating selection
// and the previews of the tool being dragged, onion skin, the floating selection's parts outside
// the picture, the pixel grid; then the overlays (CanvasViewOverlays.cpp).
#include "canvas/CanvasView.h"

#include "canvas/BackdropShadow.h"
#include "canvas/CheckerPattern.h"
#include "canvas/PaintGroup.h"
#include "editor/status/EditorStatus.h"
#include "model/CanvasModel.h"
#include "model/ObjectPainting.h"
#include "objects/ObjectDrawing.h"
#include "objects/ObjectPictures.h"
#include "objects/ToolSettings.h"
#include "platform/CanvasPainter.h"
#include "platform/MaskCompositor.h"
#include "platform/PathOps.h"
#include "platform/Rounding.h"
#include "platform/StartupMarks.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Turns the state of the model and the view into what the widget shows for one paint event,
// limiting the picture's image drawing to the dirty rectangle. paintEvent turns the event's
// rectangle into y-up view points, and drawCanvas maps it on to canvas pixels, which the drawing
// methods receive as `visible`. The picture then comes from one of three sources: a playing frame,
// which ends the paint, a cached reduced copy, or the live layers one by one. Where a fade or an
// erasing preview must act on several things as one, they are composed in a PaintGroup and laid
// down once.
bool hasClearColour(const DrawSpec &spec)
{
    return (spec.stroke && spec.stroke->alpha() == 0) || (spec.fill && spec.fill->alpha() == 0);
}

// Draws `image`, which covers the canvas rect (0, 0, width, height) with its top row first, on a
// painter in y-up canvas coordinates: only its pixels under `visible` (a canvas rect, plus a
// margin for the interpolation), so the cost follows what is repainted, not the picture. The
// painter's own interpolation is used.
void drawCanvasImage(QPainter &painter, const QImage &image, double width, double height, const QRectF &visible)
{
    if (image.isNull() || width <= 0 || height <= 0)
        return;
    // Image pixels per canvas pixel, so a reduced image works too: a copy 1000 wide of a canvas
    // 4000 wide gives 0.25.
    const double sx = image.width() / width;
    const double sy = image.height() / height;
    // In y-up coordinates bottom() is the upper edge, so it gives the first source row. With
    // height 100 and y from 10 to 30 at scale 1, the source starts at row 70 and is 20 rows high.
    QRectF source(visible.left() * sx, (height - visible.bottom()) * sy, visible.width() * sx,
                  visible.height() * sy);
    source = source.adjusted(-2, -2, 2, 2);
    const std::optional<QRect> whole =
        Rounding::integralRectInside(source, image.width(), image.height());
    if (!whole)
        return;
    // Computed back from the whole source pixels, not from `visible`: each pixel then lands on the
    // same place whatever part is repainted, and partial repaints join up. At 0.25, source column
    // 10 with width 5 covers canvas x 40 to 60.
    const QRectF target(whole->x() / sx, whole->y() / sy, whole->width() / sx, whole->height() / sy);
    painter.save();
    // Images keep their top row first: turn this one upright within the canvas rect.
    painter.translate(0, height);
    painter.scale(1, -1);
    painter.drawImage(target, image, QRectF(*whole));
    painter.restore();
}

// A frame's layer of values: pixels, then objects, faded once as a group when it has both.
void drawSnapshotLayer(QPainter &painter, const LayerSnapshot &layer, double width, double height,
                       const QRectF &visible)
{
    // Pixels alone, or a layer at full opacity, need no group. Otherwise fading each part
    // separately would be wrong: at 0.5, an opaque object over an opaque pixel would cover 0.75 of
    // what lies below instead of 0.5.
    if (layer.opacity >= 1 || layer.objects.isEmpty()) {
        painter.save();
        // Multiplied with the painter's own opacity, so a fade set by the caller still counts.
        painter.setOpacity(painter.opacity() * layer.opacity);
        drawCanvasImage(painter, layer.pixels, width, height, visible);
        ObjectPainting::drawObjects(painter, layer.objects);
        painter.restore();
        return;
    }
    PaintGroup group(painter, painter.deviceTransform().mapRect(visible).toAlignedRect());
    if (group.isNull())
        return;
    {
        // Lives in its own block so that it has finished painting on the group before the group is
        // laid down.
        QPainter gp;
        group.begin(gp);
        drawCanvasImage(gp, layer.pixels, width, height, visible);
        ObjectPainting::drawObjects(gp, layer.objects);
    }
    group.layDown(painter, layer.opacity);
}

} // namespace

void CanvasView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    if (!painter.isActive())
        return;
    CanvasPainter flipped(&painter, height());
    // Never waits for a decoder helper: a picture object still being decoded shows once it is in.
    const ObjectPictures::ScreenPaint screen;
    KOLVANE_STARTUP_MARK_ONCE("first canvas paint begins");
    // The event's rectangle is y-down in the widget; drawCanvas expects y-up view points, like
    // pictureRect().
    drawCanvas(flipped, viewFlip().toView(QRectF(event->rect())));
    KOLVANE_STARTUP_MARK_ONCE("first canvas paint drawn");
}

void CanvasView::applyCanvasTransform(QPainter &painter) const
{
    // Must agree with viewPoint and canvasPoint, or drawing and hit testing drift apart. With a
    // pad of 10, a left overhang of 5 and zoom 2, canvas x 0 lands at view x 20.
    painter.translate(m_pad + m_overhang.left * m_zoom, m_pad + m_overhang.bottom * m_zoom);
    painter.scale(m_zoom, m_zoom);
}

QRectF CanvasView::canvasRectOf(const QRectF &viewRect) const
{
    const QPointF a = canvasPoint(viewRect.topLeft());
    const QPointF b = canvasPoint(viewRect.bottomRight());
    // Held to the picture, so a view rectangle wholly outside it gives an empty result, which
    // callers test before drawing.
    return QRectF(a, b).normalized().intersected(QRectF(0, 0, m_model.width, m_model.height));
}

double CanvasView::screenScale() const
{
    // Outside a window a ratio of 2 is assumed, which makes screenCopy start below zoom 0.35
    // instead of 0.7 at a ratio of 1.
    return isInWindow() ? devicePixelRatioF() : 2;
}

void CanvasView::drawCanvas(CanvasPainter &flipped, const QRectF &dirty)
{
    QPainter &view = flipped.painter();
    const QRectF picture = pictureRect();
    const ViewFlip flip = viewFlip();

    // 1–2. The backdrop with its shadow, then the checkerboard, fixed to the picture's
    // bottom-left corner: both in the widget's own y-down coordinates.
    {
        view.save();
        view.setTransform(QTransform());
        const QRectF pictureInWidget = flip.toWidget(picture);
        BackdropShadow::draw(view, pictureInWidget, devicePixelRatioF());
        view.fillRect(pictureInWidget, Qt::white);
        view.setBrushOrigin(pictureInWidget.bottomLeft());
        // Only the dirty part is tiled. Because the brush origin hangs on the picture and not on
        // the dirty rectangle, parts painted at different times continue the same pattern.
        view.fillRect(pictureInWidget.intersected(flip.toWidget(dirty)), CheckerPattern::brush(devicePixelRatioF()));
        view.restore();
    }

    // 3–8. The picture, clipped to itself, in canvas coordinates.
    const QRectF visible = canvasRectOf(dirty.intersected(picture));
    view.save();
    // Set before the canvas transform, because `picture` is in view points.
    view.setClipRect(picture, Qt::IntersectClip);
    applyCanvasTransform(view);
    // Smoothing applies below zoom 2; from there on canvas pixels show as hard-edged squares.
    view.setRenderHint(QPainter::SmoothPixmapTransform, m_zoom < 2);

    const std::optional<int> playing = m_status.playingFrame();
    // An index outside the frame list falls through to the normal drawing. This check is also what
    // lets drawPlayingFrame index the frames without one of its own.
    if (playing && *playing >= 0 && *playing < m_model.frames.size()) {
        drawPlayingFrame(view, visible, *playing);
        view.restore();
        return;  // nothing else shows while playing
    }
    // Asked on every paint that is not playing, even if the picture is not dirty, so a cached copy
    // that no longer applies is released. The copy already holds the visible layers flattened;
    // without one they are drawn singly.
    if (const std::optional<QImage> copy = screenCopy())
        drawCanvasImage(view, *copy, m_model.width, m_model.height, visible);
    else if (!visible.isEmpty())
        drawLayers(view, visible);
    if (m_settings->onionSkin() && m_model.activeFrame() > 0 && !visible.isEmpty())
        drawOnionSkin(view, visible);
    view.restore();

    // 9–11.
    drawFloatingOutside(view);
    if (m_zoom >= 8 && m_settings->showGrid())
        drawPixelGrid(view, dirty);
    drawOverlays(flipped);
}

void CanvasView::drawLayers(QPainter &view, const QRectF &visible)
{
    const int active = m_model.activeIndex();
    for (int i = 0; i < int(m_model.layers.size()); ++i) {
        Layer &layer = *m_model.layers[i];
        if (!layer.visible)
            continue;
        // An adjustment being previewed replaces the layer's rendered image, looked up by the
        // layer's id.
        const auto preview = m_model.adjustPreviews.constFind(layer.id);
        const QImage image = preview != m_model.adjustPreviews.constEnd() ? *preview : layer.renderedImage();
        // The floating selection and the pending stroke belong to the active layer, so they are
        // drawn at its place in the stack and layers above still cover them.
        if (i == active && (m_model.floating || m_pending)) {
            drawActiveLayer(view, visible, image, layer.opacity);
            continue;
        }
        view.save();
        view.setOpacity(view.opacity() * layer.opacity);
        drawCanvasImage(view, image, m_model.width, m_model.height, visible);
        view.restore();
    }
}

void CanvasView::drawPreview(QPainter &painter)
{
    if (!m_pending)
        return;
    // A clear colour has to take pixels away, which drawing the object would not do, so such a
    // preview goes through DrawSpec::render even when there is a pending object.
    if (m_pendingObject && !hasClearColour(*m_pending)) {
        drawWithShadow(painter, *m_pendingObject);
        return;
    }
    DrawSpec::render(painter, *m_pending);
}

void CanvasView::drawActiveLayer(QPainter &view, const QRectF &visible, const QImage &image, double opacity)
{
    const double w = m_model.width;
    const double h = m_model.height;
    const bool masked = m_pending && m_model.selection;
    // Drawing straight onto the view is right only if nothing can reach the layers below or be
    // faded twice. A clear colour would erase those layers too, and a blur or a selection needs
    // masks to composite with.
    const bool group = opacity < 1 || (m_pending && hasClearColour(*m_pending)) || m_pendingBlur || masked;
    if (!group) {
        view.save();
        view.setOpacity(view.opacity() * opacity);
        drawCanvasImage(view, image, w, h, visible);
        if (const FloatingSelection *floating = shownFloating())
            floating->draw(view);
        view.save();
        drawPreview(view);
        view.restore();
        view.restore();
        return;
    }

    // The layer, its floating selection and the preview are composed first, so a fade applies
    // once and an erasing or copying preview changes this layer only.
    PaintGroup layerGroup(view, view.deviceTransform().mapRect(visible).toAlignedRect());
    if (layerGroup.isNull())
        return;
    // A plain or clearing preview with no selection is painted right into the group. The blur
    // brush and masked previews are made in a separate image and brought in through masks below.
    const bool previewInGroup = m_pending && !m_pendingBlur && !masked;
    {
        QPainter gp;
        layerGroup.begin(gp);
        drawCanvasImage(gp, image, w, h, visible);
        if (const FloatingSelection *floating = shownFloating())
            floating->draw(gp);
        if (previewInGroup)
            drawPreview(gp);
    }

    if (m_pending && !previewInGroup) {
        // Previews land only where the stroke will: through the selection's mask by coverage
        // (a QPainter clip is binary), and for the blur brush through its stroke's own shape.
        QImage selectionMask;
        if (m_model.selection) {
            // Same pixel grid and transform as the group, so mask and layer line up pixel for
            // pixel.
            selectionMask = layerGroup.blankMask();
            QPainter mp(&selectionMask);
            mp.setRenderHint(QPainter::SmoothPixmapTransform, m_zoom < 2);
            mp.setTransform(layerGroup.transform());
            drawCanvasImage(mp, m_model.selection->mask, w, h, visible);
        }
        QImage changed;
        QImage shape;
        if (m_pendingBlur) {
            shape = layerGroup.blankMask();
            QRectF shapeBounds;  // in the group's pixels
            {
                QPainter sp(&shape);
                sp.setRenderHint(QPainter::Antialiasing, m_pending->antialias);
                sp.setTransform(layerGroup.transform());
                sp.setPen(Qt::NoPen);
                sp.setBrush(Qt::white);
                // Paints a part in white and widens shapeBounds by its box, so fill, stroke and
                // head merge into one mask and the blur work can be held to that area.
                const auto draw = [&](const QPainterPath &part) {
                    sp.drawPath(part);
                    shapeBounds = shapeBounds.united(layerGroup.transform().mapRect(part.boundingRect()));
                };
                if (m_pending->fill) {
                    QPainterPath fill = m_pending->path;
                    // Winding fill keeps places where the path crosses itself in the same
                    // direction covered, where odd-even would leave holes.
                    fill.setFillRule(Qt::WindingFill);
                    draw(fill);
                }
                if (m_pending->stroke) {
                    // At least 1 wide, so a thinner line still leaves a shape for the blur to show
                    // through.
                    draw(PathOps::stroked(m_pending->path, std::max(m_pending->lineWidth, 1.0), m_pending->lineCap,
                                          m_pending->lineJoin, 10));
                    if (m_pending->head) {
                        QPainterPath head = *m_pending->head;
                        head.setFillRule(Qt::WindingFill);
                        draw(head);
                    }
                }
            }
            // Only the group's pixels the shape covers show the blur: its pixels are made under
            // them (with their antialiased edge and the smoothing's neighbours) before it is drawn.
            if (!shapeBounds.isEmpty())
                fillPendingBlur(layerGroup.transform().inverted().mapRect(shapeBounds.adjusted(-2, -2, 2, 2)).adjusted(
                    -2, -2, 2, 2));

            // Drawn only where the shape can cover (the rest stays blank and is not used).
            const QRect covered = shapeBounds.adjusted(-2, -2, 2, 2).toAlignedRect();
            changed = layerGroup.blankLike();
            QPainter bp(&changed);
            // Set before the transform, because `covered` is in the group's pixels and not in
            // canvas pixels.
            bp.setClipRect(covered);
            bp.setRenderHint(QPainter::SmoothPixmapTransform, m_zoom < 2);
            bp.setTransform(layerGroup.transform());
            drawCanvasImage(bp, *m_pendingBlur, w, h, visible);
            bp.end();
        } else {
            // The preview goes onto a copy, so the group keeps the untouched layer for the pixels
            // the selection leaves out. That matters most for an erasing preview.
            changed = layerGroup.image().copy();
            QPainter pp;
            pp.begin(&changed);
            pp.setRenderHints(view.renderHints());
            pp.setTransform(layerGroup.transform());
            drawPreview(pp);
        }
        if (!changed.isNull()) {
            // The blur is limited by its shape, and by the selection as well if there is one.
            // Without a blur this point is reached only when a selection exists, so selectionMask
            // has been drawn.
            const QImage &first = m_pendingBlur ? shape : selectionMask;
            const QImage *second = m_pendingBlur && m_model.selection ? &selectionMask : nullptr;
            MaskCompositor::composite(layerGroup.image(), changed, first, MaskCompositor::Op::copy, second);
        }
    }
    layerGroup.layDown(view, opacity);
}

void CanvasView::drawPlayingFrame(QPainter &view, const QRectF &visible, int index)
{
    if (visible.isEmpty())
        return;
    const double w = m_model.width;
    const double h = m_model.height;
    // Unlike drawLayers, this shows neither adjustment previews, nor the floating selection, nor a
    // pending stroke.
    if (index == m_model.activeFrame()) {
        // The frame being edited shows its live layers.
        for (const auto &layer : m_model.layers) {
            if (!layer->visible)
                continue;
            view.save();
            view.setOpacity(view.opacity() * layer->opacity);
            drawCanvasImage(view, layer->renderedImage(), w, h, visible);
            view.restore();
        }
        return;
    }
    for (const LayerSnapshot &layer : m_model.frames[index].layers)
        if (layer.visible)
            drawSnapshotLayer(view, layer, w, h, visible);
}

void CanvasView::drawOnionSkin(QPainter &view, const QRectF &visible)
{
    // The frame before the active one; the first frame has none, and the range check also covers
    // an active index beyond the list.
    const int previous = m_model.activeFrame() - 1;
    if (previous < 0 || previous >= m_model.frames.size())
        return;
    PaintGroup group(view, view.deviceTransform().mapRect(visible).toAlignedRect());
    if (group.isNull())
        return;
    {
        QPainter gp;
        group.begin(gp);
        for (const LayerSnapshot &layer : m_model.frames[previous].layers)
            if (layer.visible)
                drawSnapshotLayer(gp, layer, m_model.width, m_model.height, visible);
    }
    // The whole frame fades once, on top of each layer's own opacity: a layer at 0.5 ends up at
    // 0.15.
    group.layDown(view, 0.3);
}

const FloatingSelection *CanvasView::shownFloating() const
{
    if (!m_model.floating)
        return nullptr;
    // Points into the model, so it holds only until the floating selection or its preview is
    // replaced. A preview without a floating selection is not shown.
    return m_model.adjustFloatingPreview ? &*m_model.adjustFloatingPreview : &*m_model.floating;
}

void CanvasView::drawFloatingOutside(QPainter &view)
{
    // updateOverhang derives the overhang from the floating rectangle, so zero on all sides means
    // nothing reaches past the picture.
    if (!m_model.floating || m_overhang == Overhang{})
        return;
    QPainterPath outside;
    // The picture lies inside the frame and is counted twice, so odd-even turns it into a hole and
    // only the margin around it remains. Both rectangles are in view points, hence the clip comes
    // before the canvas transform.
    outside.setFillRule(Qt::OddEvenFill);
    outside.addRect(QRectF(QPointF(0, 0), m_frameSize));
    outside.addRect(pictureRect());
    view.save();
    view.setClipPath(outside, Qt::IntersectClip);
    applyCanvasTransform(view);
    view.setRenderHint(QPainter::SmoothPixmapTransform, m_zoom < 2);
    view.setOpacity(view.opacity() * 0.45);
    shownFloating()->draw(view);
    view.restore();
}

void CanvasView::drawPixelGrid(QPainter &view, const QRectF &dirty)
{
    const QRectF r = pictureRect().intersected(dirty);
    if (r.isEmpty())
        return;
    const double x0 = m_pad + m_overhang.left * m_zoom;
    const double y0 = m_pad + m_overhang.bottom * m_zoom;
    QList<QRectF> lines;
    // Floor and ceil take in the lines on both sides of the dirty part. With x0 at 20, zoom 8 and
    // r from 37 to 60, columns 2 to 5 give lines at 36, 44, 52 and 60.
    const long long firstColumn = std::llround(std::floor((r.left() - x0) / m_zoom));
    const long long lastColumn = std::llround(std::ceil((r.right() - x0) / m_zoom));
    for (long long i = firstColumn; i <= lastColumn; ++i) {
        // Rounding puts each line on a whole view point at fractional zooms, without the error
        // adding up. At zoom 8.3 and x0 20, column 3 falls at 44.9, so its line covers 45 to 46.
        const double x = Rounding::roundHalfAway(x0 + double(i) * m_zoom) + 0.5;
        lines.append(QRectF(x - 0.5, r.top(), 1, r.height()));
    }
    const long long firstRow = std::llround(std::floor((r.top() - y0) / m_zoom));
    const long long lastRow = std::llround(std::ceil((r.bottom() - y0) / m_zoom));
    for (long long j = firstRow; j <= lastRow; ++j) {
        const double y = Rounding::roundHalfAway(y0 + double(j) * m_zoom) + 0.5;
        lines.append(QRectF(r.left(), y - 0.5, r.width(), 1));
    }
    // Stroked together: the lines go opaque into a group that is laid down once at 0.35, so
    // crossings are not darker than the lines.
    PaintGroup group(view, view.deviceTransform().mapRect(r).toAlignedRect());
    if (group.isNull())
        return;
    {
        QPainter gp;
        group.begin(gp);
        gp.setCompositionMode(QPainter::CompositionMode_Source);
        const QColor grey = QColor::fromRgbF(0.5f, 0.5f, 0.5f);
        // Cut to r, since the outermost lines found above may lie outside the dirty part.
        for (const QRectF &line : lines)
            gp.fillRect(line.intersected(r), grey);
    }
    group.layDown(view, 0.35);
}

std::optional<QImage> CanvasView::screenCopy()
{
    const double scale = screenScale();
    // 64-bit, so the product of the sides below does not overflow an int.
    const qint64 w = m_model.width;
    const qint64 h = m_model.height;
    // A copy pays off only for a picture of a million pixels or more shown well reduced. A
    // floating selection, a pending stroke or an adjustment preview would be missing from it, so
    // those go through drawLayers, and the cache is dropped.
    if (!(scale * m_zoom < 0.7) || w * h < 1000000 || m_model.floating || m_pending
        || !m_model.adjustPreviews.isEmpty()) {
        m_screenCopyCache.reset();
        return std::nullopt;
    }
    const double maxSide = double(std::max(w, h));
    // The longest side in device pixels: a 4000 × 3000 picture at ratio 1 and zoom 0.5 wants 2000.
    const double wanted = scale * m_zoom * maxSide;
    const std::vector<qint64> key = m_model.renderSeed();
    const auto fits = [&](const QImage &image) {
        const double longest = std::max(image.width(), image.height());
        // The slack lets small zoom steps reuse a copy. For a wanted 2000, a longest side from
        // 1600 to 5000 will do.
        return 0.8 * wanted <= longest && longest <= 2.5 * wanted;
    };
    if (m_screenCopyCache && m_screenCopyCache->key == key && fits(m_screenCopyCache->image))
        return m_screenCopyCache->image;
    // A copy the model carries is taken over if it has the same key and a fitting size, which
    // saves rendering the layers.
    if (m_model.screenSeed && m_model.screenSeed->key == key && fits(m_model.screenSeed->image)) {
        m_screenCopyCache = ScreenCopy{m_model.screenSeed->key, m_model.screenSeed->image};
        return m_screenCopyCache->image;
    }
    // A quarter larger than wanted, but never above full size. Wanting 2000 of 4000 gives 0.625,
    // so 2500 × 1875, which then serves zooms from 0.25 up to the 0.7 limit.
    const double factor = std::min(1.0, wanted * 1.25 / maxSide);
    const QSize target(std::max(1, Rounding::roundToInt(double(w) * factor, 1)),
                       std::max(1, Rounding::roundToInt(double(h) * factor, 1)));
    const QImage *source = nullptr;
    // A copy with the right key but the wrong size can still be reduced further, as long as it is
    // at least as wide as the target, so nothing is enlarged. `source` points into the cache,
    // which therefore must not be reset before renderScreenCopy returns.
    if (m_screenCopyCache && m_screenCopyCache->key == key && m_screenCopyCache->image.width() >= target.width())
        source = &m_screenCopyCache->image;
    else if (m_model.screenSeed && m_model.screenSeed->key == key
             && m_model.screenSeed->image.width() >= target.width())
        source = &m_model.screenSeed->image;
    // Created before rendering, because it is asked afterwards whether a picture was missing.
    const ObjectPictures::Misses misses;
    QImage copy = renderScreenCopy(source, target);
    // With no copy, drawCanvas falls back to drawing the layers themselves.
    if (copy.isNull()) {
        m_screenCopyCache.reset();
        return std::nullopt;
    }
    // Without a picture object's picture, which is still on its way: drawn again once it is in.
    if (misses.any())
        m_screenCopyCache.reset();
    else
        m_screenCopyCache = ScreenCopy{key, copy};
    return copy;
}

QImage CanvasView::renderScreenCopy(const QImage *source, QSize target)
{
    // Reductions by area averaging: drawing scaled down with QPainter aliases beyond 2×.
    if (source) {
        QImage out = source->scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // The same format as a copy rendered from the layers, so callers get one kind of image on
        // either path.
        return out.isNull() ? out : out.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    }
    QImage out(target, QImage::Format_RGBA8888_Premultiplied);
    if (out.isNull())
        return out;
    // A new QImage holds undefined pixels, and the layers are blended over what is there.
    out.fill(Qt::transparent);
    ++m_screenCopyRenders;
    QPainter painter(&out);
    for (const auto &layer : m_model.layers) {
        if (!layer->visible)
            continue;
        const QImage reduced = layer->renderedImage().scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // One failed reduction gives up the whole copy; otherwise a picture lacking a layer would
        // be cached and shown.
        if (reduced.isNull())
            return QImage();
        painter.setOpacity(layer->opacity);
        painter.drawImage(QPointF(0, 0), reduced);
    }
    return out;
}
