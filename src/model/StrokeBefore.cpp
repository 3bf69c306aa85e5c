#include "model/StrokeBefore.h"

#include "model/CanvasModel.h"
#include "model/TileKeeper.h"

namespace {

LayerSnapshot *entryOf(CanvasSnapshot &snapshot, const QUuid &layer)
{
    if (snapshot.activeFrame < 0 || snapshot.activeFrame >= snapshot.frames.size())
        return nullptr;
    for (LayerSnapshot &entry : snapshot.frames[snapshot.activeFrame].layers)
        if (entry.id == layer)
            return &entry;
    return nullptr;
}

} // namespace

StrokeBefore::StrokeBefore(CanvasModel &model) : m_snapshot(model.snapshot())
{
    Layer &layer = model.activeLayer();
    // A layer still decoding keeps its pixels in the snapshot, as any other step does.
    if (layer.isDecoding())
        return;
    LayerSnapshot *entry = entryOf(m_snapshot, layer.id);
    if (!entry || entry->pixels.isNull() || entry->pixels.size() != layer.size())
        return;
    m_layer = layer.id;
    m_keeper = std::make_shared<TileKeeper>(layer.size());
    layer.setTileKeeper(m_keeper);
    entry->pixels = QImage();  // shared no longer, so the drag's first write copies no bitmap
}

CanvasSnapshot StrokeBefore::finish(CanvasModel &model) const
{
    CanvasSnapshot before = m_snapshot;
    if (!m_keeper)
        return before;
    LayerSnapshot *entry = entryOf(before, m_layer);
    for (const auto &layer : model.layers)
        if (layer->id == m_layer) {
            layer->setTileKeeper({});
            if (entry)
                entry->pixels = m_keeper->before(layer->backing());
        }
    return before;
}
