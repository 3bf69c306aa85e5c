// The overlays drawn over the picture in view points, at a fixed size on screen: ants, object
// boxes and handles, guide lines, the crop frame, canvas and floating-selection handles, the
// brush outline; and the handle geometry the hit tests share.
#include "canvas/CanvasView.h"

#include "canvas/CanvasResizeOverlay.h"
#include "canvas/RectContains.h"
#include "editor/status/EditorStatus.h"
#include "model/CanvasModel.h"
#include "objects/ToolSettings.h"
#include "panels/palette/Palette.h"
#include "platform/CanvasPainter.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {

// The eight handle positions of a rect in handle order: 0 at (minX, minY), counter-clockwise.
std::array<QPointF, 8> handlePoints(const QRectF &r)
{
    const double xs[] = {r.left(), r.center().x(), r.right()};
    const double ys[] = {r.top(), r.center().y(), r.bottom()};  // y-up: top() is minY
    // Each pair picks a column from xs and a row from ys, so even indices are corners and odd ones
    // edge middles, with 3 and 7 on the vertical edges. The handle sizes and hit tests below
    // depend on this order. For a rect from (0, 0) to (10, 20), index 3 is the pair {2, 1}, the
    // point (10, 10).
    const int order[8][2] = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}};
    std::array<QPointF, 8> points;
    for (int i = 0; i < 8; ++i)
        points[i] = QPointF(xs[order[i][0]], ys[order[i][1]]);
    return points;
}

QRectF centred(QPointF centre, double width, double height)
{
    return QRectF(centre.x() - width / 2, centre.y() - height / 2, width, height);
}

// Lengths and phase come in painter units and are divided by the width, which must not be 0: 6 on
// and 4 off at width 2 become the pattern {3, 2}.
QPen dashedPen(const QColor &color, double width, double on, double off, double phase = 0)
{
    QPen pen(color, width);
    pen.setCapStyle(Qt::FlatCap);  // the default square cap lengthens every dash by a width
    pen.setDashPattern({on / width, off / width});  // Qt counts dashes in pen widths
    pen.setDashOffset(phase / width);
    return pen;
}

const QColor pillColour = QColor::fromRgbF(11 / 255.0f, 111 / 255.0f, 106 / 255.0f);

QFont labelFont(double pixelSize)
{
    // Callers measure their text with the same font they draw it with, so the pill around a label
    // fits. A fractional pixel size is cut, since Qt takes whole ones here.
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(int(pixelSize));
    font.setWeight(QFont::DemiBold);
    return font;
}

// White text laid upright in a y-up rect.
void drawWhiteText(CanvasPainter &flipped, const QRectF &rect, const QString &text, const QFont &font)
{
    // The callback lays the text out in the local rect it is handed; rect itself still belongs to
    // the y-up coordinates.
    flipped.drawUpright(rect, [&](QPainter &painter, const QRectF &local) {
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(local, Qt::AlignLeft | Qt::AlignTop, text);
    });
}

} // namespace

// In view points, so the handles keep their size at every zoom. They are centred 8 points outside
// the picture: corners 7 by 7, the vertical edges' bars 4 by 14, the horizontal edges' 14 by 4.
// Drawing and hit testing both take their rects from here.
std::array<QRectF, 8> CanvasView::canvasHandleRects() const
{
    const QRectF r = pictureRect().adjusted(-8, -8, 8, 8);
    const std::array<QPointF, 8> points = handlePoints(r);
    std::array<QRectF, 8> rects;
    for (int i = 0; i < 8; ++i) {
        if (i % 2 == 0)
            rects[i] = centred(points[i], 7, 7);
        else if (i == 3 || i == 7)
            rects[i] = centred(points[i], 4, 14);
        else
            rects[i] = centred(points[i], 14, 4);
    }
    return rects;
}

// Asked by the hit test as well as the drawing, so a handle that is not shown cannot be grabbed.
// During a canvas resize the drag itself hides them.
bool CanvasView::showsCanvasHandles() const
{
    return !m_model.floating && !m_status.playingFrame() && !m_status.adjusting() && !m_cropRect
        && !std::holds_alternative<CanvasDrag::ResizeCanvas>(m_drag);
}

std::optional<int> CanvasView::canvasHandleAt(QPointF point) const
{
    if (!showsCanvasHandles() || m_spaceDown)
        return std::nullopt;
    const QRectF picture = pictureRect();
    if (rectContains(picture, point))
        return std::nullopt;  // the picture itself always wins
    // With a shorter side of 60 points or less the edge bars would crowd the corners, so only the
    // corners answer: a picture shown at 60 by 400 has four live handles.
    const bool edges = std::min(picture.width(), picture.height()) > 60;
    const std::array<QRectF, 8> rects = canvasHandleRects();
    for (int i = 0; i < 8; ++i) {
        if (i % 2 == 1 && !edges)
            continue;
        // Four points of slack on each side turn a 7-point corner into a 15-point target, which
        // still ends half a point short of the picture. Where targets overlap, the lowest index
        // wins.
        if (rectContains(rects[i].adjusted(-4, -4, 4, 4), point))
            return i;
    }
    return std::nullopt;
}

// Empty when nothing floats, which lets floatingHandleAt() do without a check of its own. The rect
// is converted to view points first, so the 10-point size does not scale with the zoom.
QList<QRectF> CanvasView::floatingHandleRects() const
{
    QList<QRectF> rects;
    if (!m_model.floating)
        return rects;
    for (const QPointF &point : handlePoints(viewRect(m_model.floating->rect)))
        rects.append(centred(point, 10, 10));
    return rects;
}

std::optional<int> CanvasView::floatingHandleAt(QPointF point) const
{
    const QList<QRectF> rects = floatingHandleRects();
    // Three points of slack make each 10-point handle a 16-point target. On a tiny selection the
    // targets overlap, and the first in handle order is taken.
    for (int i = 0; i < rects.size(); ++i)
        if (rectContains(rects[i].adjusted(-3, -3, 3, 3), point))
            return i;
    return std::nullopt;
}

void CanvasView::clearHover()
{
    // The old outline's area is redrawn before the position is forgotten. Four extra points cover
    // the outer ring and its soft edge: size 10 at zoom 2 gives a side of 24.
    if (m_hoverView) {
        const double side = m_settings->size() * m_zoom + 4;
        redraw(centred(*m_hoverView, side, side));
    }
    m_hoverView.reset();
    // The whole view is redrawn only if a handle was showing, so an ordinary leave costs no more
    // than the brush outline's area.
    if (!m_shownCanvasHandles.isEmpty()) {
        m_shownCanvasHandles.clear();
        redraw();
    }
    m_status.setCursor(std::nullopt);
}

QString CanvasView::cropLabel(const QRectF &crop) const
{
    // Fractions are cut, not rounded: a width of 99.9 reads 99.
    QString text = QString::number(static_cast<qint64>(crop.width())) + QStringLiteral(" × ")
        + QString::number(static_cast<qint64>(crop.height()));
    // The hint is left out while the frame still equals the full canvas.
    if (crop != QRectF(0, 0, m_model.width, m_model.height))
        text += QStringLiteral("  ↩ crops");
    return text;
}

void CanvasView::drawOverlays(CanvasPainter &flipped)
{
    QPainter &view = flipped.painter();
    const QColor accent = Palette::accent.resolve(palette());
    // Canvas to view: Qt applies the scale to a point first, then the translation. With a pad of
    // 20, a left overhang of 5 and zoom 2, canvas x = 10 lands at 20 + 10 + 20 = 50. The guide
    // lines compute the same mapping by hand.
    QTransform toView;
    toView.translate(m_pad + m_overhang.left * m_zoom, m_pad + m_overhang.bottom * m_zoom);
    toView.scale(m_zoom, m_zoom);

    // 1. Marching ants.
    std::optional<QPainterPath> outline = m_previewOutline;
    // Only one outline marches at a time: a preview comes before the floating selection, and that
    // before the resting one.
    if (!outline && m_model.floating)
        outline = m_model.floating->placedOutline();
    if (!outline && m_model.selection)
        outline = m_model.selection->outline;
    if (outline) {
        const QPainterPath path = toView.map(*outline);
        view.save();
        view.setRenderHint(QPainter::Antialiasing, false);
        view.setBrush(Qt::NoBrush);
        // A solid white line lies under the black dashes, so the gaps show white and the ants
        // stand out on dark and light pictures alike. The phase moves only the black dashes.
        view.setPen(QPen(Qt::white, 1));
        view.drawPath(path);
        view.setPen(dashedPen(Qt::black, 1, 4, 4, m_antsPhase));
        view.drawPath(path);
        view.restore();
    }

    // 2. Selected objects: dashed boxes, and the handles of a single one.
    const QList<MarkObject> selected = m_model.selectedObjects();
    for (const MarkObject &object : selected) {
        // The box takes in the backing too, since that can reach beyond the object's own area. The
        // 3-point margin is added after the conversion to view points, so it looks the same at
        // every zoom.
        QRectF region = object.area(1).boundingRect();
        if (const std::optional<QPainterPath> backing = object.backingPath())
            region = region.united(backing->boundingRect());
        view.save();
        view.setRenderHint(QPainter::Antialiasing, false);  // crisp 1-point dashes, as the ants
        view.setBrush(Qt::NoBrush);
        view.setPen(dashedPen(accent, 1, 4, 3));
        view.drawRect(viewRect(region).adjusted(-3, -3, 3, 3));
        // With several objects selected only the boxes are drawn. Antialiasing goes back on here
        // because the handles are round.
        if (selected.size() == 1) {
            view.setRenderHint(QPainter::Antialiasing, true);
            view.setPen(QPen(accent, 2));
            view.setBrush(Qt::white);
            for (const QPointF &handle : object.handles())
                view.drawEllipse(centred(viewPoint(handle), 10, 10));
        }
        view.restore();
    }

    // 3. Guide lines, across the picture only.
    drawGuideLines(view);

    // 4. The crop frame.
    if (m_cropRect)
        drawCropFrame(flipped, *m_cropRect);

    // 5. The canvas handle the pointer is near.
    if (showsCanvasHandles() && !m_shownCanvasHandles.isEmpty()) {
        const std::array<QRectF, 8> rects = canvasHandleRects();
        view.save();
        view.setRenderHint(QPainter::Antialiasing, true);
        view.setPen(QPen(Qt::white, 1));
        view.setBrush(accent);
        // The shape follows the index: odd handles are edge bars with rounded corners, even ones
        // corner dots.
        for (int i = 0; i < 8; ++i) {
            if (!m_shownCanvasHandles.contains(i))
                continue;
            if (i % 2 == 1)
                view.drawRoundedRect(rects[i], 2, 2);
            else
                view.drawEllipse(rects[i]);
        }
        view.restore();
    }

    // 6. The floating selection's handles, for the tools that move and scale it.
    if (m_model.floating && (m_settings->tool() == Tool::move || isSelection(m_settings->tool()))
        && CanvasDrag::isNone(m_drag)) {
        view.save();
        view.setRenderHint(QPainter::Antialiasing, true);
        view.setPen(QPen(accent, 2));
        view.setBrush(Qt::white);
        // Inset by half a point, so the 2-point ring, centred on the ellipse's edge, reaches only
        // half a point past the 10-point rect.
        for (const QRectF &rect : floatingHandleRects())
            view.drawEllipse(rect.adjusted(0.5, 0.5, -0.5, -0.5));
        view.restore();
    }

    // 7. The brush outline under the pointer.
    const Tool tool = m_settings->tool();
    // Tools that place something, and those that drag out a shape or an area, get no outline, even
    // where they have a size.
    const bool outlined = hasSize(tool) && !isShape(tool) && tool != Tool::redact && tool != Tool::bubble
        && tool != Tool::loupe && tool != Tool::stamp;
    if (m_hoverView && outlined && !m_spaceDown && !canvasHandleAt(*m_hoverView)) {
        const double d = m_settings->size() * m_zoom;
        // Below 5 view points the two rings would merge into a blot: size 2 at zoom 2 gives 4, and
        // nothing is drawn.
        if (d >= 5) {
            const QRectF square = centred(*m_hoverView, d, d);
            view.save();
            view.setRenderHint(QPainter::Antialiasing, true);
            view.setBrush(Qt::NoBrush);
            view.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.9f), 1));
            // A white ring one point outside the black one keeps the outline visible on any colour
            // beneath.
            view.drawEllipse(square.adjusted(-1, -1, 1, 1));
            view.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.9f), 1));
            view.drawEllipse(square);
            view.restore();
        }
    }
}

void CanvasView::drawGuideLines(QPainter &view)
{
    if (!m_guideLines.x && !m_guideLines.y)
        return;
    const QRectF picture = pictureRect();
    QPainterPath path;
    if (m_guideLines.x) {
        // The overhang is added before the zoom because both it and the guide are in canvas units;
        // the pad is in view points.
        const double x = m_pad + (m_overhang.left + *m_guideLines.x) * m_zoom;
        path.moveTo(x, picture.top());
        path.lineTo(x, picture.bottom());
    }
    if (m_guideLines.y) {
        const double y = m_pad + (m_overhang.bottom + *m_guideLines.y) * m_zoom;
        path.moveTo(picture.left(), y);
        path.lineTo(picture.right(), y);
    }
    view.save();
    view.setRenderHint(QPainter::Antialiasing, true);
    view.setBrush(Qt::NoBrush);
    // The wide white line goes first and leaves a pale rim one point wide on each side of the
    // orange one.
    view.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.75f), 3));
    view.drawPath(path);
    view.setPen(QPen(Palette::orange.resolve(palette()), 1));
    view.drawPath(path);
    view.restore();
}

void CanvasView::drawCropFrame(CanvasPainter &flipped, const QRectF &crop)
{
    QPainter &view = flipped.painter();
    const QColor accent = Palette::accent.resolve(palette());
    const QRectF c = viewRect(crop);
    view.save();
    view.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath dim;
    // Odd-even filling leaves the crop clear: inside it a point lies in both rects and counts
    // twice, elsewhere in the picture once.
    dim.setFillRule(Qt::OddEvenFill);
    dim.addRect(pictureRect());
    dim.addRect(c);
    view.fillPath(dim, QColor::fromRgbF(0, 0, 0, 0.5f));
    view.setBrush(Qt::NoBrush);
    view.setPen(QPen(Qt::white, 1.5));
    view.drawRect(c);
    // The lines of thirds show only while the crop is being dragged; a frame 300 points wide gets
    // them at 100 and 200.
    if (std::holds_alternative<CanvasDrag::Crop>(m_drag)) {
        QPainterPath thirds;
        for (double f : {1.0 / 3, 2.0 / 3}) {
            thirds.moveTo(c.left() + c.width() * f, c.top());
            thirds.lineTo(c.left() + c.width() * f, c.bottom());
            thirds.moveTo(c.left(), c.top() + c.height() * f);
            thirds.lineTo(c.right(), c.top() + c.height() * f);
        }
        view.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.4f), 1));
        view.drawPath(thirds);
    }
    view.restore();

    // The handles.
    view.save();
    view.setRenderHint(QPainter::Antialiasing, true);
    view.setPen(QPen(accent, 2));
    view.setBrush(Qt::white);
    const std::array<QPointF, 8> points = handlePoints(c);
    for (int i = 0; i < 8; ++i) {
        const QSizeF size = i % 2 == 0 ? QSizeF(11, 11) : (i == 3 || i == 7) ? QSizeF(6, 22) : QSizeF(22, 6);
        // Half the shorter side makes the 11-point corners full circles and gives the 6 by 22 bars
        // round ends.
        const double radius = std::min(size.width(), size.height()) / 2;
        view.drawRoundedRect(centred(points[i], size.width(), size.height()), radius, radius);
    }
    view.restore();

    // The size label, inside the frame near its bottom edge, when it fits.
    const QString text = cropLabel(crop);
    const QFont font = labelFont(11);
    const QFontMetricsF metrics(font);
    const double tw = metrics.horizontalAdvance(text);
    const double th = metrics.height();
    // Eight points of padding at the sides and 3 above and below. In y-up coordinates top() is the
    // frame's lower edge on screen, so adding 12 moves the pill up into the frame.
    const QRectF pill(c.center().x() - tw / 2 - 8, c.top() + 12, tw + 16, th + 6);
    // Text 60 by 14 makes a pill of 76 by 20, which needs a frame wider than 84 and taller than
    // 50. Written as a negated test, it also drops the label when a measure is NaN.
    if (!(c.width() > pill.width() + 8 && c.height() > pill.height() + 30))
        return;
    view.save();
    view.setRenderHint(QPainter::Antialiasing, true);
    view.setPen(Qt::NoPen);
    view.setBrush(pillColour);
    view.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    drawWhiteText(flipped, QRectF(pill.left() + 8, pill.top() + 3, tw, th), text, font);
    view.restore();
}

// ---- The resize overlay ------------------------------------------------------------------

void CanvasResizeOverlay::paintEvent(QPaintEvent *)
{
    // This widget paints with its own plain y-down painter, so the label needs no upright helper
    // here.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QColor accent = Palette::accent.resolve(palette());
    QColor tint = accent;
    tint.setAlphaF(0.12f);
    painter.fillRect(box, tint);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(dashedPen(accent, 2, 6, 4));
    painter.drawRect(box);

    const QFont font = labelFont(12);
    const QFontMetricsF metrics(font);
    const double tw = metrics.horizontalAdvance(label);
    const double th = metrics.height();
    // The label is centred on the part of the box inside the widget, so it stays readable when the
    // box runs past the edges.
    const QPointF centre = box.intersected(QRectF(rect())).center();
    const QRectF pill(centre.x() - tw / 2 - 8, centre.y() - th / 2 - 4, tw + 16, th + 8);
    painter.setPen(Qt::NoPen);
    painter.setBrush(pillColour);
    painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(pill.left() + 8, pill.top() + 4, tw, th), Qt::AlignLeft | Qt::AlignTop, label);
}
