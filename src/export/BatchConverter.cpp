/*
 * Keeps the file list, settings and progress of a batch conversion, and hands the work itself to
 * BatchRun. addFiles() fills the list, picks a destination and resets the progress; start() then
 * packs list and settings into a job. While the run lasts, fileDone() counts files and collects
 * problems, and finish() closes it. The setters compare first and stay silent when nothing
 * changes, so a signal stands for a real difference. The stop request travels through a shared
 * flag with its own lock, apart from the other fields.
 */
#include "export/BatchConverter.h"

#include "export/BatchFile.h"
#include "export/BatchRun.h"
#include "platform/codec/PictureType.h"
#include "viewer/FileNameOrder.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

struct SizingRow {
    BatchConverter::Sizing value;
    const char16_t *rawValue;
};

constexpr SizingRow sizingRows[] = {
    {BatchConverter::Sizing::keep, u"Keep size"},
    {BatchConverter::Sizing::percent, u"Scale to"},
    {BatchConverter::Sizing::longest, u"Longest side at most"},
};
static_assert(inCaseOrder(sizingRows));

ExportOptions startOptions()
{
    ExportOptions options;
    options.type = PictureType::png();
    options.quality = 0.92;
    options.smooth = true;
    options.allFrames = true;
    options.transparent = true;
    options.background = QColor::fromRgbF(1, 1, 1, 1);
    options.metadata = MetadataPolicy::keep;
    return options;
}

} // namespace

QString rawValue(BatchConverter::Sizing sizing)
{
    return QString::fromUtf16(rowOf(sizingRows, sizing).rawValue);
}

template <>
std::optional<BatchConverter::Sizing> fromRawValue<BatchConverter::Sizing>(QStringView text)
{
    for (const SizingRow &row : sizingRows)
        if (text == QStringView(row.rawValue))
            return row.value;
    return std::nullopt;
}

template <>
const QList<BatchConverter::Sizing> &allCases<BatchConverter::Sizing>()
{
    return casesOf<BatchConverter::Sizing>(sizingRows);
}

void BatchConverter::Flag::set(bool value)
{
    std::lock_guard guard(lock);
    on = value;
}

bool BatchConverter::Flag::isSet()
{
    std::lock_guard guard(lock);
    return on;
}

BatchConverter::BatchConverter(QObject *parent)
    : QObject(parent), m_options(startOptions()), m_cancelled(std::make_shared<Flag>())
{
}

BatchConverter::~BatchConverter() = default;

void BatchConverter::setOutput(const std::optional<QUrl> &output)
{
    if (output == m_output)
        return;
    m_output = output;
    Q_EMIT outputChanged();
}

void BatchConverter::setOptions(const ExportOptions &options)
{
    if (options == m_options)
        return;
    m_options = options;
    Q_EMIT optionsChanged();
}

void BatchConverter::setSizing(Sizing sizing)
{
    if (sizing == m_sizing)
        return;
    m_sizing = sizing;
    Q_EMIT sizingChanged();
}

void BatchConverter::setPercent(qint64 percent)
{
    if (percent == m_percent)
        return;
    m_percent = percent;
    Q_EMIT percentChanged();
}

void BatchConverter::setLongest(qint64 longest)
{
    if (longest == m_longest)
        return;
    m_longest = longest;
    Q_EMIT longestChanged();
}

void BatchConverter::setRunning(bool running)
{
    if (running == m_running)
        return;
    m_running = running;
    Q_EMIT runningChanged();
}

void BatchConverter::setDone(qint64 done)
{
    if (done == m_done)
        return;
    m_done = done;
    Q_EMIT doneChanged();
}

void BatchConverter::setFinished(bool finished)
{
    if (finished == m_finished)
        return;
    m_finished = finished;
    Q_EMIT finishedChanged();
}

void BatchConverter::clearProblems()
{
    if (m_problems.isEmpty())
        return;
    m_problems.clear();
    Q_EMIT problemsChanged();
}

void BatchConverter::addFiles(const QList<QUrl> &urls)
{
    QList<QUrl> list;
    for (const QUrl &url : urls) {
        const QString path = url.toLocalFile();
        const QFileInfo info(path);
        if (info.isDir()) {
            // Direct entries only: no sub-folders (whatever their names), nothing hidden.
            QList<QUrl> entries;
            const QFileInfoList listed = QDir(path).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::NoSort);
            for (const QFileInfo &entry : listed)
                if (!entry.isDir() && BatchFile::isConvertible(entry.fileName()))
                    entries.append(QUrl::fromLocalFile(entry.absoluteFilePath()));
            // Sorted folder by folder before joining the list, so the chosen items keep their
            // order: folder B picked before folder A puts all of B's pictures first.
            sortByName(entries);
            list += entries;
        } else if (BatchFile::isConvertible(info.fileName())) {
            list.append(url);
        }
    }
    if (list != m_files) {
        m_files = list;
        Q_EMIT filesChanged();
    }
    // The first chosen item decides, even when it is not convertible and adds nothing to the list.
    // An empty choice clears the destination, and start() then does nothing.
    setOutput(urls.isEmpty() ? std::nullopt : std::optional<QUrl>(defaultOutput(urls.first())));
    setFinished(false);
    clearProblems();
    setDone(0);
}

void BatchConverter::start()
{
    if (m_running || m_files.isEmpty() || !m_output)
        return;
    // The run holds the converter until its finish has been delivered.
    std::shared_ptr<BatchConverter> self = weak_from_this().lock();
    // The lock gives null when no std::shared_ptr owns the converter; returning here leaves flags,
    // progress and problems untouched.
    if (!self)
        return;
    setRunning(true);
    setFinished(false);
    setDone(0);
    clearProblems();
    // The same flag serves every run of this converter, so a stop request left from an earlier one
    // must be cleared before the new run starts, or it would still read as set.
    m_cancelled->set(false);
    BatchFile::Job job{m_files, m_options, m_sizing, m_percent, m_longest, m_output->toLocalFile()};
    // A count of 0 or less leaves the choice to BatchRun, which is given the number of files.
    const int workers = m_workerCount > 0 ? m_workerCount : BatchRun::defaultWorkerCount(m_files.size());
    BatchRun::start(std::move(self), std::move(job), workers);
}

void BatchConverter::cancel()
{
    // Only raises the flag: running() stays true until finish() is called. A request made between
    // runs is wiped by the next start().
    m_cancelled->set(true);
}

void BatchConverter::fileDone(const std::optional<QString> &problem)
{
    setDone(m_done + 1);
    if (problem) {
        // The line is in the list before either signal goes out, so a slot may read problems() at
        // once. done() has already been raised by then, as a file with a problem counts too.
        m_problems.append(*problem);
        Q_EMIT problemAdded(*problem);
        Q_EMIT problemsChanged();
    }
}

void BatchConverter::finish()
{
    // Running ends first, so a slot on finishedChanged() finds running() false and may call
    // start() again. A slot on runningChanged() still reads finished() as false.
    setRunning(false);
    setFinished(true);
}

QUrl BatchConverter::defaultOutput(const QUrl &url)
{
    // Cleaning drops a trailing slash, which would otherwise make path() return the whole text
    // instead of the parent. The file /a/cat.png and the folder /a/ both give /a/Converted; a path
    // that does not exist is treated as a file.
    const QString path = QDir::cleanPath(url.toLocalFile());
    const QFileInfo info(path);
    const QString base = info.isDir() ? path : info.path();
    return QUrl::fromLocalFile(QDir(base).filePath(QStringLiteral("Converted")));
}

void BatchConverter::sortByName(QList<QUrl> &urls, const QLocale &system)
{
    // Built once for the whole sort and shared by its comparisons. Only the last part of the path
    // is compared, so the folders the files lie in have no influence.
    const FileNameOrder order(system);
    std::stable_sort(urls.begin(), urls.end(), [&order](const QUrl &a, const QUrl &b) {
        return order.less(QFileInfo(a.toLocalFile()).fileName(), QFileInfo(b.toLocalFile()).fileName());
    });
}

void BatchConverter::stopAllAndWait()
{
    BatchRun::stopAllAndWait();
}
