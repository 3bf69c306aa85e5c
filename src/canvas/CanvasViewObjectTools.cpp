// The object tools: shapes dragged out as previews and placed (or painted) at the release,
// stamps sized by dragging or placed by a click, step markers complete at the press, and loupes
// added at the press whose lens follows the drag.
#include "canvas/CanvasView.h"

#include "canvas/DragGeometry.h"
#include "editor/status/EditorStatus.h"
#include "model/CanvasModel.h"
#include "objects/ColorString.h"
#include "objects/ToolSettings.h"
#include "platform/Rounding.h"

#include <cmath>
#include <numbers>

using DragGeometry::rectFrom;
using DragGeometry::rounded;
using DragGeometry::squared;

namespace {

// A stamp's aspect as its box uses it: user files may hold 0, a NaN or a huge value.
double usableAspect(double aspect)
{
    if (!(aspect < 50))
        return 50;  // a NaN too
    return std::max(aspect, 0.02);
}

QRectF specBox(const DrawSpec &spec)
{
    QRectF box = spec.path.boundingRect();
    if (spec.head)
        box = box.united(spec.head->boundingRect());
    return box;
}

bool isClear(const std::optional<QColor> &color)
{
    return color && color->alphaF() == 0;
}

// What a stamp without outline art previews: its box, neither stroked nor filled.
DrawSpec boxSpec(const QRectF &box)
{
    DrawSpec spec;
    spec.path.addRect(box);
    spec.lineWidth = 1;
    spec.lineCap = Qt::RoundCap;
    spec.lineJoin = Qt::RoundJoin;
    spec.alpha = 1;
    return spec;
}

int indexOf(const Layer &layer, const QUuid &id)
{
    for (int i = 0; i < layer.objects.size(); ++i)
        if (layer.objects[i].id == id)
            return i;
    return -1;
}

} // namespace

QColor CanvasView::otherColor() const
{
    const QColor &color = m_useSecondary ? m_settings->primary() : m_settings->secondary();
    const QColor rgb = color.toRgb();
    return rgb.isValid() ? rgb : color;
}

MarkObject CanvasView::defaultObject() const
{
    MarkObject object;
    object.style = ShapeStyle::outline;
    object.dashed = false;
    object.antialias = true;
    const QColor paint = paintColor();
    object.left = hexString(paint.alphaF() > 0 ? paint : QColor(11, 143, 137));
    object.right = hexString(m_settings->secondary());
    return object;
}

// ---- Presses --------------------------------------------------------------------------------

void CanvasView::startShape(QPointF p)
{
    m_model.dropSelection();
    m_drag = CanvasDrag::Shape{p, m_model.snapshot()};
    // Nothing shows until the first drag event: a click leaves nothing.
    m_pending.reset();
    m_pendingObject.reset();
}

void CanvasView::placeMarker(QPointF p)
{
    m_model.dropSelection();
    MarkObject marker = defaultObject();
    marker.tool = Tool::marker;
    marker.a = marker.b = rounded(p);
    marker.size = m_settings->size();
    marker.number = m_model.nextMarkerNumber();
    placeObject(m_settings->styleNewObject(marker));
}

void CanvasView::startLoupe(QPointF p)
{
    m_model.dropSelection();
    const CanvasSnapshot before = m_model.snapshot();
    MarkObject loupe = defaultObject();
    loupe.tool = Tool::loupe;
    loupe.a = loupe.b = rounded(p);  // the lens starts on what it magnifies
    loupe.size = m_settings->size();
    loupe.magnify = m_settings->magnify();
    loupe = m_settings->styleNewObject(loupe);
    m_model.addLayerForTool(title(Tool::loupe));
    loupe = m_model.renderLoupePicture(loupe);
    Layer &layer = m_model.activeLayer();
    layer.objects.append(loupe);
    layer.objectsDidChange();
    m_model.display();
    // The release registers the step.
    m_drag = CanvasDrag::NewLoupe{p, loupe.id, before};
}

// ---- Drags ----------------------------------------------------------------------------------

void CanvasView::advance(const CanvasDrag::Shape &state, QPointF p, Qt::KeyboardModifiers modifiers)
{
    const std::optional<QRectF> previous = m_pending ? std::optional(shapePreviewRect(*m_pending)) : std::nullopt;
    const QPointF start = state.start;
    QPointF a;
    QPointF b;
    if (m_dragTool == Tool::line || m_dragTool == Tool::arrow) {
        QPointF e = p;
        if (modifiers & Qt::ShiftModifier) {
            const QPointF d = p - start;
            const double step = std::numbers::pi / 4;
            const double angle = Rounding::roundHalfAway(std::atan2(d.y(), d.x()) / step) * step;
            const double length = std::hypot(d.x(), d.y());
            e = start + QPointF(length * std::cos(angle), length * std::sin(angle));
        }
        const double size = m_settings->size();
        const long long n = std::isfinite(size) ? static_cast<long long>(size) : 0;
        if (n % 2 != 0) {
            // Odd widths sit on pixel centres, even ones on pixel corners.
            a = QPointF(std::floor(start.x()) + 0.5, std::floor(start.y()) + 0.5);
            b = QPointF(std::floor(e.x()) + 0.5, std::floor(e.y()) + 0.5);
        } else {
            a = rounded(start);
            b = rounded(e);
        }
    } else {
        const QPointF a0 = rounded(start);
        QPointF d = rounded(p) - a0;
        if (modifiers & Qt::ShiftModifier)
            d = squared(d);
        QRectF r;
        if (modifiers & Qt::AltModifier) {
            // Drawn from its centre.
            const QPointF half(std::abs(d.x()), std::abs(d.y()));
            r = QRectF(a0 - half, QSizeF(2 * half.x(), 2 * half.y()));
        } else {
            r = rectFrom(a0, d);
        }
        a = r.topLeft();  // the minimum corner: y up
        b = r.bottomRight();
    }

    MarkObject shape;  // a fresh id on every event
    shape.tool = m_dragTool;
    shape.a = a;
    shape.b = b;
    shape.left = hexString(paintColor());
    shape.right = hexString(otherColor());
    shape.size = m_settings->size();
    shape.style = m_settings->shapeStyle();
    shape.dashed = m_settings->dashed();
    shape.antialias = m_settings->antialias();
    shape = m_settings->styleNewObject(shape);
    m_pendingObject = shape;
    m_pending = shape.drawSpec();

    QRectF area = shape.paintedBounds();
    if (m_pending) {
        const double grow = 2 + m_pending->lineWidth;
        area = area.united(specBox(*m_pending).adjusted(-grow, -grow, grow, grow));
    }
    if (previous)
        area = area.united(*previous);
    redraw(dirtyRect(area));
}

void CanvasView::advance(const CanvasDrag::Stamp &state, QPointF p, Qt::KeyboardModifiers modifiers)
{
    const QPointF start = state.start;
    // Small jitters of a click show nothing; once sized, the preview follows every event.
    if (!m_pendingObject && std::hypot(p.x() - start.x(), p.y() - start.y()) * m_zoom <= 4)
        return;
    QColor color = paintColor();
    if (color.alphaF() <= 0)
        color = Qt::black;
    const StampArt &art = m_settings->stamp();
    const QPointF a = rounded(start);
    const QPointF q = rounded(p);
    const QRectF r = rectFrom(a, q - a);
    double w = r.width();
    double h = r.height();
    if (!(modifiers & Qt::ShiftModifier)) {
        // The art's aspect, kept by growing the shorter side.
        const double aspect = usableAspect(art.aspect);
        const double grownW = std::max(w, h * aspect);
        const double grownH = std::max(h, w / aspect);
        w = Rounding::roundHalfAway(grownW);
        h = Rounding::roundHalfAway(grownH);
    }
    const double x = q.x() < a.x() ? a.x() - w : a.x();
    const double y = q.y() < a.y() ? a.y() - h : a.y();
    w = std::max(w, 2.0);
    h = std::max(h, 2.0);

    MarkObject stamp;
    stamp.tool = Tool::stamp;
    stamp.a = QPointF(x, y);
    stamp.b = QPointF(x + w, y + h);
    stamp.left = hexString(color);
    stamp.right = hexString(otherColor());
    stamp.size = std::max(w, h);
    stamp.style = m_settings->stampStyle();
    stamp.dashed = false;
    stamp.antialias = m_settings->antialias();
    stamp.stamp = art;
    stamp = m_settings->styleNewObject(stamp);
    m_pendingObject = stamp;
    m_pending = stamp.drawSpec();
    if (!m_pending)
        m_pending = boxSpec(stamp.rect());  // picture art
    m_status.setSelectionSize(stamp.rect().size());
    redraw();
}

void CanvasView::advance(const CanvasDrag::NewLoupe &state, QPointF p)
{
    const Layer &layer = m_model.activeLayer();
    const int index = indexOf(layer, state.id);
    if (index < 0)
        return;
    MarkObject loupe = layer.objects[index];
    loupe.b = rounded(p);  // the lens follows; what it magnifies stays
    m_model.updateObject(loupe);
}

// ---- Releases -------------------------------------------------------------------------------

void CanvasView::finish(const CanvasDrag::Shape &state)
{
    const std::optional<MarkObject> object = std::exchange(m_pendingObject, std::nullopt);
    const bool transparent = m_pending && (isClear(m_pending->stroke) || isClear(m_pending->fill));
    if (!object || !m_pending || transparent) {
        // Nothing dragged (no step), or a transparent colour, which erases as it paints.
        commitStroke(state.before, title(m_dragTool));
        return;
    }
    if (!m_settings->keepsObjects() || m_model.selection) {
        // Painted as the preview showed it: backing and shadow with the shape, through the
        // selection by coverage.
        m_pending.reset();
        m_pendingBlur.reset();
        m_blurMaker.reset();
        paintNewObject(m_model.activeLayer(), *object);
        m_model.registerUndo(state.before, title(m_dragTool), false);
        m_model.refreshAfterEdit();
        return;
    }
    m_pending.reset();
    placeObject(*object);
}

void CanvasView::finish(const CanvasDrag::Stamp &state)
{
    std::optional<MarkObject> stamp = m_pendingObject;
    if (!stamp) {
        // A click: the stamp of the tool's size centred on it.
        const StampArt &art = m_settings->stamp();
        const QRectF box = art.box(m_settings->size(), state.start);
        if (!box.isEmpty()) {
            const QColor paint = paintColor();
            MarkObject clicked;
            clicked.tool = Tool::stamp;
            clicked.a = box.topLeft();
            clicked.b = box.bottomRight();
            clicked.left = hexString(paint.alphaF() > 0 ? paint : QColor(Qt::black));
            clicked.right = hexString(otherColor());
            clicked.size = std::max(box.width(), box.height());
            clicked.style = m_settings->stampStyle();
            clicked.dashed = false;
            clicked.antialias = m_settings->antialias();
            clicked.stamp = art;
            stamp = m_settings->styleNewObject(clicked);
        }
    }
    m_pending.reset();
    m_pendingObject.reset();
    if (stamp)
        placeObject(*stamp);
}

void CanvasView::finish(const CanvasDrag::NewLoupe &state)
{
    const Layer &layer = m_model.activeLayer();
    const int index = indexOf(layer, state.id);
    if (index < 0)
        return;  // gone: nothing to register
    MarkObject loupe = layer.objects[index];
    double m = loupe.magnify.value_or(2);
    if (!(m >= 1.1))
        m = 1.1;
    const double diameter = loupe.size / m;
    if (std::hypot(loupe.b.x() - state.start.x(), loupe.b.y() - state.start.y()) < diameter / 2) {
        // Not pulled away from what it magnifies: the lens moves aside, towards the middle.
        const double away = 0.8 * loupe.size;
        const double x = loupe.a.x() > m_model.width / 2.0 ? loupe.a.x() - away : loupe.a.x() + away;
        const double y = loupe.a.y() > m_model.height / 2.0 ? loupe.a.y() - away : loupe.a.y() + away;
        loupe.b = rounded(QPointF(x, y));
        m_model.updateObject(loupe);
    }
    m_model.registerUndo(state.before, title(loupe.tool), false);
    m_model.refreshAfterEdit();
}
