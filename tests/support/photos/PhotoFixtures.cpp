/*
 * Builds picture files in memory and fills photo libraries with them, in two ways. The small
 * fixture goes through PhotoLibrary's own calls: assets first, whose identifiers are kept by name,
 * then folders and albums, then the albums' contents, which look those identifiers up. The large
 * library bypasses PhotoLibrary and writes each record and original to disk directly, so its
 * folder layout and JSON must stay what the library reads.
 */
#include "support/photos/PhotoFixtures.h"

#include "files/KVPFile.h"
#include "model/CanvasSnapshot.h"
#include "platform/codec/PictureEncoder.h"
#include "support/DngFixture.h"
#include "support/VideoFixtures.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QPainter>

#include <sys/stat.h>

namespace PhotoFixtures {

QByteArray pngBytes(int width, int height, QColor color)
{
    QImage image(width, height, QImage::Format_RGBA8888);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray jpegBytes(int width, int height, int quality)
{
    // RGB32 starts uninitialised, so the first fill has to cover the whole picture before the
    // top-left quarter is painted over it.
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(image.rect(), QColor(40, 90, 200));
    painter.fillRect(QRect(0, 0, width / 2, height / 2), QColor(220, 180, 30));
    // Painting has to be finished before the image is encoded.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", quality);
    return bytes;
}

QByteArray gifBytes(int frames)
{
    QList<TimedImage> images;
    for (int i = 0; i < frames; ++i) {
        QImage image(24, 16, QImage::Format_RGBA8888_Premultiplied);
        // Hues step by 100 degrees, so three frames get 0, 100 and 200; a hue first repeats at the
        // nineteenth frame.
        image.fill(QColor::fromHsv(i * 100 % 360, 200, 220));
        images.append(TimedImage{image, 0.2});
    }
    Result<QByteArray> encoded = encodePicture(images, 0, QStringLiteral("com.compuserve.gif"), std::nullopt, 1.0);
    EXPECT_TRUE(encoded.has_value());
    // The expectation above has already failed the test by then; empty bytes let the caller carry
    // on without reading a missing value.
    return encoded.value_or(QByteArray());
}

QByteArray kvpBytes()
{
    QImage image(40, 30, QImage::Format_RGBA8888_Premultiplied);
    image.fill(QColor(10, 200, 90));
    const CanvasSnapshot snapshot = CanvasSnapshot::fromImages({TimedImage{image, 0.1}}, 0, std::nullopt);
    Result<QByteArray> written = KVPFile::write(snapshot, std::nullopt);
    EXPECT_TRUE(written.has_value());
    return written.value_or(QByteArray());
}

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

QDateTime day(int n)
{
    // Noon UTC, n days after 1 January 2024: day 8 is 9 January. Fixed dates keep the creation
    // order the same on every run.
    return QDateTime(QDate(2024, 1, 1).addDays(n), QTime(12, 0), Qt::UTC);
}

} // namespace

Library make(const QString &root)
{
    Library fixture;
    fixture.root = root;
    fixture.library = std::make_unique<PhotoLibrary>(root);
    PhotoLibrary &library = *fixture.library;
    // The aggregate's defaults let most rows stop after the day; the two flags are given in order,
    // favourite and then read-only.
    struct Entry {
        const char *name;
        QByteArray bytes;
        int day;
        bool favorite = false;
        bool readOnly = false;
    };
    // Days rise down the table, so newest first is this table read from the bottom. Tests that
    // expect an order depend on these numbers.
    const Entry entries[] = {
        {"Shared.jpg", jpegBytes(80, 60), 1, false, true},
        {"Layers.kvp", kvpBytes(), 2},
        {"Raw.dng", DecodeFixtures::makeDng(64, 48), 3},
        {"Large.jpg", jpegBytes(2400, 1800), 4},
        {"Spin.gif", gifBytes(3), 5},
        {"Red.png", pngBytes(64, 48, Qt::red), 6, true},
        {"Screenshot 1.png", pngBytes(30, 20, Qt::blue), 7},
        {"Clip.mp4", fileBytes(VideoFixtures::path(VideoFixtures::Clip::grey30Mp4)), 8},
    };
    for (const Entry &entry : entries) {
        PhotoCreationOptions options;
        options.name = QString::fromLatin1(entry.name);
        options.creationDate = day(entry.day);
        // Added dates follow the clock, unlike creation dates: day 1 was added 59 days ago and day
        // 8 was added 52 days ago, in the same order.
        options.addedDate = QDateTime::currentDateTimeUtc().addDays(-60 + entry.day);
        options.favorite = entry.favorite;
        options.readOnly = entry.readOnly;
        Result<QString> id = library.createAsset(entry.bytes, options);
        // An ASSERT cannot be used in a function that returns a value, so a failed asset is
        // reported and left out of the identifiers.
        EXPECT_TRUE(id.has_value()) << entry.name << ": " << (id ? "" : id.error().message.toStdString());
        if (id)
            fixture.ids.insert(QString::fromLatin1(entry.name), *id);
    }
    // Unwraps a new album's or folder's identifier, failing the test and giving an empty string
    // when there is none.
    auto made = [](Result<QString> id) {
        EXPECT_TRUE(id.has_value());
        return id.value_or(QString());
    };
    fixture.emptyAlbum = made(library.createAlbum(QStringLiteral("Empty")));
    fixture.tripsFolder = made(library.createFolder(QStringLiteral("Trips")));
    // A parent is made before what it holds, because its identifier is passed in here.
    fixture.summerAlbum = made(library.createAlbum(QStringLiteral("Summer"), fixture.tripsFolder));
    fixture.oldFolder = made(library.createFolder(QStringLiteral("Old"), fixture.tripsFolder));
    fixture.winterAlbum = made(library.createAlbum(QStringLiteral("Winter"), fixture.oldFolder));
    fixture.untitledAlbum = made(library.createAlbum(QString()));
    EXPECT_TRUE(library.addAssetsToAlbum(fixture.summerAlbum, {fixture.ids.value("Red.png"), fixture.ids.value("Clip.mp4")}));
    EXPECT_TRUE(library.addAssetsToAlbum(fixture.winterAlbum, {fixture.ids.value("Large.jpg")}));
    EXPECT_TRUE(library.addAssetsToAlbum(fixture.untitledAlbum, {fixture.ids.value("Spin.gif")}));
    return fixture;
}

void writeManyPhotos(const QString &root, int count)
{
    // Encoded once and written for every photo, since only the records differ.
    const QByteArray png = pngBytes(1, 1, Qt::gray);
    QDir().mkpath(root + QStringLiteral("/assets"));
    const QDateTime start = QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
    for (int i = 0; i < count; ++i) {
        PhotoAsset asset;
        asset.uuid = newPhotoUuid();
        // Padded to at least five digits: photo 42 is IMG_00042.png.
        asset.originalName = QStringLiteral("IMG_%1.png").arg(i, 5, 10, QLatin1Char('0'));
        asset.originalType = QStringLiteral("public.png");
        asset.pixelWidth = 1;
        asset.pixelHeight = 1;
        // One minute apart, so a higher number is a newer photo and number 1440 falls on 2 January
        // 2020.
        asset.creationDate = start.addSecs(i * 60);
        asset.addedDate = start.addSecs(i * 60);
        asset.modificationDate = asset.addedDate;
        // Each asset has a folder named by its uuid, with the picture under original and the
        // record beside it in asset.json.
        const QString folder = root + QStringLiteral("/assets/") + asset.uuid;
        QDir().mkpath(folder + QStringLiteral("/original"));
        QFile original(folder + QStringLiteral("/original/") + asset.originalName);
        if (original.open(QIODevice::WriteOnly))
            original.write(png);
        QFile record(folder + QStringLiteral("/asset.json"));
        if (record.open(QIODevice::WriteOnly))
            record.write(QJsonDocument(asset.toJson()).toJson(QJsonDocument::Compact));
    }
}

} // namespace PhotoFixtures
