#include "support/TestData.h"
#include "support/TestImages.h"

#include "platform/codec/PictureDecoder.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

// Every picture under tests/data/heif and tests/data/png gives the error it is known to give,
// or the picture of its "<name>.expected.png" twin, and never brings the program down.
TEST(RegressionData, PicturesGiveTheirExpectedErrorOrPicture)
{
    enum class Road {
        any,
        // A library ends the process on it (files named *.aborts.*): only the decoder helper
        // can refuse it, so it is decoded here only once decodePicture goes through the helper.
        helperOnly,
    };
    struct Expected {
        std::optional<ErrorCode> error;  // none: decodes like the twin
        Road road = Road::any;
    };
    // Whether decodePicture reaches the libraries through the decoder helper.
    constexpr bool decodesThroughHelper = false;
    const std::map<QString, std::map<QString, Expected>> readers = {
        {QStringLiteral("heif"),
         {
             // Its grid declares a 26988 × 28515 output while its ispe says 16 × 12.
             {QStringLiteral("heif-grid-over-cap.heic"), {ErrorCode::fileReadCorrupt}},
             // An "iden" image derived from an item of an unknown type: libheif asserts.
             {QStringLiteral("heif-iden-of-unknown-item.heic"), {ErrorCode::fileReadCorrupt}},
             // The same with a reference box larger than its parent.
             {QStringLiteral("heif-iden-oversized-reference-box.heic"), {ErrorCode::fileReadCorrupt}},
             // The same again, with a third item entry past the count its list states naming
             // the unknown item a picture: the check before libheif reads it, libheif does
             // not, and asserts.
             {QStringLiteral("heif-iden-behind-an-uncounted-item-entry.aborts.heic"),
              {ErrorCode::fileReadCorrupt, Road::helperOnly}},
             // A fuzz finding: a whole second file appended, whose "iden" is made of an item
             // whose entry is damaged. The check reads the first metadata box, libheif the
             // second, and asserts.
             {QStringLiteral("heif-iden-in-a-second-meta-box.aborts.heic"), {ErrorCode::fileReadCorrupt, Road::helperOnly}},
         }},
        {QStringLiteral("png"),
         {
             // 16-bit Adam7 rows came out shifted through libpng's simplified reader.
             {QStringLiteral("png-16bit-interlaced-rgba.png"), {}},
         }},
    };
    for (const auto &[reader, table] : readers) {
        for (const QString &name : TestData::names(reader)) {
            if (name.contains(QLatin1String(".expected.")))
                continue;
            SCOPED_TRACE((reader + QLatin1Char('/') + name).toStdString());
            const auto row = table.find(name);
            ASSERT_NE(row, table.end()) << "a regression input without an expected outcome";
            // The fuzz replays leave such files out by their name.
            EXPECT_EQ(name.contains(QLatin1String(".aborts.")), row->second.road == Road::helperOnly);
            if (row->second.road == Road::helperOnly && !decodesThroughHelper)
                continue;
            const auto decoded = decodePicture(TestData::read(reader, name));
            if (row->second.error) {
                ASSERT_FALSE(decoded.has_value());
                EXPECT_EQ(decoded.error().code, *row->second.error);
                continue;
            }
            ASSERT_TRUE(decoded.has_value());
            QString twin = name;
            twin.replace(twin.lastIndexOf(QLatin1Char('.')), 1, QStringLiteral(".expected."));
            const auto expected = decodePicture(TestData::read(reader, twin));
            ASSERT_TRUE(expected.has_value());
            ASSERT_EQ(decoded->frames.size(), expected->frames.size());
            for (qsizetype i = 0; i < decoded->frames.size(); ++i)
                EXPECT_TRUE(TestImages::imagesNear(decoded->frames[i].image, expected->frames[i].image, 1));
        }
    }
}
