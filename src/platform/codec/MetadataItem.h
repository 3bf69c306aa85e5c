#pragma once

#include <QString>

// One visible metadata tag as the Info tab lists it. Its identity is its path.
struct MetadataItem {
    QString path;   // XMP path, e.g. "dc:title"
    QString value;  // display text
    bool editable = false;

    bool operator==(const MetadataItem &) const = default;
};
