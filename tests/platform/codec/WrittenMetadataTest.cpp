// Which block of a written file each metadata tag lands in, read back with exiftool.
#include "platform/codec/MetadataOps.h"
#include "platform/codec/PictureDecoder.h"
#include "platform/codec/PictureEncoder.h"
#include "platform/codec/PictureType.h"

#include "MetadataFixtures.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

#include <QMap>

#include <cstdlib>
#include <ctime>

using namespace MetadataFixtures;

namespace {

// "Group:Tag" -> value of `exiftool -G -s -n -a` (family 0 groups: EXIF, XMP, File, …).
QMap<QString, QString> exiftoolTags(const QString &path)
{
    // -G puts the group in brackets before the tag, -s prints tag names instead of descriptions,
    // -n gives plain values such as 1 for an orientation, and -a lists repeated tags too.
    const ToolOutput out = run(QStringLiteral("exiftool"), {QStringLiteral("-G"), QStringLiteral("-s"), QStringLiteral("-n"),
                                                            QStringLiteral("-a"), path});
    EXPECT_EQ(out.exitCode, 0);
    QMap<QString, QString> tags;
    for (const QString &line : QString::fromUtf8(out.out).split(QLatin1Char('\n'))) {
        // A line such as "[EXIF] Make : Canon" becomes the key "EXIF:Make" with the value "Canon".
        // The separator is a colon between spaces, so the colons inside "2020:05:06 07:08:09" do
        // not cut the value.
        const qsizetype close = line.indexOf(QLatin1Char(']'));
        const qsizetype colon = line.indexOf(QStringLiteral(" : "));
        // A missing separator gives -1, which is below close, so that line is skipped as well.
        if (!line.startsWith(QLatin1Char('[')) || close < 0 || colon < close)
            continue;
        // insert replaces an earlier value, so of a tag repeated within a group the last one
        // counts.
        tags.insert(line.mid(1, close - 1) + QLatin1Char(':') + line.mid(close + 1, colon - close - 1).trimmed(),
                    line.mid(colon + 3).trimmed());
    }
    return tags;
}

QStringList groupsOf(const QMap<QString, QString> &tags)
{
    QStringList groups;
    for (auto it = tags.cbegin(); it != tags.cend(); ++it) {
        // Keeps what stands before the first colon: "EXIF:Make" gives "EXIF".
        const QString group = it.key().section(QLatin1Char(':'), 0, 0);
        if (!groups.contains(group))
            groups.append(group);
    }
    return groups;
}

// The Info tab's rows, one a line.
QString rows(const std::optional<ImageMetadata> &metadata)
{
    QStringList lines;
    // The "(fixed)" mark makes a later comparison of rows notice a change in what may be edited,
    // not just in values.
    for (const MetadataItem &item : metadataItems(metadata))
        lines.append(item.path + QLatin1Char('=') + item.value + (item.editable ? QString() : QStringLiteral(" (fixed)")));
    return lines.join(QLatin1Char('\n'));
}

// A camera's JPEG: its facts in EXIF only, turned a quarter by its orientation, with a place.
QByteArray cameraJpeg()
{
    const QString path = writeFile(QStringLiteral("camera.jpg"), plainPicture(QStringLiteral("jpg")));
    // The EXIF: prefix keeps these facts out of XMP, so XMP tags found after saving were derived
    // from EXIF. The # after Orientation stores the number 6 as it is.
    const ToolOutput out = run(QStringLiteral("exiftool"),
                               {QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-EXIF:Make=Canon"),
                                QStringLiteral("-EXIF:Model=EOS 5D"), QStringLiteral("-EXIF:Artist=Ann Lee"),
                                QStringLiteral("-EXIF:DateTimeOriginal=2020:05:06 07:08:09"), QStringLiteral("-EXIF:Orientation#=6"),
                                QStringLiteral("-EXIF:GPSLatitude=37.775"), QStringLiteral("-EXIF:GPSLatitudeRef=N"),
                                QStringLiteral("-EXIF:GPSLongitude=122.4183"), QStringLiteral("-EXIF:GPSLongitudeRef=W"), path});
    // Empty bytes tell the caller that exiftool failed.
    return out.exitCode == 0 ? readFile(path) : QByteArray();
}

std::optional<ImageMetadata> xmp(const QString &attributes)
{
    // The attributes land on the rdf:Description element. Just the prefixes exif, tiff, xmp and
    // photoshop are declared for them; another one would need its own xmlns here.
    return ImageMetadata::fromXmpPacket(QStringLiteral(
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description rdf:about=\"\" xmlns:exif=\"http://ns.adobe.com/exif/1.0/\" "
        "xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" "
        "xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\" %1/></rdf:RDF></x:xmpmeta>").arg(attributes).toUtf8());
}

Result<QByteArray> encodeStill(const QString &type, const std::optional<ImageMetadata> &metadata)
{
    return encodePicture({TimedImage{TestImages::asymmetric(12, 8), 0.1}}, 0, type, metadata, 0.92);
}

// The process's time zone for one test: the XMP library turns dates into local time.
class TimeZone {
public:
    // TZ belongs to the whole process, so other threads must not depend on local time while this
    // object lives.
    explicit TimeZone(const char *zone)
    {
        // Copied into a string because the pointer from getenv may no longer hold after setenv.
        if (const char *current = std::getenv("TZ"))
            previous_ = current;
        setenv("TZ", zone, 1);
        // Makes the C library take up the new TZ.
        tzset();
    }
    ~TimeZone()
    {
        // Puts back the earlier value, or removes TZ if there was none, so later tests see the
        // zone they started with.
        if (previous_)
            setenv("TZ", previous_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> previous_;
};

// Opens one camera JPEG and saves its metadata in each format. Every saved file is checked with
// exiftool, which shows the block a tag sits in; where our decoder reads the metadata back, the
// rows of the Info tab are compared as well.
TEST(WrittenMetadata, CameraFactsLandInTheBlockEachFormatKeeps)
{
    const QByteArray camera = cameraJpeg();
    ASSERT_FALSE(camera.isEmpty()) << "exiftool could not make the fixture";
    const Result<DecodedPicture> opened = decodePicture(camera);
    ASSERT_TRUE(opened);
    ASSERT_TRUE(opened->metadata);
    // Taken before saving, as the measure for what each format gives back.
    const QString listed = rows(opened->metadata);

    const struct {
        const char *name;
        QString type;
        const char *extension;
        bool exif;                    // the format keeps an EXIF block
        const char *ownOrientation;   // the file's own layout tag, not the camera's
        // When false, the file is not opened again and exiftool's view alone is checked.
        bool decoderReads;
        QStringList ownRows;          // what the file's own layout adds to the Info tab
    } cases[] = {
        {"jpeg", PictureType::jpeg(), "jpg", true, nullptr, true, {}},
        {"tiff", PictureType::tiff(), "tif", true, "1", true, {QStringLiteral("tiff:PlanarConfiguration=1")}},
        {"heic", PictureType::heic(), "heic", true, nullptr, true, {}},
        {"png", PictureType::png(), "png", false, nullptr, true, {}},
        {"gif", PictureType::gif(), "gif", false, nullptr, false, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Result<QByteArray> bytes = encodeStill(c.type, opened->metadata);
        ASSERT_TRUE(bytes) << bytes.error().message.toStdString();
        const QMap<QString, QString> tags = exiftoolTags(writeFile(QStringLiteral("saved.") + QLatin1String(c.extension), *bytes));
        // A lambda, because what is streamed into a check is evaluated only when the check fails;
        // exiftool then runs again just for the message.
        const auto dump = [&] { return exiftoolListing(writeFile(QStringLiteral("dump"), *bytes)).toStdString(); };

        // Both blocks say the same where both hold a fact.
        EXPECT_EQ(tags.value(QStringLiteral("XMP:Make")), "Canon") << dump();
        EXPECT_EQ(tags.value(QStringLiteral("XMP:Model")), "EOS 5D") << dump();
        // The names differ between the blocks: EXIF Artist comes out as XMP Creator, and EXIF
        // DateTimeOriginal as XMP DateCreated.
        EXPECT_EQ(tags.value(QStringLiteral("XMP:Creator")), "Ann Lee") << dump();
        EXPECT_EQ(tags.value(QStringLiteral("XMP:DateCreated")), "2020:05:06 07:08:09") << dump();
        if (c.exif) {
            EXPECT_EQ(tags.value(QStringLiteral("EXIF:Make")), "Canon") << dump();
            EXPECT_EQ(tags.value(QStringLiteral("EXIF:Model")), "EOS 5D") << dump();
            EXPECT_EQ(tags.value(QStringLiteral("EXIF:Artist")), "Ann Lee") << dump();
            EXPECT_EQ(tags.value(QStringLiteral("EXIF:DateTimeOriginal")), "2020:05:06 07:08:09") << dump();
            // EXIF keeps coordinates as fractions, and converting back may add digits, so just
            // "37.775" is compared.
            EXPECT_EQ(tags.value(QStringLiteral("EXIF:GPSLatitude")).left(6), "37.775") << dump();
        } else {
            // A single EXIF tag would make the group appear, so this covers the whole block.
            EXPECT_FALSE(groupsOf(tags).contains(QStringLiteral("EXIF"))) << dump();
        }
        // The pixels were turned upright on opening: the camera's orientation stays behind.
        EXPECT_EQ(tags.value(QStringLiteral("EXIF:Orientation"), QStringLiteral("none")),
                  c.ownOrientation ? c.ownOrientation : "none") << dump();
        EXPECT_FALSE(tags.contains(QStringLiteral("XMP:Orientation"))) << dump();

        // Opened again, the Info tab lists what it listed before.
        if (c.decoderReads) {
            const Result<DecodedPicture> again = decodePicture(*bytes);
            ASSERT_TRUE(again);
            QStringList expected = listed.split(QLatin1Char('\n'));
            expected.append(c.ownRows);
            QStringList back = rows(again->metadata).split(QLatin1Char('\n'));
            // The format's own rows were appended at the end, but the decoder may list them
            // elsewhere, so both lists are sorted before comparing.
            expected.sort();
            back.sort();
            EXPECT_EQ(back.join(QLatin1Char('\n')).toStdString(), expected.join(QLatin1Char('\n')).toStdString());
        }
    }
}

// Feeds hand-written XMP to the encoder and reads the dates back from both blocks. EXIF holds a
// date in up to three tags: "14:31:00.25+02:00" becomes the time 14:31:00, the fraction 25 and the
// offset +02:00. The clock time itself must not shift to UTC or to New York.
TEST(WrittenMetadata, DatesReachExifAsWrittenAndTheXmpCopiesFollow)
{
    // Far from UTC, so a date turned into local time on the way would show.
    const TimeZone newYork("America/New_York");
    const struct {
        const char *name;
        QString attributes;
        // Keys are "Group:Tag" as exiftoolTags builds them. In the first case the 2026 date
        // replaces the 2001 one even in XMP:DateTimeOriginal, and no offset tag may appear because
        // none was given.
        QMap<QString, QString> expected;  // "none" = absent
    } cases[] = {
        {"a date typed in the Info tab wins over the stale copy",
         QStringLiteral("photoshop:DateCreated=\"2026-12-10T14:30:00\" exif:DateTimeOriginal=\"2001-01-01T00:00:00\""),
         {{"EXIF:DateTimeOriginal", "2026:12:10 14:30:00"}, {"XMP:DateCreated", "2026:12:10 14:30:00"},
          {"XMP:DateTimeOriginal", "2026:12:10 14:30:00"}, {"EXIF:OffsetTimeOriginal", "none"}}},
        {"fractions and offsets go into their own tags",
         QStringLiteral("xmp:CreateDate=\"2026-12-10T14:31:00.25+02:00\" xmp:ModifyDate=\"2026-12-11T08:00:00Z\""),
         {{"EXIF:CreateDate", "2026:12:10 14:31:00"}, {"EXIF:SubSecTimeDigitized", "25"},
          {"EXIF:OffsetTimeDigitized", "+02:00"}, {"EXIF:ModifyDate", "2026:12:11 08:00:00"},
          {"EXIF:OffsetTime", "+00:00"}}},
        {"a date without a time", QStringLiteral("photoshop:DateCreated=\"2026-12-10\""),
         {{"EXIF:DateTimeOriginal", "2026:12:10 00:00:00"}}},
        {"the copy alone still reaches EXIF", QStringLiteral("exif:DateTimeOriginal=\"2019-03-04T05:06:07\""),
         {{"EXIF:DateTimeOriginal", "2019:03:04 05:06:07"}, {"XMP:DateTimeOriginal", "2019:03:04 05:06:07"}}},
        {"text that is no date stays in the XMP alone",
         QStringLiteral("photoshop:DateCreated=\"last summer\" tiff:Make=\"Canon\""),
         {{"EXIF:DateTimeOriginal", "none"}, {"XMP:DateCreated", "last summer"}, {"EXIF:Make", "Canon"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<ImageMetadata> metadata = xmp(c.attributes);
        ASSERT_TRUE(metadata);
        // Both formats keep an EXIF block, so one table of expected tags serves them.
        for (const auto &[type, extension] : {std::pair{PictureType::jpeg(), "jpg"}, std::pair{PictureType::heic(), "heic"}}) {
            SCOPED_TRACE(extension);
            const Result<QByteArray> bytes = encodeStill(type, metadata);
            ASSERT_TRUE(bytes) << bytes.error().message.toStdString();
            const QString path = writeFile(QStringLiteral("dated.") + QLatin1String(extension), *bytes);
            const QMap<QString, QString> tags = exiftoolTags(path);
            // Looking up with "none" as the default lets one comparison cover both a wrong value
            // and a tag that should be absent.
            for (auto it = c.expected.cbegin(); it != c.expected.cend(); ++it)
                EXPECT_EQ(tags.value(it.key(), QStringLiteral("none")), it.value())
                    << qPrintable(it.key()) << "\n" << qPrintable(exiftoolListing(path));
        }
    }
}

TEST(WrittenMetadata, OnlyStructuralTagsMeanNoMetadataAtAll)
{
    // These tags describe how a file is laid out, not the picture's history. They do parse into
    // metadata, as the next check shows, so it is the encoder that has to leave both blocks out.
    const std::optional<ImageMetadata> layout =
        xmp(QStringLiteral("tiff:Orientation=\"6\" exif:PixelXDimension=\"12\" exif:ColorSpace=\"1\""));
    ASSERT_TRUE(layout);
    for (const QString &type : {PictureType::jpeg(), PictureType::png(), PictureType::heic()}) {
        SCOPED_TRACE(type.toStdString());
        const Result<QByteArray> bytes = encodeStill(type, layout);
        ASSERT_TRUE(bytes);
        // The name has no extension; exiftool recognises the format from the content.
        const QStringList groups = groupsOf(exiftoolTags(writeFile(QStringLiteral("layout"), *bytes)));
        EXPECT_FALSE(groups.contains(QStringLiteral("EXIF"))) << qPrintable(groups.join(u' '));
        EXPECT_FALSE(groups.contains(QStringLiteral("XMP"))) << qPrintable(groups.join(u' '));
    }
}

} // namespace
