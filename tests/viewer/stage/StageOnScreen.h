#pragma once

// A video stage in a real top-level window over a real player, and what the X server shows of
// it: the tests read the screen, not the surface's own copy of the frame.
#include "viewer/MediaPlayback.h"
#include "viewer/stage/VideoStage.h"

#include <QImage>
#include <QWidget>

#include <memory>

struct StageOnScreen {
    explicit StageOnScreen(const std::shared_ptr<VideoPlayback> &playback, QSize size = QSize(800, 500));
    ~StageOnScreen();

    // The screen's pixels where the surface paints the video's frame (null before a frame).
    QImage frameOnScreen() const;
    // The grey clips' frame number on screen, read beside the overlays (-1 when none reads).
    int frameNumberOnScreen(int count = 60) const;

    std::unique_ptr<QWidget> window;
    QWidget *canvas = nullptr;
    VideoStage *stage = nullptr;
    int edits = 0;
};

// The source PictureFile::open reads for the file (empty on failure, which fails the test).
VideoSource videoSourceOf(const QString &path);
// A real player of the source, once it is ready.
std::shared_ptr<MediaPlayback> readyMediaPlayback(const VideoSource &source);
