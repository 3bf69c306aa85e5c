#include "platform/decoding/AnswerMemory.h"

#include "platform/codec/DecodeAllocator.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace AnswerMemory {

namespace {

constexpr std::size_t pageSize = 4096;

// Faults the pages of a fresh shared mapping in, a slice at a time, until done or told to stop.
// Each first touch of a small shared page costs a trap, an allocation and a zeroing; in one
// system call per slice on these threads it costs a fraction of that, while the decoder finds
// its pages already there. A page of a memory file costs about as much as decoding the pixels
// written to it, so a large mapping is faulted in by a few threads:
// - written from the top, it is cut into parts, each faulted in front to back by a thread of
//   its own: a decoder writing bands of rows side by side finds each band's pages there too;
// - written from a byte further on (to the end, then from the top), the threads take the slices
//   in that order, one after another, so that together they stay ahead of the one writer.
class Prefault {
public:
    Prefault(uchar *data, std::size_t size, std::size_t writtenFrom) : m_data(data), m_size(size)
    {
        constexpr std::size_t large = std::size_t(16) << 20;
        const std::size_t threads = size >= large ? 4 : 1;
        m_from = writtenFrom < size ? writtenFrom / pageSize * pageSize : 0;
        try {
            if (m_from > 0 && threads > 1) {
                for (std::size_t t = 0; t < threads; ++t)
                    m_threads.emplace_back([this] { faultInTurn(); });
                return;
            }
            const std::size_t part = (size / threads + pageSize - 1) / pageSize * pageSize;
            for (std::size_t at = 0; at < size; at += part)
                m_threads.emplace_back([this, at, end = std::min(size, at + part)] { fault(at, end); });
        } catch (const std::system_error &) {
            // Fewer threads: what they would have taken is faulted in as it is written.
        }
    }
    ~Prefault()
    {
        m_stop.store(true, std::memory_order_relaxed);
        for (std::thread &thread : m_threads)
            thread.join();
    }
    Prefault(const Prefault &) = delete;
    Prefault &operator=(const Prefault &) = delete;

private:
    static constexpr std::size_t slice = std::size_t(2) << 20;

    // Advice only: pages already written stay as they are; a failure leaves the decoder to
    // fault the rest in itself.
    bool populate(std::size_t from, std::size_t to) const
    {
        return ::madvise(m_data + from, to - from, MADV_POPULATE_WRITE) == 0;
    }

    void fault(std::size_t from, std::size_t to) const
    {
        for (std::size_t at = from; at < to && !m_stop.load(std::memory_order_relaxed); at += slice) {
            if (!populate(at, std::min(slice, to - at) + at))
                break;
        }
    }

    // The slices from m_from to the end, then those from the start to m_from, each taken by the
    // next thread free.
    void faultInTurn()
    {
        const std::size_t ahead = (m_size - m_from + slice - 1) / slice;
        while (!m_stop.load(std::memory_order_relaxed)) {
            const std::size_t turn = m_next.fetch_add(1, std::memory_order_relaxed);
            const std::size_t at = turn < ahead ? m_from + turn * slice : (turn - ahead) * slice;
            const std::size_t end = turn < ahead ? m_size : m_from;
            if (at >= end || !populate(at, std::min(end, at + slice)))
                break;
        }
    }

    uchar *const m_data;
    const std::size_t m_size;
    std::size_t m_from = 0;
    std::atomic<std::size_t> m_next = 0;
    std::atomic<bool> m_stop = false;
    std::vector<std::thread> m_threads;  // last: they start once the rest is made
};

struct Block {
    uchar *data = nullptr;
    std::size_t size = 0;
    UniqueFd fd;
    std::unique_ptr<Prefault> prefault;
};

std::mutex blocksMutex;
std::vector<std::shared_ptr<Block>> &blocks()
{
    static std::vector<std::shared_ptr<Block>> made;
    return made;
}

// Unmaps a large mapping after taking its pages out of the page tables in a few parts side by
// side: one munmap does that a page after the other, a quarter of a decode's time for a large
// picture, on the way to the answer. The pages themselves stay in the memory file.
void unmapInParts(uchar *data, std::size_t size)
{
    constexpr std::size_t large = std::size_t(16) << 20;
    constexpr std::size_t parts = 4;
    if (size >= large) {
        const std::size_t part = (size / parts + pageSize - 1) / pageSize * pageSize;
        auto zap = [data, size, part](std::size_t at) { ::madvise(data + at, std::min(part, size - at), MADV_DONTNEED); };
        std::vector<std::thread> helpers;
        std::size_t at = part;
        try {
            for (; at < size; at += part)
                helpers.emplace_back(zap, at);
        } catch (const std::system_error &) {
            // Fewer threads: munmap takes what they did not.
        }
        zap(0);
        for (std::thread &helper : helpers)
            helper.join();
    }
    ::munmap(data, size);
}

void release(void *info)
{
    auto *held = static_cast<std::shared_ptr<Block> *>(info);
    std::shared_ptr<Block> block = std::move(*held);
    delete held;
    {
        std::lock_guard lock(blocksMutex);
        std::erase(blocks(), block);
    }
    block->prefault.reset();  // before the pages it touches go
    unmapInParts(block->data, block->size);
}

} // namespace

QImage allocate(int width, int height, QImage::Format format, std::size_t writtenFrom)
{
    if (width <= 0 || height <= 0 || QImage::toPixelFormat(format).bitsPerPixel() != 32)
        return {};
    const qsizetype bytesPerLine = qsizetype(width) * 4;
    const std::size_t size = std::size_t(bytesPerLine) * std::size_t(height);
    const std::size_t mapped = (size + pageSize - 1) / pageSize * pageSize;
    std::optional<UniqueFd> fd = SealedMemory::create("kolvane-answer", mapped);
    // Only a memfd that can still be sealed will do (not the stand-in of a system without one).
    if (!fd || ::fcntl(fd->get(), F_GET_SEALS) != 0)
        return {};
    void *data = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_SHARED, fd->get(), 0);
    if (data == MAP_FAILED)
        return {};
    // No page of it is worth keeping warm once unmapped: without the advice the unmapping marks
    // each one recently used, which costs as much again as taking the mapping down.
    ::madvise(data, mapped, MADV_RANDOM);
    auto block = std::make_shared<Block>();
    block->data = static_cast<uchar *>(data);
    block->size = mapped;
    block->fd = std::move(*fd);
    block->prefault = std::make_unique<Prefault>(block->data, mapped, writtenFrom);
    {
        std::lock_guard lock(blocksMutex);
        blocks().push_back(block);
    }
    auto *held = new std::shared_ptr<Block>(block);
    QImage image(block->data, width, height, bytesPerLine, format, release, held);
    if (image.isNull())
        release(held);
    return image;
}

void install()
{
    DecodeAllocator::install(allocate);
}

std::optional<UniqueFd> take(const QImage &image)
{
    if (image.isNull())
        return std::nullopt;
    const uchar *bits = image.constBits();
    std::lock_guard lock(blocksMutex);
    for (const std::shared_ptr<Block> &block : blocks()) {
        if (block->data == bits && block->fd.valid()
            && std::size_t(image.sizeInBytes()) <= block->size)
            return std::move(block->fd);
    }
    return std::nullopt;
}

bool isMapped(const uchar *bits)
{
    std::lock_guard lock(blocksMutex);
    return std::any_of(blocks().begin(), blocks().end(),
                       [bits](const std::shared_ptr<Block> &block) { return block->data == bits; });
}

} // namespace AnswerMemory
