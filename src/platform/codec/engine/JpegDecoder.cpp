// JPEG through libjpeg-turbo: RGB, greyscale and CMYK files, scaled decodes (1/2, 1/4, 1/8),
// embedded colour profiles and the EXIF orientation.
#include "platform/codec/ColorProfile.h"
#include "platform/codec/DecoderSupport.h"
#include "platform/codec/ExifFacts.h"
#include "platform/codec/ExifOrientation.h"
#include "platform/codec/JpegHeader.h"

#include <cstdio>
#include <csetjmp>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include <jpeglib.h>
#include <sched.h>
#include <jerror.h>

namespace {

// Everything libjpeg touches lives here, so that a longjmp out of the library never skips a
// C++ destructor: each stage below sets its own jump point and holds no such objects.
struct Context {
    jpeg_decompress_struct info;
    jpeg_error_mgr error;
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
    bool truncated = false;
    bool readSome = false;  // when the data ran out, at least one row of image 0 had been read
    bool created = false;
    bool warned = false;  // the library warned of anything (damaged or missing data)
};

[[noreturn]] void errorExit(j_common_ptr info)
{
    auto *context = reinterpret_cast<Context *>(info->client_data);
    std::longjmp(context->jump, 1);
}

void emitMessage(j_common_ptr info, int level)
{
    auto *context = reinterpret_cast<Context *>(info->client_data);
    if (level < 0)
        context->warned = true;
    // Only running out of data matters: libjpeg fills the rest with grey (a progressive file
    // keeps the detail of the scans it finished). Something was read when the first scan got
    // past its first row of blocks, or a later scan began.
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF && !context->truncated && info->is_decompressor) {
        context->truncated = true;
        const auto *d = reinterpret_cast<j_decompress_ptr>(info);
        context->readSome = d->input_scan_number > 1 || d->input_iMCU_row > 0;
    }
}

void outputMessage(j_common_ptr) {}

// Progressive files can hold any number of scans; a hostile one makes decoding endless.
void progressMonitor(j_common_ptr info)
{
    if (!info->is_decompressor)
        return;
    const auto *d = reinterpret_cast<j_decompress_ptr>(info);
    if (d->input_scan_number > 1000)
        errorExit(info);
}

bool createAndReadHeader(Context *c, const unsigned char *data, unsigned long size, long maxMemory)
{
    c->info.err = jpeg_std_error(&c->error);
    c->error.error_exit = errorExit;
    c->error.emit_message = emitMessage;
    c->error.output_message = outputMessage;
    c->info.client_data = c;
    if (setjmp(c->jump))
        return false;
    jpeg_create_decompress(&c->info);
    c->created = true;
    c->info.mem->max_memory_to_use = maxMemory;
    c->progress.progress_monitor = progressMonitor;
    c->info.progress = &c->progress;
    jpeg_mem_src(&c->info, data, size);
    jpeg_save_markers(&c->info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&c->info, JPEG_APP0 + 2, 0xFFFF);
    return jpeg_read_header(&c->info, TRUE) == JPEG_HEADER_OK;
}

bool readIcc(Context *c, unsigned char **icc, unsigned *length)
{
    if (setjmp(c->jump))
        return false;
    return jpeg_read_icc_profile(&c->info, icc, length);
}

bool start(Context *c, int scale, bool cmyk)
{
    if (setjmp(c->jump))
        return false;
    c->info.scale_num = 1;
    c->info.scale_denom = unsigned(scale);
    c->info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    return jpeg_start_decompress(&c->info);
}

bool readRows(Context *c, unsigned char *base, qsizetype stride, JDIMENSION last)
{
    if (setjmp(c->jump))
        return false;
    // Several rows a call: the library hands out a whole row group of upsampled output at once.
    JSAMPROW rows[16];
    while (c->info.output_scanline < last) {
        const JDIMENSION first = c->info.output_scanline;
        const JDIMENSION count = std::min<JDIMENSION>(16, last - first);
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = base + qsizetype(first + i) * stride;
        if (jpeg_read_scanlines(&c->info, rows, count) == 0)
            return false;
        if (c->truncated && !c->readSome)
            return false;
    }
    return !c->truncated || c->readSome;
}

bool readRows(Context *c, unsigned char *base, qsizetype stride)
{
    return readRows(c, base, stride, c->info.output_height);
}

void finish(Context *c)
{
    if (setjmp(c->jump))
        return;
    jpeg_finish_decompress(&c->info);
}

bool skipRows(Context *c, JDIMENSION count)
{
    if (setjmp(c->jump))
        return false;
    return jpeg_skip_scanlines(&c->info, count) == count;
}

bool sequential(Context *c)
{
    if (setjmp(c->jump))
        return false;
    return !c->info.arith_code && !jpeg_has_multiple_scans(&c->info);
}

void destroy(Context *c)
{
    if (c->created)
        jpeg_destroy_decompress(&c->info);
}

struct ContextGuard {
    Context *context;
    ~ContextGuard() { destroy(context); }
};

int usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // The affinity call alone: the decoder helper may open no file to count the cores.
    if (::sched_getaffinity(0, sizeof(set), &set) != 0)
        return 1;
    return std::max(1, CPU_COUNT(&set));
}

// Where a picture of `height` rows is cut into `count` bands, each a whole number of `unit`
// rows. A band costs its own rows plus the entropy decoding of every row above it, which is
// `entropyShare` of what decoding a row costs: each band gets that much less than the one above.
std::vector<JDIMENSION> bandEdges(JDIMENSION height, JDIMENSION unit, int count, double entropyShare)
{
    std::vector<double> weights;
    double total = 0;
    for (int i = 0; i < count; ++i) {
        weights.push_back(i == 0 ? 1.0 : weights.back() * (1 - entropyShare));
        total += weights.back();
    }
    std::vector<JDIMENSION> edges{0};
    double share = 0;
    for (int i = 0; i + 1 < count; ++i) {
        share += weights[std::size_t(i)] / total;
        const JDIMENSION edge = JDIMENSION(share * height) / unit * unit;
        if (edge > edges.back() && edge < height)
            edges.push_back(edge);
    }
    edges.push_back(height);
    return edges;
}

// What every band of one picture decodes from, and into.
struct BandJob {
    const unsigned char *data;
    unsigned long size;
    long maxMemory;
    int scale;
    JDIMENSION width;
    JDIMENSION height;
    unsigned char *base;
    qsizetype stride;
    const QByteArray *icc;
    bool reducedInBands;
};

// Rows [first, last) of the picture, in a decoder of their own over the same bytes with the
// same settings: the rows above are skipped (their entropy-coded data read, nothing decoded
// into pixels), the profile converts the band's rows as it would the whole picture's. False
// when anything went wrong or the library warned of anything, a damaged or short file
// included: the picture is then decoded again in one piece, which handles those.
bool decodeBand(const BandJob &job, JDIMENSION first, JDIMENSION last)
{
    auto context = std::make_unique<Context>();
    Context *c = context.get();
    ContextGuard guard{c};
    if (!createAndReadHeader(c, job.data, job.size, job.maxMemory) || !start(c, job.scale, false)
        || c->info.output_width != job.width || c->info.output_height != job.height || c->info.output_components != 4)
        return false;
    if (first > 0 && !skipRows(c, first))
        return false;
    if (!readRows(c, job.base, job.stride, last) || c->warned)
        return false;
    // The last band reads on to the end of the file, where a missing end marker shows.
    if (last == job.height)
        finish(c);
    if (c->warned)
        return false;
    if (!job.icc->isEmpty()) {
        QImage rows(job.base + qsizetype(first) * job.stride, int(job.width), int(last - first), job.stride,
                    QImage::Format_RGBA8888);
        ColorProfile::convertToSRGB(rows, *job.icc);
    }
    return true;
}

// How a picture is cut: into at most `most` bands of at least `leastRows` of its rows, where
// skipping a row costs `entropyShare` of decoding it.
struct BandPlan {
    int most = 1;
    JDIMENSION leastRows = 0;
    double entropyShare = 0;
};

BandPlan bandPlan(const Context *c, const BandJob &job)
{
    constexpr qint64 leastPixels = 2'000'000;
    constexpr JDIMENSION leastBandRows = 256;
    if (job.scale == 1 || !job.reducedInBands) {
        if (qint64(job.width) * job.height < leastPixels)
            return {};
        return {3, leastBandRows, 0.45};
    }
    // A reduced decode reads every stored row's entropy-coded data, and that is most of its
    // work (about two thirds at a half, four fifths at a quarter and an eighth): a third band
    // would save little more than the second, for another core. It runs beside a full
    // decode's bands: with fewer than four cores the two would only take turns.
    constexpr int leastCoresBesideFullDecode = 4;
    if (qint64(c->info.image_width) * c->info.image_height < leastPixels
        || usableCores() < leastCoresBesideFullDecode)
        return {};
    return {2, std::max<JDIMENSION>(1, leastBandRows / JDIMENSION(job.scale)), job.scale == 2 ? 0.65 : 0.8};
}

// The whole picture in bands decoded side by side, for a large single-scan Huffman-coded
// picture on a machine with cores to spare; false (rows partly written) when it could not be.
bool decodeInBands(Context *c, const BandJob &job)
{
    const BandPlan plan = bandPlan(c, job);
    if (plan.most < 2 || !sequential(c))
        return false;
    const int count = std::min({plan.most, usableCores(), int(job.height / plan.leastRows)});
    if (count < 2)
        return false;
#if JPEG_LIB_VERSION >= 70
    const int unit = c->info.max_v_samp_factor * c->info.min_DCT_v_scaled_size;
#else
    const int unit = c->info.max_v_samp_factor * c->info.min_DCT_scaled_size;
#endif
    const std::vector<JDIMENSION> edges =
        bandEdges(job.height, JDIMENSION(std::max(unit, 1)), count, plan.entropyShare);
    const std::size_t bands = edges.size() - 1;
    std::unique_ptr<bool[]> done(new bool[bands]());
    const auto decode = [&job, &edges, &done](std::size_t band) { done[band] = decodeBand(job, edges[band], edges[band + 1]); };
    // The first band on this thread, the others on threads of their own while there are any.
    std::vector<std::thread> workers;
    std::size_t threaded = 1;
    try {
        for (; threaded < bands; ++threaded)
            workers.emplace_back(decode, threaded);
    } catch (const std::system_error &) {
        // Fewer threads: the bands they would have taken are decoded here.
    }
    decode(0);
    for (std::size_t band = threaded; band < bands; ++band)
        decode(band);
    for (std::thread &worker : workers)
        worker.join();
    return std::all_of(done.get(), done.get() + bands, [](bool ok) { return ok; });
}

} // namespace

namespace Decoding {

Result<Source> decodeJpeg(const QByteArray &bytes, const Request &request)
{
    if (bytes.isEmpty())
        return corrupt();
    auto context = std::make_unique<Context>();
    Context *c = context.get();
    ContextGuard guard{c};
    // Progressive files keep all coefficients: about six bytes a pixel.
    const long maxMemory = long(std::min<qint64>(request.limits.maxPixels * 8 + (64 << 20), LONG_MAX / 2));
    if (!createAndReadHeader(c, reinterpret_cast<const unsigned char *>(bytes.constData()),
                             static_cast<unsigned long>(bytes.size()), maxMemory))
        return corrupt();
    const qint64 width = c->info.image_width, height = c->info.image_height;
    if (!fitsCap(width, height, request.limits))
        return corrupt();

    QByteArray icc;
    unsigned char *iccData = nullptr;
    unsigned iccLength = 0;
    if (readIcc(c, &iccData, &iccLength) && iccData) {
        icc = QByteArray(reinterpret_cast<const char *>(iccData), qsizetype(iccLength));
    }
    std::free(iccData);

    ExifFacts exif;
    for (jpeg_saved_marker_ptr marker = c->info.marker_list; marker; marker = marker->next) {
        if (marker->marker == JPEG_APP0 + 1 && marker->data_length >= 6
            && std::memcmp(marker->data, "Exif\0\0", 6) == 0) {
            exif = ExifFacts::read(marker->data, marker->data_length);
            break;
        }
    }

    const bool cmyk = c->info.jpeg_color_space == JCS_CMYK || c->info.jpeg_color_space == JCS_YCCK;
    const bool inverted = c->info.saw_Adobe_marker;
    const int scale = (request.scale == 2 || request.scale == 4 || request.scale == 8) ? request.scale : 1;
    bool inBands = false;
    if (!start(c, scale, cmyk))
        return corrupt();
    const int outWidth = int(c->info.output_width), outHeight = int(c->info.output_height);
    if (outWidth <= 0 || outHeight <= 0 || c->info.output_components != 4)
        return corrupt();

    // Opaque output: premultiplied and straight pixels are the same bytes.
    QImage image = allocateForDecoding(outWidth, outHeight,
                                       cmyk ? QImage::Format_RGBA8888 : QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull())
        return corrupt();
    if (cmyk) {
        QImage ink(outWidth, outHeight, QImage::Format_RGBA8888);  // four bytes a pixel, C M Y K
        if (ink.isNull() || !readRows(c, ink.bits(), ink.bytesPerLine()))
            return corrupt();
        ColorProfile::cmykRowsToSRGB(ink.constBits(), ink.bytesPerLine(), image.bits(), image.bytesPerLine(),
                                     outWidth, outHeight, inverted, icc);
        image.reinterpretAsFormat(QImage::Format_RGBA8888_Premultiplied);
    } else if (const BandJob job{reinterpret_cast<const unsigned char *>(bytes.constData()),
                                 static_cast<unsigned long>(bytes.size()), maxMemory, scale, JDIMENSION(outWidth),
                                 JDIMENSION(outHeight), image.bits(), image.bytesPerLine(), &icc,
                                 request.reducedInBands};
               request.bands && decodeInBands(c, job)) {
        // Every row is in, converted, and nothing was amiss: this decoder read none of them.
        inBands = true;
    } else {
        if (!readRows(c, image.bits(), image.bytesPerLine()))
            return corrupt();
        if (!icc.isEmpty()) {
            image.reinterpretAsFormat(QImage::Format_RGBA8888);
            ColorProfile::convertToSRGB(image, icc);
            image.reinterpretAsFormat(QImage::Format_RGBA8888_Premultiplied);
        }
    }
    if (!inBands)
        finish(c);

    Properties properties;
    properties.width = int(width);
    properties.height = int(height);
    properties.depth = c->info.data_precision;
    if (c->info.saw_JFIF_marker && c->info.X_density > 0 && (c->info.density_unit == 1 || c->info.density_unit == 2))
        properties.dpiWidth = c->info.density_unit == 1 ? double(c->info.X_density) : c->info.X_density * 2.54;
    else
        properties.dpiWidth = exif.dpi();
    if (const QString name = ColorProfile::description(icc); !name.isEmpty())
        properties.profileName = name;

    Source source;
    source.frames.append(Frame{uprightImage(image, exif.orientation), std::nullopt});
    if (source.frames.first().image.isNull())
        return corrupt();
    source.properties = properties;
    source.incomplete = c->truncated;
    return source;
}

} // namespace Decoding

namespace Decoding {

// Walks the markers up to the frame header; the segments before it (EXIF, profiles) are
// skipped by their lengths, so only the bytes up to the frame header need to be there.
std::optional<PictureHeader> probeJpeg(const QByteArray &bytes, bool)
{
    return readJpegHeader(bytes);
}

} // namespace Decoding
