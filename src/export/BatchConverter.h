#pragma once

#include "platform/EnumTable.h"
#include "platform/codec/ExportOptions.h"

#include <QList>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <mutex>
#include <optional>

class BatchRun;

// Turns a list of pictures and layer packages into files of one type in a destination folder,
// in the background, never touching the sources and never replacing a file. The model of the
// Batch Convert window: every field is read and written on the main thread, and each change is
// announced. A run converts several files at once but writes, names and reports them strictly
// in list order.
class BatchConverter : public QObject, public std::enable_shared_from_this<BatchConverter> {
    Q_OBJECT

public:
    enum class Sizing {
        keep,     // "Keep size"
        percent,  // "Scale to"
        longest,  // "Longest side at most"
    };

    // The stop request, shared with the run: its lock is held only to read or write `on`.
    class Flag {
    public:
        std::mutex lock;
        bool on = false;

        void set(bool value);
        bool isSet();
    };

    explicit BatchConverter(QObject *parent = nullptr);
    ~BatchConverter() override;

    const QList<QUrl> &files() const { return m_files; }
    const std::optional<QUrl> &output() const { return m_output; }
    void setOutput(const std::optional<QUrl> &output);
    const ExportOptions &options() const { return m_options; }
    void setOptions(const ExportOptions &options);
    Sizing sizing() const { return m_sizing; }
    void setSizing(Sizing sizing);
    qint64 percent() const { return m_percent; }
    void setPercent(qint64 percent);
    qint64 longest() const { return m_longest; }
    void setLongest(qint64 longest);
    bool running() const { return m_running; }
    qint64 done() const { return m_done; }
    const QStringList &problems() const { return m_problems; }
    bool finished() const { return m_finished; }

    const std::shared_ptr<Flag> &cancelled() const { return m_cancelled; }

    // Replaces the list with the chosen files and the pictures of the chosen folders (in the
    // panel's order; each folder's own pictures by name), and the destination with the default
    // of the first chosen item.
    void addFiles(const QList<QUrl> &urls);
    // Converts the list with the current options; nothing while running, without a list or
    // without a destination. The converter must be held by a std::shared_ptr: the run holds
    // another until it has finished.
    void start();
    // Asks the run to stop after the file in hand; harmless at any time.
    void cancel();

    // How many files a run converts at once: 0 (the default) picks by the cores and memory.
    void setWorkerCount(int count) { m_workerCount = count; }
    int workerCount() const { return m_workerCount; }

    // The folder "Converted" inside a chosen folder, or beside a chosen file.
    static QUrl defaultOutput(const QUrl &url);
    // By file name in the file manager's order; names that compare equal keep their order.
    // `system` stands in for the system's language in tests.
    static void sortByName(QList<QUrl> &urls, const QLocale &system = QLocale::system());

    // Stops every run of the process after its file in hand and waits for those files, so
    // nothing is left half-written when the program ends. Main thread, at quit.
    static void stopAllAndWait();

Q_SIGNALS:
    void filesChanged();
    void outputChanged();
    void optionsChanged();
    void sizingChanged();
    void percentChanged();
    void longestChanged();
    void runningChanged();
    void doneChanged();
    void problemsChanged();
    // One line more at the end of problems(), announced with problemsChanged.
    void problemAdded(const QString &line);
    void finishedChanged();

private:
    friend class BatchRun;
    void fileDone(const std::optional<QString> &problem);
    void finish();
    void setRunning(bool running);
    void setDone(qint64 done);
    void setFinished(bool finished);
    void clearProblems();

    QList<QUrl> m_files;
    std::optional<QUrl> m_output;
    ExportOptions m_options;
    Sizing m_sizing = Sizing::keep;
    qint64 m_percent = 50;
    qint64 m_longest = 1600;
    bool m_running = false;
    qint64 m_done = 0;
    QStringList m_problems;
    bool m_finished = false;
    const std::shared_ptr<Flag> m_cancelled;
    int m_workerCount = 0;
};

QString rawValue(BatchConverter::Sizing sizing);
template <>
std::optional<BatchConverter::Sizing> fromRawValue<BatchConverter::Sizing>(QStringView text);
template <>
const QList<BatchConverter::Sizing> &allCases<BatchConverter::Sizing>();
