/*
 * Checks how PlistValue reads and writes binary property lists, from three sides: round trips
 * through its own toBinary and fromBinary, exchange of files with the plistutil tool, and byte
 * strings put together by hand that an ordinary writer would not produce. One sample tree serves
 * as the good document throughout, being round-tripped, handed to plistutil, and cut short or
 * altered byte by byte. Input that cannot be read or written has to come back as an error value,
 * not as a crash or a wrong number. Further tests cover the order, equality and copying of
 * dictionaries and the exact storage of dates.
 */
#include "platform/PlistValue.h"

#include "support/TestImages.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <cstdint>
#include <cstring>
#include <limits>

namespace {

// EXPECT is used because ASSERT cannot return from a function that yields a value. The file closes
// as the helper returns, so the bytes are written out before plistutil opens the path.
QString writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = TestImages::freshFolder(QStringLiteral("plist")) + QLatin1Char('/') + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// Runs plistutil (libplist-utils) and returns its standard output.
QByteArray plistutil(const QStringList &arguments)
{
    // The result is empty when the tool is not on the PATH. The test then fails with the hint,
    // though the helper still runs to its end.
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("plistutil"));
    EXPECT_FALSE(tool.isEmpty()) << "plistutil is missing: run tools/install-deps.sh";
    QProcess process;
    process.start(tool, arguments);
    // Exit status and exit code mean something only once the process has ended, so the wait comes
    // first. The status is checked apart from the code because a crashed process has no useful
    // code.
    EXPECT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
    return process.readAllStandardOutput();
}

// Writes the lowest `bytes` bytes, highest first: bigEndian(258, 4) gives 00 00 01 02. Higher
// bytes are dropped without notice, so the width must suit the value.
QByteArray bigEndian(quint64 value, int bytes)
{
    QByteArray out;
    for (int i = bytes - 1; i >= 0; --i)
        out.append(char((value >> (8 * i)) & 0xff));
    return out;
}

// A binary property list assembled by hand: the objects in order (references inside them
// already written with `refSize` bytes), object 0 the root.
QByteArray handMade(const QList<QByteArray> &objects, int refSize = 1)
{
    QByteArray bytes("bplist00");
    QByteArray offsets;
    for (const QByteArray &object : objects) {
        // The offset is taken before the object is appended, so it points to the object's first
        // byte. Objects of 3 and 1 bytes get offsets 8 and 11, the table starts at 12, and the
        // trailer follows at 28.
        offsets += bigEndian(quint64(bytes.size()), 8);
        bytes += object;
    }
    const quint64 table = quint64(bytes.size());
    bytes += offsets;
    // From here on comes the 32-byte trailer, whose order is fixed: six zero bytes, the width of a
    // table offset, the width of a reference, the object count, the root's index and the table's
    // position. The width of 8 must match the bigEndian call in the loop.
    bytes += QByteArray(6, '\0');
    bytes += char(8);
    bytes += char(refSize);
    bytes += bigEndian(quint64(objects.size()), 8);
    bytes += bigEndian(0, 8);
    bytes += bigEndian(table, 8);
    return bytes;
}

// Dates are built in UTC so that neither comparisons nor the expected XML depend on the time zone
// of the machine.
QDateTime utc(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

PlistValue sampleTree()
{
    PlistDictionary inner;
    inner.insert(QStringLiteral("list"), PlistValue::Array{PlistValue(1), PlistValue(QStringLiteral("two")),
                                                             PlistValue(PlistValue::Array{})});
    inner.insert(QStringLiteral("empty"), PlistDictionary());
    PlistDictionary root;
    // The keys are not in sorted order, and PlistutilReadsOurBytes lists them in exactly this
    // order; a key added or moved here has to be matched there. "alpha" and "real" hold the same
    // number in the two numeric types, so mixing them up shows.
    root.insert(QStringLiteral("zeta"), PlistValue(-5));
    root.insert(QStringLiteral("alpha"), PlistValue(24));
    root.insert(QStringLiteral("real"), PlistValue(24.0));
    root.insert(QStringLiteral("flag"), PlistValue(false));
    root.insert(QStringLiteral("no"), PlistValue(QStringLiteral("NO")));
    // The length is given because the bytes begin with a zero, at which a plain C string would
    // end.
    root.insert(QStringLiteral("bytes"), PlistValue(QByteArray("\x00\x01\xff", 3)));
    root.insert(QStringLiteral("when"), PlistValue(utc(2026, 12, 10, 14, 30, 0, 250)));
    root.insert(QStringLiteral("inner"), inner);
    return root;
}

} // namespace

TEST(PlistValueTest, EveryTypeSurvivesARoundTripWithItsType)
{
    struct Case {
        const char *name;
        PlistValue value;
    };
    // Values sit where the encoding may change. 255 and 256 lie on either side of one byte, and
    // 2^31 sets the top bit of four bytes, so a signed 32-bit reading would turn it negative. The
    // years 1900 and 2100 are more than 2^31 seconds, about 68 years, away from 2001. The last
    // character of the unicode text lies outside the basic plane and takes two UTF-16 units.
    const Case cases[] = {
        {"true", PlistValue(true)},
        {"false", PlistValue(false)},
        {"zero", PlistValue(0)},
        {"one byte", PlistValue(255)},
        {"two bytes", PlistValue(256)},
        {"four bytes", PlistValue(std::int64_t(1) << 31)},
        {"eight bytes", PlistValue(std::int64_t(1) << 40)},
        {"int64 max", PlistValue(std::numeric_limits<std::int64_t>::max())},
        {"minus one", PlistValue(-1)},
        {"negative", PlistValue(std::int64_t(-123456789012))},
        {"int64 min", PlistValue(std::numeric_limits<std::int64_t>::min())},
        {"integral real", PlistValue(24.0)},
        {"float-exact real", PlistValue(1.5)},
        {"double real", PlistValue(0.1)},
        {"huge real", PlistValue(-1e300)},
        {"empty text", PlistValue(QString())},
        {"ascii text", PlistValue(QStringLiteral("NO"))},
        {"unicode text", PlistValue(QStringLiteral("h\u00e9llo \u2713 \U0001D11E"))},
        {"empty data", PlistValue(QByteArray())},
        {"data with zeros", PlistValue(QByteArray("\x00\x00\x7f\x80", 4))},
        {"date now-ish", PlistValue(utc(2026, 12, 10, 14, 30, 0, 250))},
        {"date before 2001 with a fraction", PlistValue(utc(2000, 12, 31, 23, 59, 58, 250))},
        {"date before int32 seconds", PlistValue(utc(1900, 1, 1, 0, 0, 0))},
        {"date after int32 seconds", PlistValue(utc(2100, 6, 1, 12, 0, 0, 1))},
        {"empty array", PlistValue(PlistValue::Array{})},
        {"empty dictionary", PlistValue(PlistDictionary())},
        {"nested tree", sampleTree()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = c.value.toBinary();
        ASSERT_TRUE(bytes.has_value()) << bytes.error().message.toStdString();
        EXPECT_TRUE(bytes->startsWith("bplist00"));
        auto back = PlistValue::fromBinary(*bytes);
        ASSERT_TRUE(back.has_value()) << back.error().message.toStdString();
        // The type is compared apart from the value, so a 24.0 that came back as the integer 24
        // would be reported as a change of type.
        EXPECT_EQ(back->type(), c.value.type());
        EXPECT_TRUE(*back == c.value);
    }
}

TEST(PlistValueTest, IntegerAndRealStayDistinct)
{
    auto integer = PlistValue::fromBinary(*PlistValue(24).toBinary());
    auto real = PlistValue::fromBinary(*PlistValue(24.0).toBinary());
    ASSERT_TRUE(integer && real);
    EXPECT_EQ(integer->toInteger(), 24);
    EXPECT_EQ(integer->toReal(), 24.0);  // a size written as 24 reads as a real too
    // Conversion goes one way: an integer may be read as a real, but a real gives no integer even
    // when it has no fraction. Booleans and integers do not stand in for each other in either
    // direction.
    EXPECT_FALSE(real->toInteger().has_value());
    EXPECT_EQ(real->toReal(), 24.0);
    EXPECT_FALSE(integer->toBoolean().has_value());
    EXPECT_FALSE(PlistValue(true).toInteger().has_value());
    EXPECT_FALSE(PlistValue(1).toBoolean().has_value());
}

TEST(PlistValueTest, LargeContainersRead)
{
    // Reading item by item through libplist's index is quadratic in the array's length.
    PlistValue::Array items;
    for (int i = 0; i < 200000; ++i)
        items.append(PlistValue(i % 100));
    PlistDictionary dict;
    for (int i = 0; i < 5000; ++i)
        dict.insert(QString::number(i), PlistValue(i % 2 == 0));
    const PlistValue tree(PlistValue::Array{PlistValue(items), PlistValue(dict)});
    auto back = PlistValue::fromBinary(*tree.toBinary());
    ASSERT_TRUE(back) << back.error().message.toStdString();
    ASSERT_EQ(back->toArray()->at(0).toArray()->size(), 200000);
    // The items count up modulo 100, so the last one, 199999, holds 99.
    EXPECT_EQ(back->toArray()->at(0).toArray()->at(199999).toInteger(), 99);
    // Keys keep the order of insertion. Sorted as text, "1234" would stand at index 263 instead.
    EXPECT_EQ(back->toArray()->at(1).toDictionary()->keys().at(1234), QStringLiteral("1234"));
    EXPECT_TRUE(*back == tree);
}

TEST(PlistValueTest, PlistutilReadsOurBytes)
{
    auto bytes = sampleTree().toBinary();
    ASSERT_TRUE(bytes);
    const QString path = writeFile(QStringLiteral("ours.plist"), *bytes);
    // The "-" sends the XML to standard output, which the helper returns.
    const QByteArray xml = plistutil({QStringLiteral("-i"), path, QStringLiteral("-o"), QStringLiteral("-")});
    // Key and value are matched as one piece, line break and tab included, so the value is known
    // to belong to that key. The check therefore also depends on how plistutil indents.
    EXPECT_TRUE(xml.contains("<key>zeta</key>\n\t<integer>-5</integer>")) << xml.constData();
    EXPECT_TRUE(xml.contains("<key>alpha</key>\n\t<integer>24</integer>")) << xml.constData();
    // The closing tag is left out, so the number of decimals the tool prints does not matter.
    EXPECT_TRUE(xml.contains("<key>real</key>\n\t<real>24")) << xml.constData();
    EXPECT_TRUE(xml.contains("<key>flag</key>\n\t<false/>")) << xml.constData();
    EXPECT_TRUE(xml.contains("<key>no</key>\n\t<string>NO</string>")) << xml.constData();
    // The sample date carries 250 ms, but the XML form shows whole seconds.
    EXPECT_TRUE(xml.contains("<date>2026-12-10T14:30:00Z</date>")) << xml.constData();
    // Keys come out in the order they were inserted, not sorted.
    const QList<QByteArray> order = {"zeta", "alpha", "real", "flag", "no", "bytes", "when", "inner"};
    qsizetype last = -1;
    for (const QByteArray &key : order) {
        // A missing key gives -1, which is not greater than `last` at any step, so absence fails
        // the same check as a wrong order.
        const qsizetype at = xml.indexOf("<key>" + key + "</key>");
        EXPECT_GT(at, last) << key.constData();
        last = at;
    }
}

TEST(PlistValueTest, ReadsWhatPlistutilWrites)
{
    // The integers n and m are the two ends of the int64 range. The text u mixes a character
    // reference with a raw UTF-8 character, so both ways of writing a letter must come out as
    // plain text.
    const QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>b</key><true/>
	<key>n</key><integer>-9223372036854775808</integer>
	<key>m</key><integer>9223372036854775807</integer>
	<key>r</key><real>2.5</real>
	<key>i</key><integer>24</integer>
	<key>s</key><string>NO</string>
	<key>u</key><string>caf&#233; ✓</string>
	<key>d</key><data>AAEC/w==</data>
	<key>t</key><date>1999-06-01T12:00:00Z</date>
	<key>a</key><array><integer>1</integer><array><dict/></array></array>
</dict>
</plist>
)";
    const QString in = writeFile(QStringLiteral("in.xml"), xml);
    const QString out = in + QStringLiteral(".bin");
    plistutil({QStringLiteral("-i"), in, QStringLiteral("-o"), out});
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    auto value = PlistValue::fromBinary(file.readAll());
    ASSERT_TRUE(value) << value.error().message.toStdString();
    const PlistDictionary *dict = value->toDictionary();
    // toDictionary gives a null pointer for another type, so the test has to stop here before
    // using it.
    ASSERT_TRUE(dict);
    EXPECT_EQ(dict->keys(), (QList<QString>{"b", "n", "m", "r", "i", "s", "u", "d", "t", "a"}));
    EXPECT_EQ(dict->find(QStringLiteral("b"))->toBoolean(), true);
    EXPECT_EQ(dict->find(QStringLiteral("n"))->toInteger(), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(dict->find(QStringLiteral("m"))->toInteger(), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(dict->find(QStringLiteral("r"))->toReal(), 2.5);
    // The number alone does not tell the types apart, as an integer also reads as a real; hence
    // the separate questions about the type.
    EXPECT_TRUE(dict->find(QStringLiteral("r"))->isReal());
    EXPECT_TRUE(dict->find(QStringLiteral("i"))->isInteger());
    EXPECT_EQ(dict->find(QStringLiteral("s"))->toString(), QStringLiteral("NO"));
    EXPECT_EQ(dict->find(QStringLiteral("u"))->toString(), QStringLiteral("caf\u00e9 \u2713"));
    EXPECT_EQ(dict->find(QStringLiteral("d"))->toData(), QByteArray("\x00\x01\x02\xff", 4));
    EXPECT_EQ(dict->find(QStringLiteral("t"))->toDate(), utc(1999, 6, 1, 12, 0, 0));
    const PlistValue::Array *array = dict->find(QStringLiteral("a"))->toArray();
    ASSERT_TRUE(array);
    ASSERT_EQ(array->size(), 2);
    // The pointer is tested first, so an item that is not an array fails the check instead of
    // being dereferenced.
    EXPECT_TRUE(array->at(1).toArray() && array->at(1).toArray()->at(0).isDictionary());
}

TEST(PlistValueTest, UnsignedAboveInt64IsRefused)
{
    // plistutil stores 2^64-1 as a 16-byte integer; libplist reads it back as the bits of -1.
    const QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">"
                           "<array><integer>18446744073709551615</integer></array></plist>";
    const QString in = writeFile(QStringLiteral("big.xml"), xml);
    plistutil({QStringLiteral("-i"), in, QStringLiteral("-o"), in + QStringLiteral(".bin")});
    QFile file(in + QStringLiteral(".bin"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    auto value = PlistValue::fromBinary(file.readAll());
    // Returning -1 here would be a wrong number with no sign of trouble, so an error is required.
    ASSERT_FALSE(value);
    EXPECT_EQ(value.error().code, ErrorCode::dataCorrupted);

    // A 16-byte integer that does fit reads as itself.
    QByteArray sixteen(1, char(0x14));
    // The marker 0x14 announces an integer of 2^4 = 16 bytes. Its high half is zero and its low
    // half holds 42, so no bits are lost in int64.
    sixteen += QByteArray(8, '\0') + bigEndian(42, 8);
    auto fits = PlistValue::fromBinary(handMade({sixteen}));
    ASSERT_TRUE(fits) << fits.error().message.toStdString();
    EXPECT_EQ(fits->toInteger(), 42);
}

TEST(PlistValueTest, BadBytesAreDataCorrupted)
{
    const QByteArray good = *sampleTree().toBinary();
    QByteArray nested;  // 100000 arrays, each holding the next: libplist alone overflows its stack
    {
        QList<QByteArray> objects;
        for (int i = 0; i < 100000; ++i)
            objects.append(QByteArray(1, char(0xa1)) + bigEndian(quint64(i + 1), 4));
        // The innermost object is a plain false, which ends the chain properly; the depth is all
        // that is wrong with this file.
        objects.append(QByteArray(1, char(0x08)));
        // The 4 must match the width written in the loop above. Indexes run up to 100000, more
        // than the 65535 that two bytes can hold.
        nested = handMade(objects, 4);
    }
    QByteArray doubling;  // 40 levels of arrays holding the next one twice: 2^40 nodes expanded
    {
        QList<QByteArray> objects;
        for (int i = 0; i < 40; ++i)
            objects.append(QByteArray(1, char(0xa2)) + char(i + 1) + char(i + 1));
        // The chain ends in a valid true. The 41 objects take 40 × 3 + 1 = 121 bytes, so the size
        // of the file gives no hint of how far it expands.
        objects.append(QByteArray(1, char(0x09)));
        doubling = handMade(objects);
    }
    QByteArray wideHigh(1, char(0x14));  // 16-byte integer whose high half libplist would drop
    // The halves are 1 and 5, so the number is 2^64 + 5; reading the low half alone would give a
    // plausible 5.
    wideHigh += bigEndian(1, 8) + bigEndian(5, 8);

    struct Case {
        const char *name;
        QByteArray bytes;
    };
    // In the hand-made objects the first byte gives kind and size: 0xa1 is an array of one item,
    // 0xd1 a dictionary with one key reference and then one value reference, 0x52 two ASCII
    // characters and 0x62 two UTF-16 units. The bytes a1 00 as object 0 thus name the array
    // itself, and a1 05 names an object 5 that is not there. The oversized data claims 2^63 - 1
    // bytes, where adding the length to a position would overflow a signed 64-bit number.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"header only", QByteArray("bplist00")},
        {"other version", QByteArray(good).replace(0, 8, "bplist01")},
        {"xml", QByteArray("<?xml version=\"1.0\"?><plist><true/></plist>")},
        {"garbage", QByteArray("this is not a property list at all, not even close.")},
        {"trailer only", QByteArray("bplist00") + QByteArray(32, '\xff')},
        {"self-containing array", handMade({QByteArray("\xa1\x00", 2)})},
        {"reference past the end", handMade({QByteArray("\xa1\x05", 2)})},
        {"key that is not text", handMade({QByteArray("\xd1\x01\x01", 3), QByteArray("\x08", 1)})},
        {"uid", handMade({QByteArray("\x80\x01", 2)})},
        // libplist asserts on these keys rather than failing
        {"UTF-16 key holding NUL", handMade({QByteArray("\xd1\x01\x02", 3), QByteArray("\x62\x00\x41\x00\x00", 5),
                                             QByteArray("\x08", 1)})},
        {"ASCII key holding NUL", handMade({QByteArray("\xd1\x01\x02", 3), QByteArray("\x52\x41\x00", 3),
                                           QByteArray("\x08", 1)})},
        {"data longer than the file", handMade({QByteArray("\x4f\x13\x7f\xff\xff\xff\xff\xff\xff\xff", 10)})},
        {"deep nesting", nested},
        {"exponential references", doubling},
        {"16-byte integer with a high half", handMade({wideHigh})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto value = PlistValue::fromBinary(c.bytes);
        ASSERT_FALSE(value.has_value());
        EXPECT_EQ(value.error().code, ErrorCode::dataCorrupted);
        EXPECT_FALSE(value.error().message.isEmpty());
    }

    // Every truncation of a good file, and every byte of it flipped: an error or a tree, never
    // a crash (a flip inside a text or a number can still give a valid tree).
    for (qsizetype n = 0; n < good.size(); ++n) {
        // The trailer fills the last 32 bytes, so even a prefix one byte short no longer ends in a
        // whole one, and each prefix must fail.
        auto value = PlistValue::fromBinary(good.left(n));
        EXPECT_FALSE(value.has_value()) << "prefix " << n;
        QByteArray flipped = good;
        // XOR with 0xff inverts all eight bits, so the byte is sure to differ from the original.
        flipped[n] = char(flipped[n] ^ 0xff);
        auto other = PlistValue::fromBinary(flipped);
        // Success is accepted without looking at the tree; if reading fails, the code must still
        // be the one for corrupted data.
        if (!other) {
            EXPECT_EQ(other.error().code, ErrorCode::dataCorrupted);
        }
    }
}

TEST(PlistValueTest, WhatLibplistCannotWriteIsRefused)
{
    // The explicit length keeps the NUL inside the string; without it the text would end after
    // "a".
    auto text = PlistValue(QString::fromUtf8("a\0b", 3)).toBinary();
    ASSERT_FALSE(text);
    // The value itself is fine in memory and merely cannot be written, so the code differs from
    // the one for bad input bytes.
    EXPECT_EQ(text.error().code, ErrorCode::unsupported);

    PlistDictionary dict;
    dict.insert(QString::fromUtf8("k\0", 2), PlistValue(1));
    EXPECT_FALSE(PlistValue(dict).toBinary());
    // A default QDateTime is invalid. It sits inside an array, so the refusal has to come up from
    // a nested value and fail the whole write.
    EXPECT_FALSE(PlistValue(PlistValue::Array{PlistValue(QDateTime())}).toBinary());
}

TEST(PlistValueTest, DictionaryKeepsOrderAndCopiesAreIndependent)
{
    PlistDictionary dict;
    dict.insert(QStringLiteral("b"), PlistValue(1));
    dict.insert(QStringLiteral("a"), PlistValue(2));
    dict.insert(QStringLiteral("c"), PlistValue(3));
    dict.insert(QStringLiteral("b"), PlistValue(4));  // keeps its place
    EXPECT_EQ(dict.keys(), (QList<QString>{"b", "a", "c"}));
    EXPECT_EQ(dict.find(QStringLiteral("b"))->toInteger(), 4);
    // The return value tells whether the key was there, so removing it a second time gives false.
    EXPECT_TRUE(dict.remove(QStringLiteral("a")));
    EXPECT_FALSE(dict.remove(QStringLiteral("a")));
    EXPECT_EQ(dict.keys(), (QList<QString>{"b", "c"}));
    EXPECT_EQ(dict.find(QStringLiteral("a")), nullptr);

    PlistDictionary reordered;
    reordered.insert(QStringLiteral("c"), PlistValue(3));
    reordered.insert(QStringLiteral("b"), PlistValue(4));
    // Here the keys run c, b and in `dict` b, c. Order is kept for listing and writing but plays
    // no part in equality.
    EXPECT_TRUE(dict == reordered);

    // Changing a nested value through a copy leaves the original alone.
    PlistDictionary outer;
    outer.insert(QStringLiteral("inner"), dict);
    PlistDictionary copy = outer;
    *copy.find(QStringLiteral("inner"))->toDictionary()->find(QStringLiteral("b")) = PlistValue(99);
    // The write went through the copy, two levels down. If the inner dictionary were shared
    // between the two, this would read 99 as well.
    EXPECT_EQ(outer.find(QStringLiteral("inner"))->toDictionary()->find(QStringLiteral("b"))->toInteger(), 4);
    EXPECT_EQ(copy.find(QStringLiteral("inner"))->toDictionary()->find(QStringLiteral("b"))->toInteger(), 99);
}

TEST(PlistValueTest, DatesKeepMillisecondsAcrossTheWholeRange)
{
    // The stored double is exact: seconds since 2001-01-01, negative before it.
    auto bytes = PlistValue(utc(2000, 12, 31, 23, 59, 59, 500)).toBinary();
    ASSERT_TRUE(bytes);
    // Eight bytes of header, one marker and an eight-byte double make 17. The lone value comes
    // first after the header, so its marker is at index 8.
    ASSERT_GE(bytes->size(), 17);
    EXPECT_EQ(quint8(bytes->at(8)), 0x33);
    quint64 bits = 0;
    // Shifting the bytes in from the highest down builds the same number on any machine, whatever
    // its byte order; memcpy then reads those bits as a double without breaking the aliasing
    // rules.
    for (int i = 0; i < 8; ++i)
        bits = (bits << 8) | quint8(bytes->at(9 + i));
    double seconds = 0;
    std::memcpy(&seconds, &bits, sizeof seconds);
    // 23:59:59.5 on the last day of 2000 is half a second before the epoch. A half is exact in
    // binary, so comparing for equality is sound.
    EXPECT_EQ(seconds, -0.5);

    // A second reader confirms a date 101 years before the epoch, so an error made alike in
    // writing and reading back would show here.
    const QString path = writeFile(QStringLiteral("old.plist"), *PlistValue(utc(1900, 1, 1, 0, 0, 0)).toBinary());
    const QByteArray xml = plistutil({QStringLiteral("-i"), path, QStringLiteral("-o"), QStringLiteral("-")});
    EXPECT_TRUE(xml.contains("<date>1900-01-01T00:00:00Z</date>")) << xml.constData();
}
