#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPalette>
#include <QRect>
#include <QSet>
#include <QString>

class QPainter;

// What a grid cell shows of its photo besides the picture: the favourite's heart and a
// video's length.
struct PhotoThumbFacts {
    bool favorite = false;
    bool video = false;
    double duration = 0;  // seconds

    bool operator==(const PhotoThumbFacts &) const = default;
};

// One cell of the Photos Library grid, painted: the placeholder (the window text at 10 %),
// the thumbnail filling the square, the outline in the accent (3 wide when selected), the
// heart of a favourite at the bottom right and a video's symbol and length at the bottom
// left, white on a soft black shadow.
namespace PhotoThumb {

// Thumbnails already scaled to the cells they fill, so a frame only copies them. Bounded by
// their bytes; a thumbnail or cell size not seen before is scaled once.
class ScaledCache {
public:
    // The thumbnail at `pixels`, from the cache or scaled now.
    QImage scaled(const QImage &thumbnail, const QSize &pixels);

private:
    QCache<QString, QImage> m_images{64 << 20};
};

// `cache`, when given, keeps the scaled thumbnails for the next frames.
void paint(QPainter &painter, const QRect &cell, const QImage &thumbnail, bool selected, const PhotoThumbFacts *facts,
           const QPalette &palette, ScaledCache *cache = nullptr);

// The placeholder's colour.
QColor placeholderColor(const QPalette &palette);

} // namespace PhotoThumb

// The facts of the cells in view, read off the main thread: a cell asks for its photo's as it
// comes into view, and `arrived` tells when a batch is in. The facts of an asset are kept
// until `clear` (the pictures were fetched again).
class PhotoThumbFactsCache : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The facts known of the asset, none while they are read.
    const PhotoThumbFacts *find(const QString &assetId) const;
    // Reads the asset's facts on a worker unless they are known or on their way.
    void want(const QString &assetId);
    void clear();

Q_SIGNALS:
    void arrived();

private:
    void readWanted();

    QHash<QString, PhotoThumbFacts> m_facts;
    QSet<QString> m_asked;
    QStringList m_wanted;
    int m_generation = 0;
};
