#include "platform/codec/EncoderSupport.h"

#include <gif_lib.h>
#include <libimagequant.h>

#include <QFile>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <dlfcn.h>
#include <memory>
#include <thread>
#include <vector>

// GIF through giflib into memory (EGifOpenFileName would make an owner-only file), with a
// palette per frame from libimagequant. GIF has one-bit transparency: pixels under half alpha
// become the frame's one transparent colour, the rest are opaque.

namespace EncoderSupport {
namespace {

struct GifSink {
    QByteArray bytes;
};

int writeBytes(GifFileType *gif, const GifByteType *data, int length)
{
    static_cast<GifSink *>(gif->UserData)->bytes.append(reinterpret_cast<const char *>(data), length);
    return length;
}

struct AttrFree {
    void operator()(liq_attr *attr) const { liq_attr_destroy(attr); }
};
struct ImageFree {
    void operator()(liq_image *image) const { liq_image_destroy(image); }
};
struct ResultFree {
    void operator()(liq_result *result) const { liq_result_destroy(result); }
};
struct MapFree {
    void operator()(ColorMapObject *map) const { GifFreeMapObject(map); }
};

// A frame as palette indices.
struct IndexedFrame {
    std::vector<GifByteType> indices;
    std::vector<GifColorType> palette;
    int transparentIndex = NO_TRANSPARENT_COLOR;
};

std::optional<IndexedFrame> quantize(const QImage &straight)
{
    const int width = straight.width();
    const int height = straight.height();
    // Alpha reduced to one bit before quantizing, so no palette entry is spent on partial
    // alpha and every see-through pixel maps to the same entry.
    std::vector<uchar> pixels(size_t(width) * size_t(height) * 4);
    bool anyClear = false;
    for (int y = 0; y < height; ++y) {
        const uchar *source = straight.constScanLine(y);
        uchar *target = pixels.data() + size_t(y) * size_t(width) * 4;
        for (int x = 0; x < width; ++x) {
            if (source[4 * x + 3] < 128) {
                std::memset(target + 4 * x, 0, 4);
                anyClear = true;
            } else {
                std::memcpy(target + 4 * x, source + 4 * x, 3);
                target[4 * x + 3] = 255;
            }
        }
    }

    std::unique_ptr<liq_attr, AttrFree> attr(liq_attr_create());
    if (!attr || liq_set_max_colors(attr.get(), 256) != LIQ_OK)
        return std::nullopt;
    std::unique_ptr<liq_image, ImageFree> image(
        liq_image_create_rgba(attr.get(), pixels.data(), width, height, 0));
    if (!image)
        return std::nullopt;
    liq_result *rawResult = nullptr;
    if (liq_image_quantize(image.get(), attr.get(), &rawResult) != LIQ_OK || !rawResult)
        return std::nullopt;
    std::unique_ptr<liq_result, ResultFree> result(rawResult);
    liq_set_dithering_level(result.get(), 1.0f);

    IndexedFrame frame;
    frame.indices.resize(size_t(width) * size_t(height));
    if (liq_write_remapped_image(result.get(), image.get(), frame.indices.data(), frame.indices.size())
        != LIQ_OK)
        return std::nullopt;
    const liq_palette *palette = liq_get_palette(result.get());
    if (!palette || palette->count == 0)
        return std::nullopt;

    // Every entry under half alpha folds into one transparent index.
    std::vector<int> remap(palette->count);
    for (unsigned i = 0; i < palette->count; ++i) {
        const liq_color &color = palette->entries[i];
        if (anyClear && color.a < 128) {
            if (frame.transparentIndex == NO_TRANSPARENT_COLOR) {
                frame.transparentIndex = int(frame.palette.size());
                frame.palette.push_back(GifColorType{0, 0, 0});
            }
            remap[i] = frame.transparentIndex;
        } else {
            remap[i] = int(frame.palette.size());
            frame.palette.push_back(GifColorType{color.r, color.g, color.b});
        }
    }
    for (GifByteType &index : frame.indices)
        index = GifByteType(remap[index]);
    return frame;
}

// The cores nobody else is running on now: the kernel's count of runnable tasks (this thread
// among them) against the cores we may use.
int freeCores()
{
    const int cores = std::max(1, QThread::idealThreadCount());
    QFile stat(QStringLiteral("/proc/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return cores;
    while (!stat.atEnd()) {
        const QByteArray line = stat.readLine();
        if (line.startsWith("procs_running ")) {
            const int running = line.mid(14).trimmed().toInt();
            return std::clamp(cores - std::max(0, running - 1), 1, cores);
        }
    }
    return cores;
}

// libimagequant parallelises with OpenMP, whose threads spin while they wait: on a busy machine a
// team as large as the machine spins for cores that are not free. The team size is set for the
// calling thread through the runtime the library was linked with (looked up, not linked, so
// that nothing breaks where the library was built without it).
void limitQuantizerThreads(int threads)
{
    using SetThreads = void (*)(int);
    static const SetThreads setThreads =
        reinterpret_cast<SetThreads>(::dlsym(RTLD_DEFAULT, "omp_set_num_threads"));
    if (setThreads)
        setThreads(std::max(1, threads));
}

// Every frame quantized, in order, on as many threads as there are free cores: one frame a
// thread, and what is left of the free cores shared among each frame's quantizer team.
std::optional<std::vector<IndexedFrame>> quantizeAll(const QList<Frame> &frames)
{
    const int count = int(frames.size());
    const int free = freeCores();
    const int workers = std::clamp(free, 1, count);
    const int teamSize = std::max(1, free / workers);
    std::vector<std::optional<IndexedFrame>> results(static_cast<size_t>(count));
    std::atomic<int> next{0};
    const auto work = [&] {
        limitQuantizerThreads(teamSize);
        for (int i = next++; i < count; i = next++)
            results[size_t(i)] = quantize(frames[i].pixels);
    };
    std::vector<std::thread> threads;
    for (int i = 1; i < workers; ++i)
        threads.emplace_back(work);
    work();
    for (std::thread &thread : threads)
        thread.join();
    std::vector<IndexedFrame> indexed;
    indexed.reserve(size_t(count));
    for (std::optional<IndexedFrame> &one : results) {
        if (!one)
            return std::nullopt;
        indexed.push_back(std::move(*one));
    }
    return indexed;
}

// giflib wants colour maps of 2^n entries.
ColorMapObject *colorMap(const std::vector<GifColorType> &palette)
{
    int size = 2;
    while (size < int(palette.size()))
        size *= 2;
    std::vector<GifColorType> padded(size_t(size), GifColorType{0, 0, 0});
    std::copy(palette.begin(), palette.end(), padded.begin());
    return GifMakeMapObject(size, padded.data());
}

// The XMP application extension as Adobe's XMP standard lays it out: the packet's bytes
// unblocked, then the 258-byte "magic trailer" that lets block-walking readers skip them.
QByteArray xmpExtension(const QByteArray &packet)
{
    QByteArray out;
    out.append(char(0x21));
    out.append(char(0xFF));
    out.append(char(11));
    out.append("XMP DataXMP", 11);
    out.append(packet);
    out.append(char(0x01));
    for (int value = 0xFF; value >= 0; --value)
        out.append(char(value));
    out.append(char(0x00));
    return out;
}

} // namespace

Result<QByteArray> encodeGIF(const QList<Frame> &frames, int loopCount, const QByteArray &xmpPacket)
{
    const QString name = QStringLiteral("GIF");
    const QSize canvas = frames.first().pixels.size();
    if (canvas.width() > 65535 || canvas.height() > 65535)
        return fail(ErrorCode::fileWriteUnknown, failureMessage(name));
    // A packet with a zero byte would end the extension early.
    if (xmpPacket.contains('\0'))
        return fail(ErrorCode::fileWriteUnknown, failureMessage(name));

    std::optional<std::vector<IndexedFrame>> quantized = quantizeAll(frames);
    if (!quantized)
        return fail(ErrorCode::fileWriteUnknown, failureMessage(name));
    const std::vector<IndexedFrame> &indexed = *quantized;

    GifSink sink;
    int error = 0;
    GifFileType *gif = EGifOpen(&sink, writeBytes, &error);
    if (!gif)
        return fail(ErrorCode::fileWriteUnknown, failureMessage(name));
    auto close = [&gif] {
        int closeError = 0;
        const bool closed = EGifCloseFile(gif, &closeError) == GIF_OK;
        gif = nullptr;
        return closed;
    };
    auto failed = [&] {
        if (gif)
            close();
        return fail(ErrorCode::fileWriteUnknown, failureMessage(name));
    };

    EGifSetGifVersion(gif, true);
    std::unique_ptr<ColorMapObject, MapFree> globalMap(colorMap(indexed.front().palette));
    if (!globalMap
        || EGifPutScreenDesc(gif, canvas.width(), canvas.height(), globalMap->BitsPerPixel, 0,
                             globalMap.get())
               != GIF_OK)
        return failed();

    const bool animated = frames.size() > 1;
    // A loop count of exactly 1 means "play once": no loop block at all.
    if (animated && loopCount != 1) {
        const int loops = std::clamp(loopCount, 0, 65535);
        const GifByteType application[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
        const GifByteType loop[] = {1, GifByteType(loops & 0xFF), GifByteType(loops >> 8)};
        if (EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) != GIF_OK
            || EGifPutExtensionBlock(gif, sizeof application, application) != GIF_OK
            || EGifPutExtensionBlock(gif, sizeof loop, loop) != GIF_OK
            || EGifPutExtensionTrailer(gif) != GIF_OK)
            return failed();
    }
    // giflib writes straight through our callback, so raw bytes can go between its calls.
    if (!xmpPacket.isEmpty())
        sink.bytes.append(xmpExtension(xmpPacket));

    for (size_t i = 0; i < indexed.size(); ++i) {
        const IndexedFrame &frame = indexed[i];
        // Animations carry every frame's delay; a still picture only says which colour is
        // transparent, when one is.
        if (animated || frame.transparentIndex != NO_TRANSPARENT_COLOR) {
            GraphicsControlBlock control {};
            // Each frame is the whole picture: clear before the next so its holes stay holes.
            control.DisposalMode = animated ? DISPOSE_BACKGROUND : DISPOSAL_UNSPECIFIED;
            control.UserInputFlag = false;
            control.DelayTime = animated ? delayInUnits(frames[qsizetype(i)].delay, 100, 65535) : 0;
            control.TransparentColor = frame.transparentIndex;
            GifByteType extension[4];
            const size_t length = EGifGCBToExtension(&control, extension);
            if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension) != GIF_OK)
                return failed();
        }
        std::unique_ptr<ColorMapObject, MapFree> localMap(i == 0 ? nullptr : colorMap(frame.palette));
        if (i > 0 && !localMap)
            return failed();
        if (EGifPutImageDesc(gif, 0, 0, canvas.width(), canvas.height(), false, localMap.get())
            != GIF_OK)
            return failed();
        for (int y = 0; y < canvas.height(); ++y) {
            GifByteType *row = const_cast<GifByteType *>(frame.indices.data())
                               + size_t(y) * size_t(canvas.width());
            if (EGifPutLine(gif, row, canvas.width()) != GIF_OK)
                return failed();
        }
    }
    if (!close())
        return fail(ErrorCode::fileWriteUnknown, failureMessage(name));
    return sink.bytes;
}

} // namespace EncoderSupport
