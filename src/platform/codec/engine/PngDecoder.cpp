// PNG through libpng's classic reader, and animated PNG by our own chunk handling (Debian's
// libpng reads no acTL, fcTL or fdAT): each frame becomes a small PNG stream of its own, which
// libpng decodes, and the frames are composited onto the canvas as their dispose and blend
// operations say.
#include "platform/codec/ColorProfile.h"
#include "platform/codec/DecoderSupport.h"
#include "platform/codec/ExifFacts.h"
#include "platform/codec/ExifOrientation.h"
#include "platform/codec/engine/PngRows.h"

#include <QPainter>

#include <libdeflate.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

using namespace Decoding;

quint32 be32(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return (quint32(u[0]) << 24) | (quint32(u[1]) << 16) | (quint32(u[2]) << 8) | quint32(u[3]);
}
quint16 be16(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return quint16((u[0] << 8) | u[1]);
}
void putBe32(QByteArray &out, quint32 v)
{
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    out.append(b, 4);
}

void appendChunk(QByteArray &out, const char *type, const char *data, qsizetype size)
{
    putBe32(out, quint32(size));
    const qsizetype start = out.size();
    out.append(type, 4);
    out.append(data, size);
    putBe32(out, quint32(crc32(0, reinterpret_cast<const Bytef *>(out.constData() + start), uInt(size + 4))));
}

struct Chunk {
    QByteArray type;
    qsizetype offset;  // of the data
    qsizetype size;
};

struct FrameControl {
    quint32 width = 0, height = 0, x = 0, y = 0;
    quint16 delayNumerator = 0, delayDenominator = 0;
    quint8 dispose = 0, blend = 0;
    QList<std::pair<qsizetype, qsizetype>> data;  // offset and size of each piece of image data
    bool fdat = false;                            // pieces carry a sequence number first
};

struct Parsed {
    QByteArray ihdr;             // 13 bytes
    QByteArray headerChunks;     // chunks a frame's stream needs: PLTE, tRNS, colour chunks
    QList<std::pair<qsizetype, qsizetype>> idat;
    bool animated = false;
    quint32 frameCount = 0;
    quint32 plays = 0;
    QList<FrameControl> frames;  // in file order; the first may be the IDAT image
    bool idatIsFrame = false;
    std::optional<std::pair<qsizetype, qsizetype>> cutIdat;  // a last IDAT cut short: its offset and the data there
    QByteArray icc;
    std::optional<double> dpi;
    ExifFacts exif;
};

std::optional<Parsed> parse(const QByteArray &bytes)
{
    if (bytes.size() < 8 + 25 || std::memcmp(bytes.constData(), "\x89PNG\r\n\x1A\n", 8) != 0)
        return std::nullopt;
    Parsed parsed;
    const char *base = bytes.constData();
    qsizetype at = 8;
    bool seenIdat = false, seenIend = false;
    qsizetype current = -1;  // index of the frame whose data follows
    while (at + 12 <= bytes.size()) {
        const quint32 length = be32(base + at);
        if (length > 0x7FFFFFFF || qsizetype(length) > bytes.size() - at - 12) {
            // A truncated last chunk ends the walk; libpng judges what it has. Image data cut
            // short is kept as far as it goes, for the rows it holds.
            if (length <= 0x7FFFFFFF && std::memcmp(base + at + 4, "IDAT", 4) == 0) {
                const qsizetype available = std::min<qsizetype>(qsizetype(length), bytes.size() - at - 8);
                parsed.cutIdat = {at, available};
                if (parsed.idatIsFrame && parsed.frames.size() == 1 && available > 0)
                    parsed.frames.first().data.append({at + 8, available});
            }
            break;
        }
        const QByteArray type(base + at + 4, 4);
        const qsizetype data = at + 8;
        const char *p = base + data;
        if (type == "IHDR" && length == 13) {
            parsed.ihdr = QByteArray(p, 13);
        } else if (type == "acTL" && length == 8 && !seenIdat) {
            parsed.frameCount = be32(p);
            parsed.plays = be32(p + 4);
            parsed.animated = parsed.frameCount > 0;
        } else if (type == "fcTL" && length == 26) {
            FrameControl control;
            control.width = be32(p + 4);
            control.height = be32(p + 8);
            control.x = be32(p + 12);
            control.y = be32(p + 16);
            control.delayNumerator = be16(p + 20);
            control.delayDenominator = be16(p + 22);
            control.dispose = quint8(p[24]);
            control.blend = quint8(p[25]);
            if (!seenIdat)
                parsed.idatIsFrame = true;
            control.fdat = seenIdat;
            parsed.frames.append(control);
            current = parsed.frames.size() - 1;
        } else if (type == "IDAT") {
            seenIdat = true;
            parsed.idat.append({data, qsizetype(length)});
            if (parsed.idatIsFrame && parsed.frames.size() == 1)
                parsed.frames.first().data.append({data, qsizetype(length)});
        } else if (type == "fdAT" && length >= 4) {
            if (current >= 0 && parsed.frames[current].fdat)
                parsed.frames[current].data.append({data + 4, qsizetype(length) - 4});
        } else if (type == "IEND") {
            seenIend = true;
            break;
        } else if (!seenIdat && (type == "PLTE" || type == "tRNS" || type == "gAMA" || type == "cHRM"
                                 || type == "sRGB" || type == "sBIT" || type == "iCCP")) {
            parsed.headerChunks.append(base + at, qsizetype(length) + 12);
            if (type == "iCCP") {
                const qsizetype nameEnd = QByteArray::fromRawData(p, length).indexOf('\0');
                if (nameEnd > 0 && nameEnd + 2 <= qsizetype(length))
                    if (auto icc = inflate(p + nameEnd + 2, qsizetype(length) - nameEnd - 2, 16 << 20))
                        parsed.icc = *icc;
            }
        } else if (type == "pHYs" && length == 9) {
            if (quint8(p[8]) == 1 && be32(p) > 0)
                parsed.dpi = be32(p) * 0.0254;
        } else if (type == "eXIf") {
            parsed.exif = ExifFacts::read(reinterpret_cast<const unsigned char *>(p), length);
        }
        at = data + qsizetype(length) + 4;
    }
    Q_UNUSED(seenIend);
    if (parsed.ihdr.isEmpty())
        return std::nullopt;
    return parsed;
}

// libpng's classic reader over bytes in memory. Its errors jump back to the setjmp of the phase
// that is running; the phases keep only plain values on their stack, so nothing is skipped.
struct MemoryInput {
    const png_byte *data = nullptr;
    size_t size = 0;
    size_t at = 0;
};

void readFromMemory(png_structp png, png_bytep out, size_t length)
{
    auto *input = static_cast<MemoryInput *>(png_get_io_ptr(png));
    if (length > input->size - input->at)
        png_error(png, "truncated");
    std::memcpy(out, input->data + input->at, length);
    input->at += length;
}

[[noreturn]] void onError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void onWarning(png_structp, png_const_charp) {}  // nothing goes to the console

struct Header {
    png_uint_32 width = 0, height = 0;
    bool opaque = false;  // no alpha channel and no tRNS: every alpha comes out 255
    int passes = 1;       // 7 for an Adam7 file
    bool plain8 = false;  // 8-bit RGB or RGBA that libpng hands over as it is, an alpha added
};

// Reads up to the image data and sets the transforms that give 8-bit straight RGBA in sRGB:
// palettes, low depths and tRNS expanded, grey widened to RGB, opaque files given an alpha of 255,
// 16-bit samples scaled (not truncated) to 8, gamma from gAMA or sRGB to sRGB (a file without
// either is taken as sRGB, 16-bit ones too), and the seven Adam7 passes merged.
bool readHeader(png_structp png, png_infop info, Header *header)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    int depth = 0, colorType = 0;
    png_get_IHDR(png, info, &header->width, &header->height, &depth, &colorType, nullptr, nullptr, nullptr);
    png_set_alpha_mode(png, PNG_ALPHA_PNG, PNG_DEFAULT_sRGB);
    png_set_expand(png);
    if (depth == 16)
        png_set_scale_16(png);
    if (!(colorType & PNG_COLOR_MASK_COLOR))
        png_set_gray_to_rgb(png);
    header->opaque = !(colorType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS);
    if (header->opaque)
        png_set_add_alpha(png, 0xFFFF, PNG_FILLER_AFTER);
    header->passes = png_set_interlace_handling(png);
    // No gamma to correct (none given, or sRGB's, which the output's is), no tRNS and no
    // palette or grey to expand: the rows come out of the filters unchanged.
    png_fixed_point gamma = 0;
    const bool noGamma = !png_get_gAMA_fixed(png, info, &gamma) || gamma == 45455;  // 1 ÷ 2.2, as sRGB and libpng give it
    header->plain8 = depth == 8 && (colorType == PNG_COLOR_TYPE_RGB || colorType == PNG_COLOR_TYPE_RGB_ALPHA)
                     && header->passes == 1 && noGamma && !png_get_valid(png, info, PNG_INFO_tRNS);
    png_read_update_info(png, info);
    return png_get_rowbytes(png, info) == size_t(header->width) * 4 && png_get_bit_depth(png, info) == 8
           && png_get_channels(png, info) == 4;
}

// Reads every pass's rows in order. `done` counts the rows of the last pass finished, so that
// after an error (the data ends, or is damaged) it says how much of a one-pass image is there.
bool readRows(png_structp png, png_bytepp rows, png_uint_32 height, int passes, png_uint_32 *done)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(png, rows[y], nullptr);
            if (pass == passes - 1)
                *done = y + 1;
        }
    return true;
}

// ---- The whole image data in one inflate --------------------------------------------------

// The image data of a plain 8-bit RGB or RGBA file inflated in one call and unfiltered into the
// picture `rows` made: the same rows as libpng's, for files whose data is whole and sound.
// Anything else (a chunk's checksum wrong, the data short, long or damaged, a bad filter type)
// is false; libpng's reading then takes over from `dataAt`, the first IDAT's data, where its
// own reading stands, and writes every row again.
bool inflateRows(const QByteArray &stream, qsizetype dataAt, PngRows &rows)
{
    if (dataAt < 8 || dataAt > stream.size())
        return false;
    // The IDAT chunks in a row from the first, their checksums checked as libpng checks them.
    const char *base = stream.constData();
    std::vector<std::pair<qsizetype, qsizetype>> pieces;
    size_t compressed = 0;
    for (qsizetype at = dataAt - 8; at + 12 <= stream.size() && std::memcmp(base + at + 4, "IDAT", 4) == 0;) {
        const quint32 length = be32(base + at);
        if (length > 0x7FFFFFFF || qsizetype(length) > stream.size() - at - 12)
            return false;
        const quint32 crc = be32(base + at + 8 + qsizetype(length));
        if (libdeflate_crc32(0, base + at + 4, size_t(length) + 4) != crc)
            return false;
        pieces.emplace_back(at + 8, qsizetype(length));
        compressed += length;
        at += 12 + qsizetype(length);
    }
    if (pieces.empty())
        return false;
    QByteArray joined;
    const char *data = base + pieces.front().first;
    if (pieces.size() > 1) {
        joined.reserve(qsizetype(compressed));
        for (const auto &[at, size] : pieces)
            joined.append(base + at, size);
        data = joined.constData();
    }
    return rows.decode(reinterpret_cast<const std::uint8_t *>(data), compressed);
}

struct ReadState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~ReadState() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

struct Decoded {
    QImage image;
    bool incomplete = false;  // the rows after the first `done` are transparent
};

// Decodes one PNG stream into straight RGBA, checking the size first. A picture without any
// transparency comes out as premultiplied RGBA already: its bytes are the same either way; so
// does a plain 8-bit RGBA one when `premultiply` asks (nothing is left to do to its straight
// pixels). A stream that breaks off after some rows of a non-interlaced image gives those rows (an
// interlaced one holds only scattered pixels then, and fails).
Result<Decoded> decodeStream(const QByteArray &stream, const Limits &limits, bool premultiply)
{
    ReadState state;
    state.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
    if (!state.png)
        return corrupt();
    state.info = png_create_info_struct(state.png);
    if (!state.info)
        return corrupt();
    MemoryInput input{reinterpret_cast<const png_byte *>(stream.constData()), size_t(stream.size()), 0};
    png_set_read_fn(state.png, &input, readFromMemory);
    Header header;
    if (!readHeader(state.png, state.info, &header) || !fitsCap(header.width, header.height, limits))
        return corrupt();
    // A plain file's rows are inflated into the picture's own memory, which needs room for them.
    PngRows plainRows(int(header.width), int(header.height), header.opaque ? 3 : 4, premultiply);
    QImage out = header.plain8 ? plainRows.allocate()
                               : allocateForDecoding(int(header.width), int(header.height), QImage::Format_RGBA8888);
    if (out.isNull())
        return corrupt();
    std::vector<png_bytep> rows(header.height);
    for (png_uint_32 y = 0; y < header.height; ++y)
        rows[y] = out.scanLine(int(y));
    png_uint_32 done = 0;
    Decoded decoded;
    // libpng's reading stands at the first IDAT's data once the header is read.
    bool premultiplied = header.opaque;
    if (header.plain8 && inflateRows(stream, qsizetype(input.at), plainRows)) {
        done = header.height;
        premultiplied = premultiplied || plainRows.premultiplies();
    } else if (!readRows(state.png, rows.data(), header.height, header.passes, &done)) {
        if (header.passes != 1 || done == 0)
            return corrupt();
        for (png_uint_32 y = done; y < header.height; ++y)
            std::memset(rows[y], 0, size_t(header.width) * 4);
        decoded.incomplete = true;
        premultiplied = false;
    }
    if (premultiplied)
        out.reinterpretAsFormat(QImage::Format_RGBA8888_Premultiplied);
    decoded.image = std::move(out);
    return decoded;
}

QByteArray frameStream(const QByteArray &bytes, const Parsed &parsed, const FrameControl &frame)
{
    QByteArray out("\x89PNG\r\n\x1A\n", 8);
    QByteArray ihdr = parsed.ihdr;
    for (int i = 0; i < 4; ++i) {
        ihdr[i] = char(frame.width >> (24 - 8 * i));
        ihdr[4 + i] = char(frame.height >> (24 - 8 * i));
    }
    appendChunk(out, "IHDR", ihdr.constData(), 13);
    out.append(parsed.headerChunks);
    for (const auto &[offset, size] : frame.data)
        appendChunk(out, "IDAT", bytes.constData() + offset, size);
    appendChunk(out, "IEND", nullptr, 0);
    return out;
}

QImage toSRGBPremultiplied(QImage straight, const QByteArray &icc)
{
    if (!icc.isEmpty()) {
        // The colour conversion works on straight pixels (an opaque picture's are the same bytes).
        straight.reinterpretAsFormat(QImage::Format_RGBA8888);
        ColorProfile::convertToSRGB(straight, icc);
    }
    return premultiplied(std::move(straight));
}

} // namespace

namespace Decoding {

Result<Source> decodePng(const QByteArray &bytes, const Request &request)
{
    const std::optional<Parsed> parsed = parse(bytes);
    if (!parsed)
        return corrupt();
    const qint64 canvasWidth = be32(parsed->ihdr.constData()), canvasHeight = be32(parsed->ihdr.constData() + 4);
    if (!fitsCap(canvasWidth, canvasHeight, request.limits))
        return corrupt();

    Properties properties;
    properties.width = int(canvasWidth);
    properties.height = int(canvasHeight);
    properties.depth = quint8(parsed->ihdr.at(8));
    properties.dpiWidth = parsed->dpi;
    if (const QString name = ColorProfile::description(parsed->icc); !name.isEmpty())
        properties.profileName = name;
    const int orientation = parsed->exif.orientation;

    Source source;
    source.properties = properties;
    const bool animated = parsed->animated && parsed->frameCount > 1 && !parsed->frames.isEmpty();
    if (!animated) {
        // A still picture, or an animation of one image: the IDAT image is what shows. libpng
        // reads image data a whole chunk at a time, so a chunk cut short is closed where the
        // file ends (with its checksum), for the rows its data holds to be decoded.
        QByteArray stream = bytes;
        if (parsed->cutIdat) {
            const auto [at, available] = *parsed->cutIdat;
            stream = bytes.left(at);
            appendChunk(stream, "IDAT", bytes.constData() + at + 8, available);
        }
        auto decoded = decodeStream(stream, request.limits, parsed->icc.isEmpty());
        if (!decoded)
            return corrupt();
        source.frames.append(Frame{uprightImage(toSRGBPremultiplied(decoded->image, parsed->icc), orientation), std::nullopt});
        source.incomplete = decoded->incomplete;
        return source;
    }

    source.imageCount = int(std::min<quint32>(parsed->frameCount, quint32(INT32_MAX)));
    source.loopCount = parsed->plays;
    QImage canvas = allocate(int(canvasWidth), int(canvasHeight), QImage::Format_RGBA8888_Premultiplied);
    if (canvas.isNull())
        return corrupt();
    const qint64 frameBytes = canvasWidth * canvasHeight * 4;
    qint64 totalBytes = 0;
    const qsizetype count = std::min<qsizetype>(parsed->frames.size(), qsizetype(parsed->frameCount));
    for (qsizetype i = 0; i < count; ++i) {
        if (i > 0 && (!request.allFrames || totalBytes + frameBytes > request.limits.maxTotalBytes))
            break;
        const FrameControl &frame = parsed->frames.at(i);
        const bool fits = frame.width > 0 && frame.height > 0 && quint64(frame.x) + frame.width <= quint64(canvasWidth)
                          && quint64(frame.y) + frame.height <= quint64(canvasHeight)
                          && (i > 0 || !parsed->idatIsFrame
                              || (frame.width == canvasWidth && frame.height == canvasHeight && !frame.x && !frame.y));
        if (!fits || frame.data.isEmpty()) {
            if (i == 0)
                return corrupt();
            break;
        }
        auto pixels = decodeStream(frameStream(bytes, *parsed, frame), request.limits, parsed->icc.isEmpty());
        if (!pixels || (i > 0 && pixels->incomplete)) {
            if (i == 0)
                return corrupt();
            break;
        }
        const QImage piece = toSRGBPremultiplied(pixels->image, parsed->icc);
        const QRect area(int(frame.x), int(frame.y), int(frame.width), int(frame.height));
        // The first frame's "previous" disposal means clearing, as there is nothing before it.
        const int dispose = (i == 0 && frame.dispose == 2) ? 1 : frame.dispose;
        QImage previous;
        if (dispose == 2)
            previous = canvas.copy(area);
        {
            QPainter painter(&canvas);
            painter.setCompositionMode(frame.blend == 1 ? QPainter::CompositionMode_SourceOver
                                                        : QPainter::CompositionMode_Source);
            painter.drawImage(area.topLeft(), piece);
        }
        const double denominator = frame.delayDenominator == 0 ? 100.0 : frame.delayDenominator;
        source.frames.append(Frame{uprightImage(canvas.copy(), orientation), frame.delayNumerator / denominator});
        totalBytes += frameBytes;
        if (pixels->incomplete) {
            // The first frame broke off: the animation ends with it.
            source.incomplete = true;
            break;
        }
        if (dispose == 1) {
            QPainter painter(&canvas);
            painter.setCompositionMode(QPainter::CompositionMode_Clear);
            painter.fillRect(area, Qt::transparent);
        } else if (dispose == 2) {
            QPainter painter(&canvas);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(area.topLeft(), previous);
        }
    }
    if (source.frames.isEmpty())
        return corrupt();
    return source;
}

} // namespace Decoding

namespace Decoding {

// The size from IHDR, the frame count from acTL and the orientation from eXIf, which must come
// before the first IDAT: the walk ends there.
std::optional<PictureHeader> probePng(const QByteArray &bytes, bool complete)
{
    if (bytes.size() < 8 + 25 || std::memcmp(bytes.constData(), "\x89PNG\r\n\x1A\n", 8) != 0)
        return std::nullopt;
    const char *base = bytes.constData();
    if (be32(base + 8) != 13 || std::memcmp(base + 12, "IHDR", 4) != 0)
        return std::nullopt;
    PictureHeader header;
    header.width = statedDimension(be32(base + 16));
    header.height = statedDimension(be32(base + 20));
    qsizetype at = 8 + 25;
    bool countKnown = false;
    while (at + 12 <= bytes.size()) {
        const quint32 length = be32(base + at);
        if (length > 0x7FFFFFFF)
            return header;
        const char *type = base + at + 4;
        if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0)
            return header;
        if (std::memcmp(type, "acTL", 4) == 0) {
            if (length < 8 || at + 16 > bytes.size())
                break;
            if (const quint32 frames = be32(base + at + 8); frames > 0)
                header.imageCount = frames;
            countKnown = true;
        } else if (std::memcmp(type, "eXIf", 4) == 0 && at + 8 + qsizetype(length) <= bytes.size()) {
            header.orientation = ExifFacts::read(reinterpret_cast<const unsigned char *>(base + at + 8), length).orientation;
        }
        at += 12 + qsizetype(length);
    }
    // A cut-off start may still hold the frame count further on.
    if (!complete && !countKnown)
        return std::nullopt;
    return header;
}

} // namespace Decoding
