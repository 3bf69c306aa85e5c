#include "platform/decoding/SealedMemory.h"

#include "platform/MappedPixels.h"

#include <QDir>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

UniqueFd &UniqueFd::operator=(UniqueFd &&other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

UniqueFd::~UniqueFd()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

namespace SealedMemory {

namespace {

bool writeAll(int fd, const char *data, std::size_t size)
{
    while (size) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= std::size_t(written);
    }
    return true;
}

std::optional<UniqueFd> unnamedTemporary()
{
    for (const char *folder : {"/dev/shm", "/tmp"}) {
        const int fd = ::open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd >= 0)
            return UniqueFd(fd);
    }
    return std::nullopt;
}

// Takes large mappings down on a thread of its own. Unmapping the last view of a large answer
// frees every page of it, tens of milliseconds for a 24 MP picture: the thread that lets go of
// a picture (often the one the user is waiting on) should not wait for that.
class Unmapper {
public:
    static void unmap(void *data, std::size_t size)
    {
        static Unmapper *running = new Unmapper;  // never destroyed: its thread may outlive main
        if (!running->add(data, size))
            ::munmap(data, size);
    }

private:
    bool add(void *data, std::size_t size)
    {
        std::lock_guard lock(m_mutex);
        if (!m_started) {
            try {
                std::thread(&Unmapper::work, this).detach();
            } catch (const std::system_error &) {
                return false;
            }
            m_started = true;
        }
        m_pending.emplace_back(data, size);
        m_added.notify_one();
        return true;
    }

    // The pages first, a slice at a time, then the mapping. One munmap of a large mapping takes
    // the page tables apart while it holds the process's mappings locked: the next request's
    // copy, mapped and filled meanwhile by another thread, took twice as long. The advice takes
    // them apart beside it. The advice only drops this mapping's view of the pages (it is
    // read-only and its last reader is gone); a failure leaves them to munmap.
    static void unmapInSlices(char *data, std::size_t size)
    {
        constexpr std::size_t slice = std::size_t(2) << 20;
        for (std::size_t at = 0; at < size; at += slice)
            ::madvise(data + at, std::min(slice, size - at), MADV_DONTNEED);
        ::munmap(data, size);
    }

    [[noreturn]] void work()
    {
        for (;;) {
            std::unique_lock lock(m_mutex);
            m_added.wait(lock, [this] { return !m_pending.empty(); });
            const auto [data, size] = m_pending.front();
            m_pending.pop_front();
            lock.unlock();
            unmapInSlices(static_cast<char *>(data), size);
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_added;
    std::deque<std::pair<void *, std::size_t>> m_pending;
    bool m_started = false;
};

} // namespace

bool available()
{
    static const bool works = [] {
        const int fd = ::memfd_create("kolvane-probe", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        if (fd < 0)
            return false;
        ::close(fd);
        return true;
    }();
    return works;
}

std::optional<UniqueFd> create(const char *name, std::size_t size)
{
    UniqueFd fd(::memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (!fd.valid()) {
        std::optional<UniqueFd> stand = unnamedTemporary();
        if (!stand)
            return std::nullopt;
        fd = std::move(*stand);
    }
    if (::ftruncate(fd.get(), off_t(size)) != 0)
        return std::nullopt;
    return fd;
}

bool seal(int fd)
{
    return ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) == 0;
}

namespace {

// Copies a large file's bytes in through a mapping, a quarter on each of four threads: the
// pages of a fresh memory file cost a fault, an allocation and a zeroing each, which a single
// write() pays one page after the other (7 ms for a 9 MB photo here, 4 ms this way).
bool fillInParallel(int fd, const char *data, std::size_t size)
{
    void *mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED)
        return false;
    auto *base = static_cast<char *>(mapped);
    // Nothing of it is worth keeping warm here: the helper reads it, not this process.
    ::madvise(base, size, MADV_RANDOM);
    constexpr std::size_t pieces = 4;
    const std::size_t slice = (size / pieces + 4095) / 4096 * 4096;
    auto fill = [&](std::size_t at) {
        const std::size_t length = std::min(slice, size - at);
        ::madvise(base + at, length, MADV_POPULATE_WRITE);  // advice: a failure only costs time
        std::memcpy(base + at, data + at, length);
    };
    std::vector<std::thread> helpers;
    try {
        for (std::size_t at = slice; at < size; at += slice)
            helpers.emplace_back(fill, at);
    } catch (const std::system_error &) {
        // Fewer threads: the pieces they did not take are filled below.
    }
    fill(0);
    for (std::size_t at = slice * (helpers.size() + 1); at < size; at += slice)
        fill(at);
    for (std::thread &helper : helpers)
        helper.join();
    ::munmap(mapped, size);  // sealing against writes needs the mapping gone
    return true;
}

} // namespace

std::optional<UniqueFd> sealedCopy(const char *name, const QByteArray &bytes)
{
    constexpr std::size_t large = std::size_t(4) << 20;
    const std::size_t size = std::size_t(bytes.size());
    std::optional<UniqueFd> fd = create(name, size >= large ? size : 0);
    if (!fd)
        return std::nullopt;
    if (size >= large ? !fillInParallel(fd->get(), bytes.constData(), size)
                      : !writeAll(fd->get(), bytes.constData(), size))
        return std::nullopt;
    // The stand-in file cannot be sealed: only the helper reads it (openInHelper maps any file).
    seal(fd->get());
    return fd;
}

int seals(int fd)
{
    const int found = ::fcntl(fd, F_GET_SEALS);
    return found < 0 ? 0 : found;
}

Mapping::~Mapping()
{
    if (m_registered)
        MappedPixels::remove(m_data);
    constexpr std::size_t large = std::size_t(16) << 20;
    if (m_mapped && m_size >= large)
        Unmapper::unmap(const_cast<uchar *>(m_data), m_size);
    else if (m_mapped)
        ::munmap(const_cast<uchar *>(m_data), m_size);
}

namespace {

// Puts the pages of [data, data + size) in the page tables, in one call, or where the kernel
// lacks the advice by reading one byte a page.
void populateRange(const uchar *data, std::size_t size)
{
#ifndef MADV_POPULATE_READ
    constexpr int MADV_POPULATE_READ = 22;  // Linux 5.14; older headers lack it
#endif
    if (::madvise(const_cast<uchar *>(data), size, MADV_POPULATE_READ) == 0 || errno != EINVAL)
        return;
    // The file is sealed against shrinking and its size was checked before it was mapped, so no
    // read can land past its end.
    const long page = ::sysconf(_SC_PAGESIZE);
    const std::size_t step = page > 0 ? std::size_t(page) : 4096;
    const volatile uchar *bytes = data;
    uchar sum = 0;
    for (std::size_t at = 0; at < size; at += step)
        sum = uchar(sum + bytes[at]);
    (void)sum;
}

} // namespace

void Mapping::populate() const
{
    if (!m_mapped || m_size == 0)
        return;
    // A large answer in four page-aligned slices at once: each page costs a look-up of the
    // file's page and an entry in the table, which one thread pays one page after the other
    // (17 ms for a 24 MP picture here).
    constexpr std::size_t large = std::size_t(16) << 20;
    constexpr std::size_t pieces = 4;
    if (m_size < large) {
        populateRange(m_data, m_size);
        return;
    }
    const std::size_t slice = (m_size / pieces + 4095) / 4096 * 4096;
    std::vector<std::thread> helpers;
    std::size_t at = slice;
    try {
        for (; at < m_size; at += slice)
            helpers.emplace_back(populateRange, m_data + at, std::min(slice, m_size - at));
    } catch (const std::system_error &) {
        // Fewer threads: the slices they did not take are done below.
    }
    populateRange(m_data, std::min(slice, m_size));
    for (; at < m_size; at += slice)
        populateRange(m_data + at, std::min(slice, m_size - at));
    for (std::thread &helper : helpers)
        helper.join();
}

void Mapping::populateBeside(const std::shared_ptr<const Mapping> &mapping)
{
    // From a screen-sized picture up (a quick copy's 6 MB take 1 ms): the asker hands the
    // picture on while its pages come in.
    constexpr std::size_t large = std::size_t(1) << 20;
    if (!mapping || !mapping->m_mapped || mapping->m_size == 0)
        return;
    if (mapping->m_size >= large) {
        try {
            std::thread([held = mapping] { held->populate(); }).detach();
            return;
        } catch (const std::system_error &) {
            // No thread to be had: populated here.
        }
    }
    mapping->populate();
}

std::shared_ptr<const Mapping> Mapping::open(int fd, std::size_t maxSize)
{
    // The seals first: once they hold, the size fstat gives can no longer change.
    struct stat status {};
    if ((seals(fd) & requiredSeals) != requiredSeals || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)
        || status.st_size < 0 || std::size_t(status.st_size) > maxSize)
        return nullptr;
    const std::size_t size = std::size_t(status.st_size);
    if (size == 0)
        return std::shared_ptr<const Mapping>(new Mapping(nullptr, 0, false));
    // Private: the file's pages are read where they lie, and should a layer that comes to own
    // the pixels write them in place (MappedPixels), each page written is copied first, so
    // nothing this process does reaches the file. Read-only until then.
    void *data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (data == MAP_FAILED)
        return nullptr;
    auto *made = new Mapping(static_cast<const uchar *>(data), size, true);
    made->m_registered = true;
    std::shared_ptr<const Mapping> mapping(made);
    MappedPixels::add(mapping->m_data, size, mapping);
    return mapping;
}

std::shared_ptr<const Mapping> Mapping::openInHelper(int fd, std::size_t maxSize)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0
        || std::size_t(status.st_size) > maxSize)
        return nullptr;
    const std::size_t size = std::size_t(status.st_size);
    if (size == 0)
        return std::shared_ptr<const Mapping>(new Mapping(nullptr, 0, false));
    // Private and read-only: nothing the helper does reaches the file.
    void *data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (data == MAP_FAILED)
        return nullptr;
    return std::shared_ptr<const Mapping>(new Mapping(static_cast<const uchar *>(data), size, true));
}

QImage imageOn(std::shared_ptr<const Mapping> mapping, std::size_t offset, int width, int height,
               qsizetype bytesPerLine, QImage::Format format)
{
    if (!mapping || width <= 0 || height <= 0 || bytesPerLine <= 0 || format <= QImage::Format_Invalid
        || format >= QImage::NImageFormats || format == QImage::Format_Mono || format == QImage::Format_MonoLSB
        || format == QImage::Format_Indexed8)
        return {};
    const qint64 depth = QImage::toPixelFormat(format).bitsPerPixel();
    // Rows must hold their pixels and start 4-byte aligned, as QImage expects of its buffers.
    if (depth <= 0 || (qint64(width) * depth + 7) / 8 > bytesPerLine || bytesPerLine % 4 != 0 || offset % 4 != 0)
        return {};
    qint64 span = 0;
    if (__builtin_mul_overflow(qint64(bytesPerLine), qint64(height), &span) || offset > mapping->size()
        || std::size_t(span) > mapping->size() - offset)
        return {};
    auto *holder = new std::shared_ptr<const Mapping>(std::move(mapping));
    QImage image((*holder)->data() + offset, width, height, bytesPerLine, format,
                 [](void *info) { delete static_cast<std::shared_ptr<const Mapping> *>(info); }, holder);
    if (image.isNull())
        delete holder;
    return image;
}

} // namespace SealedMemory
