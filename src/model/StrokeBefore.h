#pragma once

#include "model/CanvasSnapshot.h"

#include <QUuid>

#include <memory>

class CanvasModel;
class TileKeeper;

// The picture at the press of a drag that paints on the active layer in steps (erasing,
// spraying, a stroke laid down at the release): everything but that layer's pixels is taken at
// the press; those are kept tile by tile as the drag writes them, so the press copies no bitmap.
class StrokeBefore {
public:
    StrokeBefore() = default;
    explicit StrokeBefore(CanvasModel &model);

    // The whole before-state, for the drag's undo step; the layer stops keeping tiles.
    CanvasSnapshot finish(CanvasModel &model) const;

private:
    CanvasSnapshot m_snapshot;
    std::shared_ptr<TileKeeper> m_keeper;  // none when the layer's pixels are in the snapshot
    QUuid m_layer;
};
