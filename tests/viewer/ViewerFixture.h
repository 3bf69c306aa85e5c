#pragma once

// Real folders of small pictures in the test sandbox, a browser on settings of its own, and a
// recording opener: it counts which files the browser reads, can hold one file's read until the
// test lets it go, and can stand a small picture in for a huge one.

#include "files/PictureFile.h"
#include "objects/ToolSettings.h"
#include "platform/DefaultsStore.h"
#include "platform/Dispatch.h"
#include "support/QtPrinters.h"
#include "viewer/FolderBrowser.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <mutex>

namespace ViewerFixture {

// Runs the event loop until `done` holds (false after timeoutMs).
bool waitUntil(const std::function<bool()> &done, int timeoutMs = 10000);

// Lets every queued listing and load finish and their results arrive.
void settle(FolderBrowser &browser);

// A PNG of one colour at `path` (with its folders), its time set to `modified` when given.
void writePicture(const QString &path, QColor color, int width = 8, int height = 6);
// Sets a file's modification time, so a rewrite is seen whatever the clock's resolution.
void setModified(const QString &path, const QDateTime &when);

QUrl url(const QString &folder, const QString &name);

// The file names of a list of URLs.
QStringList names(const QList<QUrl> &urls);

// What the browser reads, seen from its loading queue.
class RecordingOpener {
public:
    RecordingOpener();

    FolderBrowser::Opener opener();

    // Reads of each file so far, by file name.
    int opens(const QString &name) const;
    QStringList opened() const;  // in order
    void reset();

    // The next read of `name` waits until release(); started() tells it has begun.
    void hold(const QString &name);
    bool started(const QString &name) const;
    void release();

    // Reads of `name` give a small picture instead of the file's (still counted).
    void standIn(const QString &name);

private:
    struct State {
        mutable std::mutex mutex;
        QStringList opened;
        QString held;
        bool heldStarted = false;
        std::shared_ptr<Latch> gate;
        QSet<QString> standIns;
    };
    std::shared_ptr<State> m_state;
};

// Settings of a test of their own (read-ahead and cache-behind as given), and a browser on them
// with a recording opener and counted callbacks.
class BrowserTest : public ::testing::Test {
protected:
    BrowserTest();
    ~BrowserTest() override;

    void useSettings(bool readAhead, bool cacheBehind);
    // A folder of the sandbox holding PNGs of these names, each of its own colour.
    QString makeFolder(const QStringList &names);

    QString m_folder;
    std::unique_ptr<DefaultsStore> m_store;
    std::unique_ptr<ToolSettings> m_settings;
    RecordingOpener m_reads;
    std::unique_ptr<FolderBrowser> m_browser;
    QStringList m_shown;  // names given to onShow, in order
    int m_changes = 0;
    int m_noAccess = 0;
};

} // namespace ViewerFixture
