// CanvasModel: adding objects, live and coalesced object edits, and loupe pictures.
#include "model/CanvasModel.h"

#include "model/Thumbnails.h"
#include "objects/ObjectPictures.h"
#include "objects/Tool.h"
#include "platform/CanvasPainter.h"
#include "platform/codec/PictureEncoder.h"
#include "platform/codec/PictureType.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

// Adds objects to the active layer and replaces them as they are edited, rendering a loupe's
// picture again when what it magnifies changes. editObjects gathers a burst of edits into one undo
// step: the first call registers it, each call passes the objects to updateObject and restarts a
// timer, and closeObjectEdit ends the burst when the timer fires. updateObject registers no undo
// itself.
void CanvasModel::addObject(const MarkObject &object)
{
    const QString name = title(object.tool);
    const CanvasSnapshot before = snapshot();
    addLayerForTool(name);
    // Fetched after addLayerForTool, which can change which layer is active.
    Layer &layer = activeLayer();
    layer.objects.append(object);
    layer.objectsDidChange();
    registerUndo(before, name, false);
    refreshAfterEdit();
}

// Replaces the object with the same id on the active layer and redraws. An unknown id or an
// identical object changes nothing.
void CanvasModel::updateObject(const MarkObject &edited)
{
    if (layers.empty())
        return;
    Layer &layer = activeLayer();
    int index = -1;
    for (int i = 0; i < layer.objects.size(); ++i)
        if (layer.objects[i].id == edited.id) {
            index = i;
            break;
        }
    if (index < 0)
        return;
    const MarkObject &stored = layer.objects[index];
    if (stored == edited)
        return;
    // A loupe keeps its picture while only its lens moves; anything else that changes what it
    // magnifies renders a new one.
    const bool sameSource = edited.a == stored.a && edited.size == stored.size && edited.magnify == stored.magnify;
    // A loupe without a picture is rendered even if its source is the same. Other objects come
    // back from renderLoupePicture unchanged.
    const MarkObject next = sameSource && edited.picture ? edited : renderLoupePicture(edited);
    layer.objects[index] = next;
    layer.objectsDidChange();
    display();
}

MarkObject CanvasModel::renderLoupePicture(const MarkObject &object)
{
    if (object.tool != Tool::loupe)
        return object;
    const double size = std::isfinite(object.size) ? object.size : 1;
    // Rounded up and kept between 1 and 4096, so a huge size cannot demand a huge bitmap; 150.2
    // gives 151.
    const int side = std::max(1, int(std::min(4096.0, std::ceil(size))));
    double m = object.magnify.value_or(2);
    // NaN and anything below 1.1 become 1.1, which also keeps the division below away from zero.
    if (std::isnan(m) || m < 1.1)
        m = 1.1;
    // Side of the canvas square being magnified, centred on a: size 200 at magnification 2 shows
    // 100 units, so a at (300, 300) puts the origin at (250, 250).
    const double s = size / m;
    const QPointF origin(object.a.x() - s / 2, object.a.y() - s / 2);

    // The live layers, without the loupe itself.
    Frame frame;
    frame.id = QUuid::createUuid();
    for (const auto &layer : layers) {
        // The loupe is removed from a snapshot, so the live layer keeps it.
        LayerSnapshot snap = layer->snapshot();
        snap.objects.removeIf([&](const MarkObject &o) { return o.id == object.id; });
        frame.layers.append(snap);
    }
    QImage bitmap = Thumbnails::clearedBitmap(side, side);
    {
        CanvasPainter cp(&bitmap);
        QPainter &p = cp.painter();
        QPainterPath lens;
        lens.setFillRule(Qt::WindingFill);
        lens.addEllipse(QRectF(0, 0, side, side));
        // Pixels outside the circle stay clear.
        p.setClipPath(lens);
        // A size of 0 would make the scale divide by zero; the lens is then left empty.
        if (s > 0 && std::isfinite(s)) {
            // Qt applies the later call to coordinates first, so the origin moves to (0, 0) before
            // the scaling.
            p.scale(side / s, side / s);
            p.translate(-origin.x(), -origin.y());
            frame.draw(p, width, height);
        }
    }
    MarkObject out = object;
    const auto encoded = encodePicture({TimedImage{bitmap, 0.1}}, 0, PictureType::png(), std::nullopt, 0.92);
    if (encoded) {
        out.picture = *encoded;
        ObjectPictures::shared().remember(*encoded, bitmap);
    } else
        out.picture.reset();
    return out;
}

void CanvasModel::editObjects(const QList<MarkObject> &edited)
{
    if (layers.empty())
        return;
    // Objects not on the active layer are left out. If none remain, no undo step is opened and the
    // timer is not touched.
    QList<MarkObject> found;
    const Layer &layer = activeLayer();
    for (const MarkObject &object : edited)
        if (std::any_of(layer.objects.begin(), layer.objects.end(), [&](const MarkObject &o) { return o.id == object.id; }))
            found.append(object);
    if (found.isEmpty())
        return;
    // Only the first call of a burst takes a snapshot, so one undo returns to the state before all
    // its edits. That call also fixes the step's name.
    if (!objectEditOpen) {
        const CanvasSnapshot before = snapshot();
        const QString name = found.size() == 1 ? QStringLiteral("Edit ") + title(found.first().tool)
                                               : QStringLiteral("Edit Objects");
        registerUndo(before, name, false);
        objectEditOpen = true;
    }
    for (const MarkObject &object : found)
        updateObject(object);
    if (m_objectEditTimer)
        m_objectEditTimer->stop();
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setInterval(objectEditInterval);
    connect(timer, &QTimer::timeout, this, [this, timer] {
        timer->deleteLater();
        // A timer that has since been replaced must not close the burst now kept open by its
        // successor.
        if (m_objectEditTimer == timer)
            closeObjectEdit();
    });
    if (m_objectEditTimer)
        m_objectEditTimer->deleteLater();
    m_objectEditTimer = timer;
    timer->start();
}

// The next edit will open a new undo step. The full refresh that updateObject leaves out during
// the burst happens here.
void CanvasModel::closeObjectEdit()
{
    objectEditOpen = false;
    refreshAfterEdit();
}
