/*
 * Converts a list of files on a thread pool of the run's own and delivers the results in list
 * order. A worker gets an index from take, reads and encodes that file in prepare, stores the
 * outcome in m_ready and calls commitReady, which writes and reports whatever is next in line.
 * m_lock guards the counters and m_ready; m_commitLock, taken before it, keeps the writes in
 * order. The last worker to leave posts the finish and gives up the run's hold on itself.
 */
#include "export/BatchRun.h"

#include "documents/ImageDocument.h"
#include "files/FileRead.h"
#include "platform/AtomicWrite.h"
#include "platform/MemoryBudget.h"
#include "platform/codec/PictureType.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <new>
#include <vector>

namespace {

// The memory the files being converted hold, across every run of the process: a worker waits
// while its file would pass the budget, unless nobody holds any (so one file always goes on,
// however large; the decoder's own limits stop what cannot fit at all).
class Reservations {
public:
    // With a budget of 100 and 80 held, a request for 30 waits until at most 70 is held, and one
    // for 150 waits until nothing is.
    void reserve(qint64 bytes)
    {
        std::unique_lock lock(m_lock);
        m_freed.wait(lock, [&] { return m_held == 0 || m_held + bytes <= MemoryBudget::bytes(); });
        m_held += bytes;
    }

    void release(qint64 bytes)
    {
        {
            std::lock_guard lock(m_lock);
            m_held -= bytes;
        }
        // All waiters are woken because they ask for different amounts: a single one might still
        // not fit while another would.
        m_freed.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_freed;
    qint64 m_held = 0;
};

Reservations &reservations()
{
    static Reservations shared;
    return shared;
}

// Ties the reserved bytes to a scope, so an early return or an exception in prepare gives them
// back too. It can't be copied, as the copy would release the same bytes a second time.
class Reservation {
public:
    // The clamped amount is stored, so the destructor releases exactly what was reserved.
    explicit Reservation(qint64 bytes) : m_bytes(std::max<qint64>(bytes, 0)) { reservations().reserve(m_bytes); }
    ~Reservation() { reservations().release(m_bytes); }
    Reservation(const Reservation &) = delete;
    Reservation &operator=(const Reservation &) = delete;

private:
    qint64 m_bytes;
};

std::mutex &registryLock()
{
    static std::mutex lock;
    return lock;
}

// Read and changed under registryLock. The entries are weak, so being listed doesn't keep a run
// alive.
std::vector<std::weak_ptr<BatchRun>> &registry()
{
    static std::vector<std::weak_ptr<BatchRun>> runs;
    return runs;
}

QString describe(const Error &error)
{
    // An error without a text of its own gets the standard message of its code.
    return error.message.isEmpty() ? Error::make(error.code).message : error.message;
}

QString line(const QString &name, const QString &description)
{
    return name + QStringLiteral(": ") + description;
}

const QString outOfMemory = QStringLiteral("There isn’t enough memory to convert it.");
const QString failedUnexpectedly = QStringLiteral("It couldn’t be converted.");

} // namespace

// The initialisers build on one another: the flag comes from m_converter, the extension and the
// worker count from m_job, so the members' order of declaration matters. An empty list still gets
// one worker, which finds nothing to take and posts the finish.
BatchRun::BatchRun(std::shared_ptr<BatchConverter> converter, BatchFile::Job job, int workers)
    : m_converter(std::move(converter)), m_flag(m_converter->cancelled()), m_job(std::move(job)),
      m_extension(fileExtensionForType(m_job.options.type)),
      m_workers(std::clamp<int>(workers, 1, int(std::max<qsizetype>(m_job.files.size(), 1))))
{
    m_pool.setObjectName(QStringLiteral("Kolvane.batch"));
    m_pool.setMaxThreadCount(m_workers);
}

// No shared owner is left by now, so this run's own entry counts as expired and goes with the
// others.
BatchRun::~BatchRun()
{
    std::lock_guard lock(registryLock());
    auto &runs = registry();
    runs.erase(std::remove_if(runs.begin(), runs.end(), [](const std::weak_ptr<BatchRun> &run) { return run.expired(); }),
               runs.end());
}

// Eight hardware threads and three files give 3; no files give 1.
int BatchRun::defaultWorkerCount(qsizetype files)
{
    return int(std::clamp<qsizetype>(QThread::idealThreadCount(), 1, std::max<qsizetype>(files, 1)));
}

void BatchRun::start(std::shared_ptr<BatchConverter> converter, BatchFile::Job job, int workers)
{
    std::shared_ptr<BatchRun> run(new BatchRun(std::move(converter), std::move(job), workers));
    // The run owns itself from here, and the workers use a raw pointer that relies on it.
    run->m_self = run;
    {
        std::lock_guard lock(registryLock());
        registry().push_back(run);
    }
    // Set before the first worker starts, since one that finds nothing to do counts itself out at
    // once. No lock is needed while no worker is running.
    run->m_active = run->m_workers;
    for (int i = 0; i < run->m_workers; ++i)
        run->m_pool.start([raw = run.get()] { raw->work(); });
}

// Strong references are collected under the registry lock, but the waiting is done after it is
// released, because the destructor of a run takes the same lock. They also keep each run alive
// until its wait is over.
void BatchRun::stopAllAndWait()
{
    std::vector<std::shared_ptr<BatchRun>> runs;
    {
        std::lock_guard lock(registryLock());
        for (const std::weak_ptr<BatchRun> &weak : registry())
            if (std::shared_ptr<BatchRun> run = weak.lock())
                runs.push_back(std::move(run));
    }
    for (const std::shared_ptr<BatchRun> &run : runs) {
        run->m_flag->set(true);
        run->m_changed.notify_all();
    }
    for (const std::shared_ptr<BatchRun> &run : runs)
        run->m_returned->wait();
}

QString BatchRun::fileName(qsizetype index) const
{
    return QFileInfo(m_job.files.at(index).toLocalFile()).fileName();
}

// Workers that reach call_once while the clearing is going on wait there until it is done.
void BatchRun::work()
{
    // The first worker clears what killed runs left in the destination; the others convert.
    std::call_once(m_cleaned, [this] { BatchFile::removeLeftovers(m_job.output); });
    while (const std::optional<qsizetype> index = take()) {
        Outcome outcome = prepare(*index);
        {
            std::lock_guard lock(m_lock);
            if (!m_stopped)
                m_ready.emplace(*index, std::move(outcome));
        }
        // If an earlier file is still outstanding this returns at once, and the worker that brings
        // that file writes this result as well.
        commitReady();
    }
    bool last = false;
    {
        std::lock_guard lock(m_lock);
        // Counted down under the lock, so exactly one worker sees zero.
        last = --m_active == 0;
    }
    if (!last)
        return;
    // The finish block drops the run's last reference on the main thread, after the converter's
    // last report: the converter never dies on a worker. From the post on this worker touches
    // nothing of the run.
    const std::shared_ptr<Latch> returned = m_returned;
    Dispatch::toMain([run = std::move(m_self)]() mutable {
        run->m_converter->finish();
        run.reset();
    });
    returned->signal();
}

// Each index goes to one worker. With 4 workers and file 2 the first unreported, indexes up to 5
// are handed out and 6 waits until file 2 has been reported.
std::optional<qsizetype> BatchRun::take()
{
    for (;;) {
        if (m_flag->isSet())
            return std::nullopt;
        std::unique_lock lock(m_lock);
        if (m_stopped || m_next >= m_job.files.size())
            return std::nullopt;
        // No further ahead of the file in hand than there are workers: a slow file holds back
        // only as many finished ones as could be converted beside it.
        if (m_next < m_firstUnreported + m_workers)
            return m_next++;
        m_changed.wait(lock);
    }
}

// Failures and exceptions become a problem line, so an index that was taken still yields an
// outcome. Without one, commitReady could never get past it to the files behind.
BatchRun::Outcome BatchRun::prepare(qsizetype index)
{
    Outcome outcome;
    const QString name = fileName(index);
    try {
        Result<QByteArray> bytes = FileRead::readWhole(m_job.files.at(index).toLocalFile(), FileRead::maxPictureFileBytes());
        if (!bytes) {
            outcome.problem = line(name, describe(bytes.error()));
            return outcome;
        }
        const bool package = BatchFile::isPackage(name);
        const Result<std::optional<qint64>> estimate = BatchFile::memoryEstimate(*bytes, package);
        if (!estimate) {
            outcome.problem = line(name, describe(estimate.error()));
            return outcome;
        }
        // Reserved after the read, so a worker that waits here already holds its source bytes. The
        // reservation ends with this block, while the encoded bytes live on in the outcome.
        const Reservation reserved(estimate->value_or(bytes->size()));
        Result<BatchFile::Encoded> encoded = BatchFile::encode(*bytes, package, m_job);
        if (!encoded) {
            outcome.problem = line(name, describe(encoded.error()));
            return outcome;
        }
        outcome.bytes = std::move(encoded->bytes);
        outcome.skippedPages = encoded->skippedPages;
        outcome.incomplete = encoded->incomplete;
    } catch (const std::bad_alloc &) {
        outcome = Outcome{{}, line(name, outOfMemory)};
    } catch (...) {
        outcome = Outcome{{}, line(name, failedUnexpectedly)};
    }
    return outcome;
}

// With files 1 and 2 ready and 0 outstanding, this returns at once; the worker that stores 0 then
// commits 0, 1 and 2. m_lock is held just for the bookkeeping, so others can take and store files
// during a write.
void BatchRun::commitReady()
{
    std::lock_guard committing(m_commitLock);
    for (;;) {
        qsizetype index = 0;
        Outcome outcome;
        {
            std::lock_guard lock(m_lock);
            if (m_stopped)
                return;
            const auto it = m_ready.find(m_firstUnreported);
            if (it == m_ready.end())
                return;
            index = it->first;
            outcome = std::move(it->second);
            m_ready.erase(it);
        }
        std::optional<QString> problem;
        // An exception must not leave the loop before m_firstUnreported moves on, or the files
        // behind this one would stay where they are.
        try {
            problem = commit(index, std::move(outcome));
        } catch (const std::bad_alloc &) {
            problem = line(fileName(index), outOfMemory);
        } catch (...) {
            problem = line(fileName(index), failedUnexpectedly);
        }
        // Posted while the commit lock is held, so no report overtakes an earlier one.
        Dispatch::toMain([converter = m_converter, problem] { converter->fileDone(problem); });
        // Read after the commit, so a stop that comes during the write still lets this file be
        // reported.
        const bool stop = m_flag->isSet();
        {
            std::lock_guard lock(m_lock);
            ++m_firstUnreported;
            if (stop) {
                m_stopped = true;
                m_ready.clear();
            }
        }
        // The window in take has moved, or the run has stopped: either way the waiting workers
        // must look again.
        m_changed.notify_all();
    }
}

std::optional<QString> BatchRun::commit(qsizetype index, Outcome outcome)
{
    const QString name = fileName(index);
    if (outcome.problem)
        return outcome.problem;
    // Asked for each file that has something to write, so a batch where all files fail earlier
    // creates no folder, and one deleted during the run is made again.
    if (Result<void> made = BatchFile::makeFolder(m_job.output); !made)
        return line(name, describe(made.error()));
    const QString base = BatchFile::baseName(name);
    const QDir folder(m_job.output);
    int n = 0;
    // Each call of the lambda moves n on, so the names tried run “cat.png”, “cat 2.png”, “cat
    // 3.png”.
    Result<QString> written = writeNewFile(
        [&] { return folder.filePath(BatchFile::outputName(base, m_extension, ++n)); }, outcome.bytes);
    if (!written)
        return line(name, describe(written.error()));
    // A cut file is converted as far as it goes, as the editor shows it, and says so.
    if (outcome.incomplete)
        return line(name, ImageDocument::incompleteNote());
    // A source that is both cut and short of pages gets the note above alone.
    if (outcome.skippedPages)
        return line(name, QStringLiteral("only the first page was converted"));
    return std::nullopt;
}
