#pragma once

#include "model/LayerSnapshot.h"
#include "platform/Result.h"

#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPoint>
#include <QRect>
#include <QSet>
#include <QSize>
#include <QTransform>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <semaphore>

class QPainter;
class TileKeeper;
struct FloatingSelection;

// A live, editable layer of the frame being edited: a bitmap, the objects on it, cached images,
// a thumbnail and a version drawn from the process-wide counter. Belongs to one thread at a
// time (normally the main thread); shared by pointer, identified by `id`.
class Layer : public std::enable_shared_from_this<Layer> {
public:
    // A cleared layer of width × height (each at least 1), visible, opacity 1, fresh version.
    static std::shared_ptr<Layer> blank(const QString &name, int width, int height);
    // A layer of the canvas size holding the snapshot's pixels drawn at (0, 0) at their own
    // size, its objects and its id, name, visibility and opacity.
    static std::shared_ptr<Layer> fromSnapshot(const LayerSnapshot &snapshot, int width, int height);
    // A layer whose pixels are decoded on a background queue; every reader waits for them.
    static std::shared_ptr<Layer> decodingInBackground(const LayerSnapshot &snapshot);
    // A layer of width × height with `image` drawn at `origin` (canvas coordinates) at its own
    // size; a blank thumbnail placeholder when asked.
    static std::shared_ptr<Layer> fromImage(const QUuid &id, const QString &name, const QImage &image,
                                            int width, int height, QPointF origin, double opacity,
                                            bool visible, const QList<MarkObject> &objects,
                                            bool placeholderThumbnail);

    ~Layer();

    QUuid id;
    QString name;
    bool visible = true;
    double opacity = 1;
    QList<MarkObject> objects;  // bottom to top; writers call objectsDidChange()
    QImage thumbnail;           // null when none

    QSize size() const { return m_size; }
    std::int64_t version() const { return m_version; }
    bool isDecoding() const { return m_decoding != nullptr; }
    // Why a background decode gave no pixels (the layer is then cleared); none after a good one.
    const std::optional<Error> &decodeError() const { return m_decodeError; }

    // The pixels, for reading (finishes a pending decode).
    const QImage &backing();
    // The pixels, for writing: caches are dropped first so no needless copy is made. Call
    // pixelsDidChange() after writing. The second form says where the write lands (memory rows,
    // y down), so a drag's tile keeper copies only the tiles there.
    QImage &backingForWriting();
    QImage &backingForWriting(const QRect &area);

    // A drag that writes in steps keeps the before-state here; the layer stops telling it when
    // the keeper goes.
    void setTileKeeper(std::weak_ptr<TileKeeper> keeper) { m_keeper = std::move(keeper); }

    QImage pixelImage();
    QImage renderedImage();
    LayerSnapshot snapshot();

    void pixelsDidChange();
    void objectsDidChange();
    void finishDecoding();

    void drawObjects(const QSet<int> &indices, QPainter &painter) const;
    void bakeObjects(QSet<int> indices);
    // Bakes every object whose area (margin 0) united with its backing touches `path` (under the
    // winding rule); every object when no path is given.
    void bakeObjectsTouching(const std::optional<QPainterPath> &path);
    void updateThumbnail(const FloatingSelection *floating = nullptr);
    // The indexes of objects whose outline (area with margin 0 joined with the backing)
    // intersects `path` under the winding rule.
    QSet<int> indicesTouching(const QPainterPath &path) const;
    // Stamps a floating selection's pixels into the bitmap and places its objects (mapped to
    // the canvas) on top; objects that cannot follow the mapping flatten the whole selection.
    void stampFloating(const FloatingSelection &floating);

    // Turns the layer into a new geometry: objects follow `transform` (those that cannot are
    // baked first), and `draw` paints the old pixels into a cleared bitmap of the new size on a
    // painter in canvas coordinates.
    using RemapStep = std::function<void(QPainter &painter, const QImage &old, bool isBottom)>;
    void remap(bool isBottom, const QTransform &transform, int newWidth, int newHeight, const RemapStep &draw);

    // Replaces the whole bitmap (a size change): caches dropped, fresh version.
    void replaceBacking(const QImage &bitmap);

private:
    struct Decoding {
        QImage image;
        std::binary_semaphore done{0};
        QImage result;
    };

    Layer() = default;
    void drawVersion();

    QImage m_backing;  // null only while a decode is pending
    QSize m_size;
    std::shared_ptr<Decoding> m_decoding;
    QImage m_cachedPixels;
    QImage m_cachedImage;
    std::int64_t m_version = 0;
    std::optional<Error> m_decodeError;
    std::weak_ptr<TileKeeper> m_keeper;
};
