#pragma once

#include "model/CanvasSnapshot.h"

#include <QRect>
#include <QUuid>

#include <cstdint>
#include <optional>
#include <vector>

class CanvasModel;

// The before-state of one undo step, holding only what the step changed.
//
// A step is registered right after its change, and it is undone only when the model is back in
// the state the step left (every later step undone first). So each layer bitmap of the
// before-state that has a live counterpart (the same frame and layer, the same size) keeps only
// the rectangles where it differs from the live bitmap, and is rebuilt at undo as the live bitmap
// with those rectangles put back. A fingerprint of the live bitmap taken at registration guards
// the rule: a bitmap changed outside the undo system is caught (an assertion in debug builds)
// instead of being silently mixed into the rebuilt one. Bitmaps with no live counterpart, and
// those that differ almost everywhere (a resize, a rotation, an adjustment of the whole layer),
// are kept whole. The selection mask is kept the same way against the live mask.
class UndoRecord {
public:
    UndoRecord() = default;
    UndoRecord(const CanvasSnapshot &before, CanvasModel &live);

    // The before-state as it was registered, rebuilt on the model in the state the step left.
    CanvasSnapshot rebuild(CanvasModel &live) const;

    // The bytes this record holds beyond what it shares with the live model.
    qint64 cost() const { return m_cost; }

    // Whether every kept bitmap is whole (nothing to rebuild from the live model).
    bool isWhole() const { return m_deltas.empty(); }

    // Tiles of this size are compared; the parts kept are the changed rectangle of each tile.
    static constexpr int tile = 64;

    // How many rebuilds found a live bitmap other than the one their step left (a change made
    // outside the undo system); each also asserts in debug builds.
    static int guardFailures();

    // A fast fingerprint of a bitmap's bytes.
    static std::uint64_t fingerprint(const QImage &image);

private:
    struct Patch {
        QRect rect;     // in the bitmap's rows (y down)
        QImage pixels;  // the before-state's pixels of `rect`
    };
    struct Delta {
        int frame = 0;
        int layer = 0;
        QUuid layerId;
        QSize size;
        qint64 liveKey = 0;  // the live bitmap's cache key at registration
        std::uint64_t liveFingerprint = 0;
        std::vector<Patch> patches;
    };

    // Keeps in `delta` what `before` has that `now` has not; false when that is nearly all.
    bool keepChanges(const QImage &before, const QImage &now, Delta &delta);
    static QImage putBack(QImage now, const Delta &delta, QImage::Format format);

    CanvasSnapshot m_skeleton;  // the before-state without the bitmaps of the deltas
    std::vector<Delta> m_deltas;
    std::optional<Delta> m_selectionDelta;
    qint64 m_cost = 0;
};
