// The pool road: helpers give what in-process decoding gives, start lazily, are re-used and
// replaced, keep the read-ahead apart, and serve many threads at once.
#include "DecoderFixtures.h"

#include "support/AnswerMemory.h"
#include "support/TestImages.h"

#include "platform/codec/InProcessDecoding.h"
#include "platform/codec/PictureEncoder.h"
#include "platform/codec/PictureType.h"
#include "platform/codec/DecodeCancel.h"
#include "platform/decoding/DecoderPool.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <optional>
#include <string_view>
#include <signal.h>
#include <sys/stat.h>
#include <thread>

namespace {

using DecoderFixtures::plain;
using DecoderFixtures::samples;

TEST(DecoderPoolTest, EveryOperationGivesWhatInProcessDecodingGives)
{
    DecoderPool pool(DecoderFixtures::testSettings());
    EXPECT_EQ(pool.startedCount(), 0) << "helpers start when first needed";
    for (const DecoderFixtures::Sample &sample : samples()) {
        SCOPED_TRACE(sample.name);
        ASSERT_FALSE(sample.bytes.isEmpty());
        EXPECT_EQ(plain(pool.decodePicture(sample.bytes, {})), plain(InProcessDecoding::decodePicture(sample.bytes)));
        DecodeOptions small;
        small.maxPixels = 100;
        EXPECT_EQ(plain(pool.decodePicture(sample.bytes, small)), plain(InProcessDecoding::decodePicture(sample.bytes, small)));
        EXPECT_EQ(pool.probePictureHeader(sample.bytes, true), InProcessDecoding::probePictureHeader(sample.bytes, true));
        EXPECT_EQ(pool.probePictureHeader(sample.bytes.left(40), false),
                  InProcessDecoding::probePictureHeader(sample.bytes.left(40), false));
        EXPECT_EQ(plain(pool.decodeThumbnail(sample.bytes, 16, {})), plain(InProcessDecoding::decodeThumbnail(sample.bytes, 16)));
        EXPECT_EQ(plain(pool.decodeSubsampledJPEG(sample.bytes, 4, {})), plain(InProcessDecoding::decodeSubsampledJPEG(sample.bytes, 4)));
        EXPECT_EQ(pool.readPictureMetadata(sample.bytes), InProcessDecoding::readPictureMetadata(sample.bytes));
    }
    for (const QByteArray &junk : {QByteArray(), QByteArray("GIF89a"), QByteArray(5000, '\xff')})
        EXPECT_EQ(plain(pool.decodePicture(junk, {})), plain(InProcessDecoding::decodePicture(junk))) << junk.size();
    EXPECT_EQ(pool.startedCount(), 1) << "one thread's requests re-use one helper";
}

// A layer package's XMP packet is read by a helper as this process would read it.
TEST(DecoderPoolTest, AnXmpPacketReadsInAHelperAsInProcess)
{
    DecoderPool pool(DecoderFixtures::testSettings());
    const QByteArray titled =
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title><rdf:Alt>"
        "<rdf:li xml:lang=\"x-default\">Harbour \xc3\xa9t\xc3\xa9</rdf:li></rdf:Alt></dc:title></rdf:Description>"
        "</rdf:RDF></x:xmpmeta>";
    const QList<std::pair<const char *, QByteArray>> packets{
        {"a title", titled},
        {"a title in a packet wrapper", "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>" + titled + "<?xpacket end=\"w\"?>"},
        {"unparsable", "<x:xmpmeta <<"},
        {"empty", ""},
        {"blank", "  \n "},
    };
    for (const auto &[name, packet] : packets) {
        SCOPED_TRACE(name);
        EXPECT_EQ(pool.readXmpPacket(packet), InProcessDecoding::readXmpPacket(packet));
    }
    ASSERT_TRUE(pool.readXmpPacket(titled));
    EXPECT_EQ(pool.readXmpPacket(titled)->toXmpPacket(), InProcessDecoding::readXmpPacket(titled)->toXmpPacket());
}

// Pictures of more than a megabyte are decoded straight into the helper's answer memory (a
// turned JPEG into the memory of the turn, a PNG with transparency premultiplied into a copy):
// whichever road, the pixels are those of the in-process decode, on the sealed answer, read-only,
// every page of it already in this process's page tables when the decode returns.
TEST(DecoderPoolTest, LargePicturesDecodedInTheAnswerMemoryGiveTheInProcessPixels)
{
    DecoderPool pool(DecoderFixtures::testSettings());
    const QImage photo = TestImages::asymmetric(701, 523);
    QImage seeThrough = photo;
    seeThrough.setPixelColor(10, 10, QColor(200, 100, 50, 90));
    const auto encode = [](const QImage &image, const QString &type) {
        Result<QByteArray> bytes = encodePicture({TimedImage{image, 0}}, 0, type, std::nullopt, 0.9);
        return bytes ? *bytes : QByteArray();
    };
    // The stored pixels of a picture shown turned a quarter right (EXIF orientation 6).
    QByteArray turned = encode(photo.transformed(QTransform().rotate(-90)), PictureType::jpeg());
    const QByteArray app1 = QByteArray::fromHex("ffe10022457869660000" "4d4d002a00000008" "0001" "011200030000000100060000" "00000000");
    turned.insert(2, app1);
    QList<std::pair<const char *, QByteArray>> cases{
        {"jpeg", encode(photo, PictureType::jpeg())},
        // Past 16 MB the program lets go of the answer's mapping on a thread of its own.
        {"jpeg of 17 MB", encode(TestImages::asymmetric(2100, 2001), PictureType::jpeg())},
        {"jpeg turned", turned},
        {"opaque png", encode(photo, PictureType::png())},
        {"png with transparency", encode(seeThrough, PictureType::png())},
        // Past 16 MB its pages are faulted in by several threads from where its rows are inflated.
        {"png of 17 MB", encode(TestImages::asymmetric(2100, 2001), PictureType::png())},
        {"tiff", encode(photo, PictureType::tiff())},
    };
    // WebP through the Debian tool: our encoder writes none.
    const QString folder = TestImages::freshFolder(QStringLiteral("pool-large"));
    const QString source = folder + QStringLiteral("/photo.png");
    ASSERT_TRUE(photo.save(source));
    QProcess cwebp;
    cwebp.start(QStringLiteral("cwebp"), {QStringLiteral("-quiet"), QStringLiteral("-lossless"), source, QStringLiteral("-o"),
                                           folder + QStringLiteral("/photo.webp")});
    if (cwebp.waitForFinished() && cwebp.exitCode() == 0) {
        QFile webp(folder + QStringLiteral("/photo.webp"));
        if (webp.open(QIODevice::ReadOnly))
            cases.append({"webp", webp.readAll()});
    }
    if (canEncodeHEIC())
        cases.append({"heic", encode(photo, PictureType::heic())});
    for (const auto &[name, bytes] : cases) {
        SCOPED_TRACE(name);
        ASSERT_FALSE(bytes.isEmpty());
        const Result<DecodedPicture> inProcess = InProcessDecoding::decodePicture(bytes);
        ASSERT_TRUE(inProcess);
        const Result<DecodedPicture> helped = pool.decodePicture(bytes, {});
        ASSERT_TRUE(helped);
        // Asked before a pixel is read here: the pages come with the answer (a large one's on a
        // worker beside this thread, soon after), without a read on this thread.
        const QImage &pixels = helped->frames.first().image;
        QElapsedTimer waited;
        waited.start();
        while (residentBytesOfMapping(pixels.constBits()) < pixels.sizeInBytes() && waited.elapsed() < 5000)
            QThread::msleep(2);
        EXPECT_GE(residentBytesOfMapping(pixels.constBits()), pixels.sizeInBytes())
            << "no page of the answer is left for its first reader to fault in";
        EXPECT_EQ(plain(helped), plain(inProcess));
        EXPECT_TRUE(onReadOnlyAnswerMemory(helped->frames.first().image));
        if (std::string_view(name) == "jpeg turned") {
            EXPECT_EQ(helped->frames.first().image.size(), photo.size()) << "shown upright";
        }
    }
}

// Files handed over as they stand, read by the confined helper and not by this process, give
// what the bytes give; what is no regular file with bytes in it fails, a FIFO without waiting
// for a writer.
TEST(DecoderPoolTest, AFileHandedOverItselfGivesWhatItsBytesGive)
{
    DecoderPool pool(DecoderFixtures::testSettings(true));
    const QString folder = TestImages::freshFolder(QStringLiteral("pool-files"));
    int n = 0;
    for (const DecoderFixtures::Sample &sample : samples()) {
        SCOPED_TRACE(sample.name);
        const QString path = folder + QStringLiteral("/sample-%1").arg(n++);
        {
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(sample.bytes);
        }
        EXPECT_EQ(pool.probeFileHeader(path), InProcessDecoding::probePictureHeader(sample.bytes, true));
        EXPECT_EQ(plain(pool.decodeFileThumbnail(path, 16, {})), plain(InProcessDecoding::decodeThumbnail(sample.bytes, 16)));
        QFile back(path);
        ASSERT_TRUE(back.open(QIODevice::ReadOnly));
        EXPECT_EQ(back.readAll(), sample.bytes) << "the file is left as it was";
    }
    const QString empty = folder + QStringLiteral("/empty");
    ASSERT_TRUE(QFile(empty).open(QIODevice::WriteOnly));
    const QString fifo = folder + QStringLiteral("/fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString &path : {folder + QStringLiteral("/missing.png"), folder, empty, fifo}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(pool.probeFileHeader(path));
        EXPECT_FALSE(pool.decodeFileThumbnail(path, 16, {}));
    }
}

TEST(DecoderPoolTest, AHelperThatDiedWhileIdleIsReplacedWithoutFailingTheNextFile)
{
    DecoderPool pool(DecoderFixtures::testSettings());
    const QByteArray &png = samples().front().bytes;
    const Result<DecodedPicture> first = pool.decodePicture(png, {});
    ASSERT_TRUE(first);
    const std::vector<qint64> idle = pool.idleHelperIds();
    ASSERT_EQ(idle.size(), 1u);
    ::kill(pid_t(idle.front()), SIGKILL);
    // Until it is gone (reaped at once): a process killed mid-way may take a while to close
    // its descriptors, the more so under a sanitizer, whose shadow memory goes first.
    const QString entry = QStringLiteral("/proc/%1").arg(idle.front());
    for (int waited = 0; QFileInfo::exists(entry) && waited < 5000; waited += 10)
        QThread::msleep(10);
    // The answer of the dead helper stays readable: the mapping outlives the process.
    EXPECT_EQ(first->frames.first().image, InProcessDecoding::decodePicture(png)->frames.first().image);
    EXPECT_TRUE(pool.decodePicture(png, {}));
    EXPECT_EQ(pool.startedCount(), 2);
}

TEST(DecoderPoolTest, AMissingHelperFailsTheDecodeSaying_ItCouldNotBeReadSafely)
{
    DecoderPool::Settings settings = DecoderFixtures::testSettings();
    settings.program = QStringLiteral("/nonexistent/kolvane-decoder");
    DecoderPool pool(settings);
    const Result<DecodedPicture> decoded = pool.decodePicture(samples().front().bytes, {});
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().code, ErrorCode::fileReadCorrupt);
    EXPECT_EQ(decoded.error().message, DecoderProtocol::unsafeReadMessage());
    EXPECT_FALSE(pool.probePictureHeader(samples().front().bytes, true));
}

TEST(DecoderPoolTest, ReadAheadNeverQueuesBehindTheForegroundHelpers)
{
    DecoderPool::Settings settings = DecoderFixtures::testSettings();
    settings.foregroundHelpers = 1;
    settings.timeLimitMs = 3000;
    DecoderPool pool(settings);
    const QByteArray &png = samples().front().bytes;
    ASSERT_TRUE(pool.decodePicture(png, {}));  // the one foreground helper, warm
    {
        DecodeLaneScope lane(DecodeLane::readAhead);
        ASSERT_TRUE(pool.decodePicture(png, {}));  // the read-ahead helper, warm
    }
    std::atomic<bool> stuckDone = false;
    DecoderRequest spin;
    spin.operation = DecoderOperation::testHook;
    spin.testHook = QStringLiteral("spin");
    std::thread stuck([&] {
        (void)pool.run(spin, {}, DecodeLane::foreground);
        stuckDone = true;
    });
    QThread::msleep(100);
    {
        DecodeLaneScope lane(DecodeLane::readAhead);
        EXPECT_TRUE(pool.decodePicture(png, {}));
    }
    EXPECT_FALSE(stuckDone) << "the read-ahead finished while the only foreground helper was busy";
    stuck.join();
    EXPECT_TRUE(pool.decodePicture(png, {})) << "the foreground lane has a fresh helper after the time limit";
}

// Whether a process of ours is gone: reaped, so no longer known to the kernel.
bool processGone(qint64 pid)
{
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

// A request called off ends at once whatever its helper does, and the helper with it; a request
// waiting for a free helper ends too, and one called off before it began asks no helper.
TEST(DecoderPoolTest, ACancelEndsTheRequestAndItsHelperAtOnce)
{
    DecoderPool::Settings settings = DecoderFixtures::testSettings();
    settings.foregroundHelpers = 1;
    settings.timeLimitMs = 120'000;  // far longer than any wait below
    DecoderPool pool(settings);
    const QByteArray &png = samples().front().bytes;
    pool.prestart(1);
    const std::vector<qint64> idle = pool.idleHelperIds();
    ASSERT_EQ(idle.size(), 1u);
    ASSERT_EQ(::kill(pid_t(idle.front()), SIGSTOP), 0);

    struct Request {
        std::shared_ptr<DecodeCancel> cancel = std::make_shared<DecodeCancel>();
        std::atomic<bool> done = false;
        std::optional<Result<DecodedPicture>> result;
        std::thread thread;
    };
    auto begin = [&](Request &request) {
        request.thread = std::thread([&] {
            const DecodeCancelScope scope(request.cancel);
            request.result = pool.decodePicture(png, {});
            request.done = true;
        });
    };
    Request onStopped;  // on the stopped helper
    Request waiting;    // behind it, for the lane's only helper
    begin(onStopped);
    QThread::msleep(200);
    begin(waiting);
    QThread::msleep(200);
    EXPECT_FALSE(onStopped.done);
    EXPECT_FALSE(waiting.done);

    waiting.cancel->cancel();
    waiting.thread.join();
    ASSERT_TRUE(waiting.result);
    EXPECT_FALSE(*waiting.result);
    EXPECT_FALSE(onStopped.done) << "calling one request off leaves the others";

    QElapsedTimer clock;
    clock.start();
    onStopped.cancel->cancel();
    onStopped.thread.join();
    EXPECT_LT(clock.elapsed(), 10'000) << "ended by the cancel, not by the time limit";
    ASSERT_TRUE(onStopped.result);
    ASSERT_FALSE(*onStopped.result);
    EXPECT_EQ(onStopped.result->error().code, ErrorCode::fileReadCorrupt);
    EXPECT_TRUE(processGone(idle.front())) << "the stopped helper was killed and reaped";

    const int started = pool.startedCount();
    {
        auto cancelled = std::make_shared<DecodeCancel>();
        cancelled->cancel();
        const DecodeCancelScope scope(cancelled);
        EXPECT_FALSE(pool.decodePicture(png, {}));
    }
    EXPECT_EQ(pool.startedCount(), started) << "a request called off before it began starts no helper";
    EXPECT_TRUE(pool.decodePicture(png, {})) << "the next request gets a fresh helper";
}

TEST(DecoderPoolTest, ManyThreadsShareTheHelpers)
{
    DecoderPool pool(DecoderFixtures::testSettings());
    const QByteArray &jpeg = samples().at(1).bytes;
    const Result<DecodedPicture> expected = InProcessDecoding::decodePicture(jpeg);
    ASSERT_TRUE(expected);
    std::atomic<int> wrong = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            DecodeLaneScope lane(t % 3 == 0 ? DecodeLane::readAhead : DecodeLane::foreground);
            for (int i = 0; i < 4; ++i)
                if (plain(pool.decodePicture(jpeg, {})) != plain(expected))
                    ++wrong;
        });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_LE(pool.startedCount(), 3) << "two foreground helpers and the read-ahead one";
}

TEST(DecoderPoolTest, TheTimeLimitGrowsWithFilesTooLargeToDecodeInTwentySeconds)
{
    EXPECT_EQ(DecoderPool::timeLimitForSize(0), 20'000);
    EXPECT_EQ(DecoderPool::timeLimitForSize(50 << 20), 20'000);
    EXPECT_GT(DecoderPool::timeLimitForSize(qint64(400) << 20), 20'000);
}

} // namespace

// A start with a picture warms two helpers, so its full decode and its quick copy each find one.
TEST(DecoderPoolTest, PrestartWarmsHelpersUpToTheCountAsked)
{
    DecoderPool::Settings settings = DecoderFixtures::testSettings();
    settings.foregroundHelpers = 3;
    DecoderPool pool(settings);
    pool.prestart(2);
    EXPECT_EQ(pool.startedCount(), 2);
    EXPECT_EQ(pool.idleHelperIds().size(), 2u);
    pool.prestart(2);
    EXPECT_EQ(pool.startedCount(), 2) << "two are idle already";
    pool.prestart(5);
    EXPECT_EQ(pool.startedCount(), 3) << "never more than the lane holds";
    const QByteArray &png = samples().front().bytes;
    EXPECT_EQ(plain(pool.decodePicture(png, {})), plain(InProcessDecoding::decodePicture(png)));
    EXPECT_EQ(pool.startedCount(), 3);
}
