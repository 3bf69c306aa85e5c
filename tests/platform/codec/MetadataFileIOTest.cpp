/*
 * Covers the way metadata goes into and out of finished picture files. readPictureMetadata and
 * metadataFromBlocks turn a file, or its EXIF, XMP and IPTC blocks, into XMP tags; embedMetadata
 * writes such tags into an encoded JPEG, PNG or TIFF. Several tests take the camera JPEG's tags,
 * strip or edit them, embed them in a picture and check the outcome with exiftool or exiv2 as well
 * as with the reader under test. The last fixture repeats the number conversions under a locale
 * that writes decimal commas.
 */
#include "platform/codec/MetadataFileIO.h"
#include "platform/codec/MetadataOps.h"

#include "MetadataFixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <clocale>
#include <cstdio>
#include <cstdlib>

using namespace MetadataFixtures;

namespace {

// Finds an item by its exact path. An empty result never equals an item, so a comparison with an
// expected item also fails when the tag is not listed at all.
std::optional<MetadataItem> itemAt(const std::optional<ImageMetadata> &metadata, const QString &path)
{
    for (const MetadataItem &item : metadataItems(metadata)) {
        if (item.path == path)
            return item;
    }
    return std::nullopt;
}

// What an export with the location removed hands the encoder: the camera JPEG's metadata
// without structural or location tags, plus a field of the user's own.
std::optional<ImageMetadata> exportedMetadata()
{
    const auto read = readPictureMetadata(cameraJpeg());
    if (!read)
        return std::nullopt;
    // The steps run from the inside out: structural tags go first, then the location, then the
    // user's field is added. Its prefix is no standard one, so the tests also show that an unusual
    // namespace survives the embedding.
    return setMetadataValue(QStringLiteral("calm"), QStringLiteral("kvp:Mood"),
                            stripLocationTags(removeStructuralTags(*read)));
}

QByteArray pixelsOf(const QString &path)
{
    // Decodes to raw 8-bit RGBA on standard output. Comparing this instead of the files is needed
    // because embedding changes the file's bytes even when the picture stays the same.
    return run(QStringLiteral("convert"), {path, QStringLiteral("-depth"), QStringLiteral("8"), QStringLiteral("rgba:-")}).out;
}

// The extension picks the fixture picture and names the written file; type is the identifier that
// embedMetadata expects.
struct Format {
    const char *extension;
    const char *type;
};
const Format writableFormats[] = {{"jpg", "public.jpeg"}, {"png", "public.png"}, {"tif", "public.tiff"}};

TEST(MetadataFileIO, EmbeddedMetadataReadsBackEverywhere)
{
    const auto metadata = exportedMetadata();
    ASSERT_TRUE(metadata);
    for (const Format &format : writableFormats) {
        SCOPED_TRACE(format.extension);
        const QByteArray plain = plainPicture(QString::fromLatin1(format.extension));
        ASSERT_FALSE(plain.isEmpty());
        const auto embedded = embedMetadata(plain, QString::fromLatin1(format.type), *metadata);
        ASSERT_TRUE(embedded) << qPrintable(embedded.error().message);

        // Our own reader gives back every listed tag with its value.
        const auto back = readPictureMetadata(*embedded);
        ASSERT_TRUE(back);
        // Whole items are compared, so a tag that comes back with another value fails just as a
        // lost one does.
        for (const MetadataItem &item : metadataItems(metadata))
            EXPECT_EQ(itemAt(back, item.path), item) << qPrintable(item.path);

        const QString plainPath = writeFile(QStringLiteral("plain.") + format.extension, plain);
        const QString path = writeFile(QStringLiteral("with-metadata.") + format.extension, *embedded);
        const QString listing = exiftoolListing(path);
        // The patterns allow any run of spaces, since exiftool pads its columns. The group in
        // brackets matters: it proves that the value sits in the XMP block and was not merely
        // found in EXIF.
        EXPECT_TRUE(listing.contains(QRegularExpression(QStringLiteral("\\[XMP-dc\\]\\s+Title\\s+: Bay")))) << qPrintable(listing);
        EXPECT_TRUE(listing.contains(QRegularExpression(QStringLiteral("\\[XMP-tiff\\]\\s+Make\\s+: Canon")))) << qPrintable(listing);
        // HistoryAction is exiftool's flattened name for the action field inside the xmpMM:History
        // entries, so nested structures are checked here too.
        EXPECT_TRUE(listing.contains(QRegularExpression(QStringLiteral("\\[XMP-xmpMM\\]\\s+HistoryAction\\s+: saved")))) << qPrintable(listing);
        EXPECT_FALSE(listing.contains(QStringLiteral("GPS"))) << qPrintable(listing);
        // exiftool reports damaged or odd structures as warnings, which makes this a check on the
        // layout of the written block.
        EXPECT_FALSE(listing.contains(QStringLiteral("Warning"))) << qPrintable(listing);

        // -px lists the XMP tags as key, type, size and value; the 4 in the pattern is the length
        // of calm.
        const QString exiv2 = QString::fromUtf8(run(QStringLiteral("exiv2"), {QStringLiteral("-px"), path}).out);
        EXPECT_TRUE(exiv2.contains(QRegularExpression(QStringLiteral("Xmp\\.kvp\\.Mood\\s+XmpText\\s+4\\s+calm")))) << qPrintable(exiv2);

        // The pixels are untouched.
        const QByteArray before = pixelsOf(plainPath);
        // If convert failed for both files, two empty outputs would compare equal, so the first
        // must hold something.
        ASSERT_FALSE(before.isEmpty());
        EXPECT_EQ(pixelsOf(path), before);
    }
}

TEST(MetadataFileIO, EmbeddingNeverCarriesTheSourceBlocksAlong)
{
    const QByteArray source = cameraJpeg();
    const auto metadata = exportedMetadata();
    ASSERT_TRUE(metadata);
    // Bytes that still hold the camera's EXIF, GPS and IPTC blocks: only what is passed stays,
    // the EXIF block included, which holds no more than the passed tags map to.
    const auto embedded = embedMetadata(source, QStringLiteral("public.jpeg"), *metadata);
    ASSERT_TRUE(embedded);
    const QString listing = exiftoolListing(writeFile(QStringLiteral("again.jpg"), *embedded));
    // exportedMetadata has dropped the location and the orientation, so either one showing up here
    // could only come from the source bytes.
    EXPECT_FALSE(listing.contains(QStringLiteral("GPS"))) << qPrintable(listing);
    EXPECT_FALSE(listing.contains(QStringLiteral("Orientation"))) << qPrintable(listing);
    // The passed tiff:Make is mapped to the EXIF tag of the same meaning, so an EXIF block is
    // present although the camera's own is gone.
    EXPECT_TRUE(listing.contains(QRegularExpression(QStringLiteral("\\[IFD0\\]\\s+Make\\s+: Canon")))) << qPrintable(listing);
    EXPECT_FALSE(listing.contains(QStringLiteral("[IPTC]"))) << qPrintable(listing);
    EXPECT_FALSE(listing.contains(QStringLiteral("Paris"))) << qPrintable(listing);
    EXPECT_TRUE(listing.contains(QStringLiteral("Bay"))) << qPrintable(listing);
}

TEST(MetadataFileIO, JpegKeepsWhatFitsItsXmpSegment)
{
    QString items;
    // One entry takes at least 59 characters, so 5000 of them come to more than 295,000. A JPEG
    // segment states its length in 16 bits and cannot hold that.
    for (int i = 0; i < 5000; ++i)
        items += QStringLiteral("<rdf:li stEvt:action=\"saved\" stEvt:instanceID=\"xmp.iid:%1\"/>").arg(i);
    const auto metadata = ImageMetadata::fromXmpPacket(QStringLiteral(
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description rdf:about=\"\" xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\" "
        "xmlns:stEvt=\"http://ns.adobe.com/xap/1.0/sType/ResourceEvent#\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" "
        "xmp:Rating=\"4\"><xmpMM:History><rdf:Seq>%1</rdf:Seq></xmpMM:History></rdf:Description></rdf:RDF>"
        "</x:xmpmeta>").arg(items).toUtf8());
    ASSERT_TRUE(metadata);
    // Guards the premise: were the serialised packet small enough for one segment, the test would
    // pass without anything having to be left out.
    ASSERT_GT(metadata->toXmpPacket().size(), 65536);
    const auto titled = setMetadataValue(QStringLiteral("Bay"), QStringLiteral("dc:title"), metadata);
    ASSERT_TRUE(titled);

    for (const Format &format : writableFormats) {
        SCOPED_TRACE(format.extension);
        const auto embedded = embedMetadata(plainPicture(QString::fromLatin1(format.extension)),
                                            QString::fromLatin1(format.type), *titled);
        ASSERT_TRUE(embedded) << qPrintable(embedded.error().message);
        const auto back = readPictureMetadata(*embedded);
        ASSERT_TRUE(back);
        // The short tags have to survive beside the oversized history, in JPEG as in the other
        // formats.
        EXPECT_EQ(itemAt(back, QStringLiteral("dc:title"))->value, "Bay");
        EXPECT_EQ(itemAt(back, QStringLiteral("xmp:Rating"))->value, "4");
        // Only JPEG has to leave the history out.
        EXPECT_EQ(back->hasTag(QStringLiteral("xmpMM:History")), QLatin1String(format.type) != QLatin1String("public.jpeg"));
    }
}

TEST(MetadataFileIO, RefusesWhatItCannotWrite)
{
    const auto metadata = exportedMetadata();
    ASSERT_TRUE(metadata);
    const QByteArray png = plainPicture(QStringLiteral("png"));
    // Each row pairs bytes with the type claimed for them. The PNG cut to 20 bytes keeps its
    // 8-byte signature, the 8-byte head of the first chunk and 4 bytes of that chunk's data, so it
    // looks like a PNG but ends inside its header.
    const std::pair<QByteArray, QString> cases[] = {
        {png, QStringLiteral("public.jpeg")},      // bytes of another type
        {png, QStringLiteral("public.heic")},      // a type written by its own encoder
        {png, QStringLiteral("com.compuserve.gif")},
        {QByteArray(), QStringLiteral("public.png")},
        {QByteArray("garbage that is no picture"), QStringLiteral("public.png")},
        {png.left(20), QStringLiteral("public.png")},
    };
    for (const auto &[bytes, type] : cases) {
        const auto result = embedMetadata(bytes, type, *metadata);
        ASSERT_FALSE(result) << qPrintable(type) << " " << bytes.size();
        EXPECT_EQ(result.error().code, ErrorCode::fileWriteUnknown);
    }
}

TEST(MetadataFileIO, DamagedFilesGiveNoMetadataWithoutCrashing)
{
    const QByteArray jpeg = cameraJpeg();
    ASSERT_FALSE(jpeg.isEmpty());
    EXPECT_FALSE(readPictureMetadata(QByteArray()));
    EXPECT_FALSE(readPictureMetadata(QByteArray("not a picture at all")));
    // An intact picture that carries no metadata gives none as well, not an empty set.
    EXPECT_FALSE(readPictureMetadata(plainPicture(QStringLiteral("png"))));
    // Cut anywhere, or with bytes flipped, the reader returns (something or none) and never throws.
    for (qsizetype cut = 2; cut < jpeg.size(); cut += 97)
        (void)readPictureMetadata(jpeg.left(cut));
    // The first 20 bytes stay as they are, so the data still starts like a JPEG and the damage
    // reaches the parsing behind that point. XOR with a nonzero value is sure to change each byte
    // it touches.
    QByteArray flipped = jpeg;
    for (qsizetype i = 20; i < flipped.size(); i += 13)
        flipped[i] = static_cast<char>(flipped[i] ^ 0x5a);
    (void)readPictureMetadata(flipped);
    // Headers of each format with nothing behind them.
    for (const QByteArray &header :
         {QByteArray("\xff\xd8\xff\xe1\xff\xff" "Exif\0\0MM\0*\0\0\0\x08\xff\xff", 22),
          QByteArray("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16), QByteArray("II*\0\xff\xff\xff\x7f", 8),
          QByteArray("MM\0*\0\0\0\x08\xff\xff", 10), QByteArray("GIF89a\x01\0\x01\0\x87\0\0", 13),
          QByteArray("GIF89a\x01\0\x01\0\0\0\0!\xff\x0bXMP DataXMP<x:xmpmeta xmlns:x='adobe:ns:meta/'>")})
        EXPECT_FALSE(readPictureMetadata(header));
    // All three blocks are broken at once: a TIFF directory that claims 65,535 entries and has
    // none, a packet cut inside its opening tag, and IPTC data that ends within its first entry.
    // The explicit lengths keep the zero bytes, which would otherwise end the string.
    EXPECT_FALSE(metadataFromBlocks(QByteArray("MM\0*\0\0\0\x08\xff\xff", 10), QByteArray("<x:xmpmeta"),
                                    QByteArray("\x1c\x02\xff\xff", 4)));
}

TEST(MetadataFileIO, BlocksHandedOutByContainersGiveTheSameView)
{
    const QString path = writeFile(QStringLiteral("camera.jpg"), cameraJpeg());
    // -b writes each block raw, as a container would hand it over.
    const QByteArray exif = run(QStringLiteral("exiftool"), {QStringLiteral("-b"), QStringLiteral("-EXIF"), path}).out;
    const QByteArray xmp = run(QStringLiteral("exiftool"), {QStringLiteral("-b"), QStringLiteral("-XMP"), path}).out;
    const QByteArray iptc = run(QStringLiteral("exiftool"), {QStringLiteral("-b"), QStringLiteral("-IPTC"), path}).out;
    // MM and II are the two byte orders of a TIFF header. The block must start right there,
    // because the prefixes further down are put in front of it.
    ASSERT_TRUE(exif.startsWith("MM") || exif.startsWith("II"));
    ASSERT_FALSE(xmp.isEmpty());

    const auto fromFile = readPictureMetadata(readFile(path));
    ASSERT_TRUE(fromFile);
    const auto fromBlocks = metadataFromBlocks(exif, xmp, iptc);
    ASSERT_TRUE(fromBlocks);
    // Reading the file and reading its three blocks separately must list the same items in the
    // same order.
    EXPECT_EQ(metadataItems(fromBlocks), metadataItems(fromFile));
    // The ways containers hand the EXIF block out: after "Exif\0\0" (JPEG) or after a 4-byte
    // offset to the TIFF header (HEIF), with or without that header in between.
    for (const QByteArray &prefix : {QByteArray("Exif\0\0", 6), QByteArray("\0\0\0\0", 4),
                                     QByteArray("\0\0\0\x06" "Exif\0\0", 10)}) {
        // No XMP is passed, so the camera's make has to come from the EXIF block. In the last
        // prefix the offset 6 skips the bytes of the Exif header, which puts the TIFF header at 4
        // + 6 = 10.
        const auto prefixed = metadataFromBlocks(prefix + exif, {});
        ASSERT_TRUE(prefixed) << prefix.toHex().constData();
        EXPECT_EQ(itemAt(prefixed, QStringLiteral("tiff:Make"))->value, "Canon");
    }
}

TEST(MetadataFileIO, EveryContainerShowsItsCameraFactsAsXmpTags)
{
    for (const char *format : {"jpg", "png", "tif", "webp", "heic", "gif"}) {
        SCOPED_TRACE(format);
        const QByteArray bytes = QLatin1String(format) == QLatin1String("jpg")
            ? cameraJpeg() : cameraPicture(QString::fromLatin1(format));
        if (bytes.isEmpty() && QLatin1String(format) == QLatin1String("heic"))
            continue;  // heif-enc without an HEVC encoder
        ASSERT_FALSE(bytes.isEmpty());
        const auto metadata = readPictureMetadata(bytes);
        ASSERT_TRUE(metadata);
        EXPECT_EQ(itemAt(metadata, QStringLiteral("tiff:Make")), (MetadataItem{"tiff:Make", "Canon", true}));
        EXPECT_EQ(itemAt(metadata, QStringLiteral("dc:title")), (MetadataItem{"dc:title", "Bay", true}));
        // Shown as signed decimal degrees: 37° 46.5' north is 37 + 46.5 / 60 = 37.775, and 122°
        // 25.098' west is 122.4183 with a minus sign.
        EXPECT_EQ(itemAt(metadata, QStringLiteral("exif:GPSLatitude"))->value, "37.775000");
        EXPECT_EQ(itemAt(metadata, QStringLiteral("exif:GPSLongitude"))->value, "-122.418300");
        EXPECT_EQ(metadata->tag(QStringLiteral("tiff:Orientation"))->text, "6");
    }
}

// Qt sets the C locale from the environment; numbers in metadata must keep their points.
class CommaLocale : public ::testing::Test {
protected:
    // Builds a German locale in the sandbox and switches to it, so the test does not depend on the
    // locales installed on the machine. Where that cannot be done the test is skipped, not failed.
    void SetUp() override
    {
        const QString folder = QString::fromLocal8Bit(qgetenv("KOLVANE_TEST_SANDBOX")) + QStringLiteral("/locales");
        QDir().mkpath(folder);
        const ToolOutput made = run(QStringLiteral("localedef"),
                                    {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                                     QStringLiteral("UTF-8"), folder + QStringLiteral("/de_DE.UTF-8")});
        // The built file decides whether to go on; the exit code is only reported.
        if (!QFile::exists(folder + QStringLiteral("/de_DE.UTF-8/LC_NUMERIC")))
            GTEST_SKIP() << "localedef could not build de_DE (exit " << made.exitCode << ")";
        // Must come before the switch, and must be copied: the returned text belongs to the C
        // library and a later setlocale call may overwrite it.
        previous_ = std::setlocale(LC_ALL, nullptr);
        // The C library looks for locales in this folder, so the variable has to be set before the
        // locale is loaded.
        setenv("LOCPATH", QFile::encodeName(folder).constData(), 1);
        if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
            GTEST_SKIP() << "the de_DE locale does not load";
        char probe[16];
        std::snprintf(probe, sizeof probe, "%.1f", 1.5);
        // Proves that the comma is really in force; with a point here the test below would pass
        // without testing anything.
        ASSERT_STREQ(probe, "1,5");
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped SetUp. previous_ is then still empty if the skip came
        // before it was saved, and an empty name would select the environment's locale instead of
        // restoring the old one.
        if (!previous_.empty())
            std::setlocale(LC_ALL, previous_.c_str());
        unsetenv("LOCPATH");
    }
    std::string previous_;
};

TEST_F(CommaLocale, NumbersAreWrittenWithPoints)
{
    // The comma parts degrees from minutes and the point is the decimal sign: 0.775 × 60 = 46.5. A
    // decimal comma would give 37,46,500000N, which reads as degrees, minutes and seconds.
    EXPECT_EQ(gpsTextToXMP(QStringLiteral("37.7750"), true), QStringLiteral("37,46.500000N"));
    EXPECT_EQ(gpsTextToXMP(QStringLiteral("-122.4183"), false), QStringLiteral("122,25.098000W"));
    EXPECT_EQ(gpsDisplayText(QStringLiteral("37,46.5N")), QStringLiteral("37.775000"));

    // The camera's rational GPS and resolution values converted to XMP text.
    const auto read = readPictureMetadata(cameraJpeg());
    ASSERT_TRUE(read);
    // Seven decimals here against six above: values converted from the camera's rationals are
    // written with one digit more than typed ones.
    EXPECT_EQ(read->tag(QStringLiteral("exif:GPSLatitude"))->text, QStringLiteral("37,46.5000000N"));
    EXPECT_EQ(read->tag(QStringLiteral("exif:GPSLongitude"))->text, QStringLiteral("122,25.0980000W"));
    EXPECT_EQ(itemAt(read, QStringLiteral("exif:GPSLatitude"))->value, QStringLiteral("37.775000"));

    const auto edited = setMetadataValue(QStringLiteral("-33.8568"), QStringLiteral("exif:GPSLatitude"), read);
    ASSERT_TRUE(edited);
    const QByteArray packet = edited->toXmpPacket();
    // 0.8568 × 60 = 51.408, and the minus sign becomes the S at the end.
    EXPECT_TRUE(packet.contains("exif:GPSLatitude=\"33,51.408000S\"")) << packet.constData();
    const auto embedded = embedMetadata(plainPicture(QStringLiteral("jpg")), QStringLiteral("public.jpeg"), *edited);
    ASSERT_TRUE(embedded);
    const QString path = writeFile(QStringLiteral("sydney.jpg"), *embedded);
    // -n asks for the plain signed number and -s3 for the value alone. exiftool is a process of
    // its own, so it shows what the file really holds, and 33 + 51.408 / 60 leads back to 33.8568.
    const QString latitude = QString::fromUtf8(
        run(QStringLiteral("exiftool"), {QStringLiteral("-n"), QStringLiteral("-s3"), QStringLiteral("-XMP:GPSLatitude"), path}).out).trimmed();
    EXPECT_EQ(latitude, QStringLiteral("-33.8568"));
}

}  // namespace
