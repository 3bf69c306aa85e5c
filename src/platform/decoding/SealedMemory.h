#pragma once

// Memory the program and its decoder helpers hand each other: a memfd whose size and contents
// are sealed before the other side sees it, so a mapping of it can never shrink or change
// under the reader (a shrink would turn the next read into a SIGBUS).

#include <QByteArray>
#include <QImage>

#include <cstddef>
#include <memory>
#include <optional>
#include <utility>

// An owned file descriptor, closed when it goes.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    UniqueFd(UniqueFd &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    UniqueFd &operator=(UniqueFd &&other) noexcept;
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;
    ~UniqueFd();

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd = -1;
};

namespace SealedMemory {

// The seals a reader insists on before it maps: no shrinking, no growing, no writing.
constexpr int requiredSeals = 0x0002 | 0x0004 | 0x0008;  // F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE

// Whether memfd_create works here (an old kernel or a strict container may refuse it).
bool available();

// A new memory file of `size` bytes, writable until sealed; none when the system refuses.
// Without memfd support, an unnamed temporary file stands in (it cannot be sealed).
std::optional<UniqueFd> create(const char *name, std::size_t size);

// Seals it against shrinking, growing, writing and further seals. Every writable shared
// mapping of it must be gone first.
bool seal(int fd);

// A sealed copy of `bytes`; none when the system refuses.
std::optional<UniqueFd> sealedCopy(const char *name, const QByteArray &bytes);

// The file's seals, or 0 when it has none or cannot have any.
int seals(int fd);

// A read-only view of a sealed memory file, unmapped when the last owner lets go. It stays
// valid after the process that made the file ends.
class Mapping {
public:
    ~Mapping();
    Mapping(const Mapping &) = delete;
    Mapping &operator=(const Mapping &) = delete;

    const uchar *data() const { return m_data; }
    std::size_t size() const { return m_size; }

    // Has the kernel put every page of the view in this process's page tables now, a large view
    // in a few slices at once, so that whichever thread first reads the pixels (the main thread,
    // painting a picture a worker decoded) takes no fault a page. Returns when done. Advice
    // only: a failure leaves the pages to be faulted in as they are read.
    void populate() const;
    // The same on a thread of its own for a view of 1 MB or more, which it keeps mapped until
    // done: the caller goes on at once, and the pages are there by the time the pixels are
    // first drawn (a read before then faults in what is not there yet, as without the advice).
    // A smaller view is populated at once.
    static void populateBeside(const std::shared_ptr<const Mapping> &mapping);

    // Maps the whole file, read-only and private, when it carries requiredSeals and its size
    // (checked before anything is mapped) is at most maxSize. None for anything else: memory
    // another process could still change or shrink is never read, nor copied.
    static std::shared_ptr<const Mapping> open(int fd, std::size_t maxSize);
    // For the decoder helper: maps a sealed memory file as open does, and any other regular
    // file as it stands (a file the program hands over unread). A file that shrinks under the
    // mapping ends the helper on its next read past the end, which costs only that request.
    static std::shared_ptr<const Mapping> openInHelper(int fd, std::size_t maxSize);

private:
    Mapping(const uchar *data, std::size_t size, bool mapped) : m_data(data), m_size(size), m_mapped(mapped) {}
    const uchar *m_data;
    std::size_t m_size;
    bool m_mapped;
    bool m_registered = false;  // with MappedPixels, which lets a sole owner of pixels write them
};

// An image over part of a mapping, without copying: its cleanup holds the mapping, so the
// pages go when the last QImage sharing them is destroyed or detaches (any write does).
// A null image when the plane does not lie inside the mapping.
QImage imageOn(std::shared_ptr<const Mapping> mapping, std::size_t offset, int width, int height,
               qsizetype bytesPerLine, QImage::Format format);

} // namespace SealedMemory
