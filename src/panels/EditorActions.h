#pragma once

#include "model/Adjustment.h"

#include <functional>
#include <optional>

class QMenu;

// The closures through which the view tree reaches its window, held by value. The window fills
// them (each holding the window weakly, doing nothing once it is gone); an entry the window has
// not filled is empty, so callers test it before calling.
struct EditorActions {
    // Zooms about the visible centre; the zoom stops following the window size.
    std::function<void(double zoom)> setZoom;
    // Follows the window size or not; on fits now, growing or shrinking the picture.
    std::function<void(bool fits)> setFitsWindow;
    // Fits again under the Zoom to Fit and Shrink to Fit settings.
    std::function<void()> fitAgain;
    // The Open panel.
    std::function<void()> openPicture;
    // The folder chooser, then browsing.
    std::function<void()> browseFolder;
    // Viewer mode on or off.
    std::function<void(bool viewing)> setViewing;
    // Steps through the folder or album in viewer mode.
    std::function<void(int step)> browse;
    std::function<void()> resizeImage;
    std::function<void()> resizeCanvas;
    // Starts or stops the frame animation.
    std::function<void()> togglePlay;
    // The export sheet (the window's export action; "export" is taken by the language).
    std::function<void()> exportImage;
    // Previews an adjustment (final false), or ends adjusting, applying it when given.
    using AdjustAction = std::function<void(const std::optional<Adjustment> &adjustment, bool final)>;
    AdjustAction adjust;
    // The canvas context menu (the video menu while a video shows); the caller deletes it.
    std::function<QMenu *()> videoMenu;
    // Edit This Frame of a video.
    std::function<void()> editFrame;
};
