/*
 * Builds small test pictures, compares two pictures channel by channel, and makes folders for test
 * output. The builders paint into premultiplied RGBA, while the comparison converts both sides to
 * straight RGBA first, so pictures of different formats can be compared.
 */
#include "support/TestImages.h"

#include <QDir>
#include <QPainter>
#include <QUuid>

#include <cstdlib>

namespace TestImages {

QImage filled(int width, int height, QColor color)
{
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    image.fill(color);
    return image;
}

QImage asymmetric(int width, int height)
{
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    // Odd sizes round down here and the right and bottom quadrants take the rest: a width of 5
    // splits into 2 and 3, leaving no column unpainted.
    const int hw = width / 2, hh = height / 2;
    QPainter p(&image);
    p.fillRect(0, 0, hw, hh, QColor(255, 0, 0));
    p.fillRect(hw, 0, width - hw, hh, QColor(0, 255, 0));
    p.fillRect(0, hh, hw, height - hh, QColor(0, 0, 255));
    p.fillRect(hw, hh, width - hw, height - hh, QColor(255, 255, 0));
    p.end();
    image.setPixelColor(0, 0, QColor(255, 255, 255));
    return image;
}

QImage stripes(int width, int height, int period)
{
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    // `period` must not be 0, as x is divided by it. With a period of 2 the columns run black,
    // black, white, white; column 0 is black.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y, (x / period) % 2 ? Qt::white : Qt::black);
    return image;
}

QImage antialiasedDisc(int size)
{
    QImage image(size, size, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    // The disc leaves a tenth of the size free on each side: at size 100 it spans 10 to 90.
    p.drawEllipse(QRectF(size * 0.1, size * 0.1, size * 0.8, size * 0.8));
    return image;
}

QColor pixel(const QImage &image, int x, int y)
{
    return image.pixelColor(x, y).toRgb();
}

::testing::AssertionResult imagesNear(const QImage &actual, const QImage &expected, int tolerance)
{
    // Sizes are checked first because the loops below use the bounds of `actual` to read both
    // pictures.
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << "size " << actual.width() << "×" << actual.height()
                                             << " differs from " << expected.width() << "×"
                                             << expected.height();
    const QImage a = actual.convertToFormat(QImage::Format_RGBA8888);
    const QImage e = expected.convertToFormat(QImage::Format_RGBA8888);
    int reported = 0;
    qint64 differing = 0;
    std::string details;
    for (int y = 0; y < a.height(); ++y) {
        const uchar *ra = a.constScanLine(y);
        const uchar *re = e.constScanLine(y);
        for (int x = 0; x < a.width(); ++x) {
            bool differs = false;
            // One channel out of tolerance is enough, alpha included, and a pixel counts once
            // however many of its channels differ. A difference equal to the tolerance still
            // passes.
            for (int c = 0; c < 4; ++c)
                if (std::abs(int(ra[x * 4 + c]) - int(re[x * 4 + c])) > tolerance)
                    differs = true;
            if (!differs)
                continue;
            ++differing;
            // The first five pixels are spelled out to keep the message short; `differing` goes on
            // counting them all.
            if (reported++ < 5) {
                char line[160];
                std::snprintf(line, sizeof line, "\n  (%d, %d): got %d,%d,%d,%d expected %d,%d,%d,%d", x, y,
                              ra[x * 4], ra[x * 4 + 1], ra[x * 4 + 2], ra[x * 4 + 3], re[x * 4],
                              re[x * 4 + 1], re[x * 4 + 2], re[x * 4 + 3]);
                details += line;
            }
        }
    }
    if (differing == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differing << " pixels differ by more than " << tolerance
                                         << details;
}

QString freshFolder(const QString &name)
{
    // The test main sets this variable to its temporary folder before the tests run.
    const QString root = QString::fromLocal8Bit(std::getenv("KOLVANE_TEST_SANDBOX"));
    // Eight characters of a random UUID keep two calls with the same name apart.
    const QString path = root + QStringLiteral("/") + name + QLatin1Char('-')
        + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
    QDir().mkpath(path);
    return path;
}

} // namespace TestImages
