#pragma once

#include "documents/RecoveryInfo.h"
#include "model/CanvasSnapshot.h"
#include "platform/Dispatch.h"
#include "platform/Result.h"
#include "platform/codec/ImageMetadata.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class ImageDocument;

// Crash-recovery copies: every 15 s each edited document whose content changed since its last
// copy is written as a layer package with a JSON record, so that the next launch can offer the
// pictures back after a crash. Copies go as soon as their document is saved, clean again or
// closed, and at a normal quit. Main thread only; all file work runs in order on the queue.
class Recovery : public QObject {
    Q_OBJECT

public:
    // A leftover copy found at launch: its package file and its record.
    struct Found {
        QString file;
        RecoveryInfo info;
        bool operator==(const Found &) const = default;
    };

    // The default folder ($XDG_DATA_HOME/Kolvane/Recovery) unless one is given.
    explicit Recovery(const std::optional<QString> &folder = std::nullopt, QObject *parent = nullptr);
    ~Recovery() override;

    // The store documents forget their copies in: made on first use on the default folder,
    // unless a store was put in its place.
    static Recovery *shared();
    // Puts a store in place of the shared one (none goes back to the default); returns the one
    // it replaced, or none for the default. The caller keeps ownership.
    static Recovery *setShared(Recovery *store);
    static QString defaultFolder();

    const QString folder;
    SerialQueue &queue() { return m_queue; }
    const QHash<QUuid, qint64> &copied() const { return m_copied; }

    // The 15 s timer (coarse, main thread; it fires in modal loops too).
    void start();
    bool isStarted() const { return m_timer != nullptr; }
    // The tick: nothing while a mouse button is down, else every image document of the shared
    // controller, in its order.
    void copyEdited();
    void copyIfNeeded(ImageDocument *document);
    // One copy: the folder made owner-only, the package and then the record written
    // atomically. Runs on the queue; touches nothing but the files.
    static Result<void> write(const QString &folder, const QUuid &id, const CanvasSnapshot &snapshot,
                              const std::optional<ImageMetadata> &metadata, const RecoveryInfo &info);
    void forget(const QUuid &id);
    // Removes a package file and then its record; failures are ignored.
    static void deleteCopy(const QString &packageFile);
    // Copies left by other runs that no running instance owns, oldest first.
    QList<Found> scan() const;
    // The launch question; "Recover" opens every copy as a new edited document.
    void offerRecovery();
    // A new document made from a copy; the copy is replaced by one under the new document's id.
    Result<std::unique_ptr<ImageDocument>> recover(const Found &found);
    // At a normal quit: the timer stops, this run's copies are deleted, and the call returns once
    // the queue has drained.
    void stop();

    QString packagePath(const QUuid &id) const;
    static QString fileName(const QUuid &id);  // upper-case 8-4-4-4-12

    // Platform look-ups, replaceable for tests.
    std::function<bool()> mouseButtonsDown;
    std::function<bool(qint64 pid)> isRunningInstance;

private:
    QPointer<QTimer> m_timer;
    QHash<QUuid, qint64> m_copied;
    SerialQueue m_queue;  // last: it drains before the rest goes
};
