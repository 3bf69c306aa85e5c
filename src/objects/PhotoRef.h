#pragma once

#include <QString>

// A photo of the photo library: the asset's identifier and the album it was reached through
// ("all" for the whole library). A plain value; two references are equal when both
// identifiers are.
struct PhotoRef {
    QString asset;
    QString album;

    bool operator==(const PhotoRef &other) const = default;
};
