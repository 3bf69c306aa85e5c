#include "files/VideoPrefetch.h"

#include "files/AudiovisualTypes.h"
#include "files/FileStamp.h"
#include "files/PrefetchSlot.h"
#include "platform/Dispatch.h"
#include "platform/StartupMarks.h"

#include <QDateTime>
#include <QFileInfo>
#include <QUrl>

#include <memory>

namespace VideoPrefetch {
namespace {

struct Work {
    FileStamp stamp;
    // Opens when `result` is written.
    Latch done;
    std::optional<Result<PictureFile>> result;
};

PrefetchSlot<Work> &slot()
{
    static PrefetchSlot<Work> slot;
    return slot;
}

} // namespace

bool isVideo(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && namesVideo(info.suffix());
}

bool start(const QString &path)
{
    if (!isVideo(path))
        return false;
    auto work = std::make_shared<Work>();
    work->stamp = FileStamp::of(path);
    // Asked again for the file under way (the start and then its service, say): kept.
    bool kept = false;
    slot().put(work, [&](const Work &there) { return kept = there.stamp == work->stamp; });
    if (kept)
        return true;
    Dispatch::async(Dispatch::Priority::userInteractive, [work] {
        std::optional<QDateTime> modified;
        if (work->stamp.modified.isValid())
            modified = work->stamp.modified;
        // Whether FFmpeg demuxes the type is left to the reader (PictureFile::open asks before it
        // takes the prefetch): asking loads FFmpeg here, which would hold up the helper's start.
        try {
            work->result.emplace(PictureFile::openVideo(QUrl::fromLocalFile(work->stamp.path), modified));
        } catch (...) {
            // A reader then reads the file itself, and meets the failure its own way.
            work->result.reset();
        }
        work->done.signal();
    });
    return true;
}

std::optional<Result<PictureFile>> take(const QString &path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const std::shared_ptr<Work> work = slot().takeIf([&](const Work &there) { return there.stamp.path == absolute; });
    if (!work)
        return std::nullopt;
    if (work->stamp != FileStamp::of(path))
        return std::nullopt;
    work->done.wait();
    // Changed while it was read: read again.
    if (!work->result || work->stamp != FileStamp::of(path))
        return std::nullopt;
    KOLVANE_STARTUP_MARK_ONCE("first video taken from its prefetch");
    return std::move(work->result);
}

void drop()
{
    slot().take();
}

} // namespace VideoPrefetch
