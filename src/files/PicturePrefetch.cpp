#include "files/PicturePrefetch.h"

#include "files/PictureBudget.h"
#include "files/PictureFile.h"
#include "files/QuickCopy.h"
#include "platform/Dispatch.h"
#include "platform/codec/PictureType.h"

#include <QFile>
#include <QFileInfo>

#include <climits>

#include <memory>
#include <mutex>
#include <utility>

namespace PicturePrefetch {
namespace {

// Larger files are read as they always are: a prefetch holds the bytes twice for a moment.
constexpr qint64 maxFileSize = qint64(512) << 20;

struct Work {
    QString path;
    // Opens when the file has been read (`bytes` is then final, empty when it could not be).
    Latch read;
    QByteArray bytes;
    // Opens when `result` is written.
    Latch done;
    std::optional<Prefetched> result;
};

std::mutex &workMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<Work> &current()
{
    static std::shared_ptr<Work> work;
    return work;
}

// The upright size the decoder will give, from the header's size and orientation.
std::optional<QSize> uprightSize(const PictureHeader &header)
{
    if (!header.width || !header.height || *header.width > INT_MAX || *header.height > INT_MAX)
        return std::nullopt;
    const QSize stated(int(*header.width), int(*header.height));
    return header.orientation >= 5 && header.orientation <= 8 ? stated.transposed() : stated;
}

void run(const std::shared_ptr<Work> &work)
{
    QFile file(work->path);
    if (file.open(QIODevice::ReadOnly) && file.size() <= maxFileSize)
        work->bytes = file.readAll();
    work->read.signal();
    if (work->bytes.isEmpty()) {
        work->done.signal();
        return;
    }
    // The quick copy wants the full picture's size, which the header tells before the decode
    // does: the header and the quick copy are read on another worker while this one decodes.
    struct Quick {
        Latch done;
        std::optional<QImage> image;
        QSize size;
        int screenSide = 0;
    };
    auto quick = std::make_shared<Quick>();
    const QByteArray bytes = work->bytes;
    Dispatch::async(Dispatch::Priority::userInteractive, [quick, bytes] {
        try {
            if (PictureType::identifierForBytes(bytes) == PictureType::jpeg())
                if (const std::optional<PictureHeader> header = probePictureHeader(bytes, false))
                    if (const std::optional<QSize> size = uprightSize(*header);
                        size && qint64(size->width()) * size->height() > 3999999) {
                        quick->size = *size;
                        quick->screenSide = QuickCopy::screenSide();
                        quick->image = QuickCopy::make(bytes, size->width(), size->height());
                    }
        } catch (...) {
            quick->image.reset();
        }
        quick->done.signal();
    });
    try {
        Prefetched prefetched{PictureBudget::decode(bytes), std::nullopt, QSize(), 0};
        quick->done.wait();
        prefetched.quickCopy = std::move(quick->image);
        prefetched.quickCopyFor = quick->size;
        prefetched.screenSide = quick->screenSide;
        work->result = std::move(prefetched);
    } catch (...) {
        // A reader then decodes the bytes itself, and meets the failure its own way.
        quick->done.wait();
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
    {
        const std::lock_guard lock(workMutex());
        current() = work;
    }
    Dispatch::async(Dispatch::Priority::userInteractive, [work] { run(work); });
}

std::optional<Prefetched> take(const QByteArray &bytes)
{
    std::shared_ptr<Work> work;
    {
        const std::lock_guard lock(workMutex());
        work = current();
    }
    if (!work)
        return std::nullopt;
    work->read.wait();
    if (work->bytes.size() != bytes.size() || work->bytes != bytes)
        return std::nullopt;
    {
        // Handed over once: a second reader of the same bytes decodes them itself.
        const std::lock_guard lock(workMutex());
        if (current() != work)
            return std::nullopt;
        current().reset();
    }
    work->done.wait();
    return std::move(work->result);
}

void drop()
{
    const std::lock_guard lock(workMutex());
    current().reset();
}

} // namespace PicturePrefetch
