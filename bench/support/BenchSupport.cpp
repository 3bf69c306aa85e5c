/*
 * Supplies the benchmarks with fixtures and with timings of command-line tools. Pictures are
 * computed from a seed, so runs compare like with like, while cached copies and clips are files in
 * one temporary folder, made on first request and found again by name or path. Timings all go
 * through toolSeconds, which ends the process when a tool reports failure, so callers get a plain
 * number and check nothing.
 */
#include "BenchSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

namespace BenchSupport {

double toolSeconds(const QString &program, const QStringList &arguments)
{
    QElapsedTimer timer;
    timer.start();
    QProcess process;
    process.start(program, arguments);
    // -1 lifts QProcess's default 30-second limit, so a slow tool is timed to its end.
    process.waitForFinished(-1);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        qFatal("%s failed: %s", qPrintable(program), process.readAllStandardError().constData());
    return seconds;
}

double convertSeconds(const QStringList &arguments)
{
    return toolSeconds(QStringLiteral("convert"), arguments);
}

QString magickCopy(const QImage &image, const QString &name)
{
    const QString mpc = scratchFile(name + QStringLiteral(".mpc"));
    // The name alone is the key: a second image under a name already used gets the first one's
    // file, so each picture needs its own name.
    if (!QFile::exists(mpc)) {
        const QString png = scratchFile(name + QStringLiteral(".png"));
        image.convertToFormat(QImage::Format_ARGB32).save(png);
        QProcess::execute(QStringLiteral("convert"), {png, mpc});
    }
    return mpc;
}

double magickDrawSeconds(const QString &picture, const QStringList &draw)
{
    const QString out = scratchFile(QStringLiteral("drawn.mpc"));
    const double drawn = convertSeconds(QStringList{picture} + draw + QStringList{out});
    const double copied = convertSeconds({picture, out});
    // Drawing in 0.50 s and copying in 0.12 s gives 0.38 s; timing noise can make the copy the
    // slower run, hence the floor at zero.
    return std::max(0.0, drawn - copied);
}

QImage paintedLayer(int width, int height, int seed)
{
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QRandomGenerator rng{quint32(seed)};
    for (int i = 0; i < 12; ++i) {
        // Alpha runs from 160 to 254, so even filled shapes let the layers below show through.
        const QColor colour = QColor::fromHsv(int(rng.bounded(360)), 200, 230, 160 + int(rng.bounded(95)));
        painter.setPen(QPen(colour, 8 + rng.bounded(40)));
        painter.setBrush(i % 2 ? QBrush(colour) : Qt::NoBrush);
        painter.drawEllipse(QRectF(rng.bounded(width), rng.bounded(height), 200 + rng.bounded(1500), 200 + rng.bounded(1500)));
    }
    return image;
}

QList<QImage> fiveLayers(int width, int height)
{
    QList<QImage> layers{photo(width, height, 1)};
    for (int l = 1; l < 5; ++l)
        layers << paintedLayer(width, height, l);
    return layers;
}

QImage photo(int width, int height, int seed)
{
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    QRandomGenerator rng{quint32(seed)};
    for (int y = 0; y < height; ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            // One random number serves all three channels: bits 0–2, 3–5 and 6–8 each add 0 to 7.
            const quint32 r = rng.generate();
            const double u = double(x) / width, v = double(y) / height;
            // Red needs the clamp: near the right edge of a wide picture 249 plus noise of 7 is
            // 256, which would wrap to 0 in a uchar.
            row[4 * x] = uchar(std::clamp(int(40 + 180 * u + 30 * std::sin(9 * v + seed)) + int(r & 7), 0, 255));
            row[4 * x + 1] = uchar(std::clamp(int(70 + 120 * v) + int((r >> 3) & 7), 0, 255));
            row[4 * x + 2] = uchar(std::clamp(int(200 - 150 * u * v) + int((r >> 6) & 7), 0, 255));
            row[4 * x + 3] = 255;
        }
    }
    return image;
}

QString scratchFolder()
{
    // Built on the first call, so it also works during static initialization before main; the
    // folder is removed at normal exit.
    static QTemporaryDir dir;
    return dir.path();
}

QString scratchFile(const QString &name)
{
    return scratchFolder() + QLatin1Char('/') + name;
}

QString hdClip(bool webm)
{
    static QString made[2];
    QString &path = made[webm ? 1 : 0];
    if (!path.isEmpty())
        return path;
    path = scratchFile(webm ? QStringLiteral("hd.webm") : QStringLiteral("hd.mp4"));
    // 25 fps for 30 s is 750 frames, and the -g 50 below makes 2-second key frame intervals.
    QStringList arguments{"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=25:d=30"};
    if (webm)
        arguments += {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-g", "50", "-b:v", "4M", path};
    else
        arguments += {"-c:v", "libx264", "-preset", "veryfast", "-g", "50", "-bf", "3", "-pix_fmt", "yuv420p", path};
    toolSeconds(QStringLiteral("ffmpeg"), arguments);
    return path;
}

} // namespace BenchSupport
