#pragma once

#include <QList>
#include <QSize>
#include <QString>

// Bounds the threads of the video decoders in the player's GStreamer pipelines. FFmpeg's
// decoders there thread by frames, one thread a core unless told otherwise, and every thread
// holds the frame it decodes and the frames that one refers to: on a machine of many cores a
// 1080p H.264 stream kept some fifty frame buffers (150 MB) for a picture four threads decode in
// time. Each decoder is given the threads its stream's pixel rate needs, read from the caps it
// is first given.
//
// The program links no GStreamer: the hook goes into the library Qt's back end has loaded.
class PlayerDecoderThreads {
public:
    // Hooks every bin the process makes from now on, once; false while GStreamer is not loaded
    // (the first player loads it) or lacks what the hook uses. Any thread.
    static bool install();

    // The threads for a stream of that frame size and rate (0 when unknown) on a machine of
    // `cores`: two, and one more for each 15 frames a second of 1080p, at most the cores (and
    // FFmpeg's 16), at least two.
    static int threadsFor(QSize frame, double fps, int cores);

    struct Tuned {
        QString decoder;
        QSize frame;
        double fps = 0;
        int threads = 0;
    };
    // The decoders given their threads so far, oldest first (at most the last 64). Any thread.
    static QList<Tuned> tuned();
};
