/*
 * Checks how picture metadata is read, listed, edited, stripped and written back as XMP. Inputs
 * are mostly hand-written XMP text parsed by packet(), or the camera JPEG, whose tests need
 * exiftool to be installed. Metadata travels as an optional: none is valid input meaning no
 * metadata, and it is also the result when an edit is refused or the last tag is removed. Edits
 * return a new value and leave their input alone, so a test can go on using the same base after
 * several of them.
 */
#include "platform/codec/MetadataField.h"
#include "platform/codec/MetadataFileIO.h"
#include "platform/codec/MetadataOps.h"

#include "MetadataFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// `properties` lands inside the start tag of rdf:Description, so it must be XML attributes, while
// `elements` becomes its child elements, as arrays need. Prefixes other than the ones declared
// here need their own xmlns declaration in `properties`, or the text is not valid namespaced XML.
ImageMetadata packet(const QString &properties, const QString &elements = {})
{
    const QString text = QStringLiteral(
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
        "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
        "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmlns:exif=\"http://ns.adobe.com/exif/1.0/\" "
        "xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\" xmlns:aux=\"http://ns.adobe.com/exif/1.0/aux/\" "
        "xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\" "
        "xmlns:Iptc4xmpCore=\"http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/\" %1>%2"
        "</rdf:Description></rdf:RDF></x:xmpmeta>").arg(properties, elements);
    const auto metadata = ImageMetadata::fromXmpPacket(text.toUtf8());
    EXPECT_TRUE(metadata) << qPrintable(text);
    return metadata.value_or(*ImageMetadata::fromXmpPacket(
        QByteArrayLiteral("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                          "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                          "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" "
                          "xmp:Label=\"broken fixture\"/></rdf:RDF></x:xmpmeta>")));
}

// Keeps the listing order, so comparing the result checks the order as well as the contents.
QStringList pathsOf(const QList<MetadataItem> &items)
{
    QStringList paths;
    for (const MetadataItem &item : items)
        paths.append(item.path);
    return paths;
}

// Gives none both for a tag that is absent and for one that is stored but hidden from the listing.
// Use hasTag to tell the two apart.
std::optional<MetadataItem> itemAt(const std::optional<ImageMetadata> &metadata, const QString &path)
{
    for (const MetadataItem &item : metadataItems(metadata)) {
        if (item.path == path)
            return item;
    }
    return std::nullopt;
}

TEST(Metadata, CameraJpegListsKnownFieldsFirstThenTheRestByPath)
{
    const QByteArray jpeg = MetadataFixtures::cameraJpeg();
    ASSERT_FALSE(jpeg.isEmpty()) << "exiftool could not make the fixture";
    const auto metadata = readPictureMetadata(jpeg);
    ASSERT_TRUE(metadata);

    const QList<MetadataItem> items = metadataItems(metadata);
    EXPECT_EQ(pathsOf(items),
              (QStringList{"dc:title", "photoshop:City", "tiff:Make", "tiff:Model", "exif:GPSLatitude",
                           "exif:GPSLongitude", "Iptc4xmpExt:LocationCreated", "exif:GPSVersionID",
                           "tiff:YCbCrPositioning", "xmpMM:History"}));
    EXPECT_EQ(itemAt(metadata, "dc:title"), (MetadataItem{"dc:title", "Bay", true}));
    EXPECT_EQ(itemAt(metadata, "tiff:Make"), (MetadataItem{"tiff:Make", "Canon", true}));
    EXPECT_EQ(itemAt(metadata, "tiff:Model"), (MetadataItem{"tiff:Model", "EOS 5D", true}));
    EXPECT_EQ(itemAt(metadata, "photoshop:City"), (MetadataItem{"photoshop:City", "Paris", true}));
    // Coordinates are listed as signed degrees with six decimals. West is negative, so 122.4183 W
    // reads -122.418300.
    EXPECT_EQ(itemAt(metadata, "exif:GPSLatitude")->value, "37.775000");
    EXPECT_EQ(itemAt(metadata, "exif:GPSLongitude")->value, "-122.418300");
    // Arrays of structures: shown as their structure texts, never editable.
    EXPECT_EQ(itemAt(metadata, "xmpMM:History"),
              (MetadataItem{"xmpMM:History", "action: saved, when: 2020-01-01", false}));
    EXPECT_EQ(itemAt(metadata, "Iptc4xmpExt:LocationCreated"),
              (MetadataItem{"Iptc4xmpExt:LocationCreated", "City: Rome", false}));

    // Structural and resolution tags are kept in the data but not listed.
    EXPECT_TRUE(metadata->hasTag("tiff:Orientation"));
    EXPECT_TRUE(metadata->hasTag("tiff:XResolution"));
    EXPECT_FALSE(itemAt(metadata, "tiff:Orientation"));
    EXPECT_FALSE(itemAt(metadata, "tiff:XResolution"));
}

TEST(Metadata, HiddenTagsAloneListNothingButAreStillMetadata)
{
    const auto metadata = packet(QStringLiteral(
        "tiff:Orientation=\"6\" tiff:XResolution=\"72/1\" exif:GPSLatitudeRef=\"N\""));
    EXPECT_TRUE(metadataItems(metadata).isEmpty());
    // Three tags are stored although none is listed, so an empty listing must not be taken to mean
    // that there is no metadata.
    EXPECT_EQ(metadata.topLevelPaths().size(), 3);
    EXPECT_TRUE(metadataItems(std::nullopt).isEmpty());
}

TEST(Metadata, KnownFieldsComeBeforeOthersWhichFollowTextOrder)
{
    const auto metadata = packet(QStringLiteral(
        "exif:FNumber=\"28/10\" aux:Lens=\"50mm\" xmp:Rating=\"3\" dc:format=\"image/jpeg\""));
    // xmp:Rating would come last by text, so its first place shows that table order wins. The
    // other three then follow as aux, dc, exif, not in the order of the packet.
    EXPECT_EQ(pathsOf(metadataItems(metadata)),
              (QStringList{"xmp:Rating", "aux:Lens", "dc:format", "exif:FNumber"}));
}

TEST(Metadata, ListFieldsSplitAtSemicolonsAndKeepTheirKind)
{
    const auto withCreators = packet(
        {}, QStringLiteral("<dc:creator><rdf:Seq><rdf:li>Ann</rdf:li><rdf:li>Bo</rdf:li></rdf:Seq></dc:creator>"));
    EXPECT_EQ(itemAt(withCreators, "dc:creator"), (MetadataItem{"dc:creator", "Ann; Bo", true}));

    // Splitting at semicolons gives "Ann", a blank, " Bo " and an empty end. The parts are trimmed
    // and the blank ones dropped, which leaves two names.
    const auto edited = setMetadataValue(QStringLiteral("Ann; ; Bo ;"), "dc:creator", withCreators);
    ASSERT_TRUE(edited);
    const auto creator = edited->tag("dc:creator");
    ASSERT_TRUE(creator);
    // The creator was read from an rdf:Seq and must stay ordered after the edit, both in the type
    // and in the written packet.
    EXPECT_EQ(creator->type, MetadataTag::Type::arrayOrdered);
    ASSERT_EQ(creator->elements.size(), 2u);
    EXPECT_EQ(creator->elements[0].text, "Ann");
    EXPECT_EQ(creator->elements[1].text, "Bo");
    EXPECT_TRUE(edited->toXmpPacket().contains("<rdf:Seq>"));

    // New list fields take their kind from the table, on metadata that has none yet.
    const auto keywords = setMetadataValue(QStringLiteral("sea;sky"), "dc:subject", std::nullopt);
    ASSERT_TRUE(keywords);
    EXPECT_EQ(keywords->tag("dc:subject")->type, MetadataTag::Type::arrayUnordered);
    EXPECT_EQ(keywords->tag("dc:subject")->elements.size(), 2u);
    // The edit builds on the keywords result, so dc:creator is new here and gets its ordered kind
    // from the table, unlike the unordered dc:subject above.
    const auto authors = setMetadataValue(QStringLiteral("Cy"), "dc:creator", keywords);
    ASSERT_TRUE(authors);
    EXPECT_EQ(authors->tag("dc:creator")->type, MetadataTag::Type::arrayOrdered);

    // Nothing but separators and blanks does not fit a list.
    EXPECT_FALSE(setMetadataValue(QStringLiteral(" ; ;  "), "dc:subject", keywords));
    // The input is never changed.
    EXPECT_EQ(withCreators.tag("dc:creator")->elements.size(), 2u);
}

TEST(Metadata, SimpleAndLanguageAlternativeValues)
{
    const auto titled = packet(
        QStringLiteral("xmp:Label=\"old\""),
        QStringLiteral("<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Bay</rdf:li>"
                       "<rdf:li xml:lang=\"de\">Bucht</rdf:li></rdf:Alt></dc:title>"));
    // The alternatives are joined with "; " like list items, without their language codes.
    EXPECT_EQ(itemAt(titled, "dc:title")->value, "Bay; Bucht");

    const auto retitled = setMetadataValue(QStringLiteral("  Harbour "), "dc:title", titled);
    ASSERT_TRUE(retitled);
    // A title is one text, so its outer spaces are kept, unlike those of list items. The new value
    // replaces both alternatives: "Bucht" is gone from the listing.
    EXPECT_EQ(itemAt(retitled, "dc:title"), (MetadataItem{"dc:title", "  Harbour ", true}));

    const auto relabelled = setMetadataValue(QStringLiteral("new"), "xmp:Label", retitled);
    ASSERT_TRUE(relabelled);
    // An existing simple property keeps its string type and is not turned into an array.
    EXPECT_EQ(relabelled->tag("xmp:Label")->type, MetadataTag::Type::string);
    EXPECT_EQ(itemAt(relabelled, "xmp:Label")->value, "new");

    // A new title on empty metadata is a fresh value that other XMP readers understand.
    const auto fresh = setMetadataValue(QStringLiteral("Sunset"), "dc:title", std::nullopt);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(itemAt(fresh, "dc:title")->value, "Sunset");

    // Paths that cannot be set give none instead of throwing.
    for (const QString &path : {QStringLiteral("nope:Thing"), QStringLiteral("NoColon"),
                                QStringLiteral("dc:"), QStringLiteral("dc:a/b"), QStringLiteral("")})
        EXPECT_FALSE(setMetadataValue(QStringLiteral("x"), path, titled)) << qPrintable(path);
}

TEST(Metadata, CustomFieldsLiveInTheirOwnNamespace)
{
    struct Case {
        QString typed;
        // None means that the typed name is refused.
        std::optional<QString> path;
    };
    // A name that matches a known field leads to that field, whatever its case: "CAPTION" gives
    // dc:description. Other names lose the characters that are not allowed and go under kvp, so
    // "My field 2" becomes kvp:Myfield2. What is left must not be empty or start with a digit or
    // an underscore, which refuses "ééé", "2nd shot" and "_x".
    const Case cases[] = {
        {"Mood!", QStringLiteral("kvp:Mood")},
        {"My field 2", QStringLiteral("kvp:Myfield2")},
        {"CAPTION", QStringLiteral("dc:description")},
        {"author", QStringLiteral("dc:creator")},
        {"date taken", QStringLiteral("photoshop:DateCreated")},
        {"2nd shot", std::nullopt},
        {"_x", std::nullopt},
        {"Ünïcode", QStringLiteral("kvp:ncode")},
        {"ééé", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(customFieldPath(c.typed), c.path) << qPrintable(c.typed);
    // ASCII letters, digits, hyphens and underscores stay. The space, the exclamation mark and the
    // é go, which turns the text into a-b_cd9.
    EXPECT_EQ(sanitizeFieldName(QStringLiteral("a-b_c d!é9")), "a-b_cd9");

    const auto mood = setMetadataValue(QStringLiteral("calm"), *customFieldPath("Mood!"), std::nullopt);
    ASSERT_TRUE(mood);
    const auto tag = mood->tag("kvp:Mood");
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->type, MetadataTag::Type::string);
    EXPECT_EQ(tag->namespaceURI, "urn:kolvane:custom/");
    EXPECT_EQ(metadataGroupForPath("kvp:Mood"), MetadataGroup::custom);

    const QByteArray xmp = mood->toXmpPacket();
    EXPECT_TRUE(xmp.contains("xmlns:kvp=\"urn:kolvane:custom/\"")) << xmp.constData();
    const auto reread = ImageMetadata::fromXmpPacket(xmp);
    ASSERT_TRUE(reread);
    // Compares the whole value and not just the one tag, so types and namespaces must survive
    // writing and reading too.
    EXPECT_EQ(*reread, *mood);
    EXPECT_EQ(itemAt(reread, "kvp:Mood")->value, "calm");

    // A file that uses the prefix for some other namespace does not take it over.
    const auto foreign = ImageMetadata::fromXmpPacket(QByteArrayLiteral(
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description rdf:about=\"\" xmlns:kvp=\"urn:example:other/\" kvp:Mood=\"loud\"/>"
        "</rdf:RDF></x:xmpmeta>"));
    ASSERT_TRUE(foreign);
    // Tags are found by namespace and not by the prefix that the file happens to use, so the
    // foreign kvp:Mood does not answer to our path.
    EXPECT_FALSE(foreign->hasTag("kvp:Mood"));
    EXPECT_EQ(foreign->topLevelTags().front().namespaceURI, "urn:example:other/");
    // Setting our field adds a second tag beside the foreign one instead of overwriting it, hence
    // two top-level paths below.
    const auto mine = setMetadataValue(QStringLiteral("calm"), "kvp:Mood", foreign);
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->tag("kvp:Mood")->namespaceURI, "urn:kolvane:custom/");
    EXPECT_EQ(mine->topLevelPaths().size(), 2);
}

TEST(Metadata, GpsTextConversions)
{
    struct ToXmp {
        QString text;
        // Selects both the limit, 90 or 180 degrees, and the letters, N/S or E/W.
        bool latitude;
        std::optional<QString> expected;
    };
    // For -122.4183 the whole degrees are 122, the rest is 0.4183 * 60 = 25.098 minutes, and the
    // minus sign becomes W. The limits are inclusive: 90 and -180 pass, while 91 passes as a
    // longitude but not as a latitude. Text already in the XMP form is trimmed and otherwise kept
    // as typed, provided that its letter fits the axis. "nan" and "inf" are refused even though
    // they can be read as numbers.
    const ToXmp toXmp[] = {
        {"37.7750", true, QStringLiteral("37,46.500000N")},
        {"-122.4183", false, QStringLiteral("122,25.098000W")},
        {" -33.5 ", true, QStringLiteral("33,30.000000S")},
        {"+12.25", false, QStringLiteral("12,15.000000E")},
        {"90", true, QStringLiteral("90,0.000000N")},
        {"-180", false, QStringLiteral("180,0.000000W")},
        {"91", true, std::nullopt},
        {"91", false, QStringLiteral("91,0.000000E")},
        {"180.01", false, std::nullopt},
        {"37,46.5N", true, QStringLiteral("37,46.5N")},
        {" 122,25.098W", false, QStringLiteral("122,25.098W")},
        {"37,46.5N", false, std::nullopt},
        {"37,5", true, std::nullopt},
        {"abc", true, std::nullopt},
        {"", true, std::nullopt},
        {"nan", true, std::nullopt},
        {"inf", false, std::nullopt},
        {"1e1", true, QStringLiteral("10,0.000000N")},
        {"12.5x", true, std::nullopt},
    };
    for (const ToXmp &c : toXmp)
        EXPECT_EQ(gpsTextToXMP(c.text, c.latitude), c.expected) << qPrintable(c.text);

    struct ToDisplay {
        QString text;
        std::optional<QString> expected;
    };
    // One to three parts are read as degrees, minutes and seconds: 37,46,30N is 37 + 46/60 +
    // 30/3600 = 37.775. S and W make the result negative. Empty parts are skipped, so "37,,46.5N"
    // still reads as degrees and minutes. Without a closing letter the text is not a coordinate,
    // and the result is none.
    const ToDisplay toDisplay[] = {
        {"37,46.5N", QStringLiteral("37.775000")},
        {"122,25.098W", QStringLiteral("-122.418300")},
        {"37,46,30N", QStringLiteral("37.775000")},
        {"33,30.0S", QStringLiteral("-33.500000")},
        {"10E", QStringLiteral("10.000000")},
        {"37.5", std::nullopt},
        {"", std::nullopt},
        {"N", std::nullopt},
        {"1,2,3,4N", std::nullopt},
        {"1,x,3N", std::nullopt},
        {"37,,46.5N", QStringLiteral("37.775000")},
    };
    for (const ToDisplay &c : toDisplay)
        EXPECT_EQ(gpsDisplayText(c.text), c.expected) << qPrintable(c.text);
}

TEST(Metadata, SettingCoordinatesStoresTheXmpFormAndDropsTheReference)
{
    const auto base = packet(QStringLiteral("exif:GPSLatitude=\"37.5\" exif:GPSLatitudeRef=\"N\" xmp:Rating=\"2\""));
    // Not in the coordinate form: listed as stored.
    EXPECT_EQ(itemAt(base, "exif:GPSLatitude")->value, "37.5");

    const auto latitude = setMetadataValue(QStringLiteral("37.7750"), "exif:GPSLatitude", base);
    ASSERT_TRUE(latitude);
    // 0.775 * 60 gives the 46.5 minutes, written with six decimals.
    EXPECT_EQ(latitude->tag("exif:GPSLatitude")->text, "37,46.500000N");
    // The stored value now ends in its own letter. A separate reference left behind could
    // contradict it after a later change of hemisphere.
    EXPECT_FALSE(latitude->hasTag("exif:GPSLatitudeRef"));
    EXPECT_EQ(itemAt(latitude, "exif:GPSLatitude")->value, "37.775000");

    // Out-of-range and non-numeric texts refuse the whole edit, so the result is none and not the
    // unchanged base. A caller has to keep its old value itself.
    EXPECT_FALSE(setMetadataValue(QStringLiteral("91"), "exif:GPSLatitude", base));
    EXPECT_FALSE(setMetadataValue(QStringLiteral("north"), "exif:GPSLongitude", base));
    const auto longitude = setMetadataValue(QStringLiteral("-122.4183"), "exif:GPSLongitude", std::nullopt);
    ASSERT_TRUE(longitude);
    EXPECT_EQ(longitude->tag("exif:GPSLongitude")->text, "122,25.098000W");
}

TEST(Metadata, RemovingTags)
{
    const auto base = packet(QStringLiteral("exif:GPSLatitude=\"37,46.5N\" exif:GPSLatitudeRef=\"N\""));
    // The reference goes with its coordinate, so this removes the last tag.
    EXPECT_FALSE(removeMetadataTag("exif:GPSLatitude", base));

    const auto two = packet(QStringLiteral("xmp:Rating=\"2\" xmp:Label=\"x\""));
    const auto one = removeMetadataTag("xmp:Rating", two);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->topLevelPaths(), QStringList{"xmp:Label"});
    // Taking out the last tag gives none rather than a value without tags.
    EXPECT_FALSE(removeMetadataTag("xmp:Label", one));
    EXPECT_FALSE(removeMetadataTag("xmp:Label", std::nullopt));
    // Paths that are not there (or cannot be) leave the metadata as it was.
    EXPECT_EQ(removeMetadataTag("dc:title", one), one);
    // A prefix that is not registered is treated like a missing tag here, whereas setMetadataValue
    // answers the same path with none.
    EXPECT_EQ(removeMetadataTag("nope:Thing", one), one);
}

TEST(Metadata, StrippingLocationLeavesNoPlaceOrGps)
{
    const auto metadata = readPictureMetadata(MetadataFixtures::cameraJpeg());
    ASSERT_TRUE(metadata);
    const auto stripped = stripLocationTags(metadata);
    ASSERT_TRUE(stripped);
    for (const QString &path : stripped->topLevelPaths()) {
        EXPECT_FALSE(path.contains("GPS")) << qPrintable(path);
        // Place names are compared without their prefix: "Iptc4xmpExt:LocationCreated" is looked
        // up as "LocationCreated".
        EXPECT_FALSE(locationNames().contains(path.section(':', 1))) << qPrintable(path);
    }
    EXPECT_TRUE(stripped->hasTag("dc:title"));
    EXPECT_TRUE(stripped->hasTag("tiff:Make"));
    EXPECT_FALSE(stripped->toXmpPacket().contains("GPS"));
    // "Rome" sits inside the LocationCreated structure. Searching the written packet would also
    // find a nested value that the check of top-level paths cannot see.
    EXPECT_FALSE(stripped->toXmpPacket().contains("Rome"));

    // The four tags here are a coordinate, its reference and two places, so nothing remains and
    // the result is none. photoshop:City is stripped although metadataGroupForPath puts it under
    // description, so the group does not decide what counts as a location.
    const auto onlyPlaces = packet(QStringLiteral(
        "exif:GPSLatitude=\"37,46.5N\" exif:GPSLatitudeRef=\"N\" photoshop:City=\"Paris\" "
        "Iptc4xmpCore:Location=\"Harbour\""));
    EXPECT_FALSE(stripLocationTags(onlyPlaces));
    EXPECT_FALSE(stripLocationTags(std::nullopt));
}

TEST(Metadata, StructuralTagsAreRemoved)
{
    const auto metadata = readPictureMetadata(MetadataFixtures::cameraJpeg());
    ASSERT_TRUE(metadata);
    ASSERT_TRUE(metadata->hasTag("tiff:Orientation"));
    const auto cleaned = removeStructuralTags(*metadata);
    ASSERT_TRUE(cleaned);
    EXPECT_FALSE(cleaned->hasTag("tiff:Orientation"));
    // The resolution is hidden from the listing like the orientation, but it is not structural and
    // has to stay.
    EXPECT_TRUE(cleaned->hasTag("tiff:XResolution"));
    // The listing already hid the orientation, so removing it must not change what the user sees.
    EXPECT_EQ(metadataItems(cleaned), metadataItems(metadata));

    const auto structural = packet(QStringLiteral(
        "tiff:Orientation=\"6\" exif:PixelXDimension=\"10\" exif:PixelYDimension=\"20\" "
        "exif:ColorSpace=\"1\" tiff:ImageWidth=\"10\" tiff:ImageLength=\"20\" tiff:Compression=\"1\" "
        "tiff:PhotometricInterpretation=\"2\" tiff:TileWidth=\"16\" tiff:TileLength=\"16\" "
        "tiff:SamplesPerPixel=\"3\""),
        QStringLiteral("<tiff:BitsPerSample><rdf:Seq><rdf:li>8</rdf:li><rdf:li>8</rdf:li>"
                       "<rdf:li>8</rdf:li></rdf:Seq></tiff:BitsPerSample>"));
    // Eleven attributes and one array make twelve tags. The count shows that the parser kept each
    // one, so the none below means that all twelve were removed and not that some were missing
    // from the start.
    EXPECT_EQ(structural.topLevelPaths().size(), 12);
    EXPECT_FALSE(removeStructuralTags(structural));
    // Pins the size of the list, so adding or dropping an entry means updating this test as well.
    EXPECT_EQ(structuralTags().size(), 14);
}

TEST(Metadata, DisplayNamesGroupsAndPrefixes)
{
    // Names from the table win, as with "Camera Make". Otherwise the text up to the first colon is
    // dropped and a space goes in where a capital follows a small letter. "PixelXDimension"
    // therefore gets one space, "GPSAltitude" none, and "kvp:a:bC" keeps its second colon.
    const std::pair<QString, QString> names[] = {
        {"exif:ExposureTime", "Exposure Time"}, {"exif:GPSAltitude", "GPSAltitude"},
        {"exif:PixelXDimension", "Pixel XDimension"}, {"dc:title", "Title"},
        {"tiff:Make", "Camera Make"}, {"NoColonHere", "No Colon Here"}, {"kvp:a:bC", "a:b C"},
    };
    for (const auto &[path, name] : names)
        EXPECT_EQ(metadataDisplayName(path), name) << qPrintable(path);

    // GPS in the name gives location under exif and under the unknown prefix kvpx alike. The
    // latter also shows that the custom group needs the exact prefix kvp and not just a path that
    // starts with it.
    const std::pair<QString, MetadataGroup> groups[] = {
        {"exif:GPSAltitude", MetadataGroup::location}, {"photoshop:City", MetadataGroup::description},
        {"photoshop:Country", MetadataGroup::description}, {"Iptc4xmpExt:LocationShown", MetadataGroup::description},
        {"xmpRights:Marked", MetadataGroup::description}, {"aux:Lens", MetadataGroup::camera},
        {"exifEX:LensModel", MetadataGroup::camera}, {"tiff:Make", MetadataGroup::camera},
        {"kvp:Mood", MetadataGroup::custom}, {"xmp:Rating", MetadataGroup::other},
        {"kvpx:GPSish", MetadataGroup::location}, {"", MetadataGroup::other},
    };
    for (const auto &[path, group] : groups)
        EXPECT_EQ(metadataGroupForPath(path), group) << qPrintable(path);

    EXPECT_EQ(metadataPathPrefix("dc:title"), "dc");
    // Leading colons are skipped before the prefix is read, so a path made of colons alone gives
    // an empty one.
    EXPECT_EQ(metadataPathPrefix("::dc:title"), "dc");
    EXPECT_EQ(metadataPathPrefix("plain"), "plain");
    EXPECT_EQ(metadataPathPrefix(":::"), "");

    QStringList raw;
    for (MetadataGroup group : allCases<MetadataGroup>())
        raw.append(rawValue(group));
    // Pins both the texts and the order of the cases; a renamed or moved group fails here.
    EXPECT_EQ(raw, (QStringList{"Description", "Camera & Technical", "Location", "My Fields", "Other"}));
    EXPECT_EQ(fromRawValue<MetadataGroup>(u"Location"), MetadataGroup::location);
    // The lookup of raw values is case-sensitive.
    EXPECT_FALSE(fromRawValue<MetadataGroup>(u"location"));

    // ASSERT stops the test before the fixed indexes below could run past a shorter table.
    ASSERT_EQ(MetadataField::known().size(), 15);
    EXPECT_EQ(MetadataField::known()[13].path, "exif:GPSLatitude");
    EXPECT_EQ(MetadataField::known()[3].hint, QStringLiteral("© 2026 Your Name"));
}

TEST(Metadata, ValueTextAndEditability)
{
    MetadataTag place{.type = MetadataTag::Type::structure};
    // Zone is put before City on purpose: the text lists fields by name, so City has to come
    // first.
    place.fields = {MetadataTag{.name = "Zone", .type = MetadataTag::Type::string, .text = "Z"},
                    MetadataTag{.name = "City", .type = MetadataTag::Type::string, .text = "Rome"}};
    MetadataTag places{.type = MetadataTag::Type::arrayUnordered};
    places.elements = {place, place};
    EXPECT_EQ(metadataValueText(place), "City: Rome, Zone: Z");
    // Fields are joined with ", " and elements with "; ", so the two levels stay apart in the
    // text.
    EXPECT_EQ(metadataValueText(places), "City: Rome, Zone: Z; City: Rome, Zone: Z");
    EXPECT_FALSE(isEditableTag(place));
    EXPECT_FALSE(isEditableTag(places));
    // A default-made tag has no editable kind, and further down its text is empty.
    EXPECT_FALSE(isEditableTag(MetadataTag{}));
    MetadataTag words{.type = MetadataTag::Type::alternateArray};
    words.elements = {MetadataTag{.type = MetadataTag::Type::string, .text = "a"}};
    EXPECT_TRUE(isEditableTag(words));
    // An alternate text without elements is still editable, so the kind decides here and not the
    // contents.
    EXPECT_TRUE(isEditableTag(MetadataTag{.type = MetadataTag::Type::alternateText}));
    EXPECT_EQ(metadataValueText(MetadataTag{}), "");
}

// A file can hold very long arrays of structures (edit histories); listing and stripping work
// through them in one pass each.
TEST(Metadata, LongArraysOfStructures)
{
    QString items;
    // The number in instanceID makes each entry different, so the check of the last one below also
    // shows that the order was kept.
    for (int i = 0; i < 20000; ++i)
        items += QStringLiteral("<rdf:li stEvt:action=\"saved\" stEvt:instanceID=\"%1\"/>").arg(i);
    const QString text = QStringLiteral(
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description rdf:about=\"\" xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\" "
        "xmlns:stEvt=\"http://ns.adobe.com/xap/1.0/sType/ResourceEvent#\" "
        "xmlns:exif=\"http://ns.adobe.com/exif/1.0/\" exif:GPSAltitude=\"10/1\">"
        "<xmpMM:History><rdf:Seq>%1</rdf:Seq></xmpMM:History></rdf:Description></rdf:RDF></x:xmpmeta>").arg(items);
    const auto metadata = ImageMetadata::fromXmpPacket(text.toUtf8());
    ASSERT_TRUE(metadata);
    const auto history = metadata->tag("xmpMM:History");
    ASSERT_TRUE(history);
    ASSERT_EQ(history->elements.size(), 20000u);
    // Fields keep the order of the attributes: action is 0 and instanceID is 1.
    EXPECT_EQ(history->elements[19999].fields[1].text, "19999");
    const auto item = itemAt(metadata, "xmpMM:History");
    ASSERT_TRUE(item);
    // 20000 entries have 19999 separators between them. Work that grows with the square of the
    // length would show up as a very slow run, not as a failed check.
    EXPECT_EQ(item->value.count(QStringLiteral("; ")), 19999);
    EXPECT_FALSE(item->editable);
    const auto stripped = stripLocationTags(metadata);
    ASSERT_TRUE(stripped);
    // The altitude in the packet gives the stripping something to remove, so it has to walk past
    // the long history and still keep it.
    EXPECT_EQ(stripped->topLevelPaths(), QStringList{"xmpMM:History"});
    EXPECT_TRUE(removeStructuralTags(*stripped));
}

// The operations run on worker threads (decoding, export estimates) at the same time.
TEST(Metadata, OperationsAreSafeOnSeveralThreads)
{
    const auto source = readPictureMetadata(MetadataFixtures::cameraJpeg());
    ASSERT_TRUE(source);
    // Worked out on one thread before the others start, as the value they compare with. The
    // innermost call runs first: structural tags go, then locations, and then the custom field is
    // added.
    const auto expected = setMetadataValue("calm", "kvp:Mood", stripLocationTags(removeStructuralTags(*source)));
    ASSERT_TRUE(expected);
    const QByteArray packetBytes = expected->toXmpPacket();

    // The threads count their mismatches here, and the main thread makes a single check at the
    // end.
    std::atomic<int> failures = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The lambda captures by reference, so source, expected and packetBytes are shared by the
        // four threads, which only read them. They outlive the threads because of the joins below.
        threads.emplace_back([&] {
            for (int i = 0; i < 100; ++i) {
                const auto made = setMetadataValue("calm", "kvp:Mood", stripLocationTags(removeStructuralTags(*source)));
                const auto parsed = ImageMetadata::fromXmpPacket(packetBytes);
                // The two tests for none come first, since the later comparisons dereference both
                // values. Comparing bytes also demands that equal metadata is written in the same
                // way each time.
                if (!made || !parsed || !(*made == *expected) || !(*parsed == *expected)
                    || made->toXmpPacket() != packetBytes || metadataItems(made).size() != metadataItems(expected).size())
                    ++failures;
            }
        });
    }
    // Destroying a thread that was not joined ends the program. The joins also make sure that the
    // counter is final before it is read.
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
