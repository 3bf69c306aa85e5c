#include "platform/decoding/HelperVideoReading.h"

#include "platform/codec/DecodeRoute.h"
#include "platform/decoding/DecoderPool.h"
#include "platform/decoding/DecoderProtocol.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

// The largest side a video's facts may claim: FFmpeg's own limit on coded frames is far below.
constexpr double maxSide = double(1 << 20);

QString extensionOf(const QString &name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9]{1,16}$"));
    const QString suffix = QFileInfo(name).suffix();
    return plain.match(suffix).hasMatch() ? suffix : QString();
}

// The helper names the file by its hint alone ("video.mp4"); the program's messages name it.
Error named(Error error, const QString &extension, const QString &name)
{
    const QString hint = DecoderProtocol::videoHintName(extension);
    error.message.replace(QStringLiteral("“%1”").arg(hint), QStringLiteral("“%1”").arg(name));
    const QString unnamed = QStringLiteral("The file couldn’t");
    if (error.message.startsWith(unnamed))
        error.message.replace(0, unnamed.size(), QStringLiteral("The file “%1” couldn’t").arg(name));
    return error;
}

Error malformed(const QString &name)
{
    return Error::make(ErrorCode::fileReadCorrupt,
                       QStringLiteral("The file “%1” couldn’t be opened because it couldn’t be read safely.").arg(name));
}

bool plausibleSide(double side)
{
    return std::isfinite(side) && side >= 0 && side <= maxSide;
}

} // namespace

HelperVideoReading::HelperVideoReading(DecoderPool &pool) : m_pool(pool) {}

Result<VideoFacts> HelperVideoReading::facts(int fd, const QString &name)
{
    DecoderRequest request;
    request.operation = DecoderOperation::videoFacts;
    request.videoExtension = extensionOf(name);
    Result<VideoFacts> read = std::get<Result<VideoFacts>>(m_pool.runOnFile(request, fd, DecodeLaneScope::current()));
    if (!read)
        return fail(named(read.error(), request.videoExtension, name));
    const VideoFacts &facts = *read;
    const bool sound = plausibleSide(facts.naturalWidth) && plausibleSide(facts.naturalHeight)
        && facts.rotation % 90 == 0 && facts.rotation >= 0 && facts.rotation < 360 && std::isfinite(facts.duration)
        && facts.duration >= 0;
    if (!sound)
        return fail(malformed(name));
    return read;
}

Result<QImage> HelperVideoReading::frame(int fd, const QString &name, const VideoFrameRequest &wanted)
{
    DecoderRequest request;
    request.operation = DecoderOperation::videoFrame;
    request.videoExtension = extensionOf(name);
    request.video = wanted;
    Result<QImage> frame = std::get<Result<QImage>>(m_pool.runOnFile(request, fd, DecodeLaneScope::current()));
    if (!frame)
        return fail(named(frame.error(), request.videoExtension, name));
    const QImage &image = *frame;
    const qint64 pixels = qint64(image.width()) * image.height();
    if (image.isNull() || pixels > wanted.maxPixels
        || (wanted.maxSide > 0 && std::max(image.width(), image.height()) > wanted.maxSide))
        return fail(malformed(name));
    return frame;
}

Result<QList<double>> HelperVideoReading::keyFrameTimes(int fd, const QString &name)
{
    DecoderRequest request;
    request.operation = DecoderOperation::videoKeyFrameTimes;
    request.videoExtension = extensionOf(name);
    Result<QList<double>> times =
        std::get<Result<QList<double>>>(m_pool.runOnFile(request, fd, DecodeLaneScope::current()));
    if (!times)
        return fail(named(times.error(), request.videoExtension, name));
    const bool sound = std::all_of(times->cbegin(), times->cend(), [](double t) { return std::isfinite(t) && t >= 0; })
        && std::is_sorted(times->cbegin(), times->cend());
    if (!sound)
        return fail(malformed(name));
    return times;
}
