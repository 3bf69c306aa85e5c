#pragma once

#include "objects/MarkObject.h"
#include "platform/CostCache.h"

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QUuid>

#include <memory>
#include <optional>

// Drawing objects with their shadows, and the two process-wide caches behind it. Painters are
// in y-up canvas coordinates (see CanvasPainter); their state is the same afterwards.

// Draws the object's cached shadow (rendered on a miss) into its rectangle with smooth
// interpolation, then the object. Every caller that shows an object draws it through here.
void drawWithShadow(QPainter &painter, const MarkObject &object);

// The decoded picture for encoded bytes, decoded once and shared by every object with equal
// bytes. None when the bytes do not decode (nothing is stored, so a later call tries again) or
// declare more than pictureDecodeMaxPixels pixels, which is refused before decoding; and, in a
// window's paint, while it is still being decoded (see ObjectPictures).
std::optional<QImage> cachedPicture(const QByteArray &bytes);

// Far above the pictures objects carry (stamps are at most 1024 pixels a side, a loupe's
// picture is as wide as its lens), yet small enough that a hostile header cannot make us
// allocate absurdly.
inline constexpr qint64 pictureDecodeMaxPixels = qint64(1) << 25;

// The shadow cache: object id → the shadow of one version of that object, at most 128 MiB of
// pixels (4 bytes a pixel). Safe from any thread; entries may go at any time.
using ShadowCache = CostCache<QUuid, std::shared_ptr<const MarkObject::DrawnShadow>>;
ShadowCache &shadowCache();
inline constexpr qint64 shadowCacheCostLimit = qint64(128) << 20;

// The picture cache: encoded bytes → decoded picture, bounded by decoded bytes. Every loupe
// move makes new picture bytes, so without a bound it would only grow.
using PictureCache = CostCache<QByteArray, QImage>;
PictureCache &pictureCache();
inline constexpr qint64 pictureCacheCostLimit = qint64(256) << 20;

// How many shadows have been rendered in this process (for checking that the cache is used).
qint64 shadowRenderCount();
