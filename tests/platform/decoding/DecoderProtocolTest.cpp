// The byte form between the program and its helpers: every field of every result survives the
// trip, images come back on the answer's memory without a copy, and malformed answers and
// requests are refused rather than trusted.
#include "DecoderFixtures.h"

#include "support/TestImages.h"

#include "platform/codec/InProcessDecoding.h"
#include "platform/decoding/AnswerMemory.h"
#include "platform/decoding/DecoderProtocol.h"
#include "platform/decoding/SealedMemory.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The helper's half and the program's half of one answer, in this process.
std::optional<DecoderResult> roundTrip(DecoderOperation operation, const DecoderResult &result)
{
    std::optional<DecoderProtocol::EncodedAnswer> answer = DecoderProtocol::encodeAnswer(operation, result, 42);
    if (!answer)
        return std::nullopt;
    auto memory = SealedMemory::Mapping::open(answer->memory.get(), DecoderProtocol::maxAnswerBytes);
    std::optional<DecoderProtocol::ParsedAnswer> parsed =
        DecoderProtocol::parseAnswer(operation, answer->datagram, std::move(memory));
    if (!parsed)
        return std::nullopt;
    EXPECT_EQ(parsed->cpuMs, 42);
    return parsed->result;
}

// The inode of the file mapped at `address` in this process, from /proc/self/maps; 0 if none.
quint64 inodeMappedAt(const void *address)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return 0;
    const quintptr wanted = quintptr(address);
    for (const QByteArray &line : maps.readAll().split('\n')) {
        // start-end perms offset dev inode path
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() < 5)
            continue;
        const QList<QByteArray> range = parts[0].split('-');
        if (range.size() == 2 && range[0].toULongLong(nullptr, 16) <= wanted && wanted < range[1].toULongLong(nullptr, 16))
            return parts[4].toULongLong();
    }
    return 0;
}

quint64 inodeOf(int fd)
{
    struct stat status {};
    return ::fstat(fd, &status) == 0 ? quint64(status.st_ino) : 0;
}

// A picture written into answer memory, as a decoder in the helper writes it.
QImage inAnswerMemory(const QImage &picture)
{
    QImage placed = AnswerMemory::allocate(picture.width(), picture.height(), picture.format());
    if (placed.isNull())
        return {};
    for (int y = 0; y < picture.height(); ++y)
        std::memcpy(placed.scanLine(y), picture.constScanLine(y), std::size_t(picture.bytesPerLine()));
    return placed;
}

DecodedPicture fullPicture()
{
    DecodedPicture picture;
    // An odd width leaves rows of a length no page or cache line divides.
    picture.frames = {TimedImage{TestImages::asymmetric(37, 23), 0.25},
                      TimedImage{TestImages::filled(37, 23, QColor(10, 20, 30, 128)), 0.5}};
    picture.loopCount = 3;
    picture.metadata = InProcessDecoding::decodePicture(DecoderFixtures::samples().front().bytes)->metadata;
    picture.facts = {{QStringLiteral("Format"), QStringLiteral("PNG")}, {QStringLiteral("Stored size"), QStringLiteral("37 × 23 px")}};
    picture.skippedPages = 2;
    picture.isJPEG = true;
    picture.incomplete = true;
    return picture;
}

TEST(DecoderProtocolTest, EveryFieldOfEveryResultSurvivesTheTrip)
{
    const DecodedPicture full = fullPicture();
    ASSERT_TRUE(full.metadata);
    // Each row differs from the default value in one field, so a field the answer drops or
    // mixes up with another shows as a mismatch.
    QList<DecodedPicture> pictures{full, DecodedPicture{}};
    for (int field = 0; field < 7; ++field) {
        DecodedPicture one;
        one.frames = {TimedImage{TestImages::filled(3, 2, Qt::red), 0.1}};
        switch (field) {
        case 0: one.frames.append(TimedImage{TestImages::filled(3, 2, Qt::blue), 0.7}); break;
        case 1: one.loopCount = 9; break;
        case 2: one.metadata = full.metadata; break;
        case 3: one.facts = full.facts; break;
        case 4: one.skippedPages = 5; break;
        case 5: one.isJPEG = true; break;
        case 6: one.incomplete = true; break;
        }
        pictures.append(one);
    }
    for (const DecodedPicture &picture : pictures) {
        const auto back = roundTrip(DecoderOperation::decodePicture, Result<DecodedPicture>(picture));
        ASSERT_TRUE(back);
        const auto &decoded = std::get<Result<DecodedPicture>>(*back);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(*decoded, picture);
    }

    const QList<std::pair<DecoderOperation, DecoderResult>> others{
        {DecoderOperation::decodePicture, Result<DecodedPicture>(fail(ErrorCode::fileReadCorrupt, QStringLiteral("Too large.")))},
        {DecoderOperation::probePictureHeader, std::optional<PictureHeader>()},
        {DecoderOperation::probePictureHeader, std::optional<PictureHeader>(PictureHeader{60000, std::nullopt, 3})},
        {DecoderOperation::decodeThumbnail, Result<QImage>(TestImages::asymmetric(5, 7))},
        {DecoderOperation::decodeSubsampledJPEG, Result<QImage>(fail(ErrorCode::unsupported))},
        {DecoderOperation::readPictureMetadata, std::optional<ImageMetadata>()},
        {DecoderOperation::readPictureMetadata, full.metadata},
        {DecoderOperation::videoFacts, Result<VideoFacts>(VideoFacts{true, 1920.5, 1080, 270, 3725.25, 29.97f})},
        {DecoderOperation::videoFacts, Result<VideoFacts>(fail(ErrorCode::fileReadCorrupt, QStringLiteral("No video.")))},
        {DecoderOperation::videoFrame, Result<QImage>(TestImages::asymmetric(9, 4))},
        {DecoderOperation::videoKeyFrameTimes, Result<QList<double>>(QList<double>{0, 2.08, 4.16})},
        {DecoderOperation::videoKeyFrameTimes, Result<QList<double>>(QList<double>{})},
    };
    for (const auto &[operation, result] : others) {
        const auto back = roundTrip(operation, result);
        ASSERT_TRUE(back);
        EXPECT_TRUE(DecoderFixtures::sameResult(*back, result)) << int(operation);
    }
}

TEST(DecoderProtocolTest, RequestsSurviveTheTripAndMalformedOnesAreRefused)
{
    DecoderRequest request;
    request.operation = DecoderOperation::decodeThumbnail;
    request.options = DecodeOptions{1234, 5678};
    request.complete = false;
    request.factor = 4;
    request.maxPixelSize = 256;
    request.memoryBudget = qint64(3) << 30;
    request.video = VideoFrameRequest{3.4, 3840, qint64(1) << 26, qint64(1) << 32};
    request.videoExtension = QStringLiteral("mp4");
    request.testHook = QStringLiteral("spin");
    const QByteArray encoded = DecoderProtocol::encodeRequest(request);
    EXPECT_EQ(DecoderProtocol::parseRequest(encoded), request);

    QByteArray unknownOperation = encoded;
    unknownOperation[6] = char(0x7f);
    QByteArray badBool = encoded;
    badBool[6 + 1 + 16] = char(2);
    QByteArray hugeText = DecoderProtocol::encodeRequest(DecoderRequest{});
    hugeText.chop(8);
    hugeText.append(QByteArray("\xff\xff\xff\xff\xff\xff\xff\x7f", 8));
    for (const QByteArray &bad : {QByteArray(), encoded.left(encoded.size() - 1), encoded + 'x', unknownOperation,
                                  badBool, hugeText, QByteArray(encoded).replace(0, 1, "X")})
        EXPECT_FALSE(DecoderProtocol::parseRequest(bad)) << bad.toHex().toStdString();
}

// The program names a video's extension in plain letters and digits only, and a test hook the
// same way with the thread it runs on after an "@"; any other bytes there (not UTF-8, or not
// plain) make the request malformed, so that a parsed request always encodes back to the bytes
// it came from.
TEST(DecoderProtocolTest, TextFieldsOtherThanPlainLettersAndDigitsAreRefused)
{
    const struct {
        QByteArray text;
        bool extensionParses;
        bool hookParses;
    } cases[] = {{"", true, true},
                 {"mp4", true, true},
                 {"MOV", true, true},
                 {"abcdefghijklmnop", true, true},
                 {"abcdefghijklmnopq", false, false},
                 {"\xff\xfe\x80", false, false},
                 {"\xc3", false, false},
                 {"\xc3\xa9", false, false},
                 {"m p4", false, false},
                 {"mp-4", false, false},
                 {QByteArray("mp\0004", 4), false, false},
                 {"open@after", false, true},
                 {"abcdefghijklmnop@abcdefghijklmno", false, true},
                 {"abcdefghijklmnop@abcdefghijklmnop", false, false},
                 {"@after", false, false},
                 {"open@", false, false},
                 {"open@after@main", false, false},
                 {"open@aft\xc3\xa9r", false, false}};
    for (const auto &c : cases) {
        for (const bool extension : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.text.toHex().toStdString() << (extension ? " extension" : " hook"));
            // Encoded with a placeholder of the same length, then the raw bytes put in its place.
            const QString placeholder(c.text.size(), u'Q');
            DecoderRequest request;
            request.operation = DecoderOperation::videoFacts;
            (extension ? request.videoExtension : request.testHook) = placeholder;
            QByteArray encoded = DecoderProtocol::encodeRequest(request);
            if (!c.text.isEmpty()) {
                const qsizetype at = encoded.lastIndexOf(placeholder.toLatin1());
                ASSERT_GE(at, 0);
                encoded.replace(at, c.text.size(), c.text);
            }
            const std::optional<DecoderRequest> parsed = DecoderProtocol::parseRequest(encoded);
            EXPECT_EQ(parsed.has_value(), extension ? c.extensionParses : c.hookParses);
            if (parsed) {
                EXPECT_EQ(DecoderProtocol::encodeRequest(*parsed), encoded);
            }
        }
    }
}

TEST(DecoderProtocolTest, AnswerImagesShareTheSealedMemoryUntilTheLastCopyGoes)
{
    const QImage sent = TestImages::asymmetric(64, 48);
    auto answer = DecoderProtocol::encodeAnswer(DecoderOperation::decodeThumbnail, Result<QImage>(sent), 0);
    ASSERT_TRUE(answer);
    EXPECT_EQ(SealedMemory::seals(answer->memory.get()) & SealedMemory::requiredSeals, SealedMemory::requiredSeals);
    std::shared_ptr<const SealedMemory::Mapping> memory =
        SealedMemory::Mapping::open(answer->memory.get(), DecoderProtocol::maxAnswerBytes);
    ASSERT_TRUE(memory);
    const std::weak_ptr<const SealedMemory::Mapping> watched = memory;
    const uchar *begin = memory->data();
    const uchar *end = begin + memory->size();
    auto parsed = DecoderProtocol::parseAnswer(DecoderOperation::decodeThumbnail, answer->datagram, std::move(memory));
    ASSERT_TRUE(parsed);
    answer.reset();  // the helper's end of it is gone
    QImage image = *std::get<Result<QImage>>(parsed->result);
    parsed.reset();
    EXPECT_EQ(image, sent);
    EXPECT_TRUE(image.constBits() >= begin && image.constBits() < end);
    QImage copy = image;
    image = QImage();
    EXPECT_FALSE(watched.expired()) << "a copy still shares the pixels";
    // A write detaches into memory of its own and lets the mapping go.
    copy.setPixelColor(0, 0, Qt::black);
    EXPECT_TRUE(watched.expired());
    EXPECT_EQ(copy.pixelColor(0, 0), QColor(Qt::black));
}

TEST(DecoderProtocolTest, APictureDecodedIntoAnswerMemoryBecomesTheAnswerUncopiedUnlessStillHeld)
{
    const QImage first = TestImages::asymmetric(601, 499);  // rows of no page's length
    const QImage second = TestImages::filled(300, 200, QColor(10, 200, 30, 128));
    struct Case {
        const char *name;
        int frames;
        bool firstInPlace;   // the first image lies in answer memory
        bool secondInPlace;  // so does the second (a frame after the first)
        bool held;           // the decoder's caller still holds a copy of the first
        bool uncopied;       // the answer is the first image's own memory file
    };
    const Case cases[] = {
        {"one frame", 1, true, false, false, true},
        {"a later frame copied in after it", 2, true, false, false, true},
        {"two in place: the second copied", 2, true, true, false, true},
        {"a copy still held elsewhere", 1, true, false, true, false},
        {"only a later frame in place", 2, false, true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const bool twoFrames = c.frames == 2;
        QImage held = c.firstInPlace ? inAnswerMemory(first) : first;
        ASSERT_FALSE(held.isNull());
        const uchar *firstBits = held.constBits();
        const quint64 placedInode = c.firstInPlace ? inodeMappedAt(firstBits) : 0;
        DecodedPicture picture;
        picture.frames = {TimedImage{held, 0.1}};
        if (twoFrames)
            picture.frames.append(TimedImage{c.secondInPlace ? inAnswerMemory(second) : second, 0.2});
        if (!c.held)
            held = QImage();
        auto answer = DecoderProtocol::encodeAnswer(DecoderOperation::decodePicture,
                                                    Result<DecodedPicture>(std::move(picture)), 0);
        ASSERT_TRUE(answer);
        EXPECT_EQ(SealedMemory::seals(answer->memory.get()) & SealedMemory::requiredSeals, SealedMemory::requiredSeals);
        if (c.firstInPlace) {
            EXPECT_EQ(inodeOf(answer->memory.get()) == placedInode, c.uncopied);
        }
        if (!c.held && c.firstInPlace) {
            EXPECT_FALSE(AnswerMemory::isMapped(firstBits)) << "the helper keeps no writable view of the answer";
        }
        auto memory = SealedMemory::Mapping::open(answer->memory.get(), DecoderProtocol::maxAnswerBytes);
        ASSERT_TRUE(memory);
        auto parsed = DecoderProtocol::parseAnswer(DecoderOperation::decodePicture, answer->datagram, std::move(memory));
        ASSERT_TRUE(parsed);
        const auto &decoded = std::get<Result<DecodedPicture>>(parsed->result);
        ASSERT_TRUE(decoded);
        ASSERT_EQ(decoded->frames.size(), twoFrames ? 2 : 1);
        EXPECT_EQ(decoded->frames[0].image, first);
        if (twoFrames) {
            EXPECT_EQ(decoded->frames[1].image, second);
        }
        if (c.held) {
            EXPECT_EQ(held, first) << "the copy held elsewhere is untouched";
        }
    }
}

// A request's file bytes: small ones written, large ones copied in on several threads, each
// piece in its place whatever the size's remainder.
TEST(DecoderProtocolTest, SealedCopiesHoldTheBytesOfEverySize)
{
    for (const qsizetype size : {qsizetype(0), qsizetype(1), qsizetype(4095), qsizetype((4 << 20) - 1), qsizetype(4 << 20),
                                 qsizetype(9'000'001)}) {
        SCOPED_TRACE(size);
        QByteArray bytes(size, Qt::Uninitialized);
        for (qsizetype i = 0; i < size; ++i)
            bytes[i] = char((i * 2654435761u) >> 13);
        std::optional<UniqueFd> copy = SealedMemory::sealedCopy("test", bytes);
        ASSERT_TRUE(copy);
        EXPECT_EQ(SealedMemory::seals(copy->get()) & SealedMemory::requiredSeals, SealedMemory::requiredSeals);
        auto mapped = SealedMemory::Mapping::open(copy->get(), std::size_t(1) << 30);
        ASSERT_TRUE(mapped);
        ASSERT_EQ(mapped->size(), std::size_t(size));
        EXPECT_TRUE(size == 0 || std::memcmp(mapped->data(), bytes.constData(), std::size_t(size)) == 0);
    }
}

TEST(DecoderProtocolTest, MemoryIsMappedOnlyWhenSealedAgainstShrinking)
{
    std::optional<UniqueFd> open = SealedMemory::create("test", 4096);
    ASSERT_TRUE(open);
    EXPECT_FALSE(SealedMemory::Mapping::open(open->get(), 1 << 20)) << "unsealed memory is never mapped, nor copied";
    ASSERT_EQ(::fcntl(open->get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW), 0);
    EXPECT_FALSE(SealedMemory::Mapping::open(open->get(), 1 << 20)) << "memory still writable is never mapped";
    ASSERT_TRUE(SealedMemory::seal(open->get()));
    EXPECT_NE(::ftruncate(open->get(), 0), 0) << "sealed memory cannot shrink";
    EXPECT_TRUE(SealedMemory::Mapping::open(open->get(), 1 << 20));
    EXPECT_FALSE(SealedMemory::Mapping::open(open->get(), 1024)) << "larger than allowed";
}

TEST(DecoderProtocolTest, AnswersThatPointOutsideTheirMemoryAreRefused)
{
    auto answer = DecoderProtocol::encodeAnswer(DecoderOperation::decodeThumbnail, Result<QImage>(TestImages::filled(16, 16, Qt::red)), 0);
    ASSERT_TRUE(answer);
    auto memory = SealedMemory::Mapping::open(answer->memory.get(), DecoderProtocol::maxAnswerBytes);
    ASSERT_TRUE(memory);
    // The fields lie after the one page of pixels: ok, width, height, bytes per line, offset.
    const QByteArray fields = QByteArray(reinterpret_cast<const char *>(memory->data()) + 4096, qsizetype(memory->size() - 4096));
    EXPECT_TRUE(DecoderProtocol::parseAnswerFields(DecoderOperation::decodeThumbnail, fields, memory));
    auto patched = [&](qsizetype at, quint64 value, int width) {
        QByteArray bad = fields;
        bad.replace(at, width, QByteArray(reinterpret_cast<const char *>(&value), width));
        return bad;
    };
    // ok(1) present(1) format(4) width(4) height(4) bytesPerLine(8) offset(8)
    const QList<QByteArray> bad{
        patched(6, 100000, 4),             // wider than its rows
        patched(10, 1 << 20, 4),           // more rows than the memory holds
        patched(14, 3, 8),                 // rows not 4-byte aligned
        patched(22, 1 << 30, 8),           // a plane past the end
        patched(22, 4096 - 64, 8),         // one that runs past it
        patched(2, 0x7fffffff, 4),         // no such format
        fields.left(fields.size() - 1),
    };
    for (const QByteArray &fieldsBad : bad)
        EXPECT_FALSE(DecoderProtocol::parseAnswerFields(DecoderOperation::decodeThumbnail, fieldsBad, memory));
    // The datagram must name the operation asked for.
    EXPECT_FALSE(DecoderProtocol::parseAnswer(DecoderOperation::decodePicture, answer->datagram, memory));
}

} // namespace
