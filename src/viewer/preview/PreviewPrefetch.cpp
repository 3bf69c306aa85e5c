/*
 * Holds one picture read ahead in a shared slot. start fills the slot and sends off two jobs, one
 * for the size and one for the thumbnail; take hands the work over if path, stamp and thumbnail
 * size match. Each job writes its result before signalling its latch, and readers wait on that
 * latch first, so neither field needs a lock.
 */
#include "viewer/preview/PreviewPrefetch.h"

#include "files/FileStamp.h"
#include "files/PictureFile.h"
#include "files/PrefetchSlot.h"
#include "files/VideoPrefetch.h"
#include "platform/Dispatch.h"
#include "platform/codec/PictureType.h"
#include "viewer/preview/PreviewModel.h"

#include <QUrl>

namespace PreviewPrefetch {
namespace {

struct Work : Ahead {
    FileStamp stamp;
    int maxPixelSize = 0;
    // Mutable because the const getters wait on it. take waits on it and pixelSize again later, so
    // a latch has to stay open once signalled.
    mutable Latch sized;
    std::optional<QSizeF> size;
    mutable Latch made;
    QImage image;

    std::optional<QSizeF> pixelSize() const override
    {
        sized.wait();
        return size;
    }
    QImage thumbnail() const override
    {
        made.wait();
        return image;
    }
};

PrefetchSlot<Work> &slot()
{
    static PrefetchSlot<Work> slot;
    return slot;
}

} // namespace

bool start(const QString &path, int maxPixelSize)
{
    const QFileInfo info(path);
    if (!info.isFile() || maxPixelSize < 1 || VideoPrefetch::isVideo(path)
        || PictureFile::typeForFileName(info.fileName()) == PictureType::layerPackage())
        return false;
    auto work = std::make_shared<Work>();
    work->stamp = FileStamp::of(path);
    work->maxPixelSize = maxPixelSize;
    slot().put(work);
    const QUrl url = QUrl::fromLocalFile(work->stamp.path);
    // Side by side, each on a helper of its own, as the model asks for them.
    Dispatch::async(Dispatch::Priority::userInteractive, [work, url] {
        work->size = PreviewModel::imagePixelSize(url);
        work->sized.signal();
    });
    Dispatch::async(Dispatch::Priority::userInteractive, [work, url] {
        work->image = PreviewModel::thumbnail(url, work->maxPixelSize);
        work->made.signal();
    });
    return true;
}

std::shared_ptr<const Ahead> take(const QString &path, int maxPixelSize)
{
    const FileStamp asked = FileStamp::of(path);
    const std::shared_ptr<Work> work = slot().takeIf([&](const Work &there) { return there.stamp.path == asked.path; });
    // The slot is searched by path alone; a changed file or another thumbnail size is turned down
    // here.
    if (!work || work->stamp != asked || work->maxPixelSize != maxPixelSize)
        return nullptr;
    work->sized.wait();
    // Changed while it was read: read again.
    if (work->stamp != FileStamp::of(path))
        return nullptr;
    return work;
}

void drop()
{
    slot().take();
}

} // namespace PreviewPrefetch
