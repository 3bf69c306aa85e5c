// Start-up: from starting the process to the first frame on screen that shows a 24-megapixel
// JPEG given on the command line, against ImageMagick's display of the same file on the same X
// server, both timed the same way: the root window is grabbed every few milliseconds until the
// picture's four colours show (ours fits the picture; display shows its corner and its pan
// window with the whole picture).
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" env QT_QPA_PLATFORM=xcb build/bin/kolvane_bench_StartupBench
#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QThread>
#include <QUuid>

namespace {

const QColor quadrantColours[] = {QColor(230, 20, 20), QColor(20, 200, 40), QColor(20, 40, 220), QColor(240, 220, 20)};

// 6000 × 4000: four coloured quadrants with a little noise, as a JPEG at quality 92.
QString picture()
{
    const QString file = BenchSupport::scratchFile(QStringLiteral("startup-24mp.jpg"));
    if (QFile::exists(file))
        return file;
    QImage image = BenchSupport::photo(6000, 4000, 5).convertToFormat(QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setOpacity(0.9);
    painter.fillRect(0, 0, 3000, 2000, quadrantColours[0]);
    painter.fillRect(3000, 0, 3000, 2000, quadrantColours[1]);
    painter.fillRect(0, 2000, 3000, 2000, quadrantColours[2]);
    painter.fillRect(3000, 2000, 3000, 2000, quadrantColours[3]);
    painter.end();
    image.save(file, "JPEG", 92);
    return file;
}

// Whether the screen shows enough of each of the four colours.
bool showsThePicture()
{
    const QImage root = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    int found[4] = {0, 0, 0, 0};
    for (int y = 0; y < root.height(); y += 3) {
        const QRgb *line = reinterpret_cast<const QRgb *>(root.constScanLine(y));
        for (int x = 0; x < root.width(); x += 3)
            for (int i = 0; i < 4; ++i) {
                const QColor want = quadrantColours[i];
                if (std::abs(qRed(line[x]) - want.red()) < 40 && std::abs(qGreen(line[x]) - want.green()) < 40 &&
                    std::abs(qBlue(line[x]) - want.blue()) < 40)
                    ++found[i];
            }
    }
    return found[0] > 20 && found[1] > 20 && found[2] > 20 && found[3] > 20;
}

// Seconds from the start of the program to the picture on screen; the program is then ended.
double secondsToPicture(const QString &program, const QStringList &arguments)
{
    const QString home = BenchSupport::scratchFile(QStringLiteral("home-") + QUuid::createUuid().toString(QUuid::Id128));
    for (const char *folder : {"config", "data", "cache", "runtime", "tmp"})
        QDir().mkpath(home + QLatin1Char('/') + QLatin1String(folder));
    QFile::setPermissions(home + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
    environment.insert(QStringLiteral("TMPDIR"), home + QStringLiteral("/tmp"));
    QProcess process;
    process.setProcessEnvironment(environment);
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    double seconds = -1;
    while (timer.elapsed() < 60000 && process.state() != QProcess::NotRunning) {
        if (showsThePicture()) {
            seconds = double(timer.nsecsElapsed()) / 1e9;
            break;
        }
        QThread::msleep(5);
    }
    process.kill();
    process.waitForFinished(10000);
    QDir(home).removeRecursively();
    if (seconds < 0)
        qFatal("%s never showed the picture", qPrintable(program));
    // Let the server forget the last window before the next run.
    QThread::msleep(300);
    return seconds;
}

void BM_KolvaneStartToPicture24MPJPEG(benchmark::State &state)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        state.SkipWithError("needs an X server (QT_QPA_PLATFORM=xcb)");
        return;
    }
    const QString file = picture();
    for (auto _ : state)
        state.SetIterationTime(secondsToPicture(QStringLiteral(KOLVANE_BINARY), {file}));
}
BENCHMARK(BM_KolvaneStartToPicture24MPJPEG)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ImageMagickDisplayStartToPicture24MPJPEG(benchmark::State &state)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        state.SkipWithError("needs an X server (QT_QPA_PLATFORM=xcb)");
        return;
    }
    const QString file = picture();
    for (auto _ : state)
        state.SetIterationTime(secondsToPicture(QStringLiteral("display"), {file}));
}
BENCHMARK(BM_ImageMagickDisplayStartToPicture24MPJPEG)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
