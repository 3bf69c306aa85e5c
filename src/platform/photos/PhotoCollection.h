#pragma once

#include <QList>
#include <QString>

// The smart albums the library keeps by itself, with their subtype numbers.
enum class PhotoSmartSubtype {
    panoramas = 201,
    videos = 202,
    favorites = 203,
    recentlyAdded = 206,
    bursts = 207,
    selfies = 210,
    screenshots = 211,
    depthEffect = 212,
    livePhotos = 213,
};

enum class PhotoCollectionKind { smartAlbum, album, folder };

// A smart album, a user's album or a folder of albums. Folders hold their collections in
// `children`, in order; albums and smart albums have none.
struct PhotoCollection {
    QString localIdentifier;   // "smart/<subtype>", "album/<UUID>" or "folder/<UUID>"
    PhotoCollectionKind kind = PhotoCollectionKind::album;
    QString title;             // empty when the album has none
    int smartSubtype = 0;
    QList<PhotoCollection> children;

    bool operator==(const PhotoCollection &) const = default;
};

// The title a smart album shows ("Favorites", "Recently Added", …); empty for another number.
QString photoSmartAlbumTitle(PhotoSmartSubtype subtype);
