/*
 * Checks how a MarkObject becomes a keyed plist dictionary, how it is read back, and when two
 * records count as equal. The coding tests encode a record from minimal() or full(), often change
 * one entry of the dictionary, and then look at what decoding returns: a record, or an error with
 * a code and a message. throughFile() goes by way of binary plist bytes while decoded() reads the
 * dictionary directly, so a failure in the first alone points at the file form. Key order is
 * checked too, so adding a coded field means extending the key lists here.
 */
#include "objects/KeyedDecoder.h"
#include "objects/KeyedEncoder.h"
#include "objects/MarkObject.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>

#include <limits>

namespace {

// Listed in the order the encoder writes them, because the tests compare this list with keys() as
// a whole. MissingRequiredKeysFail also removes each entry in turn, so an optional key does not
// belong here.
const QStringList requiredKeys{
    u"id"_qs, u"tool"_qs, u"a"_qs, u"b"_qs, u"left"_qs, u"right"_qs, u"size"_qs, u"style"_qs,
    u"dashed"_qs, u"antialias"_qs, u"text"_qs, u"font"_qs, u"number"_qs,
};

// Sets no optional field, which is why encoding it yields exactly requiredKeys. Each call makes a
// record with a new id, so two calls never give equal records; keep one in a variable to compare
// against.
MarkObject minimal()
{
    return MarkObject{.tool = Tool::rectangle, .a = {10.5, 20}, .b = {30, -4.25}, .left = u"#FF0000"_qs,
                      .right = u"#00FF0080"_qs, .size = 3};
}

// Fills in every optional field, so all keys are present for the tests that remove or replace one.
// Most values differ from the defaults, so a field dropped in coding shows up as an inequality.
MarkObject full()
{
    MarkObject o = minimal();
    o.tool = Tool::stamp;
    o.style = ShapeStyle::both;
    o.dashed = true;
    o.antialias = false;
    o.text = u"two\nlines é"_qs;
    o.font = FontSpec{.family = u"DejaVu Sans"_qs, .size = 31.5, .bold = true, .italic = true};
    o.number = -7;
    o.tail = QPointF(-3, 8.125);
    o.magnify = 3.5;
    // The length is given because the data contains a zero byte: without it QByteArray would stop
    // there and keep 8 of the 11 bytes, and the test would not show that binary data survives
    // whole.
    o.picture = QByteArray("\x89PNG\r\n\x1a\n\0\1\2", 11);
    o.back = BackFill{.style = BackStyle::rounded, .color = u"#FFFFFFCC"_qs};
    o.shadow = ObjectShadow{.blur = 8, .distance = 5, .strength = 0.5};
    o.stamp = StampArt{.outline = u"M 0.00000 0.00000 L 1.00000 0.00000 L 0.50000 1.00000 Z"_qs,
                       .aspect = 1.5};
    o.ink = u"#123456"_qs;
    o.bubbleStyle = ShapeStyle::fill;
    o.corner = 14;
    return o;
}

PlistDictionary encoded(const MarkObject &o)
{
    return KeyedEncoder::encode(o);
}

// Through the binary file form, as the layer package stores it.
Result<MarkObject> throughFile(const MarkObject &o)
{
    // Each stage can fail by itself, so writing and parsing errors are passed on unchanged and the
    // caller sees the first one.
    const Result<QByteArray> bytes = PlistValue(encoded(o)).toBinary();
    if (!bytes)
        return std::unexpected(bytes.error());
    const Result<PlistValue> back = PlistValue::fromBinary(*bytes);
    if (!back)
        return std::unexpected(back.error());
    return KeyedDecoder::decode<MarkObject>(*back);
}

// Skips the binary form, so a test can edit the dictionary and see the decoder's verdict on just
// that edit.
Result<MarkObject> decoded(const PlistDictionary &dictionary)
{
    return KeyedDecoder::decode<MarkObject>(dictionary);
}

// Returns a reference into the record itself, so edits through it change what is decoded next. The
// record must already hold a dictionary under "font", as every encoded MarkObject does; neither
// pointer is checked.
PlistDictionary &fontOf(PlistDictionary &record)
{
    return *record.find(u"font"_qs)->toDictionary();
}

} // namespace

TEST(MarkObject, NewRecordDefaults)
{
    const MarkObject o;
    EXPECT_FALSE(o.id.isNull());
    // Compared with a second fresh record: the id has to be generated per record, not be one
    // shared default.
    EXPECT_NE(o.id, MarkObject().id);
    EXPECT_EQ(o.text, QString());
    // The extra parentheses keep the commas inside the braces from being taken as separate macro
    // arguments.
    EXPECT_EQ(o.font, (FontSpec{.family = FontSpec::defaultFamily(), .size = 24, .bold = false, .italic = false}));
    EXPECT_EQ(o.number, 1);
    EXPECT_FALSE(o.dashed);
    EXPECT_EQ(o.style, ShapeStyle::outline);
    EXPECT_FALSE(o.tail || o.magnify || o.picture || o.back || o.shadow || o.stamp || o.ink
                 || o.bubbleStyle || o.corner);
}

// New texts get the family this machine's font configuration gives for "Helvetica Neue": one
// that exists here, so what is stored is what is drawn. A record naming "Helvetica Neue" keeps it.
TEST(MarkObject, NewTextsGetTheFamilyThatIsDrawnAndRecordsKeepTheirs)
{
    const QString family = FontSpec::defaultFamily();
    EXPECT_FALSE(family.isEmpty());
    EXPECT_TRUE(QFontDatabase::hasFamily(family)) << family.toStdString();
    // QFontInfo reports the family actually matched, not the one asked for. The next line checks
    // that looking up the result gives the same name again, so storing it causes no second
    // substitution.
    EXPECT_EQ(QFontInfo(QFont(QStringLiteral("Helvetica Neue"))).family(), family);
    EXPECT_EQ(QFontInfo(QFont(family)).family(), family);
    EXPECT_EQ(MarkObject().font.family, family);

    MarkObject named;
    named.font.family = QStringLiteral("Helvetica Neue");
    const Result<MarkObject> back = decoded(KeyedEncoder::encode(named));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->font.family, QStringLiteral("Helvetica Neue"));
}

TEST(MarkObject, MinimalRecordCodesTheThirteenRequiredKeysInOrder)
{
    const MarkObject o = minimal();
    const PlistDictionary d = encoded(o);
    EXPECT_EQ(d.keys(), requiredKeys);
    const QString id = d.find(u"id"_qs)->toString().value();
    // 32 hex digits and 4 hyphens, so without the braces QUuid::toString() adds by default.
    EXPECT_EQ(id.size(), 36);
    EXPECT_EQ(id, id.toUpper());
    EXPECT_EQ(QUuid::fromString(id), o.id);
    EXPECT_EQ(d.find(u"text"_qs)->toString(), QString());  // written although empty
    EXPECT_EQ(d.find(u"style"_qs)->toString(), u"outline"_qs);
    EXPECT_EQ(d.find(u"tool"_qs)->toString(), u"rectangle"_qs);
    const PlistValue::Array *a = d.find(u"a"_qs)->toArray();
    ASSERT_TRUE(a);
    EXPECT_EQ(*a, (PlistValue::Array{PlistValue(10.5), PlistValue(20.0)}));
    // fontOf() takes a mutable reference, hence the cast; only the keys are read here, and d must
    // stay unmodified.
    EXPECT_EQ(fontOf(const_cast<PlistDictionary &>(d)).keys(),
              (QStringList{u"family"_qs, u"size"_qs, u"bold"_qs, u"italic"_qs}));

    const Result<MarkObject> back = throughFile(o);
    ASSERT_TRUE(back.has_value()) << back.error().message.toStdString();
    EXPECT_EQ(*back, o);
}

TEST(MarkObject, FullRecordRoundTrips)
{
    const MarkObject o = full();
    const PlistDictionary d = encoded(o);
    QStringList keys = requiredKeys;
    // Optional keys follow the required ones, again in a fixed order.
    keys << u"tail"_qs << u"magnify"_qs << u"picture"_qs << u"back"_qs << u"shadow"_qs << u"stamp"_qs
         << u"ink"_qs << u"bubbleStyle"_qs << u"corner"_qs;
    EXPECT_EQ(d.keys(), keys);
    EXPECT_EQ(d.find(u"back"_qs)->toDictionary()->keys(), (QStringList{u"style"_qs, u"color"_qs}));
    EXPECT_EQ(d.find(u"shadow"_qs)->toDictionary()->keys(),
              (QStringList{u"blur"_qs, u"distance"_qs, u"strength"_qs}));
    EXPECT_EQ(d.find(u"stamp"_qs)->toDictionary()->keys(), (QStringList{u"outline"_qs, u"aspect"_qs}));
    EXPECT_EQ(d.find(u"number"_qs)->toInteger(), -7);

    const Result<MarkObject> back = throughFile(o);
    ASSERT_TRUE(back.has_value()) << back.error().message.toStdString();
    EXPECT_EQ(*back, o);
    EXPECT_EQ(back->picture, o.picture);
    EXPECT_EQ(back->number, -7);

    MarkObject extreme = o;  // the far ends of the signed 64-bit range survive the file
    // These ends catch a detour through double, which cannot hold 9223372036854775807 and would
    // round it to 9223372036854775808. The -1 checks that the sign is kept.
    for (std::int64_t n : {std::numeric_limits<std::int64_t>::min(), std::int64_t(-1),
                           std::numeric_limits<std::int64_t>::max()}) {
        extreme.number = n;
        const Result<MarkObject> again = throughFile(extreme);
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(again->number, n);
    }
}

TEST(MarkObject, MissingRequiredKeysFail)
{
    for (const QString &key : requiredKeys) {
        // Encoded afresh for each key, so exactly one key is missing at a time and the error can
        // only be about that one.
        PlistDictionary d = encoded(full());
        d.remove(key);
        const Result<MarkObject> r = decoded(d);
        ASSERT_FALSE(r.has_value()) << key.toStdString();
        EXPECT_EQ(r.error().code, ErrorCode::keyNotFound) << key.toStdString();
        EXPECT_TRUE(r.error().message.contains(QStringLiteral("“%1”").arg(key))) << r.error().message.toStdString();
    }
    // Nested records: every key of a font, a back fill and a shadow is required, and the
    // failure names the path.
    const std::pair<const char16_t *, const char16_t *> nested[] = {
        {u"font", u"family"}, {u"font", u"size"}, {u"font", u"bold"}, {u"font", u"italic"},
        {u"back", u"style"}, {u"back", u"color"},
        {u"shadow", u"blur"}, {u"shadow", u"distance"}, {u"shadow", u"strength"},
        {u"stamp", u"aspect"},
    };
    // "stamp" appears with "aspect" alone because a stamp without an outline still decodes.
    for (const auto &[outer, inner] : nested) {
        PlistDictionary d = encoded(full());
        d.find(QString::fromUtf16(outer))->toDictionary()->remove(QString::fromUtf16(inner));
        const Result<MarkObject> r = decoded(d);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().code, ErrorCode::keyNotFound);
        // Outer and inner key joined by a dot, for example "font.family".
        const QString path = QString::fromUtf16(outer) + u'.' + QString::fromUtf16(inner);
        EXPECT_TRUE(r.error().message.contains(path)) << r.error().message.toStdString();
    }
}

TEST(MarkObject, WrongTypesAndUnknownNamesFail)
{
    struct Case {
        const char16_t *key;
        PlistValue value;
        ErrorCode code;
    };
    // typeMismatch means the value is of the wrong plist kind, dataCorrupted that the kind is
    // right but the content is not: a point of one number is corrupted, a point whose second
    // element is a string is a mismatch. Optional keys are held to the same rules, so a bad "tail"
    // fails instead of reading as absent. The last id is 36 characters long thanks to its leading
    // space, so a length check alone would let it through.
    const Case cases[] = {
        {u"size", PlistValue(u"3"_qs), ErrorCode::typeMismatch},
        {u"number", PlistValue(1.0), ErrorCode::typeMismatch},
        {u"dashed", PlistValue(std::int64_t(1)), ErrorCode::typeMismatch},
        {u"text", PlistValue(QByteArray("x")), ErrorCode::typeMismatch},
        {u"a", PlistValue(PlistValue::Array{PlistValue(1.0)}), ErrorCode::dataCorrupted},
        {u"a", PlistValue(PlistValue::Array{PlistValue(1.0), PlistValue(u"2"_qs)}), ErrorCode::typeMismatch},
        {u"font", PlistValue(u"Helvetica"_qs), ErrorCode::typeMismatch},
        {u"tool", PlistValue(u"pen"_qs), ErrorCode::dataCorrupted},
        {u"tool", PlistValue(u"Line"_qs), ErrorCode::dataCorrupted},
        {u"style", PlistValue(u"stroke"_qs), ErrorCode::dataCorrupted},
        {u"bubbleStyle", PlistValue(u"none"_qs), ErrorCode::dataCorrupted},
        {u"tail", PlistValue(2.0), ErrorCode::typeMismatch},
        {u"magnify", PlistValue(true), ErrorCode::typeMismatch},
        {u"picture", PlistValue(u"png"_qs), ErrorCode::typeMismatch},
        {u"ink", PlistValue(std::int64_t(0)), ErrorCode::typeMismatch},
        {u"back", PlistValue(u"box"_qs), ErrorCode::typeMismatch},
        {u"id", PlistValue(u"{6F9619FF-8B86-D011-B42D-00CF4FC964FF}"_qs), ErrorCode::dataCorrupted},
        {u"id", PlistValue(u"6F9619FF8B86D011B42D00CF4FC964FF"_qs), ErrorCode::dataCorrupted},
        {u"id", PlistValue(u"6F9619FF-8B86-D011-B42D-00CF4FC964FG"_qs), ErrorCode::dataCorrupted},
        {u"id", PlistValue(u" 6F9619FF-8B86-D011-B42D-00CF4FC964F"_qs), ErrorCode::dataCorrupted},
    };
    for (const Case &c : cases) {
        PlistDictionary d = encoded(full());
        // full() already has every key used in the table, so this replaces a good value and leaves
        // the rest of the record valid.
        d.insert(QString::fromUtf16(c.key), c.value);
        const Result<MarkObject> r = decoded(d);
        ASSERT_FALSE(r.has_value()) << QString::fromUtf16(c.key).toStdString();
        EXPECT_EQ(r.error().code, c.code) << r.error().message.toStdString();
    }

    PlistDictionary badBack = encoded(full());
    badBack.find(u"back"_qs)->toDictionary()->insert(u"style"_qs, PlistValue(u"circle"_qs));
    const Result<MarkObject> r = decoded(badBack);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().code, ErrorCode::dataCorrupted);
    EXPECT_TRUE(r.error().message.contains(u"back.style"_qs));

    PlistDictionary badSize = encoded(full());
    // A number written as text is not parsed, not even one that would give the right size.
    fontOf(badSize).insert(u"size"_qs, PlistValue(u"24"_qs));
    const Result<MarkObject> r2 = decoded(badSize);
    ASSERT_FALSE(r2.has_value());
    EXPECT_EQ(r2.error().code, ErrorCode::typeMismatch);
    EXPECT_TRUE(r2.error().message.contains(u"font.size"_qs));
}

TEST(MarkObject, LenientWhereTheFormatIs)
{
    PlistDictionary d = encoded(minimal());
    // Either letter case of a UUID, any known tool, integers for reals, unknown keys.
    d.insert(u"id"_qs, PlistValue(u"6f9619ff-8b86-d011-b42d-00cf4fc964ff"_qs));
    d.insert(u"tool"_qs, PlistValue(u"pencil"_qs));
    // Widening goes one way only: an integer is accepted for a real, while
    // WrongTypesAndUnknownNamesFail shows the real 1.0 refused for the integer "number".
    d.insert(u"size"_qs, PlistValue(std::int64_t(4)));
    fontOf(d).insert(u"size"_qs, PlistValue(std::int64_t(24)));
    fontOf(d).insert(u"weight"_qs, PlistValue(u"heavy"_qs));
    d.insert(u"colour"_qs, PlistValue(u"whatever"_qs));
    const Result<MarkObject> r = decoded(d);
    ASSERT_TRUE(r.has_value()) << r.error().message.toStdString();
    EXPECT_EQ(r->id, QUuid::fromString(u"6F9619FF-8B86-D011-B42D-00CF4FC964FF"_qs));
    EXPECT_EQ(r->tool, Tool::pencil);
    EXPECT_EQ(r->size, 4.0);
    // Also shows that the unknown "weight" inside the font was ignored, since the font still
    // equals the default.
    EXPECT_EQ(r->font, FontSpec{});  // 24 reads as 24.0
    // Read in lower case, written in upper case: the id is held as a UUID, so the spelling in the
    // source is not kept.
    EXPECT_EQ(encoded(*r).find(u"id"_qs)->toString(), u"6F9619FF-8B86-D011-B42D-00CF4FC964FF"_qs);

    // Keys the record does not know never come back: re-encoding writes the table only.
    EXPECT_EQ(encoded(*r).keys(), requiredKeys);
}

TEST(MarkObject, Equality)
{
    const MarkObject o = full();
    EXPECT_EQ(o, o);

    MarkObject other = o;
    other.id = QUuid::createUuid();
    EXPECT_NE(other, o);

    other = o;
    // The same colour as the "#FF0000" from minimal(), yet a different record.
    other.left = u"#ff0000"_qs;  // colour strings compare by their letters
    EXPECT_NE(other, o);

    other = o;
    // An e followed by a combining accent here, one precomposed letter below. Comparing the
    // QStrings directly would find them different, so record equality has to treat canonically
    // equivalent text as the same.
    other.text = u"Cafe\u0301"_qs;  // NFD
    MarkObject nfc = o;
    nfc.text = u"Caf\u00e9"_qs;  // NFC
    EXPECT_EQ(other, nfc);
    other.ink = u"e\u0301"_qs;
    nfc.ink = u"\u00e9"_qs;
    EXPECT_EQ(other, nfc);
    // An absent optional differs from a present one.
    nfc.ink.reset();
    EXPECT_NE(other, nfc);

    other = o;
    // QPointF's own == is fuzzy and would call these two points equal, as the shift is far below
    // its relative tolerance of about 1e-12. Equality of records therefore cannot simply rely on
    // it.
    other.a = QPointF(o.a.x() + 1e-13, o.a.y());  // points compare exactly, not fuzzily
    EXPECT_NE(other, o);

    other = o;
    other.size = std::numeric_limits<double>::quiet_NaN();
    // NaN is unequal to itself, so a record holding one is unequal even to itself; a shortcut for
    // comparing an object with itself would break this. The same holds below for a NaN inside an
    // optional.
    EXPECT_NE(other, other);
    other = o;
    other.corner = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NE(other, other);

    other = o;
    other.font.italic = !o.font.italic;
    EXPECT_NE(other.font, o.font);
    EXPECT_NE(other, o);

    other = o;
    // Writing through the optional relies on full() having set it, as do the shadow, stamp and
    // picture edits below.
    other.back->color = u"#ffffffcc"_qs;
    EXPECT_NE(other, o);
    other = o;
    other.shadow->strength = 0.25;
    EXPECT_NE(other, o);
    other = o;
    other.stamp->aspect = 2;
    EXPECT_NE(other, o);
    other = o;
    other.picture->append('!');
    EXPECT_NE(other, o);
    other = o;
    other.tail.reset();
    EXPECT_NE(other, o);
}

TEST(MarkObject, NonFiniteGeometryStillReads)
{
    MarkObject o = minimal();
    o.a = QPointF(std::numeric_limits<double>::infinity(), 0);
    o.size = std::numeric_limits<double>::quiet_NaN();
    const Result<MarkObject> r = throughFile(o);
    ASSERT_TRUE(r.has_value());
    // Fields are checked one by one because a record with a NaN size never equals its copy.
    EXPECT_TRUE(std::isinf(r->a.x()));
    EXPECT_TRUE(std::isnan(r->size));
}

TEST(KeyedDecoder, RootMustBeAKeyedRecord)
{
    // An empty array is a valid plist value but has no keys, so decoding fails on its kind before
    // any key is looked up.
    const Result<StampArt> r = KeyedDecoder::decode<StampArt>(PlistValue(PlistValue::Array{}));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().code, ErrorCode::typeMismatch);
    // A stamp file: only "aspect" is required.
    PlistDictionary d;
    d.insert(u"aspect"_qs, PlistValue(0.5));
    const Result<StampArt> art = KeyedDecoder::decode<StampArt>(PlistValue(d));
    ASSERT_TRUE(art.has_value());
    EXPECT_EQ(*art, StampArt{.aspect = 0.5});
}

TEST(ShapeStyle, RawValuesAreCaseNamesInOrder)
{
    // allCases() has to follow this order, not merely contain the same cases.
    EXPECT_EQ(allCases<ShapeStyle>(), (QList<ShapeStyle>{ShapeStyle::outline, ShapeStyle::fill, ShapeStyle::both}));
    for (ShapeStyle style : allCases<ShapeStyle>())
        EXPECT_EQ(fromRawValue<ShapeStyle>(rawValue(style)), style);
    EXPECT_EQ(rawValue(ShapeStyle::both), u"both"_qs);
    // Names match by exact letter case, and an unknown name gives an empty result, not a default
    // style.
    EXPECT_FALSE(fromRawValue<ShapeStyle>(u"Both").has_value());
}
