#pragma once

#include <QSizeF>
#include <QUrl>

// A video to show: where it is, its display size (rotation applied), its length in seconds and
// its frame rate.
struct VideoSource {
    QUrl url;
    QSizeF size;
    double duration = 0;
    double fps = 30;

    bool operator==(const VideoSource &) const = default;
};
