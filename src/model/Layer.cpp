/*
 * Holds a layer's live pixels together with the objects drawn above them, and keeps cached images
 * of both. Pixels may still be decoding in the background, so access to them goes through
 * finishDecoding, which waits for the result. Writers take the backing, paint, and then call
 * pixelsDidChange or objectsDidChange, which drop stale caches and draw a new version. Baking
 * paints objects into the pixels, and stamping and remapping build on it for objects that cannot
 * stay objects.
 */
#include "model/Layer.h"

#include "model/TileKeeper.h"

#include "model/FloatingSelection.h"
#include "model/ObjectPainting.h"
#include "model/Thumbnails.h"
#include "model/LayerVersion.h"
#include "objects/ObjectPictures.h"
#include "objects/ObjectShapes.h"
#include "platform/CanvasPainter.h"
#include "platform/Dispatch.h"
#include "platform/MappedPixels.h"

#include <QPainter>
#include <QPointer>

#include <algorithm>

namespace {

// An image already in the layer format is shared, not copied; others are converted.
QImage asBitmap(const QImage &image)
{
    return image.format() == QImage::Format_RGBA8888_Premultiplied
        ? image
        : image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
}

} // namespace

Layer::~Layer() = default;

// Callers compare versions to learn whether anything changed: removeBackground restores the layer
// only when baking has moved the version on.
void Layer::drawVersion()
{
    m_version = LayerVersion::next();
}

std::shared_ptr<Layer> Layer::blank(const QString &name, int width, int height)
{
    std::shared_ptr<Layer> layer(new Layer);
    layer->id = QUuid::createUuid();
    layer->name = name;
    layer->m_backing = Thumbnails::clearedBitmap(width, height);
    layer->m_size = layer->m_backing.size();
    layer->drawVersion();
    return layer;
}

std::shared_ptr<Layer> Layer::fromSnapshot(const LayerSnapshot &snapshot, int width, int height)
{
    std::shared_ptr<Layer> layer(new Layer);
    layer->id = snapshot.id;
    layer->name = snapshot.name;
    layer->visible = snapshot.visible;
    layer->opacity = snapshot.opacity;
    layer->objects = snapshot.objects;
    const int w = std::max(1, width), h = std::max(1, height);
    if (snapshot.pixels.size() == QSize(w, h)) {
        // Same size: share the snapshot's pixels; the first write detaches.
        layer->m_backing = asBitmap(snapshot.pixels);
    } else {
        // Drawn at the origin at its own size: bottom-left aligned in canvas terms.
        layer->m_backing = Thumbnails::clearedBitmap(w, h);
        CanvasPainter cp(&layer->m_backing);
        CanvasGeometry::drawImage(cp.painter(),
                                  QRectF(0, 0, snapshot.pixels.width(), snapshot.pixels.height()),
                                  snapshot.pixels, false);
    }
    layer->m_size = layer->m_backing.size();
    layer->drawVersion();
    return layer;
}

// Returns at once with the size known and the pixels pending. The job and the layer share a
// Decoding record, and whoever needs the pixels first waits on its semaphore.
std::shared_ptr<Layer> Layer::decodingInBackground(const LayerSnapshot &snapshot)
{
    std::shared_ptr<Layer> layer(new Layer);
    layer->id = snapshot.id;
    layer->name = snapshot.name;
    layer->visible = snapshot.visible;
    layer->opacity = snapshot.opacity;
    // Taken from the image's header size, so the layer can be measured without waiting; at least 1
    // × 1.
    layer->m_size = snapshot.pixels.size().expandedTo(QSize(1, 1));
    auto decoding = std::make_shared<Decoding>();
    decoding->image = snapshot.pixels;
    layer->m_decoding = decoding;
    layer->drawVersion();

    // A weak reference, so that a running job does not keep a discarded layer alive.
    std::weak_ptr<Layer> weak = layer;
    Dispatch::async(Dispatch::Priority::userInitiated, [decoding, weak] {
        try {
            QImage bitmap = Thumbnails::clearedBitmap(decoding->image.width(), decoding->image.height());
            if (!bitmap.isNull()) {
                QPainter p(&bitmap);
                p.setCompositionMode(QPainter::CompositionMode_Source);
                p.drawImage(0, 0, decoding->image);
            }
            decoding->result = bitmap;
        } catch (...) {
            decoding->result = QImage();
        }
        // Every reader waits on this, so it is signalled whatever happened above.
        decoding->done.release();
        // The completion on the main thread adopts the result unless a reader already did.
        Dispatch::toMain([decoding, weak] {
            // A reader that came first has already reset m_decoding, so the comparison fails and
            // the adopted pixels, which may have been edited since, are left alone.
            if (auto strong = weak.lock(); strong && strong->m_decoding == decoding)
                strong->finishDecoding();
        });
    });
    return layer;
}

// The image is drawn at its own size with its lower left corner at the origin given. Parts beyond
// the canvas are lost, and uncovered parts stay transparent.
std::shared_ptr<Layer> Layer::fromImage(const QUuid &id, const QString &name, const QImage &image,
                                        int width, int height, QPointF origin, double opacity,
                                        bool visible, const QList<MarkObject> &objects,
                                        bool placeholderThumbnail)
{
    std::shared_ptr<Layer> layer(new Layer);
    layer->id = id;
    layer->name = name;
    layer->opacity = opacity;
    layer->visible = visible;
    layer->m_backing = Thumbnails::clearedBitmap(width, height);
    layer->m_size = layer->m_backing.size();
    if (!image.isNull()) {
        CanvasPainter cp(&layer->m_backing);
        CanvasGeometry::drawImage(cp.painter(), QRectF(origin, QSizeF(image.size())), image, false);
    }
    layer->objects = objects;
    layer->drawVersion();
    if (placeholderThumbnail)
        layer->thumbnail = Thumbnails::blankThumbnail(width, height);
    return layer;
}

void Layer::finishDecoding()
{
    if (!m_decoding)
        return;
    // A reference of its own keeps the record alive once m_decoding is reset below.
    const auto decoding = m_decoding;
    decoding->done.acquire();
    decoding->done.release();  // later waits pass at once
    m_decoding.reset();
    if (decoding->result.isNull()) {
        // The pixels could not be had: the layer stays usable, cleared, and says why.
        m_decodeError = Error::make(ErrorCode::fileReadUnknown,
                                    QStringLiteral("The layer “%1” could not be read into memory.").arg(name));
        m_backing = Thumbnails::clearedBitmap(m_size.width(), m_size.height());
    } else {
        m_backing = decoding->result;
        m_size = m_backing.size();
    }
    m_cachedPixels = QImage();
    m_cachedImage = QImage();
}

// Can block until a background decoding has finished.
const QImage &Layer::backing()
{
    finishDecoding();
    return m_backing;
}

// Clears the caches but draws no version, so the caller has to call pixelsDidChange after writing.
QImage &Layer::backingForWriting()
{
    finishDecoding();
    // The cached image shares its memory with the backing. Were it still held, the first write
    // would detach and copy the whole bitmap.
    m_cachedPixels = QImage();
    m_cachedImage = QImage();
    // The keeper has to see the pixels before the caller changes them.
    if (const std::shared_ptr<TileKeeper> keeper = m_keeper.lock())
        keeper->keepAll(m_backing);
    // A write that may reach every pixel copies a mapped picture once into memory of its own,
    // so that the mapping can go rather than stay beside a copy of each of its pages.
    if (MappedPixels::holds(m_backing))
        m_backing = m_backing.copy();
    return m_backing;
}

QImage &Layer::backingForWriting(const QRect &area)
{
    finishDecoding();
    m_cachedPixels = QImage();
    m_cachedImage = QImage();
    // As in the full version, the keeper comes before the write, but is given only the area about
    // to change. The caller must stay inside that area.
    if (const std::shared_ptr<TileKeeper> keeper = m_keeper.lock())
        keeper->keep(m_backing, area);
    // Pixels in a decoder's mapping, owned by this layer alone, are written where they lie: only
    // the pages the write reaches are copied.
    MappedPixels::makeWritableInPlace(m_backing);
    return m_backing;
}

void Layer::replaceBacking(const QImage &bitmap)
{
    // A pending decoding is settled first; otherwise its completion would later overwrite the new
    // bitmap.
    finishDecoding();
    m_backing = asBitmap(bitmap);
    m_size = m_backing.size();
    pixelsDidChange();
}

// Shares the backing without copying pixels. The cache goes as soon as a write is asked for, so an
// image handed out earlier keeps the old content.
QImage Layer::pixelImage()
{
    if (m_cachedPixels.isNull())
        m_cachedPixels = backing();
    return m_cachedPixels;
}

// Without objects this is the plain pixel image. Otherwise the objects are drawn over it once, and
// the result is reused until pixels or objects change.
QImage Layer::renderedImage()
{
    if (objects.isEmpty())
        return pixelImage();
    if (!m_cachedImage.isNull())
        return m_cachedImage;
    const ObjectPictures::Misses misses;
    QImage rendered = snapshot().renderedImage();
    // Drawn by a screen paint without a picture still on its way: kept for nothing.
    if (!misses.any())
        m_cachedImage = rendered;
    return rendered;
}

LayerSnapshot Layer::snapshot()
{
    return LayerSnapshot{id, name, visible, opacity, pixelImage(), objects};
}

void Layer::pixelsDidChange()
{
    m_cachedPixels = QImage();
    m_cachedImage = QImage();
    drawVersion();
}

// The plain pixel cache stays valid, since objects are not part of it; only the image with objects
// drawn in is dropped.
void Layer::objectsDidChange()
{
    m_cachedImage = QImage();
    drawVersion();
}

void Layer::drawObjects(const QSet<int> &indices, QPainter &painter) const
{
    ObjectPainting::drawObjects(painter, objects, indices);
}

// Draws the chosen objects into the pixels and removes them from the list.
void Layer::bakeObjects(QSet<int> indices)
{
    // An empty set leaves the version as it was, which lets callers see that nothing was baked.
    if (indices.isEmpty())
        return;
    // Baked objects end up beneath the ones that remain, which would change the stacking where
    // they overlap, so the set may grow before anything is drawn.
    indices = expandOverlappingObjects(indices, objects);
    {
        QImage &bitmap = backingForWriting();
        CanvasPainter cp(&bitmap);
        drawObjects(indices, cp.painter());
    }
    pixelsDidChange();
    QList<MarkObject> kept;
    for (int i = 0; i < objects.size(); ++i)
        if (!indices.contains(i))
            kept.append(objects[i]);
    objects = kept;
    objectsDidChange();
}

// Goes from cheap tests to dear ones: bounds that miss the probe rule an object out, bounds inside
// the probe accept it, and only the rest have their exact area built.
QSet<int> Layer::indicesTouching(const QPainterPath &path) const
{
    QPainterPath probe = path;
    // With the winding rule, parts of a path that overlap in the same direction count as inside,
    // where the odd-even rule would leave holes.
    probe.setFillRule(Qt::WindingFill);
    const QRectF probeBounds = probe.boundingRect();
    QSet<int> chosen;
    for (int i = 0; i < objects.size(); ++i) {
        // The exact region of a curved shape can take milliseconds to build; its painted bounds
        // hold all of it (and its backing): a probe that misses them misses the object, and one
        // that holds them touches it.
        const QRectF bounds = objects[i].paintedBounds();
        if (bounds.isEmpty() || !bounds.intersects(probeBounds))
            continue;
        if (probe.contains(bounds)) {
            chosen.insert(i);
            continue;
        }
        QPainterPath area = objects[i].area(0);
        area.setFillRule(Qt::WindingFill);
        bool touches = probe.intersects(area);
        if (!touches)
            if (const auto backing = objects[i].backingPath()) {
                QPainterPath b = *backing;
                b.setFillRule(Qt::WindingFill);
                touches = probe.intersects(b);
            }
        if (touches)
            chosen.insert(i);
    }
    return chosen;
}

// No path at all means that the whole object list is baked, unlike an empty path, which has no
// area to touch anything.
void Layer::bakeObjectsTouching(const std::optional<QPainterPath> &path)
{
    if (!path) {
        QSet<int> all;
        for (int i = 0; i < objects.size(); ++i)
            all.insert(i);
        bakeObjects(all);
        return;
    }
    bakeObjects(indicesTouching(*path));
}

// Puts floating content down for good. Its image becomes pixels, while its objects are mapped to
// the canvas and stay objects if each of them can take the mapping.
void Layer::stampFloating(const FloatingSelection &original)
{
    FloatingSelection floating = original;
    QList<MarkObject> placed;
    const QTransform toCanvas = floating.imageToCanvas();
    for (const MarkObject &object : floating.objects) {
        const auto mapped = object.applying(toCanvas);
        if (!mapped) {
            // One object that cannot be mapped turns them all into pixels. Keeping those mapped so
            // far would show them twice, so that list is emptied.
            floating = floating.flattened();
            placed.clear();
            break;
        }
        placed.append(*mapped);
    }
    QPainterPath rectPath;
    rectPath.addRect(floating.rect);
    // Objects are shown above pixels, so the layer's own objects under the rectangle are baked
    // first. Otherwise they would cover the content being put down on top of them.
    bakeObjects(indicesTouching(rectPath));
    // Those that could be mapped are appended below; drawing them here as well would paint them
    // twice.
    floating.objects.clear();
    {
        CanvasPainter cp(&backingForWriting());
        floating.draw(cp.painter());
    }
    pixelsDidChange();
    if (!placed.isEmpty()) {
        // Appended at the end, which puts them above the layer's other objects.
        objects.append(placed);
        objectsDidChange();
    }
}

void Layer::updateThumbnail(const FloatingSelection *floating)
{
    const QSize size = Thumbnails::sizeFor(m_size.width(), m_size.height());
    QImage out = Thumbnails::clearedBitmap(size.width(), size.height());
    {
        CanvasPainter cp(&out);
        // The drawing below is in layer units. For a layer 1120 wide with a thumbnail 112 wide,
        // the horizontal scale is 0.1. The floating content goes through the same scale and so
        // lands in its place.
        cp.painter().scale(double(size.width()) / m_size.width(), double(size.height()) / m_size.height());
        CanvasGeometry::drawImage(cp.painter(), QRectF(0, 0, m_size.width(), m_size.height()), renderedImage());
        if (floating)
            floating->draw(cp.painter());
    }
    thumbnail = out;
}

// Moves the layer to a new canvas size: the caller's step redraws the pixels, and the transform is
// applied to the objects.
void Layer::remap(bool isBottom, const QTransform &transform, int newWidth, int newHeight, const RemapStep &draw)
{
    QSet<int> unmappable;
    for (int i = 0; i < objects.size(); ++i)
        if (!objects[i].applying(transform))
            unmappable.insert(i);
    // Objects that cannot take the transform are baked before the old pixels are read below, so
    // the redraw carries them along.
    bakeObjects(unmappable);
    QList<MarkObject> mapped;
    for (const MarkObject &object : objects)
        if (const auto turned = object.applying(transform))
            mapped.append(*turned);
    // Fetching the pixels also settles any pending decoding, which would otherwise replace the new
    // backing later.
    const QImage old = pixelImage();
    QImage bitmap = Thumbnails::clearedBitmap(newWidth, newHeight);
    {
        CanvasPainter cp(&bitmap);
        draw(cp.painter(), old, isBottom);
    }
    m_backing = bitmap;
    m_size = bitmap.size();
    pixelsDidChange();
    objects = mapped;
    objectsDidChange();
}
