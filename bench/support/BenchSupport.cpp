#include "BenchSupport.h"

#include <QElapsedTimer>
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

QImage photo(int width, int height, int seed)
{
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    QRandomGenerator rng{quint32(seed)};
    for (int y = 0; y < height; ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const quint32 r = rng.generate();
            const double u = double(x) / width, v = double(y) / height;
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
    static QTemporaryDir dir;
    return dir.path();
}

QString scratchFile(const QString &name)
{
    return scratchFolder() + QLatin1Char('/') + name;
}

} // namespace BenchSupport
