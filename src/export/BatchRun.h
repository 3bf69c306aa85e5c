#pragma once

#include "export/BatchConverter.h"
#include "export/BatchFile.h"
#include "platform/Dispatch.h"

#include <QByteArray>
#include <QThreadPool>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

// One run of a converter: workers of its own convert files side by side, while the results are
// written, named and reported strictly in list order by whichever worker finds the next one
// ready. A stop lets the file in hand (the first one not yet reported) finish; results after it
// are dropped unwritten. Reports and the finish reach the converter on the main thread; the run
// holds the converter until its finish has been delivered.
class BatchRun {
public:
    // Starts the workers; the run keeps itself until it finishes.
    static void start(std::shared_ptr<BatchConverter> converter, BatchFile::Job job, int workers);

    // How many workers a run of `files` files gets when none is asked for.
    static int defaultWorkerCount(qsizetype files);

    // Sets the stop flag of every run under way and waits until each has finished its file in
    // hand and its workers have returned.
    static void stopAllAndWait();

    ~BatchRun();

private:
    struct Outcome {
        QByteArray bytes;
        std::optional<QString> problem;  // the whole line, when the file failed before writing
        bool skippedPages = false;
        bool incomplete = false;  // written from the part of the source that decoded
    };

    BatchRun(std::shared_ptr<BatchConverter> converter, BatchFile::Job job, int workers);
    void work();
    std::optional<qsizetype> take();
    Outcome prepare(qsizetype index);
    void commitReady();
    std::optional<QString> commit(qsizetype index, Outcome outcome);
    QString fileName(qsizetype index) const;

    const std::shared_ptr<BatchConverter> m_converter;
    const std::shared_ptr<BatchConverter::Flag> m_flag;
    const BatchFile::Job m_job;
    const QString m_extension;
    const int m_workers;
    std::shared_ptr<BatchRun> m_self;  // from start until the finish is posted

    std::mutex m_lock;  // guards the fields below
    std::condition_variable m_changed;
    qsizetype m_next = 0;
    qsizetype m_firstUnreported = 0;
    bool m_stopped = false;
    int m_active = 0;
    std::map<qsizetype, Outcome> m_ready;

    std::once_flag m_cleaned;  // the destination's leftovers are cleared once per run
    std::mutex m_commitLock;  // held while one worker writes and reports results in order
    // Every worker has returned and the finish is posted. Shared, so the last worker can still
    // signal it after the main thread has dropped the run.
    const std::shared_ptr<Latch> m_returned = std::make_shared<Latch>();
    QThreadPool m_pool;       // last, so it is destroyed first: it waits for the workers
};
