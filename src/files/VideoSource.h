#pragma once

#include <QSizeF>
#include <QUrl>

// A video to show: where it is, its display size (rotation applied), its length in seconds, its
// frame rate, and whether its header says its samples span the full range (a player may not
// tell).
struct VideoSource {
    QUrl url;
    QSizeF size;
    double duration = 0;
    double fps = 30;
    bool fullRange = false;

    bool operator==(const VideoSource &) const = default;
};
