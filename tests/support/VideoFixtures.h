#pragma once

// Small video clips made by ffmpeg the first time a test binary asks for one, and kept for the
// rest of its run. The grey clips' frames name themselves: frame N is flat grey at luma
// 28 + (N × 53 mod 200), with a white box in the top-left corner for orientation.

#include <QColor>
#include <QImage>
#include <QList>
#include <QString>

#include <optional>

namespace VideoFixtures {

enum class Clip {
    grey30Mp4,      // H.264 in MP4, 320 × 240, 30 fps, 2 s (frames 0 … 59), B-frames
    grey30Webm,     // the same in VP9 and WebM
    grey30HdMp4,    // grey30Mp4 at 1920 × 1080 with one key frame: every exact seek decodes from it
    bframes25Mp4,   // H.264 in MP4, 320 × 240, 25 fps, 2 s, key frames 1 s apart, B-frames
    rotatedMp4,     // 192 × 108, 30 fps, 4 s, with a display matrix turning it a quarter
    portraitMp4,    // natural 1920 × 1080, a quarter turn: shown 1080 × 1920, 0.2 s
    soundMp4,       // grey30Mp4 with an AAC sound track
    minuteMp4,      // 60 s, 64 × 48, 5 fps
    hourMp4,        // 3725 s, 16 × 16, one frame a second
    almostMinuteMp4,// 59.9 s, 16 × 16
    audioOnlyMov,   // AAC in QuickTime, no video
    huge8kMp4,      // 7680 × 4320, one frame
    ntscMp4,        // 30000/1001 fps, 16 × 16
    slowMp4,        // 1.5 fps, 16 × 16
    av1Mp4,         // grey30Mp4's frames in AV1, 320 × 240, 30 fps, 1 s
    oneFrameMp4,    // a single frame of 320 × 240 at 30 fps
};

// The clip's path; ffmpeg's failure fails the calling test.
QString path(Clip clip);

// The number of the grey frame shown, read from the mean of the picture's centre; -1 when
// the grey is not one of the clip's `count` frames (at most 60 tell apart reliably).
int frameNumber(const QImage &image, int count = 60);

// ffmpeg's own upright frame: the first at or after `seconds`, as RGBA.
std::optional<QImage> ffmpegFrame(const QString &video, double seconds);

// Mean grey of the picture's centre quarter (0 … 255).
double meanGrey(const QImage &image);

// The grey of frame n once decoded: limited-range luma opened to full range.
double greyOfFrame(int n);

// Clips of four flat colours, one to each quarter (the colours of quarterColours, left to
// right, top to bottom), 640 × 360, 30 fps, 1 s, encoded with a matrix and range and tagged
// with them, so a player that reads the tags shows the colours back.
enum class Codec { h264, vp9 };
enum class Matrix { bt601, bt709, bt2020 };
struct ColourClip {
    Codec codec = Codec::h264;
    Matrix matrix = Matrix::bt709;
    bool fullRange = false;
};
QString path(const ColourClip &clip);
QList<QColor> quarterColours();
// A readable name of the clip for traces: "H.264 BT.709 limited".
QString describe(const ColourClip &clip);
// ffmpeg's RGB decode of the clip's first frame, told the matrix and range explicitly.
std::optional<QImage> ffmpegDecode(const ColourClip &clip);
// The colour at the centre of quarter `index` (0 … 3, left to right, top to bottom) of the
// picture's rectangle `within` (the whole picture when empty): the mean of a small square.
QColor quarterCentre(const QImage &image, int index, QRect within = {});

} // namespace VideoFixtures
