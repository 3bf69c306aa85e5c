/*
 * Writes canvas snapshots as packages and reads them back, and also feeds the reader dictionaries
 * that were altered by hand. Well-formed pictures go through KVPFile::write, while damaged or
 * unusual ones start from packageDictionary, are changed in place and reach KVPFile::read as
 * binary property-list bytes. The checks set out which damage is refused and with which error
 * code, and which is replaced by a usable value. RecordingRoute stands in for the installed decode
 * route while it lives, so a test can see what the reader asks of it.
 */
#include "FilesFixtures.h"

#include "files/EncodeForExport.h"
#include "files/KVPFile.h"
#include "objects/KeyedEncoder.h"
#include "platform/codec/DecodeRoute.h"
#include "platform/codec/InProcessDecoding.h"
#include "platform/codec/MetadataOps.h"
#include "platform/codec/PictureDecoder.h"
#include "platform/codec/PictureType.h"
#include "support/InProcessRoute.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

#include <QtEndian>

#include <limits>

using namespace FilesFixtures;

namespace {

// A dictionary that cannot be serialised becomes empty bytes and then fails in the reader.
Result<KVPFile::Contents> readDictionary(const PlistDictionary &dictionary)
{
    return KVPFile::read(binary(dictionary));
}

// The zlib header of the first IDAT chunk: its second byte names the compression level.
int zlibLevelOfPNG(const QByteArray &png)
{
    // Chunks start after the 8-byte signature. Each has 4 bytes of length, 4 of type, the data and
    // 4 of checksum, so a 13-byte IHDR puts the next chunk at 8 + 12 + 13 = 33.
    qsizetype at = 8;
    while (at + 12 <= png.size()) {
        const quint32 length = qFromBigEndian<quint32>(png.constData() + at);
        // The data begins at offset 8 of the chunk, so offset 9 is the second zlib byte, whose top
        // two bits hold the level class: 0x01 gives 0 and 0x9C gives 2. The loop condition keeps
        // this index inside the bytes.
        if (png.mid(at + 4, 4) == "IDAT")
            return quint8(png[at + 9]) >> 6;
        at += 12 + qsizetype(length);
    }
    // No IDAT chunk was found; -1 lies outside the classes 0 to 3, so it cannot pass for a level.
    return -1;
}

// Decodes in this process like no route at all, but answers every XMP packet with its own
// metadata and keeps the packets it was asked about.
class RecordingRoute : public InProcessRoute {
public:
    // Construction installs this route and remembers the one it replaced, and destruction puts
    // that one back. Nested instances therefore have to end in the reverse order of their
    // creation, as local variables do.
    explicit RecordingRoute(ImageMetadata answer) : answer(std::move(answer)), m_previous(DecodeRoute::install(this)) {}
    ~RecordingRoute() override { DecodeRoute::install(m_previous); }
    // A copy would restore the previous route a second time when it was destroyed, so copying is
    // ruled out.
    RecordingRoute(const RecordingRoute &) = delete;
    RecordingRoute &operator=(const RecordingRoute &) = delete;

    std::optional<ImageMetadata> readXmpPacket(const QByteArray &packet) override
    {
        // The packet is kept as it arrived and is not parsed, so a test can compare it with the
        // stored bytes.
        packets.append(packet);
        return answer;
    }

    ImageMetadata answer;
    QList<QByteArray> packets;

private:
    // Declared last, so that answer and packets already exist when its initialiser makes this
    // object the installed route.
    DecodeRoute *m_previous;
};

} // namespace

// The package's XMP is outside bytes like its layers: the route that reads those reads it too.
TEST(KVPFile, TheMetadataPacketIsReadWhereOutsideBytesAre)
{
    // Both packages are written before the route is installed, so the packets it records can come
    // only from the reads below.
    const ImageMetadata written = titled(QStringLiteral("Harbour"));
    const auto bytes = KVPFile::write(layeredPicture(16, 12, 1, 1), written);
    ASSERT_TRUE(bytes.has_value());
    const auto unmarked = KVPFile::write(layeredPicture(16, 12, 1, 1), std::nullopt);
    ASSERT_TRUE(unmarked.has_value());

    // The answer carries another title than the package, so the result shows which of the two the
    // reader used.
    RecordingRoute route(titled(QStringLiteral("From the helper")));
    const auto read = KVPFile::read(*bytes);
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(route.packets.size(), 1);
    EXPECT_EQ(route.packets.first(), written.toXmpPacket()) << "the package's own packet, as stored";
    EXPECT_EQ(read->metadata, route.answer) << "what the route answered, not a parse of this process";

    // The count covers both reads, so a size that is still 1 means this one added nothing.
    ASSERT_TRUE(KVPFile::read(*unmarked).has_value());
    EXPECT_EQ(route.packets.size(), 1) << "a package without metadata asks nothing";
}

TEST(KVPFile, ThreeFramesRoundTripWithObjectsAndMetadata)
{
    // The fixture makes the top layer active, so frame 1 is switched to layer 0. Together with the
    // active frame 1 and the loop count 3, this keeps lost values from passing for defaults.
    CanvasSnapshot picture = layeredPicture(40, 30, 3, 2);
    picture.activeFrame = 1;
    picture.loopCount = 3;
    picture.frames[1].activeIndex = 0;
    const ImageMetadata metadata = titled(QStringLiteral("Harbour"));

    const auto bytes = KVPFile::write(picture, metadata);
    ASSERT_TRUE(bytes.has_value()) << bytes.error().message.toStdString();
    // This is the signature at the start of a binary property list.
    EXPECT_TRUE(bytes->startsWith("bplist00"));

    // An outside tool reads the package first, so the format is also checked apart from this
    // program's own reader.
    const QString xml = plistutilXml(*bytes);
    ASSERT_FALSE(xml.isEmpty()) << "plistutil refused the package";
    EXPECT_TRUE(xml.contains(QStringLiteral("<key>frames</key>")));
    // With several frames the root keeps its layers key but leaves the array empty, because the
    // layers are stored inside the frames. The check spells out a line break and a tab, so it also
    // depends on how plistutil lays out its XML.
    EXPECT_TRUE(xml.contains(QStringLiteral("<key>layers</key>\n\t<array/>"))) << xml.left(600).toStdString();
    EXPECT_EQ(xml.count(QStringLiteral("<key>delay</key>")), 3);
    EXPECT_EQ(xml.count(QStringLiteral("<key>objects</key>")), 3);  // layer 1 of each frame only

    const auto read = KVPFile::read(*bytes);
    ASSERT_TRUE(read.has_value()) << read.error().message.toStdString();
    const CanvasSnapshot &back = read->snapshot;
    EXPECT_EQ(back.width, 40);
    EXPECT_EQ(back.height, 30);
    EXPECT_EQ(back.activeFrame, 1);
    EXPECT_EQ(back.loopCount, 3);
    ASSERT_EQ(back.frames.size(), 3);
    for (int f = 0; f < 3; ++f) {
        SCOPED_TRACE(f);
        const Frame &original = picture.frames[f];
        const Frame &frame = back.frames[f];
        // Identifiers are made anew on reading; frames and layers of the picture read must not
        // share them with the original.
        EXPECT_NE(frame.id, original.id);
        EXPECT_EQ(frame.delay, original.delay);
        EXPECT_EQ(frame.activeIndex, original.activeIndex);
        // Reading leaves the thumbnail unset.
        EXPECT_TRUE(frame.thumbnail.isNull());
        ASSERT_EQ(frame.layers.size(), 2);
        for (int l = 0; l < 2; ++l) {
            EXPECT_NE(frame.layers[l].id, original.layers[l].id);
            EXPECT_EQ(frame.layers[l].name, original.layers[l].name);
            EXPECT_EQ(frame.layers[l].visible, original.layers[l].visible);
            EXPECT_EQ(frame.layers[l].opacity, original.layers[l].opacity);
            EXPECT_EQ(frame.layers[l].objects, original.layers[l].objects);
            // Layer pixels are premultiplied while PNG holds unpremultiplied colour, so a
            // half-transparent pixel may come back off by one through rounding.
            EXPECT_TRUE(TestImages::imagesNear(frame.layers[l].pixels, original.layers[l].pixels, 1));
        }
    }
    ASSERT_TRUE(read->metadata.has_value());
    EXPECT_EQ(*read->metadata, metadata);
}

TEST(KVPFile, OneFrameKeepsNoFrameKeysAndReadsBackDefaults)
{
    // The delay 0.7 and the loop count 4 differ from the defaults, so the checks after reading
    // show that a single frame drops both.
    CanvasSnapshot picture = layeredPicture(16, 12, 1, 1);
    picture.frames[0].delay = 0.7;
    picture.loopCount = 4;
    const auto bytes = KVPFile::write(picture, std::nullopt);
    ASSERT_TRUE(bytes.has_value());

    const QString xml = plistutilXml(*bytes);
    ASSERT_FALSE(xml.isEmpty());
    // The objects key is missing because layer 0 of the fixture has no objects; the other keys
    // belong to pictures of several frames or to metadata.
    for (const char *key : {"frames", "activeFrame", "loopCount", "metadata", "objects", "delay"})
        EXPECT_FALSE(xml.contains(QStringLiteral("<key>%1</key>").arg(QLatin1String(key)))) << key;
    for (const char *key : {"version", "width", "height", "activeLayer", "layers", "name", "visible", "opacity", "png"})
        EXPECT_TRUE(xml.contains(QStringLiteral("<key>%1</key>").arg(QLatin1String(key)))) << key;
    EXPECT_TRUE(xml.contains(QStringLiteral("<key>version</key>\n\t<integer>5</integer>")));

    const auto read = KVPFile::read(*bytes);
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(read->snapshot.frames.size(), 1);
    // With nothing stored, the reader fills in a delay of 0.1 s, a loop count of 0 and frame 0 as
    // the active one.
    EXPECT_EQ(read->snapshot.frames[0].delay, 0.1);
    EXPECT_EQ(read->snapshot.loopCount, 0);
    EXPECT_EQ(read->snapshot.activeFrame, 0);
    EXPECT_FALSE(read->metadata.has_value());
}

TEST(KVPFile, LayersUseTheFastZlibLevelWhileExportedPNGsDoNot)
{
    const CanvasSnapshot picture = layeredPicture(64, 64, 1, 1);
    const auto bytes = KVPFile::write(picture, std::nullopt);
    ASSERT_TRUE(bytes.has_value());
    const auto root = PlistValue::fromBinary(*bytes);
    ASSERT_TRUE(root.has_value());
    // Walks from the root to the first entry of layers and takes the bytes under png. The picture
    // has one frame, so its layers lie at the root.
    const QByteArray layerPNG =
        *(*root->toDictionary()->find(QStringLiteral("layers"))->toArray())[0].toDictionary()->find(QStringLiteral("png"))->toData();
    EXPECT_EQ(zlibLevelOfPNG(layerPNG), 0);  // zlib's "fastest" class

    ExportOptions options;
    options.type = PictureType::png();
    // The same picture goes through the ordinary export, so the two levels differ by the path
    // taken and not by the content.
    const auto exported = encodeForExport(picture, std::nullopt, options);
    ASSERT_TRUE(exported.has_value());
    EXPECT_EQ(zlibLevelOfPNG(*exported), 2);  // the default level
}

TEST(KVPFile, WriteRefusesSidesThePackageCannotHold)
{
    // 30001 is the first side beyond the limit of 30000. Only the declared width is changed and
    // the layer stays 1 × 1, so the refusal is tested without a large image in memory.
    for (int width : {30001, 40000}) {
        CanvasSnapshot picture = layeredPicture(1, 1, 1, 1);
        picture.width = width;
        const auto bytes = KVPFile::write(picture, std::nullopt);
        ASSERT_FALSE(bytes.has_value());
        EXPECT_EQ(bytes.error().code, ErrorCode::fileWriteUnknown);
    }
    CanvasSnapshot noFrame;
    EXPECT_EQ(KVPFile::write(noFrame, std::nullopt).error().code, ErrorCode::fileWriteUnknown);
    CanvasSnapshot badActive = layeredPicture(4, 4, 2, 1);
    // Two frames have the indices 0 and 1, so 2 is the first one out of range.
    badActive.activeFrame = 2;
    EXPECT_EQ(KVPFile::write(badActive, std::nullopt).error().code, ErrorCode::fileWriteUnknown);
}

TEST(KVPFile, ReadingAlteredPackages)
{
    // The picture has exactly the 2 × 1 size that the dictionary below declares, so the unaltered
    // case reads without any fitting.
    const QByteArray png = pngBytes(TestImages::filled(2, 1, Qt::blue));
    struct Case {
        const char *name;
        std::function<void(PlistDictionary &)> alter;
        std::optional<ErrorCode> error;  // none: reads
    };
    // Returns a reference into the root, so a change through it alters the package itself. It
    // needs layers to still be an array with a first entry that is a dictionary.
    const auto layerOf = [](PlistDictionary &root) -> PlistDictionary & {
        return *(*root.find(QStringLiteral("layers"))->toArray())[0].toDictionary();
    };
    // The codes separate three kinds of damage: a missing key gives keyNotFound, a value of the
    // wrong type typeMismatch, and a well-typed value that makes no picture fileReadCorrupt.
    // Versions and unknown keys do not stop the reading. Metadata that cannot be parsed is
    // dropped, and the picture is still read.
    const std::vector<Case> cases = {
        {"as written", [](PlistDictionary &) {}, std::nullopt},
        {"width 30000", [](PlistDictionary &r) { r.insert(QStringLiteral("width"), PlistValue(qint64(30000))); }, std::nullopt},
        {"width 30001", [](PlistDictionary &r) { r.insert(QStringLiteral("width"), PlistValue(qint64(30001))); }, ErrorCode::fileReadCorrupt},
        {"width 0", [](PlistDictionary &r) { r.insert(QStringLiteral("width"), PlistValue(qint64(0))); }, ErrorCode::fileReadCorrupt},
        {"height -1", [](PlistDictionary &r) { r.insert(QStringLiteral("height"), PlistValue(qint64(-1))); }, ErrorCode::fileReadCorrupt},
        {"version 1", [](PlistDictionary &r) { r.insert(QStringLiteral("version"), PlistValue(qint64(1))); }, std::nullopt},
        {"version 99", [](PlistDictionary &r) { r.insert(QStringLiteral("version"), PlistValue(qint64(99))); }, std::nullopt},
        {"unknown key", [](PlistDictionary &r) { r.insert(QStringLiteral("colourSpace"), QStringLiteral("sRGB")); }, std::nullopt},
        {"no width", [](PlistDictionary &r) { r.remove(QStringLiteral("width")); }, ErrorCode::keyNotFound},
        {"width as text", [](PlistDictionary &r) { r.insert(QStringLiteral("width"), QStringLiteral("2")); }, ErrorCode::typeMismatch},
        {"layers not an array", [](PlistDictionary &r) { r.insert(QStringLiteral("layers"), PlistValue(true)); }, ErrorCode::typeMismatch},
        {"layer without png", [&](PlistDictionary &r) { layerOf(r).remove(QStringLiteral("png")); }, ErrorCode::keyNotFound},
        {"object without tool", [&](PlistDictionary &r) {
             // The object is encoded in full and then loses one key, so the missing tool is the
             // only thing wrong with it.
             PlistDictionary object = KeyedEncoder::encode(MarkObject{});
             object.remove(QStringLiteral("tool"));
             layerOf(r).insert(QStringLiteral("objects"), PlistValue::Array{PlistValue(object)});
         }, ErrorCode::keyNotFound},
        {"empty layers", [](PlistDictionary &r) { r.insert(QStringLiteral("layers"), PlistValue::Array{}); }, ErrorCode::fileReadCorrupt},
        {"JPEG in png", [&](PlistDictionary &r) { layerOf(r).insert(QStringLiteral("png"), jpegBytes(TestImages::filled(2, 1, Qt::blue))); }, std::nullopt},
        {"garbage in png", [&](PlistDictionary &r) { layerOf(r).insert(QStringLiteral("png"), QByteArray("not a picture at all")); }, ErrorCode::fileReadCorrupt},
        {"unparsable metadata", [](PlistDictionary &r) { r.insert(QStringLiteral("metadata"), QByteArray("<x:xmpmeta <<")); }, std::nullopt},
        {"frames empty", [](PlistDictionary &r) { r.insert(QStringLiteral("frames"), PlistValue::Array{}); }, std::nullopt},
        {"frame without layers", [](PlistDictionary &r) {
             // The root still has a good layer here, yet the read fails: once frames has an entry,
             // its own layers count. An empty frames array, as in the case before, falls back to
             // the layers at the root.
             PlistDictionary frame;
             frame.insert(QStringLiteral("delay"), 0.2);
             frame.insert(QStringLiteral("activeLayer"), PlistValue(qint64(0)));
             frame.insert(QStringLiteral("layers"), PlistValue::Array{});
             r.insert(QStringLiteral("frames"), PlistValue::Array{PlistValue(frame)});
         }, ErrorCode::fileReadCorrupt},
        {"active layer out of range", [](PlistDictionary &r) { r.insert(QStringLiteral("activeLayer"), PlistValue(qint64(7))); }, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh dictionary, so alterations do not add up from one case to the
        // next.
        PlistDictionary root = packageDictionary(2, 1, png);
        c.alter(root);
        const auto read = readDictionary(root);
        if (c.error) {
            ASSERT_FALSE(read.has_value());
            EXPECT_EQ(read.error().code, *c.error) << read.error().message.toStdString();
        } else {
            ASSERT_TRUE(read.has_value()) << read.error().message.toStdString();
            // The cases that read share one result: a single frame with the default delay, layer 0
            // active and no metadata. For the stored active layer 7 this means that the index is
            // brought back into the one layer there is.
            ASSERT_EQ(read->snapshot.frames.size(), 1);
            EXPECT_EQ(read->snapshot.frames[0].delay, 0.1);
            EXPECT_EQ(read->snapshot.frames[0].activeIndex, 0);
            EXPECT_FALSE(read->metadata.has_value());
        }
    }
    // Bytes that are no property list at all fail with a code of their own, before any key is
    // looked at.
    const auto notPlist = KVPFile::read(QByteArray("GIF89a and then nothing"));
    ASSERT_FALSE(notPlist.has_value());
    EXPECT_EQ(notPlist.error().code, ErrorCode::dataCorrupted);
}

TEST(KVPFile, HostileSizeFailsBeforeAnyLayerIsBuilt)
{
    // A few kilobytes declaring 50 layers of 30000 × 30000 (180 GB of pixels).
    const QByteArray png = pngBytes(TestImages::filled(1, 1, Qt::red));
    // A side of 30000 is allowed in itself, as the altered packages show, so the failure here has
    // to come from the total size.
    PlistDictionary root = packageDictionary(30000, 30000, png);
    PlistValue::Array layers = *root.find(QStringLiteral("layers"))->toArray();
    // Repeats the one tiny layer until there are 50, which raises the declared pixel count while
    // the package stays small.
    while (layers.size() < 50)
        layers.append(layers.first());
    root.insert(QStringLiteral("layers"), layers);
    const QByteArray bytes = binary(root);
    // Makes sure that the package really is small, so the size it claims lies in its numbers and
    // not in its length.
    ASSERT_LT(bytes.size(), 20000);
    const auto read = KVPFile::read(bytes);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().code, ErrorCode::fileReadCorrupt);
}

TEST(KVPFile, LayerPictureOfAnotherSizeLiesAtTheOriginAtItsOwnSize)
{
    // A 3 × 2 canvas with a 2 × 1 layer picture and a 5 × 4 one.
    QImage small = TestImages::filled(2, 1, Qt::green);
    // The two pixels differ, so a mirrored or shifted placement would show.
    small.setPixelColor(1, 0, Qt::blue);
    QImage large = TestImages::filled(5, 4, Qt::red);
    large.setPixelColor(0, 3, Qt::yellow);  // the bottom-left pixel
    PlistDictionary root = packageDictionary(3, 2, pngBytes(small));
    PlistValue::Array layers = *root.find(QStringLiteral("layers"))->toArray();
    PlistValue second = layers.first();
    // The entry is changed before it is appended, so the first layer keeps the small picture and
    // the second holds the large one.
    second.toDictionary()->insert(QStringLiteral("png"), pngBytes(large));
    layers.append(second);
    root.insert(QStringLiteral("layers"), layers);

    const auto read = readDictionary(root);
    ASSERT_TRUE(read.has_value()) << read.error().message.toStdString();
    const QList<LayerSnapshot> &back = read->snapshot.frames[0].layers;
    // The origin is the bottom-left corner, while QImage counts rows from the top. The one row of
    // the small picture therefore lands in row 2 - 1 = 1, and the row above and the third column
    // stay clear.
    QImage expectSmall = TestImages::filled(3, 2, Qt::transparent);
    expectSmall.setPixelColor(0, 1, Qt::green);
    expectSmall.setPixelColor(1, 1, Qt::blue);
    EXPECT_TRUE(TestImages::imagesNear(back[0].pixels, expectSmall));
    // Of the 5 × 4 picture, the lowest two rows and the first three columns fit on the canvas. Its
    // pixel (0, 3) moves to row 3 - 2 = 1 and stays in view, which shows that the top is cut off
    // and not the bottom.
    QImage expectLarge = TestImages::filled(3, 2, Qt::red);
    expectLarge.setPixelColor(0, 1, Qt::yellow);
    EXPECT_TRUE(TestImages::imagesNear(back[1].pixels, expectLarge));
}

// Numbers and texts a package may hold that the model cannot use are read as usable ones, and
// such a package saves again.
TEST(KVPFile, OutOfRangeFieldsReadAsUsableValuesAndSaveAgain)
{
    const QByteArray png = pngBytes(TestImages::filled(2, 1, Qt::blue));
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // The first group of values goes into the package, and the members starting with read are what
    // must come out.
    struct Case {
        const char *name;
        double delay, opacity;
        QString layerName, text;
        double readDelay, readOpacity;
        QString readName, readText;
    };
    // The writer refuses NUL, so the package carries DEL in its place and the bytes of those
    // texts are patched (stored as UTF-16, as texts beyond ASCII are).
    const QString nul(QChar(u'\x7F'));
    // A delay that is not finite or not above zero becomes 0.1, and one above 60 becomes 60.
    // Finite opacities are held within 0 to 1, but one that is not finite becomes 1, so minus
    // infinity does not end up at 0 as -0.5 does. The last case contains ä and ö because a text of
    // ASCII alone would be stored with one byte per character, and the two-byte patch below would
    // not find it.
    const std::vector<Case> cases = {
        {"plain", 0.5, 0.25, "Sky", "Hi", 0.5, 0.25, "Sky", "Hi"},
        {"NaN delay and opacity", nan, nan, "A", "", 0.1, 1, "A", ""},
        {"infinite", inf, -inf, "A", "", 0.1, 1, "A", ""},
        {"zero and negative", 0, -0.5, "A", "", 0.1, 0, "A", ""},
        {"negative delay, opacity above one", -3, 7, "A", "", 0.1, 1, "A", ""},
        {"delay above a minute", 3600, 1, "A", "", 60, 1, "A", ""},
        {"NUL in name and text", 0.2, 1, "Bä" + nul + "se" + nul, nul + "Nöte", 0.2, 1, "Bäse", "Nöte"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PlistDictionary root = packageDictionary(2, 1, png);
        // Refers to the layer inside the root. Its opacity, name and objects are all set before it
        // goes into the frame, which is the layer list the reader will use.
        PlistDictionary &layer = *(*root.find(QStringLiteral("layers"))->toArray())[0].toDictionary();
        layer.insert(QStringLiteral("opacity"), c.opacity);
        layer.insert(QStringLiteral("name"), c.layerName);
        MarkObject text;
        text.tool = Tool::text;
        text.text = c.text;
        layer.insert(QStringLiteral("objects"), PlistValue::Array{PlistValue(KeyedEncoder::encode(text))});
        // Two frames, so the delay is read from the package.
        PlistDictionary frame;
        frame.insert(QStringLiteral("delay"), c.delay);
        frame.insert(QStringLiteral("activeLayer"), PlistValue(qint64(0)));
        frame.insert(QStringLiteral("layers"), PlistValue::Array{PlistValue(layer)});
        // The same frame is stored twice, so checking the first one after reading is enough.
        root.insert(QStringLiteral("frames"), PlistValue::Array{PlistValue(frame), PlistValue(frame)});
        QByteArray bytes = binary(root);
        ASSERT_FALSE(bytes.isEmpty());
        for (const QString &marked : {c.layerName, c.text}) {
            auto utf16 = [](const QString &text) {
                QByteArray out;
                for (QChar ch : text)
                    out.append(char(ch.unicode() >> 8)).append(char(ch.unicode() & 0xFF));
                return out;
            };
            QString withNul = marked;
            // A text without the mark stays as it is, and replacing its bytes with themselves
            // changes nothing.
            withNul.replace(nul, QChar(u'\0'));
            // Both forms have the same length, as one two-byte unit takes the place of another.
            // The offsets stored in the property list therefore still fit after the patch.
            bytes.replace(utf16(marked), utf16(withNul));
        }
        const auto read = KVPFile::read(bytes);
        ASSERT_TRUE(read.has_value()) << read.error().message.toStdString();
        ASSERT_EQ(read->snapshot.frames.size(), 2);
        const Frame &first = read->snapshot.frames[0];
        EXPECT_DOUBLE_EQ(first.delay, c.readDelay);
        ASSERT_EQ(first.layers.size(), 1);
        EXPECT_DOUBLE_EQ(first.layers[0].opacity, c.readOpacity);
        // The NUL characters are dropped and not replaced: the name read back is Bäse, with
        // nothing between its letters.
        EXPECT_EQ(first.layers[0].name, c.readName);
        ASSERT_EQ(first.layers[0].objects.size(), 1);
        EXPECT_EQ(first.layers[0].objects[0].text, c.readText);

        // The writer refuses NUL, so a successful save shows that the cleaning happened in the
        // snapshot itself. Reading once more confirms that the cleaned name is then stable.
        const auto saved = KVPFile::write(read->snapshot, std::nullopt);
        ASSERT_TRUE(saved.has_value()) << saved.error().message.toStdString();
        const auto again = KVPFile::read(*saved);
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(again->snapshot.frames[0].layers[0].name, c.readName);
    }
}
