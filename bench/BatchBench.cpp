// The batch converter against Debian's batch tools on the same files in the same run: 300
// JPEGs of 12 megapixels, made once by cjpeg from a few photo-like pictures, converted to PNG
// at the same size and to JPEG at half size (quality 92). Peers: vips one process per file (in
// turn, and for PNG also one per core at once, as users run it over many files), vipsthumbnail
// with all files in one process, and mogrify over all files. Ours runs with one worker per core
// and with one worker. Reported per run: files per second, bytes written, CPU
// time over wall time, peak resident memory and, for ours, the main thread's longest stall
// (the lateness of a 16 ms timer). Each run's output is deleted after its timing.
//
// KOLVANE_BATCH_BENCH_FILES sets the number of files (300 by default). The tools run under GNU
// time for their peak memory.
#include "export/BatchConverter.h"
#include "export/BatchFile.h"
#include "platform/codec/PictureType.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>

#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/time.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

enum class Job { png, halfJpeg };

int fileCount()
{
    bool ok = false;
    const int count = qEnvironmentVariableIntValue("KOLVANE_BATCH_BENCH_FILES", &ok);
    return ok && count > 0 ? count : 300;
}

// A photo with hard edges over it: gradients and noise from the shared photo, then bars and
// discs, so the encoders meet both smooth and sharp content.
QImage sourcePicture(int seed)
{
    QImage image = BenchSupport::photo(4000, 3000, seed).convertToFormat(QImage::Format_RGB888);
    QPainter painter(&image);
    QRandomGenerator random(quint32(seed) * 7919u);
    for (int i = 0; i < 40; ++i) {
        painter.setPen(QPen(QColor::fromRgb(random.generate()), 2 + random.bounded(12)));
        painter.setBrush(i % 2 ? QBrush(QColor::fromRgb(random.generate())) : QBrush());
        const QRect box(random.bounded(3600), random.bounded(2600), 50 + random.bounded(400), 50 + random.bounded(400));
        if (i % 3)
            painter.drawRect(box);
        else
            painter.drawEllipse(box);
    }
    return image;
}

// The source folder: a few distinct JPEGs by cjpeg -quality 90, copied to the run's names.
const QString &sources()
{
    static const QString folder = [] {
        const QString path = BenchSupport::scratchFile(QStringLiteral("sources"));
        QDir().mkpath(path);
        QStringList made;
        for (int seed = 1; seed <= 4; ++seed) {
            const QString ppm = BenchSupport::scratchFile(QStringLiteral("source%1.ppm").arg(seed));
            sourcePicture(seed).save(ppm, "PPM");
            const QString jpeg = BenchSupport::scratchFile(QStringLiteral("source%1.jpg").arg(seed));
            BenchSupport::toolSeconds(QStringLiteral("cjpeg"), {QStringLiteral("-quality"), QStringLiteral("90"),
                                                                 QStringLiteral("-outfile"), jpeg, ppm});
            QFile::remove(ppm);
            made << jpeg;
        }
        for (int i = 0; i < fileCount(); ++i)
            QFile::copy(made.at(i % made.size()), QDir(path).filePath(QStringLiteral("photo%1.jpg").arg(i, 3, 10, QLatin1Char('0'))));
        return path;
    }();
    return folder;
}

QStringList sourceFiles()
{
    QStringList files;
    for (const QString &name : QDir(sources()).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name))
        files << QDir(sources()).filePath(name);
    return files;
}

QString freshOutput(const QString &name)
{
    const QString path = BenchSupport::scratchFile(QStringLiteral("out-") + name);
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
}

qint64 bytesIn(const QString &folder)
{
    qint64 total = 0;
    for (const QFileInfo &info : QDir(folder).entryInfoList(QDir::Files))
        total += info.size();
    return total;
}

double seconds(const timeval &t)
{
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

// The peak resident memory of this process since the last reset, in bytes.
qint64 peakResident()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    return 0;
}

void resetPeakResident()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// Whether the disk holding the outputs has room for a whole run of this job: the size of one
// output times the number of files, and a margin.
bool roomFor(benchmark::State &state, Job job)
{
    QFile first(sourceFiles().first());
    if (!first.open(QIODevice::ReadOnly))
        return false;
    BatchFile::Job settings;
    settings.options.type = job == Job::png ? PictureType::png() : PictureType::jpeg();
    settings.options.quality = 0.92;
    settings.sizing = job == Job::png ? BatchConverter::Sizing::keep : BatchConverter::Sizing::percent;
    settings.percent = 50;
    const Result<BatchFile::Encoded> one = BatchFile::encode(first.readAll(), false, settings);
    struct statvfs disk {};
    if (!one || ::statvfs(QFile::encodeName(BenchSupport::scratchFolder()).constData(), &disk) != 0) {
        state.SkipWithError("the first file could not be converted or the disk could not be asked");
        return false;
    }
    const qint64 needed = qint64(one->bytes.size()) * fileCount() + (qint64(1) << 30);
    const qint64 free = qint64(disk.f_bavail) * qint64(disk.f_frsize);
    if (free < needed) {
        state.SkipWithError(QStringLiteral("not enough free space for the outputs: %1 MB needed, %2 MB free")
                                .arg(needed >> 20)
                                .arg(free >> 20)
                                .toUtf8()
                                .constData());
        return false;
    }
    return true;
}

void report(benchmark::State &state, double wall, double cpu, qint64 written, qint64 peak)
{
    state.SetIterationTime(wall);
    state.counters["files_per_s"] = double(fileCount()) / wall;
    state.counters["MB_written"] = double(written) / 1e6;
    state.counters["cpu_over_wall"] = cpu / wall;
    state.counters["peak_MB"] = double(peak) / 1e6;
}

void ours(benchmark::State &state, Job job, int workers)
{
    if (!roomFor(state, job))
        return;
    for (auto _ : state) {
        const QString out = freshOutput(QStringLiteral("ours"));
        auto converter = std::make_shared<BatchConverter>();
        converter->addFiles({QUrl::fromLocalFile(sources())});
        converter->setOutput(QUrl::fromLocalFile(out));
        ExportOptions options = converter->options();
        options.type = job == Job::png ? PictureType::png() : PictureType::jpeg();
        options.quality = 0.92;
        converter->setOptions(options);
        converter->setSizing(job == Job::png ? BatchConverter::Sizing::keep : BatchConverter::Sizing::percent);
        converter->setPercent(50);
        converter->setWorkerCount(workers);

        // The main thread's longest stall: how late a 16 ms timer fires at worst.
        qint64 worstLateness = 0;
        QElapsedTimer tick;
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(16);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            worstLateness = std::max(worstLateness, tick.elapsed() - 16);
            tick.restart();
        });
        QEventLoop loop;
        QObject::connect(converter.get(), &BatchConverter::finishedChanged, &loop, &QEventLoop::quit);

        resetPeakResident();
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        QElapsedTimer clock;
        clock.start();
        tick.start();
        timer.start();
        converter->start();
        loop.exec();
        const double wall = double(clock.nsecsElapsed()) / 1e9;
        timer.stop();
        getrusage(RUSAGE_SELF, &after);
        const double cpu = seconds(after.ru_utime) - seconds(before.ru_utime) + seconds(after.ru_stime) - seconds(before.ru_stime);
        if (!converter->problems().isEmpty())
            state.SkipWithError(converter->problems().first().toUtf8().constData());
        report(state, wall, cpu, bytesIn(out), peakResident());
        state.counters["main_stall_ms"] = double(std::max<qint64>(worstLateness, 0));
        QDir(out).removeRecursively();
    }
}

// Runs the tool invocations in turn and reports them as one run: wall time, children's CPU,
// the largest child's peak memory.
void tools(benchmark::State &state, Job job, const std::function<QList<QStringList>(const QString &out)> &commands,
           int parallel = 1)
{
    if (!roomFor(state, job))
        return;
    for (auto _ : state) {
        const QString out = freshOutput(QStringLiteral("tool"));
        const QList<QStringList> runs = commands(out);
        // GNU time reports each tool's own peak: the children's peak of getrusage would count the
        // pages a child shares with this process before it runs the tool.
        const QString peaks = BenchSupport::scratchFile(QStringLiteral("peaks.txt"));
        QFile::remove(peaks);
        rusage before{}, after{};
        getrusage(RUSAGE_CHILDREN, &before);
        QElapsedTimer clock;
        clock.start();
        const QStringList timed{QStringLiteral("-a"), QStringLiteral("-o"), peaks, QStringLiteral("-f"), QStringLiteral("%M")};
        if (parallel <= 1) {
            for (const QStringList &run : runs)
                BenchSupport::toolSeconds(QStringLiteral("/usr/bin/time"), timed + run);
        } else {
            // As a user runs a tool over many files (xargs -P): `parallel` processes at once.
            std::vector<std::unique_ptr<QProcess>> running;
            qsizetype next = 0;
            while (next < runs.size() || !running.empty()) {
                while (next < runs.size() && int(running.size()) < parallel) {
                    auto process = std::make_unique<QProcess>();
                    process->start(QStringLiteral("/usr/bin/time"), timed + runs.at(next++));
                    running.push_back(std::move(process));
                }
                for (auto it = running.begin(); it != running.end();) {
                    if ((*it)->state() == QProcess::NotRunning || (*it)->waitForFinished(2)) {
                        if ((*it)->exitStatus() != QProcess::NormalExit || (*it)->exitCode() != 0)
                            qFatal("a tool failed: %s", (*it)->readAllStandardError().constData());
                        it = running.erase(it);
                    } else {
                        ++it;
                    }
                }
            }
        }
        const double wall = double(clock.nsecsElapsed()) / 1e9;
        getrusage(RUSAGE_CHILDREN, &after);
        const double cpu = seconds(after.ru_utime) - seconds(before.ru_utime) + seconds(after.ru_stime) - seconds(before.ru_stime);
        qint64 peak = 0;
        QFile peakFile(peaks);
        if (peakFile.open(QIODevice::ReadOnly))
            for (const QByteArray &line : peakFile.readAll().split('\n'))
                peak = std::max(peak, line.trimmed().toLongLong() * 1024);
        report(state, wall, cpu, bytesIn(out), peak);
        QDir(out).removeRecursively();
    }
}

QString stem(const QString &path)
{
    return QFileInfo(path).completeBaseName();
}

void BM_OursPng(benchmark::State &state) { ours(state, Job::png, QThread::idealThreadCount()); }
void BM_OursPngOneWorker(benchmark::State &state) { ours(state, Job::png, 1); }
void BM_OursHalfJpeg(benchmark::State &state) { ours(state, Job::halfJpeg, QThread::idealThreadCount()); }
void BM_OursHalfJpegOneWorker(benchmark::State &state) { ours(state, Job::halfJpeg, 1); }

void BM_VipsPerFilePng(benchmark::State &state)
{
    tools(state, Job::png, [](const QString &out) {
        QList<QStringList> runs;
        for (const QString &file : sourceFiles())
            runs << QStringList{QStringLiteral("vips"), QStringLiteral("copy"), file, out + QLatin1Char('/') + stem(file) + QStringLiteral(".png")};
        return runs;
    });
}

// vips copy with its defaults, one process per file and as many at once as there are cores.
// Its PNG defaults (vips 8.14): compression 6 and no row filter, as the files it writes show.
void BM_VipsPerFileParallelPng(benchmark::State &state)
{
    tools(state, Job::png, [](const QString &out) {
        QList<QStringList> runs;
        for (const QString &file : sourceFiles())
            runs << QStringList{QStringLiteral("vips"), QStringLiteral("copy"), file, out + QLatin1Char('/') + stem(file) + QStringLiteral(".png")};
        return runs;
    }, QThread::idealThreadCount());
}

void BM_VipsPerFileHalfJpeg(benchmark::State &state)
{
    tools(state, Job::halfJpeg, [](const QString &out) {
        QList<QStringList> runs;
        for (const QString &file : sourceFiles())
            runs << QStringList{QStringLiteral("vips"), QStringLiteral("resize"), file,
                                out + QLatin1Char('/') + stem(file) + QStringLiteral(".jpg[Q=92]"), QStringLiteral("0.5")};
        return runs;
    });
}

void BM_VipsThumbnailPng(benchmark::State &state)
{
    tools(state, Job::png, [](const QString &out) {
        return QList<QStringList>{QStringList{QStringLiteral("vipsthumbnail"), QStringLiteral("--size"), QStringLiteral("4000x3000"),
                                              QStringLiteral("-o"), out + QStringLiteral("/%s.png")} + sourceFiles()};
    });
}

void BM_VipsThumbnailHalfJpeg(benchmark::State &state)
{
    tools(state, Job::halfJpeg, [](const QString &out) {
        return QList<QStringList>{QStringList{QStringLiteral("vipsthumbnail"), QStringLiteral("--size"), QStringLiteral("2000x1500"),
                                              QStringLiteral("-o"), out + QStringLiteral("/%s.jpg[Q=92]")} + sourceFiles()};
    });
}

void BM_MogrifyPng(benchmark::State &state)
{
    tools(state, Job::png, [](const QString &out) {
        return QList<QStringList>{QStringList{QStringLiteral("mogrify"), QStringLiteral("-path"), out, QStringLiteral("-format"),
                                              QStringLiteral("png")} + sourceFiles()};
    });
}

void BM_MogrifyHalfJpeg(benchmark::State &state)
{
    tools(state, Job::halfJpeg, [](const QString &out) {
        return QList<QStringList>{QStringList{QStringLiteral("mogrify"), QStringLiteral("-path"), out, QStringLiteral("-resize"),
                                              QStringLiteral("50%"), QStringLiteral("-quality"), QStringLiteral("92"),
                                              QStringLiteral("-format"), QStringLiteral("jpg")} + sourceFiles()};
    });
}

} // namespace

BENCHMARK(BM_OursPng)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_OursPngOneWorker)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_VipsPerFilePng)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_VipsPerFileParallelPng)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_VipsThumbnailPng)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_MogrifyPng)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_OursHalfJpeg)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_OursHalfJpegOneWorker)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_VipsPerFileHalfJpeg)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_VipsThumbnailHalfJpeg)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_MogrifyHalfJpeg)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
