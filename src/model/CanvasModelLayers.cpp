// CanvasModel: the layer commands of the active frame.
#include "model/CanvasModel.h"

#include "model/Thumbnails.h"
#include "platform/CanvasPainter.h"

#include <QPainter>

#include <algorithm>

namespace {

// Short finish: no thumbnails (order, visibility and names do not change them).
void shortFinish(CanvasModel &model)
{
    model.bumpLayersRevision();
    model.display();
}

} // namespace

void CanvasModel::newLayer()
{
    dropSelection();
    const CanvasSnapshot before = snapshot();
    // Numbering starts at the current layer count and moves up past names in use: with two layers
    // it tries Layer 2, then Layer 3.
    int n = int(layers.size());
    auto named = [&](int candidate) {
        const QString name = QStringLiteral("Layer ") + QString::number(candidate);
        return std::any_of(layers.begin(), layers.end(), [&](const auto &l) { return l->name == name; });
    };
    while (named(n))
        ++n;
    auto layer = Layer::blank(QStringLiteral("Layer ") + QString::number(n), width, height);
    layer->updateThumbnail();
    insertLayerAboveActive(layer);
    registerUndo(before, QStringLiteral("New Layer"), false);
    refreshAfterEdit();
}

void CanvasModel::duplicateLayer()
{
    dropSelection();
    Layer &source = activeLayer();
    const CanvasSnapshot before = snapshot();
    // The objects are copied with new ids, since edits look an object up by its id.
    QList<MarkObject> objects = source.objects;
    for (MarkObject &object : objects)
        object.id = QUuid::createUuid();
    // Takes the plain pixels rather than the rendered image, because the objects are passed
    // separately and stay editable in the copy.
    auto copy = Layer::fromImage(QUuid::createUuid(), source.name + QStringLiteral(" copy"), source.pixelImage(),
                                 width, height, QPointF(0, 0), source.opacity, source.visible, objects, true);
    insertLayerAboveActive(copy);
    registerUndo(before, QStringLiteral("Duplicate Layer"), false);
    refreshAfterEdit();
}

void CanvasModel::deleteLayer()
{
    // A frame keeps at least one layer.
    if (layers.size() < 2)
        return;
    dropSelection();
    const CanvasSnapshot before = snapshot();
    layers.erase(layers.begin() + m_activeIndex);
    // The layer below becomes active. Deleting the bottom layer leaves index 0, now the layer that
    // was above it.
    setActiveIndex(std::max(0, m_activeIndex - 1));
    registerUndo(before, QStringLiteral("Delete Layer"), false);
    refreshAfterEdit();
}

// Changes which layer is active without registering an undo step.
void CanvasModel::selectLayer(int index)
{
    if (index == m_activeIndex || index < 0 || index >= int(layers.size()))
        return;
    dropSelection();
    // Object edits look only in the active layer, so an object selected on the former layer is let
    // go.
    setSelectedObjectID(std::nullopt);
    // The upper limit is applied again after dropSelection, so the index fits the layers present
    // at this point.
    setActiveIndex(std::min(index, int(layers.size()) - 1));
    shortFinish(*this);
}

// A higher index is nearer the top. The active index follows the moved layer, and a move past
// either end does nothing.
void CanvasModel::moveLayer(bool up)
{
    const int target = m_activeIndex + (up ? 1 : -1);
    if (target < 0 || target >= int(layers.size()))
        return;
    dropSelection();
    const CanvasSnapshot before = snapshot();
    std::swap(layers[std::size_t(m_activeIndex)], layers[std::size_t(target)]);
    setActiveIndex(target);
    registerUndo(before, up ? QStringLiteral("Move Layer Up") : QStringLiteral("Move Layer Down"), false);
    shortFinish(*this);
}

// The target is the layer's index in the finished list: moving 0 to 2 in A B C D gives B C A D.
// The moved layer becomes active even if another one was.
void CanvasModel::reorderLayer(int from, int to)
{
    const int count = int(layers.size());
    if (from == to || from < 0 || from >= count || to < 0 || to >= count)
        return;
    dropSelection();
    const CanvasSnapshot before = snapshot();
    // Holds on to the layer while its slot is erased.
    auto moved = layers[std::size_t(from)];
    layers.erase(layers.begin() + from);
    layers.insert(layers.begin() + to, moved);
    setActiveIndex(to);
    registerUndo(before, QStringLiteral("Reorder Layers"), false);
    shortFinish(*this);
}

// Merges the given layers into one that takes the lowest one's name and sits in the place of the
// highest. The indices must be ascending and distinct: they are drawn in list order, the last is
// taken as the highest, and removal runs backwards.
void CanvasModel::combineLayers(const QList<int> &indices, const QString &actionName)
{
    if (indices.size() < 2)
        return;
    // Every index is checked before anything changes, so one bad index cancels the whole command.
    for (int i : indices)
        if (i < 0 || i >= int(layers.size()))
            return;
    const int last = indices.last();
    dropSelection();
    const CanvasSnapshot before = snapshot();
    QImage composite = Thumbnails::clearedBitmap(width, height);
    {
        CanvasPainter cp(&composite);
        for (int i : indices) {
            Layer &layer = *layers[std::size_t(i)];
            // Each layer's opacity goes into the composite here, which is why the combined layer
            // gets opacity 1; keeping another value would apply it twice.
            cp.painter().setOpacity(layer.opacity);
            CanvasGeometry::drawImage(cp.painter(), QRectF(0, 0, width, height), layer.renderedImage());
        }
    }
    auto combined = Layer::fromImage(QUuid::createUuid(), layers[std::size_t(indices.first())]->name, composite,
                                     width, height, QPointF(0, 0), 1, true, {}, true);
    // Inserting above the highest index leaves all the given indices valid for the removal below.
    layers.insert(layers.begin() + last + 1, combined);
    // Removes from the highest down, so the lower indices still point at their layers.
    for (auto it = indices.rbegin(); it != indices.rend(); ++it)
        layers.erase(layers.begin() + *it);
    // Combining 1 and 3 inserts the result at 4; removing two layers beneath it leaves it at 3 + 1
    // - 2 = 2.
    setActiveIndex(last + 1 - int(indices.size()));
    registerUndo(before, actionName, false);
    refreshAfterEdit();
    setCheckedLayers({});
}

void CanvasModel::combineDown()
{
    if (!canCombineDown())
        return;
    // The lower layer comes first, in the ascending order combineLayers needs.
    combineLayers({m_activeIndex - 1, m_activeIndex}, QStringLiteral("Combine Down"));
}

void CanvasModel::combineVisible()
{
    // Collected from the bottom up, which gives combineLayers its ascending order. Hidden layers
    // stay in the list.
    QList<int> visible;
    for (int i = 0; i < int(layers.size()); ++i)
        if (layers[std::size_t(i)]->visible)
            visible.append(i);
    if (visible.size() < 2)
        return;
    combineLayers(visible, QStringLiteral("Combine Visible"));
}

// Replaces the live layers with one opaque layer. It neither drops the selection nor registers
// undo; combineAll and combineEveryFrame do both around it.
void CanvasModel::flattenActiveFrame()
{
    // The composite must be made while the old layers still exist.
    const QImage composite = flatten(false);
    auto base = Layer::fromImage(QUuid::createUuid(), QStringLiteral("Base Layer"), composite, width, height,
                                 QPointF(0, 0), 1, true, {}, true);
    layers = {base};
    setActiveIndex(0);
}

void CanvasModel::combineAll()
{
    if (layers.size() < 2)
        return;
    dropSelection();
    const CanvasSnapshot before = snapshot();
    flattenActiveFrame();
    registerUndo(before, QStringLiteral("Combine All"), false);
    refreshAfterEdit();
}

void CanvasModel::setLayerVisible(bool visible, int index)
{
    if (index < 0 || index >= int(layers.size()))
        return;
    const CanvasSnapshot before = snapshot();
    layers[std::size_t(index)]->visible = visible;
    registerUndo(before, visible ? QStringLiteral("Show Layer") : QStringLiteral("Hide Layer"), false);
    shortFinish(*this);
}

void CanvasModel::renameLayer(const QString &name, int index)
{
    if (index < 0 || index >= int(layers.size()))
        return;
    Layer &layer = *layers[std::size_t(index)];
    // An empty or unchanged name is ignored without an undo step. Names need not be unique.
    if (name.isEmpty() || name == layer.name)
        return;
    const CanvasSnapshot before = snapshot();
    layer.name = name;
    registerUndo(before, QStringLiteral("Rename Layer"), false);
    shortFinish(*this);
}

// Stores the value as given and redraws, with no undo step and no new layers revision, so it can
// be called repeatedly while the value is changing.
void CanvasModel::setLayerOpacityLive(int index, double opacity)
{
    if (index < 0 || index >= int(layers.size()))
        return;
    layers[std::size_t(index)]->opacity = opacity;
    display();
}

void CanvasModel::turnObjectsIntoPixels()
{
    if (layers.empty() || activeLayer().objects.isEmpty())
        return;
    dropSelection();
    const CanvasSnapshot before = snapshot();
    // Without a path, all of the layer's objects are baked, not just those touching an area.
    activeLayer().bakeObjectsTouching(std::nullopt);
    registerUndo(before, QStringLiteral("Turn Objects into Pixels"), false);
    refreshAfterEdit();
    // The objects are now pixels, so no object id can stay selected.
    setSelectedObjectID(std::nullopt);
}
