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
    struct Expected {
        std::optional<ErrorCode> error;  // none: decodes like the twin
    };
    const std::map<QString, std::map<QString, Expected>> readers = {
        {QStringLiteral("heif"),
         {
             // Its grid declares a 26988 × 28515 output while its ispe says 16 × 12.
             {QStringLiteral("heif-grid-over-cap.heic"), {ErrorCode::fileReadCorrupt}},
             // An "iden" image derived from an item of an unknown type: libheif asserts.
             {QStringLiteral("heif-iden-of-unknown-item.heic"), {ErrorCode::fileReadCorrupt}},
             // The same with a reference box larger than its parent.
             {QStringLiteral("heif-iden-oversized-reference-box.heic"), {ErrorCode::fileReadCorrupt}},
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
