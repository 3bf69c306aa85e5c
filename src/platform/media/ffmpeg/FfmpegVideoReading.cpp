#include "platform/media/ffmpeg/FfmpegVideoReading.h"

#include "platform/MemoryBudget.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <QTransform>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

Error corrupt(const QString &name)
{
    return Error::make(ErrorCode::fileReadCorrupt,
                       QStringLiteral("The file “%1” couldn’t be opened because it isn’t in the correct format.").arg(name));
}

Error tooLarge(const QString &name, qint64 width, qint64 height)
{
    return Error::make(ErrorCode::fileReadCorrupt,
                       QStringLiteral("The video “%1” is too large to show (%2 × %3 pixels).").arg(name).arg(width).arg(height));
}

// The file seen through pread: FFmpeg's position is ours, the descriptor's is never touched.
struct PreadFile {
    int fd = -1;
    int64_t position = 0;
};

int readPacket(void *opaque, uint8_t *buffer, int size)
{
    auto *file = static_cast<PreadFile *>(opaque);
    ssize_t got;
    do
        got = ::pread(file->fd, buffer, size_t(size), file->position);
    while (got < 0 && errno == EINTR);
    if (got < 0)
        return AVERROR(errno);
    if (got == 0)
        return AVERROR_EOF;
    file->position += got;
    return int(got);
}

int64_t seekFile(void *opaque, int64_t offset, int whence)
{
    auto *file = static_cast<PreadFile *>(opaque);
    whence &= ~AVSEEK_FORCE;
    struct stat info {};
    if (whence == AVSEEK_SIZE || whence == SEEK_END) {
        if (::fstat(file->fd, &info) != 0)
            return AVERROR(errno);
        if (whence == AVSEEK_SIZE)
            return info.st_size;
    }
    int64_t next;
    switch (whence) {
    case SEEK_SET: next = offset; break;
    case SEEK_CUR: next = file->position + offset; break;
    case SEEK_END: next = info.st_size + offset; break;
    default: return AVERROR(EINVAL);
    }
    if (next < 0)
        return AVERROR(EINVAL);
    file->position = next;
    return next;
}

// One open container with its first video track (a stream that is not an attached picture).
class Demuxer {
public:
    ~Demuxer()
    {
        if (m_format)
            avformat_close_input(&m_format);
        if (m_io) {
            av_freep(&m_io->buffer);
            avio_context_free(&m_io);
        }
    }

    Result<bool> open(int fd, const QString &name)
    {
        m_file.fd = fd;
        constexpr int bufferSize = 1 << 16;
        auto *buffer = static_cast<unsigned char *>(av_malloc(bufferSize));
        if (!buffer)
            return fail(corrupt(name));
        m_io = avio_alloc_context(buffer, bufferSize, 0, &m_file, readPacket, nullptr, seekFile);
        if (!m_io) {
            av_free(buffer);
            return fail(corrupt(name));
        }
        m_format = avformat_alloc_context();
        if (!m_format)
            return fail(corrupt(name));
        m_format->pb = m_io;
        m_format->flags |= AVFMT_FLAG_CUSTOM_IO;
        // The name only hints the container; nothing is opened by it.
        if (avformat_open_input(&m_format, name.toUtf8().constData(), nullptr, nullptr) < 0) {
            m_format = nullptr;  // freed by the failed open
            return fail(corrupt(name));
        }
        if (avformat_find_stream_info(m_format, nullptr) < 0)
            return fail(corrupt(name));
        for (unsigned i = 0; i < m_format->nb_streams; ++i) {
            const AVStream *stream = m_format->streams[i];
            if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
                m_video = int(i);
                break;
            }
        }
        return true;
    }

    AVFormatContext *format() const { return m_format; }
    AVStream *video() const { return m_video >= 0 ? m_format->streams[m_video] : nullptr; }
    int videoIndex() const { return m_video; }

    // Where the track's times count from.
    int64_t start() const
    {
        const AVStream *stream = video();
        return stream && stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    }

private:
    PreadFile m_file;
    AVIOContext *m_io = nullptr;
    AVFormatContext *m_format = nullptr;
    int m_video = -1;
};

int rotationOf(const AVStream *stream)
{
    size_t size = 0;
    const uint8_t *matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!matrix || size < 9 * sizeof(int32_t))
        return 0;
    const double degrees = av_display_rotation_get(reinterpret_cast<const int32_t *>(matrix));
    if (!std::isfinite(degrees))
        return 0;
    const int quarter = int(std::lround(degrees / 90));
    return ((quarter % 4) + 4) % 4 * 90;
}

// The coded size with the sample aspect ratio applied.
QSizeF naturalSize(const AVFormatContext *format, AVStream *stream)
{
    const AVCodecParameters *parameters = stream->codecpar;
    double width = parameters->width;
    const AVRational aspect = av_guess_sample_aspect_ratio(const_cast<AVFormatContext *>(format), stream, nullptr);
    if (aspect.num > 0 && aspect.den > 0)
        width = width * aspect.num / aspect.den;
    return {width, double(parameters->height)};
}

struct FrameDeleter {
    void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};
struct PacketDeleter {
    void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};
struct CodecDeleter {
    void operator()(AVCodecContext *context) const { avcodec_free_context(&context); }
};
struct ScalerDeleter {
    void operator()(SwsContext *context) const { sws_freeContext(context); }
};
using FramePointer = std::unique_ptr<AVFrame, FrameDeleter>;

bool isFullRange(const AVFrame *frame)
{
    switch (AVPixelFormat(frame->format)) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUVJ440P:
    case AV_PIX_FMT_YUVJ411P:
        return true;
    default:
        return frame->color_range == AVCOL_RANGE_JPEG;
    }
}

// The frame as premultiplied RGBA of `width` × `height`, converted by its own matrix and range:
// a frame that names none is BT.709 when it is HD, else BT.601.
QImage toImage(const AVFrame *frame, int width, int height)
{
    const auto format = AVPixelFormat(frame->format);
    const int flags = (width < frame->width || height < frame->height) ? SWS_AREA : SWS_BICUBIC;
    std::unique_ptr<SwsContext, ScalerDeleter> scaler(sws_getContext(frame->width, frame->height, format, width, height,
                                                                     AV_PIX_FMT_RGBA, flags | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT,
                                                                     nullptr, nullptr, nullptr));
    if (!scaler)
        return {};
    int space = frame->colorspace;
    if (space == AVCOL_SPC_UNSPECIFIED || space == AVCOL_SPC_RESERVED || space == AVCOL_SPC_RGB)
        space = (frame->width >= 1280 || frame->height >= 720) ? AVCOL_SPC_BT709 : AVCOL_SPC_BT470BG;
    const AVPixFmtDescriptor *descriptor = av_pix_fmt_desc_get(format);
    if (descriptor && !(descriptor->flags & AV_PIX_FMT_FLAG_RGB))
        sws_setColorspaceDetails(scaler.get(), sws_getCoefficients(space), isFullRange(frame) ? 1 : 0,
                                 sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    QImage image(width, height, QImage::Format_RGBA8888);
    if (image.isNull())
        return {};
    uint8_t *planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    if (sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, planes, strides) != height)
        return {};
    if (descriptor && (descriptor->flags & AV_PIX_FMT_FLAG_ALPHA))
        return image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    // Opaque pixels are already premultiplied.
    image.reinterpretAsFormat(QImage::Format_RGBA8888_Premultiplied);
    return image;
}

} // namespace

FfmpegVideoReading::FfmpegVideoReading()
{
    // FFmpeg writes its complaints about odd files to stderr; the errors we return say enough.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
}

Result<VideoFacts> FfmpegVideoReading::facts(int fd, const QString &name)
{
    Demuxer demuxer;
    if (Result<bool> opened = demuxer.open(fd, name); !opened)
        return fail(opened.error());
    VideoFacts facts;
    const AVFormatContext *format = demuxer.format();
    AVStream *stream = demuxer.video();
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
        facts.duration = double(format->duration) / AV_TIME_BASE;
    else if (stream && stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        facts.duration = double(stream->duration) * av_q2d(stream->time_base);
    if (!std::isfinite(facts.duration) || facts.duration < 0)
        facts.duration = 0;
    if (!stream)
        return facts;
    facts.hasVideo = true;
    const QSizeF natural = naturalSize(format, stream);
    facts.naturalWidth = natural.width();
    facts.naturalHeight = natural.height();
    facts.rotation = rotationOf(stream);
    AVRational rate = stream->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0)
        rate = stream->r_frame_rate;
    if (rate.num > 0 && rate.den > 0)
        facts.nominalFrameRate = float(av_q2d(rate));
    const AVCodecParameters *coded = stream->codecpar;
    const auto pixels = AVPixelFormat(coded->format);
    facts.fullRange = coded->color_range == AVCOL_RANGE_JPEG || pixels == AV_PIX_FMT_YUVJ420P ||
                      pixels == AV_PIX_FMT_YUVJ422P || pixels == AV_PIX_FMT_YUVJ444P;
    return facts;
}

Result<QImage> FfmpegVideoReading::frame(int fd, const QString &name, const VideoFrameRequest &request)
{
    Demuxer demuxer;
    if (Result<bool> opened = demuxer.open(fd, name); !opened)
        return fail(opened.error());
    AVStream *stream = demuxer.video();
    if (!stream)
        return fail(corrupt(name));
    const AVCodecParameters *parameters = stream->codecpar;
    if (parameters->width <= 0 || parameters->height <= 0)
        return fail(corrupt(name));

    // Sizes are checked before anything of the frame is made: the coded frame the decoder
    // fills, and the upright picture we hand out.
    const QSizeF natural = naturalSize(demuxer.format(), stream);
    const int rotation = rotationOf(stream);
    const bool quarter = rotation % 180 != 0;
    double scale = 1;
    if (request.maxSide > 0)
        scale = std::min(1.0, request.maxSide / std::max(natural.width(), natural.height()));
    const int width = std::max(1, int(std::lround(natural.width() * scale)));
    const int height = std::max(1, int(std::lround(natural.height() * scale)));
    const qint64 coded = qint64(parameters->width) * parameters->height;
    const qint64 pixels = qint64(width) * height;
    const qint64 budget = request.maxBytes > 0 ? request.maxBytes : MemoryBudget::bytes();
    if (pixels > request.maxPixels || (pixels + coded) * 4 > budget || coded > (qint64(1) << 30))
        return fail(tooLarge(name, quarter ? height : width, quarter ? width : height));

    const AVCodec *codec = avcodec_find_decoder(parameters->codec_id);
    if (!codec)
        return fail(corrupt(name));
    std::unique_ptr<AVCodecContext, CodecDeleter> decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), parameters) < 0)
        return fail(corrupt(name));
    decoder->pkt_timebase = stream->time_base;
    // Frame threads hold back the first frame until each has a packet: a poster (one frame)
    // comes soonest from one thread, a grab deep in a key-frame interval gains from a few
    // (measured in bench/VideoHelperBench.cpp). Every helper reads one file at a time and the
    // pool runs several: more threads than this only compete with the other helpers.
    decoder->thread_count = request.seconds > 0 ? 4 : 1;
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return fail(corrupt(name));

    // The target in the track's time base, counted from its start; the nearest tick, so a time
    // at a frame's start names that frame.
    const double base = av_q2d(stream->time_base);
    const int64_t target = demuxer.start() + int64_t(std::llround(request.seconds / base));
    FramePointer shown;
    FramePointer decoded(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    if (!decoded || !packet)
        return fail(corrupt(name));
    // Frames leave the decoder in presentation order: the last at or before the target is on
    // screen; the first after it ends the search (and is the answer when none came before).
    // Returns whether the first frame decoded already lay after the target.
    auto decodeFrom = [&](std::optional<int64_t> seekTo) {
        shown.reset();
        if (seekTo) {
            av_seek_frame(demuxer.format(), demuxer.videoIndex(), *seekTo, AVSEEK_FLAG_BACKWARD);
            avcodec_flush_buffers(decoder.get());
        }
        bool done = false;
        bool firstAfter = false;
        int64_t sequence = 0;
        auto takeFrames = [&]() {
            while (!done && avcodec_receive_frame(decoder.get(), decoded.get()) == 0) {
                int64_t time = decoded->best_effort_timestamp;
                if (time == AV_NOPTS_VALUE)
                    time = decoded->pts != AV_NOPTS_VALUE ? decoded->pts : sequence;
                if (time <= target || !shown) {
                    firstAfter = sequence == 0 && time > target;
                    shown.reset(av_frame_clone(decoded.get()));
                    done = time > target || !shown;
                } else {
                    done = true;
                }
                ++sequence;
                av_frame_unref(decoded.get());
            }
        };
        while (!done) {
            if (av_read_frame(demuxer.format(), packet.get()) < 0)
                break;
            if (packet->stream_index == demuxer.videoIndex() && avcodec_send_packet(decoder.get(), packet.get()) >= 0)
                takeFrames();
            av_packet_unref(packet.get());
        }
        if (!done) {
            avcodec_send_packet(decoder.get(), nullptr);
            takeFrames();
        }
        return firstAfter;
    };
    if (request.seconds > 0) {
        // An index of decode times can put the seek on the key frame just after the target
        // (its decode time is earlier than its presentation): then start a second earlier.
        if (decodeFrom(target) && target > demuxer.start())
            decodeFrom(std::max(demuxer.start(), target - int64_t(std::llround(1.0 / base))));
    } else {
        decodeFrom(std::nullopt);
    }
    if (!shown || shown->width <= 0 || shown->height <= 0)
        return fail(corrupt(name));
    if (qint64(shown->width) * shown->height > coded * 4)
        return fail(tooLarge(name, shown->width, shown->height));

    QImage image = toImage(shown.get(), width, height);
    if (image.isNull())
        return fail(tooLarge(name, width, height));
    // The display matrix turns counter-clockwise; Qt's y-down rotation turns clockwise.
    if (rotation != 0)
        image = image.transformed(QTransform().rotate(-rotation));
    return image;
}

Result<QList<double>> FfmpegVideoReading::keyFrameTimes(int fd, const QString &name)
{
    Demuxer demuxer;
    if (Result<bool> opened = demuxer.open(fd, name); !opened)
        return fail(opened.error());
    AVStream *stream = demuxer.video();
    if (!stream)
        return QList<double>{};
    // Matroska and WebM read their cues at the first seek.
    av_seek_frame(demuxer.format(), demuxer.videoIndex(), demuxer.start(), AVSEEK_FLAG_BACKWARD);
    // Some containers (MP4) index decode times: shift them by the first key packet's delay.
    int64_t shift = 0;
    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    for (int i = 0; packet && i < 1000 && av_read_frame(demuxer.format(), packet.get()) >= 0; ++i) {
        const bool key = packet->stream_index == demuxer.videoIndex() && (packet->flags & AV_PKT_FLAG_KEY);
        if (key && packet->pts != AV_NOPTS_VALUE && packet->dts != AV_NOPTS_VALUE)
            shift = packet->pts - packet->dts;
        av_packet_unref(packet.get());
        if (key)
            break;
    }
    QList<double> times;
    const double base = av_q2d(stream->time_base);
    const int count = avformat_index_get_entries_count(stream);
    for (int i = 0; i < count; ++i) {
        const AVIndexEntry *entry = avformat_index_get_entry(stream, i);
        if (entry && (entry->flags & AVINDEX_KEYFRAME) && entry->timestamp != AV_NOPTS_VALUE)
            times.append(std::max(0.0, double(entry->timestamp + shift - demuxer.start()) * base));
    }
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    return times;
}

void FfmpegVideoReading::makeInProcessDefault()
{
    VideoReading::setInProcessMaker([] { return std::make_shared<FfmpegVideoReading>(); });
}
