#include "files/PicturePrefetch.h"

#include "files/PictureBudget.h"
#include "files/PictureFile.h"
#include "files/PrefetchSlot.h"
#include "files/QuickCopy.h"
#include "platform/Dispatch.h"
#include "platform/StartupMarks.h"
#include "platform/codec/DecodeCancel.h"
#include "platform/codec/PictureType.h"

#include <QFile>
#include <QFileInfo>

#include <memory>
#include <utility>

namespace PicturePrefetch {
namespace {

// Larger files are read as they always are: a prefetch holds the bytes twice for a moment.
constexpr qint64 maxFileSize = qint64(512) << 20;
// How often a reader waiting for the prefetch looks whether it was called off.
constexpr int cancelPollMs = 50;

struct Work {
    QString path;
    // Opens when the file has been read (`bytes` is then final, empty when it could not be).
    Latch read;
    QByteArray bytes;
    // Opens when `result` is written.
    Latch done;
    std::optional<Prefetched> result;
    // Calls the decode and its quick copy off: the reader that took it was cancelled, or
    // nobody took it.
    std::shared_ptr<DecodeCancel> cancel = std::make_shared<DecodeCancel>();
};

PrefetchSlot<Work> &slot()
{
    static PrefetchSlot<Work> slot;
    return slot;
}

void run(const std::shared_ptr<Work> &work)
{
    QFile file(work->path);
    if (file.open(QIODevice::ReadOnly) && file.size() <= maxFileSize)
        work->bytes = file.readAll();
    KOLVANE_STARTUP_MARK_ONCE("first picture read ahead");
    work->read.signal();
    if (work->bytes.isEmpty()) {
        work->done.signal();
        return;
    }
    try {
        const DecodeCancelScope scope(work->cancel);
        std::shared_ptr<QuickCopy::Beside> quick = QuickCopy::requestBeside(work->bytes);
        work->result.emplace(Prefetched{PictureBudget::decode(work->bytes), std::move(quick)});
        KOLVANE_STARTUP_MARK_ONCE("first picture decoded ahead");
    } catch (...) {
        // A reader then decodes the bytes itself, and meets the failure its own way.
        work->result.reset();
    }
    work->done.signal();
}

} // namespace

void start(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > maxFileSize)
        return;
    const QString type = PictureFile::typeForFileName(info.fileName());
    if (type == PictureType::layerPackage() || !readablePictureTypes().contains(type))
        return;
    auto work = std::make_shared<Work>();
    work->path = path;
    slot().put(work);
    Dispatch::async(Dispatch::Priority::userInteractive, [work] { run(work); });
}

std::optional<Prefetched> take(const QByteArray &bytes)
{
    const std::shared_ptr<Work> work = slot().peek();
    if (!work)
        return std::nullopt;
    work->read.wait();
    if (work->bytes != bytes)
        return std::nullopt;
    // Handed over once: a second reader of the same bytes decodes them itself.
    if (!slot().takeIf([&work](const Work &there) { return &there == work.get(); }))
        return std::nullopt;
    // The reader's own Cancel calls the decode it took over off, and ends its helper.
    const std::shared_ptr<DecodeCancel> &readerCancel = DecodeCancelScope::current();
    if (readerCancel) {
        while (!work->done.tryWait(cancelPollMs))
            if (readerCancel->isCancelled())
                work->cancel->cancel();
    }
    work->done.wait();
    return std::move(work->result);
}

void drop()
{
    if (const std::shared_ptr<Work> work = slot().take())
        work->cancel->cancel();
}

} // namespace PicturePrefetch
