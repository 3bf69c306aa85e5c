/*
 * Feeds stored input files through decoding, encoding and drawing, or through outline parsing and
 * writing, and checks that a second pass gives the same result as the first. The directory listing
 * drives each loop, while a table in the test says which file names are expected. A failed ASSERT
 * ends its test at that file, and SCOPED_TRACE puts the file's name into the message.
 */
#include "support/TestData.h"

#include "objects/KeyedDecoder.h"
#include "objects/KeyedEncoder.h"
#include "objects/MarkObject.h"
#include "objects/StampArt.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <map>

// Every object record under tests/data/object-record reads, writes back to an equal record and
// draws into a small picture without harm; every outline text under tests/data/outline reads
// into a path whose text is a fixed point after one round trip.
TEST(RegressionData, ObjectRecordsReadAndDrawSafely)
{
    // The loop looks only at the keys; the texts describe the input to a reader. In this row
    // opposite corners are about 3.4e308 apart, beyond a double's limit of about 1.8e308, so a
    // width taken from them becomes infinite.
    const std::map<QString, const char *> table = {
        {QStringLiteral("object-record-overflowing-group-bounds.bplist"),
         "a translucent rectangle whose corners lie near ±1.7e308, so its group's bounds overflow"},
    };
    for (const QString &name : TestData::names(QStringLiteral("object-record"))) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(table.contains(name)) << "a regression input without an expected outcome";
        const auto tree = PlistValue::fromBinary(TestData::read(QStringLiteral("object-record"), name));
        ASSERT_TRUE(tree.has_value());
        const auto object = KeyedDecoder::decode<MarkObject>(*tree);
        ASSERT_TRUE(object.has_value()) << object.error().message.toStdString();
        const auto again = KeyedDecoder::decode<MarkObject>(KeyedEncoder::encode(*object));
        ASSERT_TRUE(again.has_value());
        EXPECT_TRUE(*again == *object);
        QImage image(32, 32, QImage::Format_RGBA8888_Premultiplied);
        // A new QImage has uninitialised pixels, so it is cleared before anything is painted on
        // it.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        object->draw(painter);
        (void)object->paintedBounds();
        (void)object->area(1);
    }
}

TEST(RegressionData, OutlineTextsAreFixedPointsAfterOneRoundTrip)
{
    const std::map<QString, const char *> table = {
        {QStringLiteral("outline-move-after-move.txt"),
         "a closed subpath followed by a move: the path holds two moves in a row, and writing both "
         "did not read back"},
    };
    for (const QString &name : TestData::names(QStringLiteral("outline"))) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(table.contains(name)) << "a regression input without an expected outcome";
        const QString input = QString::fromLatin1(TestData::read(QStringLiteral("outline"), name));
        const std::optional<QString> text = outlineText(parseOutline(input));
        ASSERT_TRUE(text.has_value());
        // Writing rounds to five decimals, so the first text may differ from the input; only the
        // second must equal the first.
        EXPECT_EQ(outlineText(parseOutline(*text)), text);
    }
}
