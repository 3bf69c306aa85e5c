#pragma once

#include "platform/Result.h"

#include <QString>

#include <atomic>
#include <optional>

// The library's generation stamp, the file `changes`: which library this is, a generation that
// moves with every commit of any process, and which index file goes with it (a rebuild makes a
// new one, so other processes know to reopen theirs).
class PhotoChangeStamp {
public:
    struct Stamp {
        QString library;
        qint64 generation = 0;
        QString index;
    };

    explicit PhotoChangeStamp(QString root);

    std::optional<Stamp> read() const;
    // The generation on disk (0 without a stamp).
    qint64 generation() const;
    // Moves the generation on, with a new index id when the index was rebuilt.
    Result<void> write(bool rebuiltIndex);

    // The last generation this process knows of: its own commits, and others' it has seen.
    qint64 knownGeneration() const { return m_knownGeneration.load(); }
    void setKnownGeneration(qint64 generation) { m_knownGeneration = generation; }
    // The id of the index file this process has open.
    const QString &indexId() const { return m_indexId; }
    void setIndexId(const QString &id) { m_indexId = id; }

private:
    QString m_root;
    std::atomic<qint64> m_knownGeneration{-1};
    QString m_indexId;
};
