#include "objects/ColorString.h"
#include "objects/DrawSpec.h"
#include "objects/ObjectDrawing.h"
#include "objects/TextEngine.h"

#include "objects/ObjectFixtures.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>

#include <QTextLayout>

#include <array>
#include <thread>

using ObjectFixtures::drawn;
using ObjectFixtures::make;
using TestImages::imagesNear;
using TestImages::pixel;

namespace {

// Pixel at canvas point (x, y) of a picture `image.height()` tall.
QColor at(const QImage &image, int x, int y)
{
    return pixel(image, x, image.height() - 1 - y);
}

std::uint32_t crc32(const QByteArray &bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray bigEndian(std::uint32_t value)
{
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = char((value >> (24 - 8 * i)) & 0xFF);
    return out;
}

QByteArray chunk(const char *type, const QByteArray &data)
{
    const QByteArray body = QByteArray(type, 4) + data;
    return bigEndian(std::uint32_t(data.size())) + body + bigEndian(crc32(body));
}

// A valid one-bit grey PNG of any size, all black: tiny on disk whatever its pixel count.
QByteArray blackPng(std::uint32_t width, std::uint32_t height)
{
    QByteArray ihdr = bigEndian(width) + bigEndian(height);
    ihdr.append(char(1)).append(char(0)).append(char(0)).append(char(0)).append(char(0));
    const QByteArray row = QByteArray(1, '\0') + QByteArray(int((width + 7) / 8), '\0');
    const QByteArray raw = row.repeated(int(height));
    const QByteArray zlib = qCompress(raw, 9).mid(4);  // qCompress prefixes the length
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", zlib)
           + chunk("IEND", {});
}

MarkObject shadowedSquare()
{
    MarkObject object = make(Tool::rectangle, {20, 40}, {60, 80}, 4, QStringLiteral("#0000FF"));
    object.style = ShapeStyle::fill;
    object.shadow = ObjectShadow{4, 10, 1};
    return object;
}

} // namespace

TEST(ObjectDrawing, ShadowIsRenderedOncePerVersion)
{
    const MarkObject object = shadowedSquare();
    const qint64 before = shadowRenderCount();
    const QImage first = drawn(120, 120, [&](QPainter &p) { drawWithShadow(p, object); });
    const QImage second = drawn(120, 120, [&](QPainter &p) { drawWithShadow(p, object); });
    EXPECT_EQ(shadowRenderCount() - before, 1);
    EXPECT_TRUE(imagesNear(second, first));

    // The shadow lies 7.07 right and below the square, under the square where they overlap.
    EXPECT_EQ(at(first, 40, 60), QColor(0, 0, 255));
    const QColor shadow = at(first, 64, 36);
    EXPECT_EQ(shadow.red(), 0);
    EXPECT_GT(shadow.alpha(), 100);
    EXPECT_EQ(at(first, 10, 100).alpha(), 0);

    const MarkObject moved = object.offsetBy(1, 0);
    drawn(120, 120, [&](QPainter &p) { drawWithShadow(p, moved); });
    EXPECT_EQ(shadowRenderCount() - before, 2);
    drawn(120, 120, [&](QPainter &p) { drawWithShadow(p, moved); });
    EXPECT_EQ(shadowRenderCount() - before, 2);

    MarkObject recoloured = moved;
    recoloured.left = QStringLiteral("#0000fe");
    recoloured.shadowImage();
    EXPECT_EQ(shadowRenderCount() - before, 3);
    MarkObject bare = make(Tool::stamp, {0, 0}, {10, 10}, 10);  // no art: nothing to cast a shadow
    bare.shadow = ObjectShadow{4, 4, 1};
    EXPECT_FALSE(bare.shadowImage());
    ASSERT_TRUE(shadowCache().object(object.id));
    EXPECT_EQ((*shadowCache().object(object.id))->of, recoloured);  // the newer version replaced it
}

TEST(ObjectDrawing, DrawingKeepsThePainterState)
{
    MarkObject text = make(Tool::text, {10, 90}, {10, 90}, 1);
    text.text = QStringLiteral("Ab");
    text.back = BackFill{BackStyle::rounded, QStringLiteral("#FFFF00")};
    MarkObject loupe = make(Tool::loupe, {20, 20}, {70, 70}, 50);
    MarkObject marker = make(Tool::marker, {50, 50}, {50, 50}, 30);
    MarkObject bubble = make(Tool::bubble, {5, 5}, {95, 60}, 3);
    bubble.text = QStringLiteral("Hello");
    for (const MarkObject &object : {text, loupe, marker, bubble, shadowedSquare()}) {
        drawn(100, 100, [&](QPainter &p) {
            p.setPen(QPen(Qt::green, 7));
            p.setBrush(Qt::cyan);
            p.setOpacity(0.75);
            p.setCompositionMode(QPainter::CompositionMode_Multiply);
            const QTransform transform = p.transform();
            const auto hints = p.renderHints();
            drawWithShadow(p, object);
            EXPECT_EQ(p.transform(), transform) << rawValue(object.tool).toStdString();
            EXPECT_EQ(p.renderHints(), hints);
            EXPECT_EQ(p.pen(), QPen(Qt::green, 7));
            EXPECT_EQ(p.brush(), QBrush(Qt::cyan));
            EXPECT_EQ(p.opacity(), 0.75);
            EXPECT_EQ(p.compositionMode(), QPainter::CompositionMode_Multiply);
        });
    }
}

TEST(ObjectDrawing, BackingUnderTheBody)
{
    MarkObject line = make(Tool::line, {20, 50}, {80, 50}, 4, QStringLiteral("#FF0000"));
    line.back = BackFill{BackStyle::box, QStringLiteral("#00FF00")};
    const QImage backed = drawn(100, 100, [&](QPainter &p) { line.draw(p); });
    EXPECT_EQ(at(backed, 50, 50), QColor(255, 0, 0));
    EXPECT_EQ(at(backed, 50, 54), QColor(0, 255, 0));  // within the pad of 4 around the line

    line.back->color = QStringLiteral("green");  // does not read: no backing, body still drawn
    const QImage bare = drawn(100, 100, [&](QPainter &p) { line.draw(p); });
    EXPECT_EQ(at(bare, 50, 50), QColor(255, 0, 0));
    EXPECT_EQ(at(bare, 50, 54).alpha(), 0);
}

TEST(ObjectDrawing, TextIsUpright)
{
    MarkObject text = make(Tool::text, {10, 90}, {10, 90}, 1, QStringLiteral("#000000"));
    text.text = QStringLiteral("F\u00b6R");
    text.font = FontSpec{QStringLiteral("DejaVu Sans"), 40, false, false};
    const QImage image = drawn(160, 100, [&](QPainter &p) { text.draw(p); });

    // The same letters drawn in ordinary y-down coordinates, top-left corner at (10, 100 - 90).
    QImage reference(160, 100, QImage::Format_RGBA8888_Premultiplied);
    reference.fill(Qt::transparent);
    reference.setDotsPerMeterX(2835);  // 72 dpi: points are pixels
    reference.setDotsPerMeterY(2835);
    {
        QPainter p(&reference);
        p.setRenderHint(QPainter::Antialiasing);
        const StyledText styled = text.attributedText();
        QTextLayout layout(styled.text, styled.font, &reference);
        QTextOption option;
        option.setUseDesignMetrics(true);
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLeadingIncluded(true);
        line.setPosition({0, 0});
        layout.endLayout();
        p.setPen(Qt::black);
        layout.draw(&p, QPointF(10, 10));
    }
    EXPECT_TRUE(imagesNear(image, reference, 8));
    const QImage mirrored = reference.mirrored(false, true);
    EXPECT_FALSE(imagesNear(image, mirrored, 8));
}

// The number is centred on the disc by its own box: measured independently, with the font's
// metrics, its ink lies where a box of the text's size centred on the point puts it.
TEST(ObjectDrawing, MarkerDigitsCentredOnThePoint)
{
    struct Row { const char16_t *disc; QColor digits; qint64 number; };
    for (const Row row : {Row{u"#FFFF00", Qt::black, 42}, Row{u"#000080", Qt::white, 7}, Row{u"#FFFF00", Qt::black, 100}}) {
        SCOPED_TRACE(row.number);
        MarkObject marker = make(Tool::marker, {50, 50}, {50, 50}, 40, QString::fromUtf16(row.disc));
        marker.number = row.number;
        const QImage image = drawn(100, 100, [&](QPainter &p) { marker.draw(p); });
        const StyledText digits = marker.attributedText();
        EXPECT_EQ(digits.color, row.digits);

        // The ink: pixels much nearer the digit colour than the disc colour.
        const QColor disc = *colorFromHex(marker.left);
        QRect ink;
        for (int y = 30; y < 70; ++y)
            for (int x = 30; x < 70; ++x) {
                const QColor c = at(image, x, y);
                const int toDigits = std::abs(c.red() - row.digits.red()) + std::abs(c.blue() - row.digits.blue());
                const int toDisc = std::abs(c.red() - disc.red()) + std::abs(c.blue() - disc.blue());
                if (c.alpha() == 255 && toDigits < toDisc / 3)
                    ink |= QRect(x, y, 1, 1);
            }
        ASSERT_FALSE(ink.isEmpty());

        // Where the font puts that ink for a text box of the measured size centred on (50, 50)
        // (memory rows run down; the text is drawn upright, so its box is centred the same way).
        // Object font sizes are canvas pixels: metrics at 72 dots per inch, one point a pixel.
        QImage device(1, 1, QImage::Format_RGBA8888_Premultiplied);
        device.setDotsPerMeterX(2835);
        device.setDotsPerMeterY(2835);
        const QFontMetricsF metrics(digits.font, &device);
        const QString text = QString::number(row.number);
        const QSizeF box(std::ceil(metrics.horizontalAdvance(text)), std::ceil(metrics.height()));
        const QPointF baseline(50 - box.width() / 2, 50 - box.height() / 2 + metrics.ascent());
        const QRectF expected = metrics.tightBoundingRect(text).translated(baseline);
        EXPECT_NEAR(ink.left(), expected.left(), 1.5);
        EXPECT_NEAR(ink.right() + 1, expected.right(), 1.5);
        // Vertically, hinting snaps the glyphs' rows to the pixel grid of the size drawn.
        EXPECT_NEAR(ink.top(), expected.top(), 3);
        EXPECT_NEAR(ink.bottom() + 1, expected.bottom(), 3);
        // And horizontally the digits sit on the point itself.
        EXPECT_NEAR((ink.left() + ink.right() + 1) / 2.0, 50, 1.5);
    }
}

TEST(ObjectDrawing, LoupeLensRimAndConnector)
{
    MarkObject loupe = make(Tool::loupe, {40, 40}, {130, 130}, 60, QStringLiteral("#FF0000"));
    loupe.magnify = 2;  // source circle of diameter 30
    const QImage plain = drawn(200, 200, [&](QPainter &p) { loupe.draw(p); });
    EXPECT_EQ(at(plain, 130, 130), QColor(Qt::white));
    EXPECT_EQ(at(plain, 130 + 28, 130), QColor(255, 0, 0));   // the rim, inside the lens edge
    EXPECT_EQ(at(plain, 130 + 32, 130).alpha(), 0);
    EXPECT_EQ(at(plain, 40 + 14, 40), QColor(255, 0, 0));     // the source circle
    EXPECT_EQ(at(plain, 40, 40).alpha(), 0);
    EXPECT_EQ(at(plain, 80, 80), QColor(255, 0, 0));          // the connector

    MarkObject touching = loupe;
    touching.b = QPointF(80, 40);  // 40 apart: lens and source circle overlap
    const QImage near = drawn(200, 200, [&](QPainter &p) { touching.draw(p); });
    EXPECT_EQ(at(near, 56, 40), QColor(Qt::white));  // no connector inside the lens

    loupe.picture = ObjectFixtures::png(TestImages::filled(60, 60, QColor(0, 0, 255)));
    const QImage pictured = drawn(200, 200, [&](QPainter &p) { loupe.draw(p); });
    EXPECT_EQ(at(pictured, 130, 130), QColor(0, 0, 255));
    EXPECT_EQ(at(pictured, 130 + 28, 130), QColor(255, 0, 0));

    // The lens edge stays antialiased: some pixels just outside the rim are partly covered.
    int partial = 0;
    for (int y = 100; y < 160; ++y)
        for (int x = 100; x < 160; ++x) {
            const int alpha = at(pictured, x, y).alpha();
            partial += alpha > 0 && alpha < 255;
        }
    EXPECT_GT(partial, 20);
}

TEST(ObjectDrawing, PicturesAreReducedByAreaAveraging)
{
    // Stripes two pixels wide reduced 10×: point or bilinear sampling sees only black or white.
    const QByteArray stripes = ObjectFixtures::png(TestImages::stripes(200, 200, 2));
    MarkObject stamp = make(Tool::stamp, {0, 0}, {20, 20}, 20);
    stamp.stamp = StampArt{std::nullopt, stripes, 1};
    MarkObject loupe = make(Tool::loupe, {100, 100}, {40, 40}, 20);
    loupe.picture = stripes;
    for (const MarkObject &object : {stamp, loupe}) {
        const QImage image = drawn(60, 60, [&](QPainter &p) { object.draw(p); });
        const QRectF box = object.rect();
        const int y = int(box.center().y());
        for (int x = int(box.left()) + 6; x < int(box.right()) - 6; ++x) {
            const QColor c = at(image, x, y);
            EXPECT_NEAR(c.red(), 128, 30) << rawValue(object.tool).toStdString() << " x " << x;
        }
    }
}

TEST(ObjectDrawing, UnreadablePicturesDrawNothingAndAreTriedAgain)
{
    MarkObject stamp = make(Tool::stamp, {0, 0}, {20, 20}, 20);
    stamp.stamp = StampArt{std::nullopt, QByteArray("not a picture"), 1};
    const QImage image = drawn(30, 30, [&](QPainter &p) { stamp.draw(p); });
    EXPECT_TRUE(imagesNear(image, TestImages::filled(30, 30, Qt::transparent)));
    EXPECT_FALSE(pictureCache().contains(*stamp.stamp->picture));  // nothing stored: retried later

    // A header past the pixel cap is refused; the same builder's small picture decodes.
    const QByteArray huge = blackPng(6000, 6000);
    EXPECT_LT(huge.size(), 1 << 22);
    EXPECT_FALSE(cachedPicture(huge));
    const std::optional<QImage> small = cachedPicture(blackPng(5000, 10));
    ASSERT_TRUE(small);
    EXPECT_EQ(small->size(), QSize(5000, 10));
    EXPECT_EQ(pixel(*small, 4999, 9), QColor(0, 0, 0));
}

TEST(ObjectDrawing, PictureCacheIsBoundedByDecodedBytes)
{
    PictureCache &cache = pictureCache();
    const qint64 limit = cache.totalCostLimit();
    EXPECT_EQ(limit, 256 << 20);
    cache.setTotalCostLimit(3 * 64 * 64 * 4);
    QList<QByteArray> pictures;
    for (int i = 0; i < 5; ++i)
        pictures.append(ObjectFixtures::png(TestImages::filled(64, 64, QColor(i * 40, 0, 0))));
    for (const QByteArray &bytes : pictures)
        ASSERT_TRUE(cachedPicture(bytes));
    EXPECT_FALSE(cache.contains(pictures[0]));
    EXPECT_FALSE(cache.contains(pictures[1]));
    EXPECT_TRUE(cache.contains(pictures[4]));
    EXPECT_LE(cache.totalCost(), 3 * 64 * 64 * 4);
    // An evicted picture decodes again.
    EXPECT_EQ(pixel(*cachedPicture(pictures[0]), 0, 0), QColor(0, 0, 0));
    cache.setTotalCostLimit(limit);
    EXPECT_EQ(shadowCache().totalCostLimit(), 134217728);
}

TEST(ObjectDrawing, BubbleTextCentredInTheBody)
{
    MarkObject bubble = make(Tool::bubble, {10, 10}, {190, 110}, 2, QStringLiteral("#000000"));
    bubble.right = QStringLiteral("#FFFFFF");
    bubble.font = FontSpec{QStringLiteral("DejaVu Sans"), 20, false, false};
    bubble.ink = QStringLiteral("#FF0000");
    const QImage empty = drawn(200, 120, [&](QPainter &p) { bubble.draw(p); });
    EXPECT_EQ(at(empty, 100, 60), QColor(Qt::white));

    bubble.text = QStringLiteral("IIII");
    const QImage lettered = drawn(200, 120, [&](QPainter &p) { bubble.draw(p); });
    // Red letters, their extent centred on the body both ways.
    int minX = 1000, maxX = -1, minY = 1000, maxY = -1;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 200; ++x) {
            const QColor c = at(lettered, x, y);
            if (c.red() > 200 && c.green() < 60) {
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
        }
    ASSERT_GE(maxX, 0);
    EXPECT_NEAR((minX + maxX) / 2.0, 100, 2);
    EXPECT_NEAR((minY + maxY) / 2.0, 60, 6);  // the glyphs sit above the descent
    EXPECT_EQ(at(lettered, 10, 60), QColor(0, 0, 0));  // the outline is still there
}

TEST(ObjectDrawing, ThreadsDrawIdenticalText)
{
    QList<MarkObject> objects;
    MarkObject text = make(Tool::text, {5, 95}, {5, 95}, 1, QStringLiteral("#203040"));
    text.text = QStringLiteral("Thread\nsafe");
    text.font = FontSpec{QStringLiteral("DejaVu Serif"), 18, true, true};
    objects.append(text);
    MarkObject missing = text;
    missing.text = QStringLiteral("fallback");
    missing.font.family = QStringLiteral("Helvetica Neue");
    missing.a = missing.b = QPointF(60, 40);
    objects.append(missing);
    MarkObject bubble = make(Tool::bubble, {100, 50}, {195, 98}, 2);
    bubble.text = QStringLiteral("words that wrap inside");
    bubble.font.size = 12;
    objects.append(bubble);
    MarkObject marker = make(Tool::marker, {170, 20}, {170, 20}, 30);
    marker.shadow = ObjectShadow{3, 2, 0.6};
    objects.append(marker);
    objects[0].shadow = ObjectShadow{2, 3, 0.5};

    auto render = [&] {
        return drawn(200, 100, [&](QPainter &p) {
            for (const MarkObject &object : objects)
                drawWithShadow(p, object);
        });
    };
    const QImage reference = render();
    for (const MarkObject &object : objects)
        shadowCache().remove(object.id);  // the threads race to render the shadows again
    std::array<QImage, 4> results;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i)
                results[t] = render();
        });
    for (std::thread &thread : threads)
        thread.join();
    for (const QImage &result : results)
        EXPECT_TRUE(imagesNear(result, reference, 0));
}
