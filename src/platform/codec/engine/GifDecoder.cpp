// GIF through giflib's record reader, so that every size is checked before anything is
// allocated; frames are composited onto the logical screen with each frame's disposal.
#include "platform/codec/DecoderSupport.h"

#include <gif_lib.h>

#include <cstring>
#include <vector>

namespace {

using namespace Decoding;

// A read position over borrowed bytes, which must outlive the giflib handle using it; at stays
// between 0 and size.
struct Input {
    const unsigned char *data;
    qsizetype size;
    qsizetype at = 0;
};

// Copies what is left when giflib asks for more than that: with 5 bytes remaining and 20 wanted it
// returns 5, then 0. giflib takes a short count as a read error, which is how a cut-off file shows
// itself.
int readInput(GifFileType *gif, GifByteType *buffer, int length)
{
    auto *input = static_cast<Input *>(gif->UserData);
    const qsizetype n = std::min<qsizetype>(length, input->size - input->at);
    if (n <= 0)
        return 0;
    std::memcpy(buffer, input->data + input->at, size_t(n));
    input->at += n;
    return int(n);
}

struct GifCloser {
    void operator()(GifFileType *gif) const
    {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

// The number of images in the file, by walking its blocks without decoding; a damaged file
// counts the images whose descriptors were reached.
int countImages(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype size = bytes.size();
    if (size < 13)
        return 0;
    // The 6-byte signature and the 7-byte screen descriptor come first. If the top flag bit is set
    // a colour table follows, with 2^(n+1) entries of 3 bytes, n being the low three bits: flags
    // 0xF7 give 256 entries, so the walk starts at 13 + 768 = 781.
    qsizetype at = 13;
    if (p[10] & 0x80)
        at += 3 * (qsizetype(1) << ((p[10] & 7) + 1));
    // Steps over a chain of sub-blocks, each a length byte and its data, up to the zero length
    // that ends it. The bytes 02 AA BB 00 move the position by 4. False means the data ended
    // before that zero.
    auto skipBlocks = [&]() {
        while (at < size) {
            const int n = p[at];
            at += 1 + n;
            if (n == 0)
                return true;
        }
        return false;
    };
    int images = 0;
    while (at < size) {
        const unsigned char kind = p[at++];
        if (kind == 0x2C) {
            // Counted before the descriptor's length is checked, so an image cut off inside its
            // descriptor still counts.
            ++images;
            if (at + 9 > size)
                break;
            // The last of the nine descriptor bytes holds the flags; a local colour table is sized
            // by the same rule as the global one.
            const unsigned char flags = p[at + 8];
            at += 9;
            if (flags & 0x80)
                at += 3 * (qsizetype(1) << ((flags & 7) + 1));
            at += 1;  // LZW minimum code size
            if (!skipBlocks())
                break;
        } else if (kind == 0x21) {
            // Skips the label byte; the kind of extension does not matter for counting.
            at += 1;
            if (!skipBlocks())
                break;
        } else {
            break;  // the trailer, or garbage
        }
    }
    return images;
}

// What a graphic control extension says about the image after it. A transparent value of -1
// matches no pixel, as indices run from 0 to 255, and delay stays empty when no such extension
// came.
struct Control {
    int disposal = 0;
    int transparent = -1;
    std::optional<double> delay;
};

// Reads one extension to its last sub-block, whatever its kind, so that giflib stands at the next
// record afterwards. In each block, byte 0 is the length and the data start at byte 1. False means
// the file broke off, and the caller then stops with the frames it has.
bool readExtension(GifFileType *gif, Control &control, std::optional<qint64> &loopCount)
{
    int code = 0;
    GifByteType *block = nullptr;
    if (DGifGetExtension(gif, &code, &block) != GIF_OK)
        return false;
    bool netscape = false;
    bool first = true;
    while (block) {
        if (code == GRAPHICS_EXT_FUNC_CODE && first && block[0] >= 4) {
            // Bits 2 to 4 of the packed byte are the disposal and bit 0 says whether a transparent
            // index is given: 0x0D means disposal 3 with transparency.
            control.disposal = (block[1] >> 2) & 7;
            // The delay is little-endian, in hundredths of a second: bytes 2C 01 make 300, or 3
            // seconds.
            control.delay = (block[2] | (block[3] << 8)) / 100.0;
            control.transparent = (block[1] & 1) ? block[4] : -1;
        } else if (code == APPLICATION_EXT_FUNC_CODE) {
            // The first sub-block must carry one of the two known application names before a later
            // one is believed. There, data byte 1 marks the loop count, so 03 01 05 00 gives 5.
            if (first && block[0] == 11
                && (std::memcmp(block + 1, "NETSCAPE2.0", 11) == 0 || std::memcmp(block + 1, "ANIMEXTS1.0", 11) == 0))
                netscape = true;
            else if (!first && netscape && block[0] >= 3 && block[1] == 1)
                loopCount = block[2] | (block[3] << 8);
        }
        first = false;
        if (DGifGetExtensionNext(gif, &block) != GIF_OK)
            return false;
    }
    return true;
}

} // namespace

namespace Decoding {

// Walks the records in file order, painting each image onto one shared canvas and storing a full
// copy of it as a frame. Damage after the first frame ends the loop and keeps what was decoded;
// corrupt() is returned only when no frame can be given.
Result<Source> decodeGif(const QByteArray &bytes, const Request &request)
{
    Input input{reinterpret_cast<const unsigned char *>(bytes.constData()), bytes.size()};
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&input, readInput, &error));
    if (!gif)
        return corrupt();
    // giflib hands out one record at a time, so a separate walk finds the total up front. It
    // decides whether later images are read, and imageCount reports it even when only the first is
    // decoded.
    const int imageCount = countImages(bytes);
    if (imageCount < 1)
        return corrupt();
    int canvasWidth = gif->SWidth, canvasHeight = gif->SHeight;

    Source source;
    source.imageCount = imageCount;
    const bool animated = imageCount > 1;
    QImage canvas;
    qint64 totalBytes = 0;
    Control control;
    std::vector<GifByteType> indices;
    std::vector<bool> rowRead;
    bool done = false;
    while (!done) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &record) != GIF_OK)
            break;
        switch (record) {
        case EXTENSION_RECORD_TYPE:
            if (!readExtension(gif.get(), control, source.loopCount))
                done = true;
            break;
        case IMAGE_DESC_RECORD_TYPE: {
            // A break here leaves only the switch, so done is what ends the loop. It is set before
            // the descriptor is read, which spares decoding an unwanted image.
            if (!source.frames.isEmpty() && (!animated || !request.allFrames)) {
                done = true;
                break;
            }
            if (DGifGetImageDesc(gif.get()) != GIF_OK) {
                done = true;
                break;
            }
            const GifImageDesc &desc = gif->Image;
            if (canvas.isNull()) {
                // Some writers leave the logical screen empty: the first image's extent stands in.
                if (canvasWidth <= 0 || canvasHeight <= 0) {
                    // An image 100 wide placed at 10 makes the canvas 110 wide, so that the whole
                    // of it fits.
                    canvasWidth = desc.Left + desc.Width;
                    canvasHeight = desc.Top + desc.Height;
                }
                if (!fitsCap(canvasWidth, canvasHeight, request.limits))
                    return corrupt();
                canvas = allocate(canvasWidth, canvasHeight, QImage::Format_RGBA8888_Premultiplied);
                if (canvas.isNull())
                    return corrupt();
                Properties properties;
                properties.width = canvasWidth;
                properties.height = canvasHeight;
                properties.depth = 8;
                source.properties = properties;
            }
            // Each frame is stored at canvas size however small its own image is: 1000 by 500
            // costs 2,000,000 bytes. The running total is not tested for the first frame, so one
            // picture can still be shown.
            const qint64 frameBytes = qint64(canvasWidth) * canvasHeight * 4;
            // An image's own colour table takes precedence over the file's shared one.
            const ColorMapObject *map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
            if (!fitsCap(desc.Width, desc.Height, request.limits) || !map || !map->Colors
                || (!source.frames.isEmpty() && totalBytes + frameBytes > request.limits.maxTotalBytes)) {
                done = true;
                break;
            }
            // Sized only after the cap test above. rowRead marks the rows that arrive, so that the
            // zeros of missing rows are not painted as colour 0.
            indices.assign(size_t(desc.Width) * size_t(desc.Height), 0);
            rowRead.assign(size_t(desc.Height), false);
            int rowsRead = 0;
            bool ok = true;
            const auto readLine = [&](int y) {
                ok = DGifGetLine(gif.get(), indices.data() + size_t(y) * size_t(desc.Width), desc.Width) == GIF_OK;
                if (ok) {
                    rowRead[size_t(y)] = true;
                    ++rowsRead;
                }
            };
            // Interlaced rows arrive in four passes and must be read in that order. For a height
            // of 10 they are 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
            if (desc.Interlace) {
                static const int starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
                for (int pass = 0; pass < 4 && ok; ++pass)
                    for (int y = starts[pass]; y < desc.Height && ok; y += steps[pass])
                        readLine(y);
            } else {
                for (int y = 0; y < desc.Height && ok; ++y)
                    readLine(y);
            }
            // A first image that breaks off shows the rows it got; a later one ends the animation.
            if (!ok && (!source.frames.isEmpty() || rowsRead == 0)) {
                done = true;
                break;
            }
            // An image may reach past the canvas, so painting and disposal are held to the
            // overlap. If there is none the loops do not run, yet the frame is still stored with
            // its delay.
            const QRect area = QRect(desc.Left, desc.Top, desc.Width, desc.Height).intersected(canvas.rect());
            QImage previous;
            // Disposal 3 restores what was there before this image, so the area has to be saved
            // before painting begins.
            if (control.disposal == 3 && !area.isEmpty())
                previous = canvas.copy(area);
            for (int y = area.top(); y <= area.bottom(); ++y) {
                // A row that never arrived leaves the canvas as it was.
                if (!rowRead[size_t(y - desc.Top)])
                    continue;
                const GifByteType *row = indices.data() + size_t(y - desc.Top) * size_t(desc.Width);
                uchar *out = canvas.scanLine(y);
                for (int x = area.left(); x <= area.right(); ++x) {
                    const int index = row[x - desc.Left];
                    // Transparent pixels let the earlier picture show through, and an index beyond
                    // the colour table is treated the same way, which keeps the lookup in range.
                    if (index == control.transparent || index >= map->ColorCount)
                        continue;
                    const GifColorType &color = map->Colors[index];
                    uchar *px = out + 4 * x;
                    px[0] = color.Red;
                    px[1] = color.Green;
                    px[2] = color.Blue;
                    // Painted pixels are fully opaque, so their colours are the same premultiplied
                    // or not.
                    px[3] = 255;
                }
            }
            // The frame is taken before disposal, which only prepares the canvas for the next
            // image. It is a copy, as the canvas goes on changing.
            source.frames.append(Frame{canvas.copy(), control.delay});
            totalBytes += frameBytes;
            if (!ok) {
                source.incomplete = true;
                done = true;
                break;
            }
            // Disposal 2 clears the image's area to transparent, not to the file's background
            // colour. Values other than 2 and 3 leave the picture in place.
            if (control.disposal == 2) {
                for (int y = area.top(); y <= area.bottom(); ++y)
                    std::memset(canvas.scanLine(y) + 4 * area.left(), 0, size_t(area.width()) * 4);
            } else if (control.disposal == 3 && !previous.isNull()) {
                for (int y = area.top(); y <= area.bottom(); ++y)
                    std::memcpy(canvas.scanLine(y) + 4 * area.left(), previous.constScanLine(y - area.top()),
                                size_t(area.width()) * 4);
            }
            // The settings hold for one image only; without this reset the next one would inherit
            // its delay, transparency and disposal.
            control = Control{};
            // giflib keeps every descriptor it reads; drop them so long files stay small.
            // (The count must follow, or the next descriptor is written past the new array.)
            GifFreeSavedImages(gif.get());
            gif->ImageCount = 0;
            break;
        }
        case TERMINATE_RECORD_TYPE:
        default:
            done = true;
            break;
        }
    }
    if (source.frames.isEmpty())
        return corrupt();
    return source;
}

} // namespace Decoding

namespace Decoding {

// The logical screen's size, and the images counted by skipping their data sub-blocks.
std::optional<PictureHeader> probeGif(const QByteArray &bytes, bool complete)
{
    // Needs the whole file, because images are counted by walking to its end; with only a leading
    // part there is no answer.
    if (!complete || bytes.size() < 13
        || (std::memcmp(bytes.constData(), "GIF87a", 6) != 0 && std::memcmp(bytes.constData(), "GIF89a", 6) != 0))
        return std::nullopt;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    PictureHeader header;
    // Width and height are little-endian at offsets 6 and 8: bytes 40 01 give 320.
    header.width = statedDimension(p[6] | (p[7] << 8));
    header.height = statedDimension(p[8] | (p[9] << 8));
    header.imageCount = countImages(bytes);
    return header;
}

} // namespace Decoding
