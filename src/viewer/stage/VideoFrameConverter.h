#pragma once

#include <QImage>
#include <QVideoFrame>
#include <QVideoFrameFormat>

#include <cstdint>
#include <vector>

// Turns a played video frame into the RGB picture painted on screen, with the matrix (BT.601,
// BT.709, BT.2020) and range (limited or full) the frame's format names. A format that names
// neither gets what players assume: BT.709 from 1280 × 720 up, BT.601 below, limited range.
// The planar and semi-planar formats the players hand out are converted by libyuv; any other
// goes through Qt's own conversion. Any thread; one frame at a time per converter.
class VideoFrameConverter {
public:
    enum class Matrix { bt601, bt709, bt2020 };
    struct Colours {
        Matrix matrix = Matrix::bt709;
        bool fullRange = false;
        friend bool operator==(const Colours &, const Colours &) = default;
    };
    // What the conversion of a frame in that format uses. `fullRange` is what the file's own
    // header says: Qt 6.4's GStreamer frames of a full-range H.264 stream say limited range.
    static Colours coloursOf(const QVideoFrameFormat &format, bool fullRange = false);

    // The frame as an opaque RGB32 picture, upright (its rotation and mirroring applied), or a
    // null picture when it cannot be read. The pixels are written into `buffer` when it has
    // the frame's size and nothing else shares it, so a caller that hands back its last
    // picture converts the next frame without a new allocation.
    // Room for a frame's planes opened to full range (see the .cpp), kept between frames by a
    // caller that converts one at a time; without one each frame gets its own.
    struct Scratch {
        std::vector<uint8_t> luma, first, second;
    };
    static QImage convert(const QVideoFrame &frame, QImage buffer = {}, bool fullRange = false, Scratch *scratch = nullptr);
};
