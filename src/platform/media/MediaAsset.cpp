/*
 * Opens a video file on first need and answers questions about it through the installed reader.
 * Each measurement obtains the descriptor first and passes on its error if opening fails. Size and
 * frame rate share one cached reading of the facts, while frames and key-frame times are asked for
 * anew on each call. The name passed along is the last part of the path.
 */
#include "platform/media/MediaAsset.h"

#include <QFileInfo>

#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString fileName(const QString &path)
{
    return QFileInfo(path).fileName();
}

} // namespace

MediaAsset::MediaAsset(QString path) : m_path(std::move(path)) {}

MediaAsset::~MediaAsset()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

Result<int> MediaAsset::descriptor()
{
    if (m_fd >= 0)
        return m_fd;
    // Worked out before the open, so that it cannot change errno before the checks below read it.
    const QString name = fileName(m_path);
    // Non-blocking, so a FIFO cannot hold the open; only a regular file goes on to be read.
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return fail(ErrorCode::fileReadNoSuchFile,
                        QStringLiteral("The file “%1” couldn’t be opened because there is no such file.").arg(name));
        if (errno == EACCES || errno == EPERM)
            return fail(ErrorCode::fileReadNoPermission,
                        QStringLiteral("The file “%1” couldn’t be opened because you don’t have permission to view it.")
                            .arg(name));
        return fail(ErrorCode::fileReadUnknown, QStringLiteral("The file “%1” couldn’t be opened.").arg(name));
    }
    struct stat info {};
    // Checks the opened descriptor rather than the path, which could name another file by now.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return fail(ErrorCode::fileReadUnknown,
                    QStringLiteral("The file “%1” couldn’t be opened because it isn’t a regular file.").arg(name));
    }
    // Stored only after the checks, so a failed call leaves -1 and the next one tries to open
    // again.
    m_fd = fd;
    return m_fd;
}

Result<VideoFacts> MediaAsset::facts()
{
    if (!m_facts) {
        Result<int> fd = descriptor();
        if (!fd)
            return fail(fd.error());
        // The reader's result is kept even when it is an error, so a failed reading is not
        // repeated; a failure to open is not kept.
        m_facts = VideoReading::installed()->facts(*fd, fileName(m_path));
    }
    return *m_facts;
}

Result<VideoSizeAndDuration> MediaAsset::loadSizeAndDuration()
{
    Result<VideoFacts> read = facts();
    if (!read)
        return fail(read.error());
    if (!read->hasVideo)
        return fail(ErrorCode::fileReadCorrupt,
                    QStringLiteral("The file “%1” couldn’t be opened because it has no video.").arg(fileName(m_path)));
    // A quarter turn swaps the sides: 1920 by 1080 at 90 or -270 degrees shows as 1080 by 1920,
    // while 180 leaves them as they are.
    const bool quarter = read->rotation % 180 != 0;
    VideoSizeAndDuration result;
    result.width = std::abs(quarter ? read->naturalHeight : read->naturalWidth);
    result.height = std::abs(quarter ? read->naturalWidth : read->naturalHeight);
    // An infinite or NaN duration becomes 0, so callers get a finite number.
    result.duration = std::isfinite(read->duration) ? read->duration : 0;
    result.fullRange = read->fullRange;
    return result;
}

Result<double> MediaAsset::loadFrameRate()
{
    Result<VideoFacts> read = facts();
    if (!read)
        return fail(read.error());
    if (!read->hasVideo)
        return 30.0;
    const double rate = double(read->nominalFrameRate);
    // Both bounds are exclusive, and NaN fails the comparisons: 29.97 is kept, while 0, 1 and 1000
    // give 30.
    return rate > 1 && rate < 1000 ? rate : 30.0;
}

Result<QImage> MediaAsset::posterImage()
{
    Result<int> fd = descriptor();
    if (!fd)
        return fail(fd.error());
    VideoFrameRequest request;
    request.seconds = 0;
    request.maxSide = posterMaxSide;
    return VideoReading::installed()->frame(*fd, fileName(m_path), request);
}

Result<QImage> MediaAsset::frameAt(double seconds, qint64 maxPixels)
{
    Result<int> fd = descriptor();
    if (!fd)
        return fail(fd.error());
    VideoFrameRequest request;
    // Negative times go to the start, so -2.5 becomes 0; NaN and infinity are caught first and
    // become 0 too.
    request.seconds = std::isfinite(seconds) ? std::max(0.0, seconds) : 0;
    request.maxPixels = maxPixels;
    return VideoReading::installed()->frame(*fd, fileName(m_path), request);
}

Result<QList<double>> MediaAsset::keyFrameTimes()
{
    Result<int> fd = descriptor();
    if (!fd)
        return fail(fd.error());
    return VideoReading::installed()->keyFrameTimes(*fd, fileName(m_path));
}
