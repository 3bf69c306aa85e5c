/*
 * Gives each smart album subtype its fixed English title.
 */
#include "platform/photos/PhotoCollection.h"

QString photoSmartAlbumTitle(PhotoSmartSubtype subtype)
{
    // There is no default label, so compilers that check enum switches can warn when a new subtype
    // lacks a title.
    switch (subtype) {
    case PhotoSmartSubtype::favorites: return QStringLiteral("Favorites");
    case PhotoSmartSubtype::recentlyAdded: return QStringLiteral("Recently Added");
    case PhotoSmartSubtype::screenshots: return QStringLiteral("Screenshots");
    case PhotoSmartSubtype::selfies: return QStringLiteral("Selfies");
    case PhotoSmartSubtype::panoramas: return QStringLiteral("Panoramas");
    case PhotoSmartSubtype::livePhotos: return QStringLiteral("Live Photos");
    case PhotoSmartSubtype::depthEffect: return QStringLiteral("Portrait");
    case PhotoSmartSubtype::bursts: return QStringLiteral("Bursts");
    case PhotoSmartSubtype::videos: return QStringLiteral("Videos");
    }
    // Reached by a number cast to the enum that no case lists, such as 204.
    return {};
}
