#include "platform/MappedPixels.h"

#include <QColorSpace>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <set>
#include <vector>

namespace MappedPixels {

namespace {

struct Entry {
    const uchar *data = nullptr;
    std::size_t size = 0;
    std::weak_ptr<const void> owner;
    std::set<const uchar *> writable;  // the pixels made writable in place so far
};

std::mutex entriesMutex;
std::vector<Entry> &entries()
{
    static std::vector<Entry> *const made = new std::vector<Entry>;  // mappings may go after main
    return *made;
}

std::size_t pageSize()
{
    static const std::size_t size = [] {
        const long page = ::sysconf(_SC_PAGESIZE);
        return page > 0 ? std::size_t(page) : std::size_t(4096);
    }();
    return size;
}

// The entry whose mapping holds the image's pixels whole; the caller holds the lock.
Entry *entryFor(const QImage &image)
{
    if (image.isNull())
        return nullptr;
    const uchar *bits = image.constBits();
    const std::size_t bytes = std::size_t(image.sizeInBytes());
    for (Entry &entry : entries())
        if (bits >= entry.data && std::size_t(bits - entry.data) <= entry.size
            && bytes <= entry.size - std::size_t(bits - entry.data))
            return &entry;
    return nullptr;
}

void release(void *info)
{
    delete static_cast<std::shared_ptr<const void> *>(info);
}

} // namespace

void add(const uchar *data, std::size_t size, std::weak_ptr<const void> owner)
{
    std::lock_guard lock(entriesMutex);
    entries().push_back(Entry{data, size, std::move(owner), {}});
}

void remove(const uchar *data)
{
    std::lock_guard lock(entriesMutex);
    std::erase_if(entries(), [data](const Entry &entry) { return entry.data == data; });
}

bool holds(const QImage &image)
{
    std::lock_guard lock(entriesMutex);
    return entryFor(image) != nullptr;
}

bool makeWritableInPlace(QImage &image)
{
    // Another owner would see the write: that one is copied, as Qt copies any shared image.
    if (!image.isDetached())
        return false;
    const uchar *bits = image.constBits();
    std::shared_ptr<const void> owner;
    std::size_t length = 0;
    {
        std::lock_guard lock(entriesMutex);
        Entry *entry = entryFor(image);
        if (!entry)
            return false;
        if (entry->writable.contains(bits))
            return true;
        if (reinterpret_cast<std::uintptr_t>(bits) % pageSize() != 0)
            return false;
        owner = entry->owner.lock();
        if (!owner)
            return false;
        // Only the pages under the pixels. The mapping is private: what is written lands in
        // pages of this process's own, never in the file.
        const std::size_t span = (std::size_t(image.sizeInBytes()) + pageSize() - 1) / pageSize() * pageSize();
        length = std::min(span, entry->size - std::size_t(bits - entry->data));
        if (::mprotect(const_cast<uchar *>(bits), length, PROT_READ | PROT_WRITE) != 0)
            return false;
        entry->writable.insert(bits);
    }
    auto *held = new std::shared_ptr<const void>(std::move(owner));
    QImage writable(const_cast<uchar *>(bits), image.width(), image.height(), image.bytesPerLine(), image.format(),
                    release, held);
    if (writable.isNull()) {
        delete held;
        return false;  // the pages stay writable: nothing writes them but a writable image
    }
    writable.setColorSpace(image.colorSpace());
    writable.setDotsPerMeterX(image.dotsPerMeterX());
    writable.setDotsPerMeterY(image.dotsPerMeterY());
    writable.setDevicePixelRatio(image.devicePixelRatio());
    writable.setOffset(image.offset());
    for (const QString &key : image.textKeys())
        writable.setText(key, image.text(key));
    // Outside the lock: letting go of the read-only image may let go of a mapping.
    image = std::move(writable);
    return true;
}

} // namespace MappedPixels
