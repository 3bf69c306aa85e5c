/*
 * Holds a picture as frames, of which the active one is edited through live Layer objects while
 * the others rest as snapshots. framesWithLiveLayers() joins the two again, and snapshot() goes
 * through it, because the active frame's stored layers fall behind its live ones. An edit takes
 * snapshot() first, changes the layers, calls registerUndo(), which compares that snapshot with
 * the changed model, and ends with refreshAfterEdit(). Undoing goes through undoStep(), which
 * restores the older state and registers the one it replaced.
 */
#include "model/CanvasModel.h"

#include "model/UndoRecord.h"

#include "model/BackgroundRelease.h"
#include "model/Thumbnails.h"
#include "objects/Tool.h"
#include "platform/CanvasPainter.h"
#include "platform/MappedPixels.h"
#include "platform/UndoManager.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

// Sets only the size, at least 1 × 1; the caller must still fill frames and layers before anything
// reads the active ones.
CanvasModel::CanvasModel(int w, int h, QObject *parent)
    : QObject(parent), width(std::max(1, w)), height(std::max(1, h))
{
}

CanvasModel::CanvasModel(const CanvasSnapshot &snapshot, QuickImageProvider quickImage, QObject *parent)
    : CanvasModel(snapshot.width, snapshot.height, parent)
{
    frames = snapshot.frames;
    if (frames.isEmpty()) {
        // A snapshot always has a frame; an empty one becomes a blank frame of the canvas size.
        Frame frame;
        frame.id = QUuid::createUuid();
        frame.layers.append(Layer::blank(QStringLiteral("Base Layer"), width, height)->snapshot());
        frames.append(frame);
    }
    m_loopCount = snapshot.loopCount;
    m_activeFrame = std::clamp(snapshot.activeFrame, 0, int(frames.size()) - 1);
    // The provider is asked for its image only in the quick case. The active frame's missing
    // thumbnail is then left to adoptQuickImage(), which takes it from that image or, if the image
    // is null, draws it.
    const bool quick = quickImage && isQuickCase(frames[m_activeFrame]);
    // This comes before loadActiveFrameLayers(), which may drop the active frame's stored pixels.
    for (int i = 0; i < frames.size(); ++i)
        if (frames[i].thumbnail.isNull() && !(quick && i == m_activeFrame))
            frames[i].makeThumbnail(width, height);
    loadActiveFrameLayers(!quick, quick);
    if (quick)
        adoptQuickImage(quickImage());
}

std::unique_ptr<CanvasModel> CanvasModel::blank(int w, int h, std::optional<QColor> background)
{
    std::unique_ptr<CanvasModel> model(new CanvasModel(w, h, nullptr));
    Frame frame;
    frame.id = QUuid::createUuid();
    frame.delay = 0.1;
    // The frame is stored without layers; the live layer added below stands for them, and
    // framesWithLiveLayers() fills the list in when a snapshot is taken.
    model->frames.append(frame);
    auto layer = Layer::blank(QStringLiteral("Base Layer"), model->width, model->height);
    if (!background) {
        // Clear pixels reduce to clear thumbnails: nothing to draw. (A document made to open
        // a file starts with such a canvas until the file is read.)
        const QSize size = Thumbnails::sizeFor(model->width, model->height);
        const QImage cleared = Thumbnails::clearedBitmap(size.width(), size.height());
        layer->thumbnail = cleared;
        model->frames[model->m_activeFrame].thumbnail = cleared;
        model->layers.push_back(layer);
        return model;
    }
    layer->backingForWriting().fill(*background);
    layer->pixelsDidChange();
    layer->updateThumbnail();
    model->layers.push_back(layer);
    model->updateFrameThumbnail();
    return model;
}

std::unique_ptr<CanvasModel> CanvasModel::standIn(QSize size, const QImage &look)
{
    std::unique_ptr<CanvasModel> model(new CanvasModel(size.width(), size.height(), nullptr));
    model->m_layerPending = true;
    LayerSnapshot shown{QUuid::createUuid(), QStringLiteral("Base Layer"), true, 1, look, {}};
    // The look keeps its own size (no full-size bitmap is made for it); drawing the layers
    // scales it over the canvas.
    model->layers = {Layer::fromSnapshot(shown, look.width(), look.height())};
    Frame frame;
    frame.id = QUuid::createUuid();
    frame.layers.append(shown);
    model->frames.append(frame);
    // Layers and frame must both be in place by now, since this writes their thumbnails and takes
    // the seed from the layers.
    model->adoptQuickImage(look);
    return model;
}

CanvasModel::~CanvasModel() = default;

// MARK: published properties

void CanvasModel::setActiveIndex(int index)
{
    if (m_activeIndex == index)
        return;
    m_activeIndex = index;
    Q_EMIT activeIndexChanged();
}

void CanvasModel::bumpLayersRevision()
{
    ++m_layersRevision;
    Q_EMIT layersRevisionChanged();
}

void CanvasModel::setActiveFrame(int index)
{
    if (m_activeFrame == index)
        return;
    m_activeFrame = index;
    Q_EMIT activeFrameChanged();
}

void CanvasModel::assignLoopCount(int count)
{
    if (m_loopCount == count)
        return;
    m_loopCount = count;
    Q_EMIT loopCountChanged();
}

void CanvasModel::setSelectedObjectID(std::optional<QUuid> id)
{
    const auto previous = m_selectedObjectID;
    if (previous != id) {
        m_selectedObjectID = id;
        Q_EMIT selectedObjectIDChanged();
    }
    // Called even when the id stays the same: selecting the main object of a group again must
    // still clear the others in m_alsoSelected.
    selectedObjectIDDidChange(previous);
}

void CanvasModel::setAlsoSelected(const QSet<QUuid> &ids)
{
    if (m_alsoSelected == ids)
        return;
    m_alsoSelected = ids;
    Q_EMIT alsoSelectedChanged();
}

void CanvasModel::setCheckedLayers(const QSet<QUuid> &ids)
{
    if (m_checkedLayers == ids)
        return;
    m_checkedLayers = ids;
    Q_EMIT checkedLayersChanged();
}

// MARK: picture state

Layer &CanvasModel::activeLayer() const
{
    Q_ASSERT(m_activeIndex >= 0 && m_activeIndex < int(layers.size()));
    return *layers[std::size_t(m_activeIndex)];
}

QList<Frame> CanvasModel::framesWithLiveLayers()
{
    // A copy, so replacing the active frame's layers below leaves the stored frames as they are.
    QList<Frame> out = frames;
    Frame &active = out[m_activeFrame];
    active.layers.clear();
    for (const auto &layer : layers)
        active.layers.append(layer->snapshot());
    active.activeIndex = m_activeIndex;
    return out;
}

CanvasSnapshot CanvasModel::snapshot()
{
    return CanvasSnapshot{width, height, framesWithLiveLayers(), m_activeFrame, m_loopCount, selection, floating};
}

bool CanvasModel::isQuickCase(const Frame &frame) const
{
    // With one visible, fully opaque layer and no objects, the composite is just that layer's
    // pixels, so a ready image can stand for it.
    if (frame.layers.size() != 1)
        return false;
    const LayerSnapshot &only = frame.layers.first();
    return only.objects.isEmpty() && only.visible && only.opacity == 1;
}

void CanvasModel::restore(const CanvasSnapshot &snap, const QImage &quickImage)
{
    const bool sizeChanged = snap.width != width || snap.height != height;
    // What the picture shown so far holds is let go on a worker once the new one is in: its
    // pixels may be their last owner's, and freeing them here would take longer than a frame.
    struct Previous {
        QList<Frame> frames;
        std::vector<std::shared_ptr<Layer>> layers;
        std::optional<ScreenSeed> screenSeed;
    } previous{frames, layers, screenSeed};
    width = std::max(1, snap.width);
    height = std::max(1, snap.height);
    frames = snap.frames;
    if (frames.isEmpty()) {
        Frame frame;
        frame.id = QUuid::createUuid();
        frame.layers.append(Layer::blank(QStringLiteral("Base Layer"), width, height)->snapshot());
        frames.append(frame);
    }
    setActiveFrame(std::clamp(snap.activeFrame, 0, int(frames.size()) - 1));
    assignLoopCount(snap.loopCount);
    // A floating piece rules the quick way out, because it is drawn over the layer and the ready
    // image stands for the layer alone.
    const bool quick = !quickImage.isNull() && isQuickCase(frames[m_activeFrame]) && !snap.floating;
    loadActiveFrameLayers(!quick, false);
    // The callback runs twice, after the selection and again after the floating piece; during the
    // first call `floating` still holds the old value.
    selection = snap.selection;
    if (onSelectionChange)
        onSelectionChange();
    floating = snap.floating;
    if (onSelectionChange)
        onSelectionChange();
    if (quick)
        adoptQuickImage(quickImage);
    if (sizeChanged && onSizeChange)
        onSizeChange();
    // Has to follow the assignment of `floating`, which the thumbnails of the active layer and of
    // the frame include.
    if (!quick)
        refreshThumbnails();
    bumpLayersRevision();
    display();
    releaseInBackground(std::move(previous));
}

// Replaces the live layers with those of the active frame. `background` lets a single layer of
// canvas size be decoded on a worker; that way ignores makeThumbnails, so the caller must supply
// the thumbnails, as the constructor does through adoptQuickImage().
void CanvasModel::loadActiveFrameLayers(bool makeThumbnails, bool background)
{
    Frame &frame = frames[m_activeFrame];
    // A bitmap already in the layers' format needs no decode: the layer shares it.
    if (background && frame.layers.size() == 1 && frame.layers.first().pixels.size() == QSize(width, height)
        && frame.layers.first().pixels.format() != QImage::Format_RGBA8888_Premultiplied) {
        layers = {Layer::decodingInBackground(frame.layers.first())};
        setActiveIndex(0);
        releaseStoredPixels(frame);
        return;
    }
    std::vector<std::shared_ptr<Layer>> loaded;
    loaded.reserve(std::size_t(frame.layers.size()));
    for (const LayerSnapshot &snap : frame.layers) {
        auto layer = Layer::fromSnapshot(snap, width, height);
        if (makeThumbnails)
            layer->updateThumbnail();
        loaded.push_back(layer);
    }
    if (loaded.empty())
        loaded.push_back(Layer::blank(QStringLiteral("Base Layer"), width, height));
    layers = std::move(loaded);
    // A stored index can lie past the end: 5 with three layers becomes 2.
    setActiveIndex(std::clamp(frame.activeIndex, 0, int(layers.size()) - 1));
    // Comes last, since the live layers must have taken over the pixels before the frame lets go
    // of them.
    releaseStoredPixels(frame);
}

void CanvasModel::releaseStoredPixels(Frame &frame)
{
    // The frame being edited is read through its live layers (framesWithLiveLayers). Pixels on
    // a decoder's answer are left to them alone: a live layer that is their only owner writes
    // them in place, copying just the pages an edit reaches, where a second owner here would
    // have its first write copy the whole picture.
    for (LayerSnapshot &layer : frame.layers)
        if (MappedPixels::holds(layer.pixels))
            layer.pixels = QImage();
}

// MARK: undo

void CanvasModel::registerUndo(const CanvasSnapshot &before, const QString &name, bool discardable)
{
    // Any registered step closes an open object edit, so the next quick edit starts a new one.
    objectEditOpen = false;
    if (!discardable && onEdit)
        onEdit();
    if (!undoManager)
        return;
    // The step keeps only what differs from the model as the change left it.
    auto record = std::make_shared<const UndoRecord>(before, *this);
    QPointer<CanvasModel> self(this);
    // The closure shares the record, so copying it copies no pixels, and the guarded pointer makes
    // the step do nothing once the model is gone. rebuild() works from the model as it is when the
    // step runs.
    undoManager->registerUndo(this, [self, record, name, discardable] {
        if (self)
            self->undoStep(record->rebuild(*self), name, discardable);
    });
    if (discardable)
        undoManager->setActionIsDiscardable(true);
    undoManager->setActionName(name);
    undoManager->setActionCost(record->cost());
}

void CanvasModel::undoStep(const CanvasSnapshot &before, const QString &name, bool discardable)
{
    // The present state has to be taken before restore() overwrites it. Going from B back to A
    // registers B, so running that new step brings B back.
    const CanvasSnapshot now = snapshot();
    restore(before);
    registerUndo(now, name, discardable);
}

// MARK: drawing

void CanvasModel::drawLayers(QPainter &painter, bool includingFloating)
{
    // Index 0 is the bottom layer. The floating piece is drawn right after the active layer and
    // inside its save(), so it takes that layer's opacity, lies under the layers above it and
    // disappears when the layer is hidden.
    for (int i = 0; i < int(layers.size()); ++i) {
        Layer &layer = *layers[std::size_t(i)];
        if (!layer.visible)
            continue;
        painter.save();
        painter.setOpacity(painter.opacity() * layer.opacity);
        CanvasGeometry::drawImage(painter, QRectF(0, 0, width, height), layer.renderedImage());
        if (includingFloating && i == m_activeIndex && floating)
            floating->draw(painter);
        painter.restore();
    }
}

void CanvasModel::updateFrameThumbnail()
{
    const QSize size = Thumbnails::sizeFor(width, height);
    QImage out = Thumbnails::clearedBitmap(size.width(), size.height());
    {
        // The block ends the painter before the picture is stored. The scale maps canvas units to
        // thumbnail pixels: a canvas 2000 wide on a thumbnail 100 wide gives 0.05; without the
        // cast the division would be between integers and give 0.
        CanvasPainter cp(&out);
        cp.painter().scale(double(size.width()) / width, double(size.height()) / height);
        drawLayers(cp.painter(), true);
    }
    frames[m_activeFrame].thumbnail = out;
}

void CanvasModel::refreshThumbnails()
{
    for (int i = 0; i < int(layers.size()); ++i)
        layers[std::size_t(i)]->updateThumbnail(i == m_activeIndex && floating ? &*floating : nullptr);
    updateFrameThumbnail();
}

std::vector<qint64> CanvasModel::renderSeed() const
{
    // Two equal seeds mean the same size and the same layers' versions, visibility and opacity.
    // Opacity counts in whole thousandths, so 0.5 becomes 500 and a smaller difference can go
    // unnoticed. The floating piece is not part of it.
    std::vector<qint64> seed{width, height};
    for (const auto &layer : layers) {
        seed.push_back(layer->version());
        seed.push_back(layer->visible ? 1 : 0);
        seed.push_back(qint64(std::trunc(layer->opacity * 1000)));
    }
    return seed;
}

void CanvasModel::adoptQuickImage(const QImage &image)
{
    // Without an image the thumbnails are drawn from the layers instead, and a frame thumbnail
    // that already exists is kept.
    if (image.isNull()) {
        for (const auto &layer : layers)
            layer->updateThumbnail();
        if (frames[m_activeFrame].thumbnail.isNull())
            updateFrameThumbnail();
        return;
    }
    for (const auto &layer : layers)
        layer->thumbnail = Thumbnails::fitted(image, layer->size().width(), layer->size().height());
    frames[m_activeFrame].thumbnail = Thumbnails::fitted(image, width, height);
    // The image is kept with the seed of the layers as they stand now, so a later renderSeed() can
    // be compared with it.
    screenSeed = ScreenSeed{renderSeed(), image};
}

void CanvasModel::display()
{
    if (onDisplay)
        onDisplay(std::nullopt);
}

void CanvasModel::refreshAfterEdit()
{
    // Thumbnails come first, so that whoever reacts to the new revision finds them up to date.
    refreshThumbnails();
    bumpLayersRevision();
    display();
}

// MARK: composites and queries

QImage CanvasModel::flatten(bool includingFloating)
{
    QImage out = Thumbnails::clearedBitmap(width, height);
    {
        CanvasPainter cp(&out);
        drawLayers(cp.painter(), includingFloating);
    }
    return out;
}

bool CanvasModel::hasTransparency()
{
    // Draws the full composite, floating piece included, then stops at the first pixel whose
    // fourth byte, its alpha, is below 255.
    const QImage composite = flatten(true);
    for (int y = 0; y < composite.height(); ++y) {
        const uchar *row = composite.constScanLine(y);
        for (int x = 0; x < width; ++x)
            if (row[x * 4 + 3] < 255)
                return true;
    }
    return false;
}

std::optional<QColor> CanvasModel::colorAt(double x, double y)
{
    x = std::floor(x);
    y = std::floor(y);
    // Written as negated ranges so that NaN, which fails every comparison, is refused too.
    if (!(x >= 0 && x < width) || !(y >= 0 && y < height))
        return std::nullopt;
    QImage pixel = Thumbnails::clearedBitmap(1, 1);
    {
        CanvasPainter cp(&pixel);
        // Shifts the canvas so that the wanted pixel lands on the only pixel of the bitmap, which
        // spares compositing the whole picture.
        cp.painter().translate(-x, -y);
        drawLayers(cp.painter(), true);
    }
    const uchar *p = pixel.constScanLine(0);
    const double a = p[3] / 255.0;
    if (a <= 0)
        return QColor::fromRgbF(0, 0, 0, 0);
    // The stored colour is multiplied by alpha, so it is divided out again: 64 at alpha 128 gives
    // 0.5. The limit of 1 catches rounding, and the return above keeps an alpha of 0 from becoming
    // a divisor.
    return QColor::fromRgbF(float(std::min(1.0, p[0] / 255.0 / a)), float(std::min(1.0, p[1] / 255.0 / a)),
                            float(std::min(1.0, p[2] / 255.0 / a)), float(a));
}

bool CanvasModel::canCombineDown() const
{
    // Index 0 is refused, as nothing lies beneath the bottom layer.
    return m_activeIndex > 0 && m_activeIndex < int(layers.size()) && layers[std::size_t(m_activeIndex)]->visible
        && layers[std::size_t(m_activeIndex - 1)]->visible;
}

QList<int> CanvasModel::checkedLayerIndices() const
{
    // Indices come out in ascending order, bottom layer first; checked layers that are hidden are
    // left out.
    QList<int> out;
    for (int i = 0; i < int(layers.size()); ++i)
        if (layers[std::size_t(i)]->visible && m_checkedLayers.contains(layers[std::size_t(i)]->id))
            out.append(i);
    return out;
}

int CanvasModel::visibleLayerCount() const
{
    return int(std::count_if(layers.begin(), layers.end(), [](const auto &l) { return l->visible; }));
}

bool CanvasModel::hasSeveralLayers() const
{
    // The active frame is counted by its live layers and skipped in the loop, because its stored
    // list may be out of date.
    if (layers.size() > 1)
        return true;
    for (int i = 0; i < frames.size(); ++i)
        if (i != m_activeFrame && frames[i].layers.size() > 1)
            return true;
    return false;
}

// MARK: selected objects

void CanvasModel::selectedObjectIDDidChange(std::optional<QUuid> previous)
{
    // An unchanged id still goes on when other objects are selected, so that they are cleared.
    if (previous == m_selectedObjectID && m_alsoSelected.isEmpty())
        return;
    setAlsoSelected({});
    objectEditOpen = false;
    if (onSelectionChange)
        onSelectionChange();
}

bool CanvasModel::isObjectSelected(const QUuid &id) const
{
    return (m_selectedObjectID && *m_selectedObjectID == id) || m_alsoSelected.contains(id);
}

std::optional<MarkObject> CanvasModel::selectedObject() const
{
    if (!m_selectedObjectID || layers.empty())
        return std::nullopt;
    for (const MarkObject &object : activeLayer().objects)
        if (object.id == *m_selectedObjectID)
            return object;
    return std::nullopt;
}

QList<MarkObject> CanvasModel::selectedObjects() const
{
    QList<MarkObject> out;
    if (layers.empty())
        return out;
    for (const MarkObject &object : activeLayer().objects)
        if (isObjectSelected(object.id))
            out.append(object);
    return out;
}

void CanvasModel::selectObjects(const QList<QUuid> &ids)
{
    // The last id becomes the main one. It must be set first, because that clears the additional
    // ones: for A, B, C it selects C and then adds A and B.
    setSelectedObjectID(ids.isEmpty() ? std::nullopt : std::optional<QUuid>(ids.last()));
    if (ids.size() >= 2) {
        setAlsoSelected(QSet<QUuid>(ids.begin(), ids.end() - 1));
        objectEditOpen = false;
        if (onSelectionChange)
            onSelectionChange();
    }
}

void CanvasModel::toggleObjectSelection(const QUuid &id)
{
    // Collects the other selected objects in layer order and puts the main one last, so that it
    // stays the main one if another is toggled off. A newly added id goes behind it and takes its
    // place; toggling off the main one hands the role to the last that remains.
    QList<QUuid> list;
    for (const MarkObject &object : selectedObjects())
        if (!m_selectedObjectID || object.id != *m_selectedObjectID)
            list.append(object.id);
    if (selectedObject())
        list.append(*m_selectedObjectID);
    if (isObjectSelected(id))
        list.removeAll(id);
    else
        list.append(id);
    selectObjects(list);
}

void CanvasModel::addLayerForTool(const QString &title)
{
    const PlacementSettings settings = placementSettings ? placementSettings() : PlacementSettings{};
    if (!settings.addsOnNewLayer)
        return;
    // The layer added earlier is used again as long as it is still active and both title and
    // serial match.
    if (addsLayer && addsLayer->layerID == activeLayer().id && addsLayer->title == title
        && addsLayer->serial == settings.toolSerial)
        return;
    int n = 1;
    auto taken = [&](int candidate) {
        const QString name = title + QLatin1Char(' ') + QString::number(candidate);
        return std::any_of(layers.begin(), layers.end(), [&](const auto &l) { return l->name == name; });
    };
    // Takes the lowest free number: with “Pen 1” and “Pen 3” present, the new layer is “Pen 2”.
    while (taken(n))
        ++n;
    auto layer = Layer::blank(title + QLatin1Char(' ') + QString::number(n), width, height);
    layer->updateThumbnail();
    insertLayerAboveActive(layer);
    bumpLayersRevision();
    // Read after the insertion, which made the new layer the active one.
    addsLayer = AddsLayer{activeLayer().id, title, settings.toolSerial};
}

void CanvasModel::insertLayerAboveActive(std::shared_ptr<Layer> layer)
{
    // Limited to the end of the list, so the insert position stays valid.
    const int at = std::min(m_activeIndex + 1, int(layers.size()));
    layers.insert(layers.begin() + at, std::move(layer));
    setActiveIndex(at);
}

void CanvasModel::renewAddsLayer()
{
    if (!addsLayer || layers.empty() || addsLayer->layerID != activeLayer().id)
        return;
    // Takes over the current serial, so that the next addLayerForTool() with the same title finds
    // a match and adds no further layer.
    addsLayer->serial = placementSettings ? placementSettings().toolSerial : 0;
}

void CanvasModel::deleteSelectedObjects(const QString &actionName)
{
    if (selectedObjects().isEmpty())
        return;
    const CanvasSnapshot before = snapshot();
    Layer &layer = activeLayer();
    QList<MarkObject> kept;
    for (const MarkObject &object : layer.objects)
        if (!isObjectSelected(object.id))
            kept.append(object);
    layer.objects = kept;
    layer.objectsDidChange();
    registerUndo(before, actionName, false);
    refreshAfterEdit();
    // The selection is cleared last, because isObjectSelected() decided above which objects to
    // drop.
    setSelectedObjectID(std::nullopt);
}

qint64 CanvasModel::nextMarkerNumber() const
{
    // Looks at the live layers of the active frame, hidden ones included. Gaps are not filled:
    // markers 1 and 5 give 6. `any` lets the first number found replace the starting 0 even if it
    // is lower.
    qint64 largest = 0;
    bool any = false;
    for (const auto &layer : layers)
        for (const MarkObject &object : layer->objects)
            if (object.tool == Tool::marker) {
                largest = any ? std::max(largest, qint64(object.number)) : qint64(object.number);
                any = true;
            }
    return any ? largest + 1 : 1;
}

bool CanvasModel::hasObjects()
{
    // Goes through the joined frames, so objects just drawn on the active frame count as well as
    // those on hidden layers.
    for (const Frame &frame : framesWithLiveLayers())
        for (const LayerSnapshot &layer : frame.layers)
            if (!layer.objects.isEmpty())
                return true;
    return false;
}
