// Listing a folder of 10,000 files in the file manager's order, against find piped into
// sort -V in the same run (the tools' time is the wall-clock time of both processes).
#include "viewer/FolderBrowser.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QUrl>

namespace {

constexpr int fileCount = 10000;

// Empty files with picture, video and other names: the listing goes by name alone.
const QString &bigFolder()
{
    static const QString folder = [] {
        const QString path = BenchSupport::scratchFile(QStringLiteral("ten-thousand"));
        QDir().mkpath(path);
        const char *endings[] = {"jpg", "png", "heic", "mp4", "txt"};
        for (int i = 0; i < fileCount; ++i) {
            QFile file(QStringLiteral("%1/IMG_%2.%3").arg(path).arg(i).arg(QLatin1String(endings[i % 5])));
            file.open(QIODevice::WriteOnly);
        }
        return path;
    }();
    return folder;
}

void BM_ListFolder10000(benchmark::State &state)
{
    const QUrl folder = QUrl::fromLocalFile(bigFolder());
    qsizetype listed = 0;
    for (auto _ : state) {
        const auto files = FolderBrowser::listFolder(folder, true);
        if (!files) {
            state.SkipWithError("listing failed");
            return;
        }
        listed = files->size();
        benchmark::DoNotOptimize(files);
    }
    state.counters["files"] = double(listed);
}
BENCHMARK(BM_ListFolder10000)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

void BM_FindSortV10000(benchmark::State &state)
{
    const QString folder = bigFolder();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QProcess find, sort;
        find.setStandardOutputProcess(&sort);
        sort.setStandardOutputFile(QProcess::nullDevice());
        find.start(QStringLiteral("find"), {folder, QStringLiteral("-maxdepth"), QStringLiteral("1"), QStringLiteral("-type"),
                                            QStringLiteral("f")});
        sort.start(QStringLiteral("sort"), {QStringLiteral("-V")});
        find.waitForFinished(-1);
        sort.waitForFinished(-1);
        if (find.exitCode() != 0 || sort.exitCode() != 0) {
            state.SkipWithError("find or sort failed");
            return;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_FindSortV10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
