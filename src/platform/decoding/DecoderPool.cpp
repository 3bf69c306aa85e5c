/*
 * Hands decode requests to a limited set of helper processes, so that a broken helper costs one
 * request. The decode methods fill in a request and pass it to run() or runOnPath(), which put the
 * file behind a descriptor; videos enter through runOnFile(). All three meet in call(), which
 * borrows a helper from one of four lanes, bounds its memory, waits for the answer, then returns
 * or ends the helper. m_mutex guards the idle lists, live counts and m_started, and m_freed wakes
 * waiting requests. Helpers are started, used and ended with the mutex released.
 */
#include "platform/decoding/DecoderPool.h"

#include "platform/MemoryBudget.h"
#include "platform/decoding/DecoderProcess.h"
#include "platform/decoding/HelperSupervisor.h"
#include "platform/decoding/HelperVideoReading.h"
#include "platform/decoding/SealedMemory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <limits>

namespace {

QString defaultProgram()
{
    // The program may start its helpers before it has an application object.
    const QString folder = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                        : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    return QDir(folder).filePath(QStringLiteral("kolvane-decoder"));
}

// The largest picture a request may decode, in bytes: the program's memory budget or the
// request's pixel cap, whichever is less.
qint64 pixelBudgetOf(const DecoderRequest &request)
{
    const qint64 budget = request.memoryBudget > 0 ? request.memoryBudget : MemoryBudget::bytes();
    // Clamped before the multiplication by 4 bytes a pixel so that it cannot overflow; a negative
    // cap counts as 0. A cap of 100,000,000 pixels gives 400,000,000 bytes, unless the budget is
    // smaller.
    const qint64 pixels = std::clamp<qint64>(request.options.maxPixels, 0, std::numeric_limits<qint64>::max() / 4);
    return std::min(budget, pixels * 4);
}

} // namespace

DecoderPool::DecoderPool() : DecoderPool(Settings{})
{
}

DecoderPool::DecoderPool(Settings settings) : m_settings(std::move(settings))
{
    if (m_settings.program.isEmpty())
        m_settings.program = defaultProgram();
    // Must follow the default above, since the path is derived from it. Only the file name is
    // rewritten, not its folder; a picture program of another name is left unchanged and so serves
    // videos too.
    if (m_settings.videoProgram.isEmpty()) {
        const QFileInfo picture(m_settings.program);
        m_settings.videoProgram = QDir(picture.path()).filePath(
            picture.fileName().replace(QStringLiteral("kolvane-decoder"), QStringLiteral("kolvane-video-decoder")));
    }
    // With 16 cores this gives 4 helpers. The video lane below gets the same number but counts
    // apart, so up to 4 + 1 + 4 + 1 = 10 helpers may live at once.
    m_foreground.capacity = m_settings.foregroundHelpers > 0 ? m_settings.foregroundHelpers
                                                             : std::clamp(QThread::idealThreadCount(), 1, 4);
    m_readAhead.capacity = 1;
    m_videoForeground.capacity = m_foreground.capacity;
    m_videoReadAhead.capacity = 1;
    // Capacities and programs are not written again after construction, which lets startHelper()
    // read its lane without the mutex.
    m_foreground.program = m_readAhead.program = m_settings.program;
    m_videoForeground.program = m_videoReadAhead.program = m_settings.videoProgram;
}

// Defined here because the header only forward-declares DecoderProcess, and destroying the idle
// lists needs the complete type.
DecoderPool::~DecoderPool() = default;

DecoderPool &DecoderPool::shared()
{
    // The language makes this initialisation happen once even when threads race to it; behind a
    // plain pointer, no destructor runs at exit.
    static DecoderPool *pool = new DecoderPool;
    return *pool;
}

void DecoderPool::installShared(int helpers)
{
    DecodeRoute::install(&shared());
    VideoReading::install(std::make_shared<HelperVideoReading>(shared()));
    shared().prestart(helpers);
}

// Each round claims a place under the lock, starts the helper without it, then files it as idle.
// With 2 wanted, none running and a capacity of 4, two rounds start helpers and the third returns.
// A failed start ends the loop instead of being retried.
void DecoderPool::prestart(int helpers)
{
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (int(m_foreground.idle.size()) >= helpers || m_foreground.live >= m_foreground.capacity)
                return;
            ++m_foreground.live;
            ++m_started;
        }
        std::unique_ptr<DecoderProcess> helper = startHelper(m_foreground);
        const bool started = helper != nullptr;
        std::lock_guard lock(m_mutex);
        if (started)
            m_foreground.idle.push_back(std::move(helper));
        else
            --m_foreground.live;
        // Also needed after a failed start: the place given back may let a waiting request start a
        // helper itself.
        m_freed.notify_all();
        if (!started)
            return;
    }
}

// The caller must have counted the helper in lane.live already and must not hold m_mutex. On null
// it has to take that count back.
std::unique_ptr<DecoderProcess> DecoderPool::startHelper(const Lane &lane)
{
    DecoderProcess::Options options;
    options.program = lane.program;
    options.confined = m_settings.confined;
    // The most any request may have: each request then lowers it to its own.
    DecoderRequest largest;
    largest.memoryBudget = MemoryBudget::bytes();
    // This becomes the ceiling for the helper's whole life, as limitAddressSpace() never goes
    // above the limit set at the start. A budget of 512 MiB gives 2 × 512 MiB + 2 GiB = 3 GiB.
    options.addressSpace = DecoderProcess::addressSpaceFor(pixelBudgetOf(largest), MemoryBudget::physicalBytes());
    options.cpuSeconds = m_settings.cpuSeconds;
    return DecoderProcess::start(options);
}

void DecoderPool::endHelpers()
{
    HelperSupervisor::shared().endAll();
}

int DecoderPool::timeLimitForSize(qint64 byteCount)
{
    // The slowest decoders we have (camera raws, large TIFFs) read well over 4 MB a second.
    constexpr qint64 base = 20'000;
    constexpr qint64 bytesPerMs = 4 << 10;
    // At 4096 bytes a millisecond, files up to 81,920,000 bytes keep the 20 s base, 200,000,000
    // bytes get about 49 s, and the limit stops growing at 10 minutes. Clamping before the cast
    // keeps the value within int.
    return int(std::clamp<qint64>(byteCount / bytesPerMs, base, 600'000));
}

int DecoderPool::startedCount() const
{
    std::lock_guard lock(m_mutex);
    return m_started;
}

std::vector<qint64> DecoderPool::idleHelperIds() const
{
    std::lock_guard lock(m_mutex);
    std::vector<qint64> ids;
    // Busy helpers are missing, because acquire() takes them off the idle list; the ids are a
    // snapshot that may be out of date once the lock is released.
    for (const Lane *lane : {&m_foreground, &m_readAhead, &m_videoForeground, &m_videoReadAhead})
        for (const auto &helper : lane->idle)
            ids.push_back(helper->pid());
    return ids;
}

DecoderPool::Lane &DecoderPool::laneFor(DecodeLane lane, bool video)
{
    if (video)
        return lane == DecodeLane::readAhead ? m_videoReadAhead : m_videoForeground;
    return lane == DecodeLane::readAhead ? m_readAhead : m_foreground;
}

// Prefers an idle helper, then starts one if the lane has room, then waits. The helper returned
// belongs to the caller and still counts in lane.live until it is passed to release() or
// discard().
std::unique_ptr<DecoderProcess> DecoderPool::acquire(Lane &lane, const DecodeCancel *cancel)
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (cancel && cancel->isCancelled())
            return nullptr;
        while (!lane.idle.empty()) {
            // Takes the helper returned last. Once it is off the list no other thread can reach
            // it.
            std::unique_ptr<DecoderProcess> helper = std::move(lane.idle.back());
            lane.idle.pop_back();
            if (helper->isAlive())
                return helper;
            // It died while idle (killed from outside): replace it, without blaming a file.
            --lane.live;
            // Destroying a helper waits for its process to end, which must not hold up the other
            // lanes. The list may change meanwhile, so the loop tests it afresh.
            lock.unlock();
            helper.reset();
            lock.lock();
        }
        if (lane.live < lane.capacity) {
            // Claimed before unlocking, or two requests could both see the last free place and
            // exceed the capacity.
            ++lane.live;
            ++m_started;
            lock.unlock();
            std::unique_ptr<DecoderProcess> helper = startHelper(lane);
            if (!helper) {
                lock.lock();
                --lane.live;
                m_freed.notify_all();
            }
            return helper;
        }
        // A cancel does not signal m_freed, so a request that has one wakes every 50 ms to check
        // it. Each wake-up goes round the whole loop, which also covers spurious ones and helpers
        // taken by someone else.
        if (cancel)
            m_freed.wait_for(lock, std::chrono::milliseconds(50));  // to see a cancel soon
        else
            m_freed.wait(lock);
    }
}

void DecoderPool::release(Lane &lane, std::unique_ptr<DecoderProcess> helper)
{
    // A helper halfway through its CPU-time limit is replaced before the limit ends a request.
    if (helper->cpuMs() > qint64(m_settings.cpuSeconds) * 500) {
        discard(lane, std::move(helper));
        return;
    }
    std::lock_guard lock(m_mutex);
    lane.idle.push_back(std::move(helper));
    // All four lanes share this condition, so waking a single waiter might pick one from another
    // lane and leave the right one asleep.
    m_freed.notify_all();
}

void DecoderPool::discard(Lane &lane, std::unique_ptr<DecoderProcess> helper)
{
    helper.reset();  // kills and reaps it, outside the lock
    std::lock_guard lock(m_mutex);
    // Lowered only after the process is gone, so a replacement never runs beside it beyond the
    // lane's capacity.
    --lane.live;
    m_freed.notify_all();
}

int DecoderPool::timeLimitForVideo(DecoderOperation operation)
{
    // A frame may need a whole key-frame interval decoded first: seconds of 8K on a slow machine.
    return operation == DecoderOperation::videoFrame ? 60'000 : 20'000;
}

DecoderResult DecoderPool::run(const DecoderRequest &request, const QByteArray &bytes, DecodeLane which)
{
    // Operations that read a descriptor belong to runOnFile(). The failure carries the operation's
    // own result type, which the callers' std::get relies on.
    if (DecoderProtocol::readsFileDescriptor(request.operation))
        return DecoderProtocol::failedResult(request.operation);
    // Owns the memory file until call() has returned, so the descriptor stays open for the whole
    // request.
    std::optional<UniqueFd> file = SealedMemory::sealedCopy("kolvane-file", bytes);
    if (!file)
        return DecoderProtocol::failedResult(request.operation);
    const int timeLimit = m_settings.timeLimitMs ? *m_settings.timeLimitMs : timeLimitForSize(bytes.size());
    return call(request, file->get(), timeLimit, which);
}

DecoderResult DecoderPool::runOnPath(const DecoderRequest &request, const QString &path, DecodeLane which)
{
    // Non-blocking, so that a FIFO in a regular file's place cannot hold the open up.
    UniqueFd file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat status {};
    // Checks the opened descriptor, not the path, so the file examined is the one the helper gets
    // even if the path is replaced meanwhile. Folders, devices and empty files fail here.
    if (!file.valid() || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0)
        return DecoderProtocol::failedResult(request.operation);
    const int timeLimit = m_settings.timeLimitMs ? *m_settings.timeLimitMs : timeLimitForSize(qint64(status.st_size));
    return call(request, file.get(), timeLimit, which);
}

DecoderResult DecoderPool::runOnFile(const DecoderRequest &request, int fd, DecodeLane which)
{
    if (!DecoderProtocol::readsFileDescriptor(request.operation) || fd < 0)
        return DecoderProtocol::failedResult(request.operation);
    const int timeLimit = m_settings.timeLimitMs ? *m_settings.timeLimitMs : timeLimitForVideo(request.operation);
    // The descriptor stays the caller's and is not closed here.
    return call(request, fd, timeLimit, which);
}

DecoderResult DecoderPool::call(const DecoderRequest &request, int fd, int timeLimit, DecodeLane which)
{
    DecoderRequest sent = request;
    // Overrides whatever budget the caller set, for both the helper and the limit computed below.
    sent.memoryBudget = MemoryBudget::bytes();
    Lane &lane = laneFor(which, DecoderProtocol::readsFileDescriptor(request.operation));
    const std::shared_ptr<DecodeCancel> &cancel = DecodeCancelScope::current();
    // May block while the lane is full. That wait is not part of timeLimit, which starts only when
    // the request is sent.
    std::unique_ptr<DecoderProcess> helper = acquire(lane, cancel.get());
    if (!helper)
        return DecoderProtocol::failedResult(request.operation);
    // Set for each request because a re-used helper still has the previous one's limit. A cap of
    // 24,000,000 pixels within the budget gives 2 × 96,000,000 bytes + 2 GiB.
    helper->limitAddressSpace(DecoderProcess::addressSpaceFor(pixelBudgetOf(sent), MemoryBudget::physicalBytes()));
    std::optional<DecoderProtocol::ParsedAnswer> answer =
        helper->call(sent, fd, timeLimit, cancel ? cancel->descriptor() : -1);
    if (!answer) {
        // A helper that timed out or was called off might still answer later, and the next request
        // would take that answer for its own, so it is never re-used.
        discard(lane, std::move(helper));
        return DecoderProtocol::failedResult(request.operation);
    }
    release(lane, std::move(helper));
    return std::move(answer->result);
}

Result<DecodedPicture> DecoderPool::decodePicture(const QByteArray &bytes, const DecodeOptions &options)
{
    DecoderRequest request;
    request.operation = DecoderOperation::decodePicture;
    request.options = options;
    // The lane comes from the calling thread's scope. std::get throws if the result holds another
    // type, so the type named here must match the operation.
    return std::get<Result<DecodedPicture>>(run(request, bytes, DecodeLaneScope::current()));
}

std::optional<PictureHeader> DecoderPool::probePictureHeader(const QByteArray &bytes, bool complete)
{
    DecoderRequest request;
    request.operation = DecoderOperation::probePictureHeader;
    request.complete = complete;
    return std::get<std::optional<PictureHeader>>(run(request, bytes, DecodeLaneScope::current()));
}

Result<QImage> DecoderPool::decodeSubsampledJPEG(const QByteArray &bytes, int factor, const DecodeOptions &options)
{
    DecoderRequest request;
    request.operation = DecoderOperation::decodeSubsampledJPEG;
    request.factor = factor;
    request.options = options;
    return std::get<Result<QImage>>(run(request, bytes, DecodeLaneScope::current()));
}

Result<QImage> DecoderPool::decodeThumbnail(const QByteArray &bytes, int maxPixelSize, const DecodeOptions &options)
{
    DecoderRequest request;
    request.operation = DecoderOperation::decodeThumbnail;
    request.maxPixelSize = maxPixelSize;
    request.options = options;
    return std::get<Result<QImage>>(run(request, bytes, DecodeLaneScope::current()));
}

std::optional<ImageMetadata> DecoderPool::readPictureMetadata(const QByteArray &bytes)
{
    DecoderRequest request;
    request.operation = DecoderOperation::readPictureMetadata;
    return std::get<std::optional<ImageMetadata>>(run(request, bytes, DecodeLaneScope::current()));
}

std::optional<ImageMetadata> DecoderPool::readXmpPacket(const QByteArray &packet)
{
    // A blank packet is answered without occupying a helper; any other is sent untrimmed.
    if (packet.trimmed().isEmpty())
        return std::nullopt;
    DecoderRequest request;
    request.operation = DecoderOperation::readXmpPacket;
    return std::get<std::optional<ImageMetadata>>(run(request, packet, DecodeLaneScope::current()));
}

std::optional<PictureHeader> DecoderPool::probeFileHeader(const QString &path)
{
    DecoderRequest request;
    request.operation = DecoderOperation::probePictureHeader;
    // The helper is given the whole file, not a leading part of it.
    request.complete = true;
    return std::get<std::optional<PictureHeader>>(runOnPath(request, path, DecodeLaneScope::current()));
}

Result<QImage> DecoderPool::decodeFileThumbnail(const QString &path, int maxPixelSize, const DecodeOptions &options)
{
    DecoderRequest request;
    request.operation = DecoderOperation::decodeThumbnail;
    request.maxPixelSize = maxPixelSize;
    request.options = options;
    // Same operation as decodeThumbnail(), but the helper gets the opened file instead of a sealed
    // copy of bytes held here.
    return std::get<Result<QImage>>(runOnPath(request, path, DecodeLaneScope::current()));
}
