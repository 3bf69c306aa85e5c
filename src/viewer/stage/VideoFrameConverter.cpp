#include "viewer/stage/VideoFrameConverter.h"

#include <QTransform>

#include <algorithm>

#include <libyuv/convert_argb.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

// libyuv keeps its coefficients in 8 bits: limited-range BT.709 and BT.2020 need a blue
// coefficient larger than that holds (2.11 and 2.14), and it clips it, leaving saturated blues
// up to ten levels short; its limited-range luma gain is rounded too, a level or two off in the
// dark. Limited-range frames are opened to full range first, by table, and then converted with
// the full-range matrix, whose luma gain is 1 and whose coefficients all fit.
bool needsOpening(VideoFrameConverter::Colours colours)
{
    return !colours.fullRange;
}

const std::array<uint8_t, 256> &lumaOpening()
{
    static const std::array<uint8_t, 256> table = [] {
        std::array<uint8_t, 256> t{};
        for (int v = 0; v < 256; ++v)
            t[std::size_t(v)] = uint8_t(std::clamp((v - 16) * 255.0 / 219.0 + 0.5, 0.0, 255.0));
        return t;
    }();
    return table;
}

const std::array<uint8_t, 256> &chromaOpening()
{
    static const std::array<uint8_t, 256> table = [] {
        std::array<uint8_t, 256> t{};
        for (int v = 0; v < 256; ++v)
            t[std::size_t(v)] = uint8_t(std::clamp((v - 128) * 255.0 / 224.0 + 128.5, 0.0, 255.0));
        return t;
    }();
    return table;
}

// A plane of `rows` rows of `bytes` bytes, run through the table into a buffer kept for the
// thread's next frame; returns its start, and its stride is `bytes`.
const uint8_t *opened(const uchar *from, int stride, int bytes, int rows, const std::array<uint8_t, 256> &table,
                      std::vector<uint8_t> &into)
{
    into.resize(std::size_t(bytes) * std::size_t(rows));
    for (int y = 0; y < rows; ++y) {
        const uchar *line = from + qsizetype(y) * stride;
        uint8_t *out = into.data() + std::size_t(y) * std::size_t(bytes);
        for (int x = 0; x < bytes; ++x)
            out[x] = table[line[x]];
    }
    return into.data();
}

const libyuv::YuvConstants *constantsFor(VideoFrameConverter::Colours colours)
{
    switch (colours.matrix) {
    case VideoFrameConverter::Matrix::bt601:
        return colours.fullRange ? &libyuv::kYuvJPEGConstants : &libyuv::kYuvI601Constants;
    case VideoFrameConverter::Matrix::bt709:
        return colours.fullRange ? &libyuv::kYuvF709Constants : &libyuv::kYuvH709Constants;
    case VideoFrameConverter::Matrix::bt2020:
        return colours.fullRange ? &libyuv::kYuvV2020Constants : &libyuv::kYuv2020Constants;
    }
    return &libyuv::kYuvH709Constants;
}

// The picture the pixels go into: the buffer itself when it fits and is not shared.
QImage targetFor(QImage buffer, QSize size)
{
    if (buffer.size() == size && buffer.format() == QImage::Format_RGB32 && buffer.isDetached())
        return buffer;
    return QImage(size, QImage::Format_RGB32);
}

const uint16_t *words(const uchar *bits)
{
    return reinterpret_cast<const uint16_t *>(bits);
}

// The planes of an 8-bit frame: luma, and one or two chroma planes (NV12 and NV21 have one,
// interleaved), each with its stride.
struct Planes {
    const uint8_t *y = nullptr, *u = nullptr, *v = nullptr;
    int yStride = 0, uStride = 0, vStride = 0;
};

// libyuv writes B, G, R, A bytes, which is RGB32 on a little-endian machine. False for a
// format it has no conversion for.
bool convertPlanes(const QVideoFrame &frame, VideoFrameConverter::Colours colours, QImage &out,
                   VideoFrameConverter::Scratch &scratch)
{
    const int w = frame.width();
    const int h = frame.height();
    uint8_t *to = out.bits();
    const int stride = int(out.bytesPerLine());
    const QVideoFrameFormat::PixelFormat format = frame.pixelFormat();
    if (format == QVideoFrameFormat::Format_YUV420P10 || format == QVideoFrameFormat::Format_P010) {
        // Ten bits in the low bits of each 16-bit word; strides in words.
        const libyuv::YuvConstants *constants = constantsFor(colours);
        if (format == QVideoFrameFormat::Format_P010)
            return libyuv::P010ToARGBMatrix(words(frame.bits(0)), frame.bytesPerLine(0) / 2, words(frame.bits(1)),
                                            frame.bytesPerLine(1) / 2, to, stride, constants, w, h) == 0;
        return libyuv::I010ToARGBMatrix(words(frame.bits(0)), frame.bytesPerLine(0) / 2, words(frame.bits(1)),
                                        frame.bytesPerLine(1) / 2, words(frame.bits(2)), frame.bytesPerLine(2) / 2, to,
                                        stride, constants, w, h) == 0;
    }
    int chromaBytes = 0;
    int chromaRows = 0;
    bool interleaved = false;
    Planes p{frame.bits(0), frame.bits(1), frame.bits(2), frame.bytesPerLine(0), frame.bytesPerLine(1), frame.bytesPerLine(2)};
    switch (format) {
    case QVideoFrameFormat::Format_YUV420P:
        chromaBytes = (w + 1) / 2;
        chromaRows = (h + 1) / 2;
        break;
    case QVideoFrameFormat::Format_YV12:
        // The same planes with V before U.
        std::swap(p.u, p.v);
        std::swap(p.uStride, p.vStride);
        chromaBytes = (w + 1) / 2;
        chromaRows = (h + 1) / 2;
        break;
    case QVideoFrameFormat::Format_YUV422P:
        chromaBytes = (w + 1) / 2;
        chromaRows = h;
        break;
    case QVideoFrameFormat::Format_NV12:
    case QVideoFrameFormat::Format_NV21:
        interleaved = true;
        chromaBytes = 2 * ((w + 1) / 2);
        chromaRows = (h + 1) / 2;
        break;
    default:
        return false;
    }
    if (needsOpening(colours)) {
        p.y = opened(p.y, p.yStride, w, h, lumaOpening(), scratch.luma);
        p.yStride = w;
        p.u = opened(p.u, p.uStride, chromaBytes, chromaRows, chromaOpening(), scratch.first);
        p.uStride = chromaBytes;
        if (!interleaved) {
            p.v = opened(p.v, p.vStride, chromaBytes, chromaRows, chromaOpening(), scratch.second);
            p.vStride = chromaBytes;
        }
        colours.fullRange = true;
    }
    const libyuv::YuvConstants *constants = constantsFor(colours);
    switch (format) {
    case QVideoFrameFormat::Format_YUV420P:
    case QVideoFrameFormat::Format_YV12:
        return libyuv::I420ToARGBMatrixFilter(p.y, p.yStride, p.u, p.uStride, p.v, p.vStride, to, stride, constants, w, h,
                                              libyuv::kFilterBilinear) == 0;
    case QVideoFrameFormat::Format_YUV422P:
        return libyuv::I422ToARGBMatrix(p.y, p.yStride, p.u, p.uStride, p.v, p.vStride, to, stride, constants, w, h) == 0;
    case QVideoFrameFormat::Format_NV12:
        return libyuv::NV12ToARGBMatrix(p.y, p.yStride, p.u, p.uStride, to, stride, constants, w, h) == 0;
    case QVideoFrameFormat::Format_NV21:
        return libyuv::NV21ToARGBMatrix(p.y, p.yStride, p.u, p.uStride, to, stride, constants, w, h) == 0;
    default:
        return false;
    }
}

QImage upright(QImage image, const QVideoFrame &frame)
{
    const int angle = int(frame.rotationAngle());
    const bool mirrored = frame.mirrored();
    if (angle == 0 && !mirrored)
        return image;
    if (mirrored)
        image = image.mirrored(true, false);
    if (angle != 0)
        image = image.transformed(QTransform().rotate(angle));
    return image;
}

} // namespace

VideoFrameConverter::Colours VideoFrameConverter::coloursOf(const QVideoFrameFormat &format, bool fullRange)
{
    Colours colours;
    switch (format.colorSpace()) {
    case QVideoFrameFormat::ColorSpace_BT601:
        colours.matrix = Matrix::bt601;
        break;
    case QVideoFrameFormat::ColorSpace_BT709:
        colours.matrix = Matrix::bt709;
        break;
    case QVideoFrameFormat::ColorSpace_BT2020:
        colours.matrix = Matrix::bt2020;
        break;
    default: {
        const QSize size = format.frameSize();
        colours.matrix = (size.width() >= 1280 || size.height() >= 720) ? Matrix::bt709 : Matrix::bt601;
        break;
    }
    }
    colours.fullRange = fullRange || format.colorRange() == QVideoFrameFormat::ColorRange_Full;
    return colours;
}

QImage VideoFrameConverter::convert(const QVideoFrame &frame, QImage buffer, bool fullRange, Scratch *scratch)
{
    if (!frame.isValid() || frame.width() <= 0 || frame.height() <= 0)
        return {};
    QVideoFrame mapped = frame;
    if (!mapped.map(QVideoFrame::ReadOnly))
        return {};
    QImage out = targetFor(std::move(buffer), mapped.size());
    Scratch own;
    const bool converted = !out.isNull() && convertPlanes(mapped, coloursOf(mapped.surfaceFormat(), fullRange), out, scratch ? *scratch : own);
    mapped.unmap();
    if (!converted) {
        // A format libyuv has no road for: Qt's own conversion, upright already.
        const QImage image = frame.toImage();
        return image.isNull() ? image : image.convertToFormat(QImage::Format_RGB32);
    }
    return upright(std::move(out), frame);
}
