/*
 * Each query about an open video file becomes a request to the decoder pool, and the reply goes
 * through the accepted overload for its type. That overload puts the file's own name into an
 * error, or turns an answer that fails its check into a fileReadCorrupt error, so callers get a
 * checked value or an error. Nothing is kept between calls but the reference to the pool, which
 * must outlive this object.
 */
#include "platform/decoding/HelperVideoReading.h"

#include "platform/codec/DecodeRoute.h"
#include "platform/decoding/AnswerCheck.h"
#include "platform/decoding/DecoderPool.h"
#include "platform/decoding/DecoderProtocol.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {

// The helper names the file by its hint alone ("video.mp4"); the program's messages name it.
Error named(Error error, const QString &extension, const QString &name)
{
    // The hint must be built from the same extension the request carried, or the quoted name is
    // not found. For "trip.mp4", “video.mp4” becomes “trip.mp4”; the second replacement then does
    // not apply, as it serves messages that quote no name.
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

} // namespace

HelperVideoReading::HelperVideoReading(DecoderPool &pool) : m_pool(pool) {}

QString HelperVideoReading::extensionOf(const QString &name)
{
    // suffix() is what follows the last dot: "a.b.mp4" gives "mp4", while "a.m-4" or a name
    // without a dot gives an empty string.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9]{1,16}$"));
    const QString suffix = QFileInfo(name).suffix();
    return plain.match(suffix).hasMatch() ? suffix : QString();
}

Result<VideoFacts> HelperVideoReading::accepted(Result<VideoFacts> answer, const QString &name)
{
    if (!answer)
        return fail(named(answer.error(), extensionOf(name), name));
    // The error case has to return first, since only a successful result holds a value to
    // dereference.
    if (!AnswerCheck::soundFacts(*answer))
        return fail(malformed(name));
    return answer;
}

Result<QImage> HelperVideoReading::accepted(Result<QImage> answer, const VideoFrameRequest &request, const QString &name)
{
    if (!answer)
        return fail(named(answer.error(), extensionOf(name), name));
    // The check takes the request too, because a frame's permitted size depends on what was asked
    // for.
    if (!AnswerCheck::soundFrame(*answer, request))
        return fail(malformed(name));
    return answer;
}

Result<QList<double>> HelperVideoReading::accepted(Result<QList<double>> answer, const QString &name)
{
    if (!answer)
        return fail(named(answer.error(), extensionOf(name), name));
    if (!AnswerCheck::soundKeyFrameTimes(*answer))
        return fail(malformed(name));
    return answer;
}

Result<VideoFacts> HelperVideoReading::facts(int fd, const QString &name)
{
    DecoderRequest request;
    request.operation = DecoderOperation::videoFacts;
    request.videoExtension = extensionOf(name);
    // The type named in std::get must match the operation set above; a reply holding another
    // alternative throws std::bad_variant_access.
    return accepted(std::get<Result<VideoFacts>>(m_pool.runOnFile(request, fd, DecodeLaneScope::current())), name);
}

Result<QImage> HelperVideoReading::frame(int fd, const QString &name, const VideoFrameRequest &wanted)
{
    DecoderRequest request;
    request.operation = DecoderOperation::videoFrame;
    request.videoExtension = extensionOf(name);
    request.video = wanted;
    return accepted(std::get<Result<QImage>>(m_pool.runOnFile(request, fd, DecodeLaneScope::current())), wanted, name);
}

Result<QList<double>> HelperVideoReading::keyFrameTimes(int fd, const QString &name)
{
    DecoderRequest request;
    request.operation = DecoderOperation::videoKeyFrameTimes;
    request.videoExtension = extensionOf(name);
    return accepted(std::get<Result<QList<double>>>(m_pool.runOnFile(request, fd, DecodeLaneScope::current())), name);
}
