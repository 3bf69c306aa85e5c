// A helper taken over by a hostile file can send anything back. The test helper's crafted
// answers each break one rule the program holds answers to: each is a failed read of that one
// file ("couldn't be read safely"), the helper that sent it is ended, and the next picture
// opens on a fresh one.
#include "DecoderFixtures.h"

#include "platform/decoding/DecoderPool.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace {

struct Crafted {
    const char *hook;
    DecoderOperation operation;
    DecodeOptions options = {};
    int maxPixelSize = 0;
    VideoFrameRequest video = {};
};

DecodeOptions pixels(qint64 maxPixels, qint64 maxTotalBytes = qint64(4) << 30)
{
    return DecodeOptions{maxPixels, maxTotalBytes};
}

VideoFrameRequest frameOf(int maxSide, qint64 maxPixels)
{
    VideoFrameRequest request;
    request.maxSide = maxSide;
    request.maxPixels = maxPixels;
    return request;
}

// Whether the result is what the pool gives for a helper it could not believe.
bool refused(const DecoderResult &result)
{
    return std::visit(
        [](const auto &value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, std::optional<PictureHeader>> || std::is_same_v<T, std::optional<ImageMetadata>>)
                return !value.has_value();
            else
                return !value && value.error().code == ErrorCode::fileReadCorrupt
                    && value.error().message == DecoderProtocol::unsafeReadMessage();
        },
        result);
}

DecoderResult ask(DecoderPool &pool, const Crafted &crafted)
{
    DecoderRequest request;
    request.operation = crafted.operation;
    request.options = crafted.options;
    request.maxPixelSize = crafted.maxPixelSize;
    request.video = crafted.video;
    request.testHook = QString::fromLatin1(crafted.hook);
    if (!DecoderProtocol::readsFileDescriptor(crafted.operation))
        return pool.run(request, QByteArray("crafted"), DecodeLane::foreground);
    // Any regular file: the crafted answer never reads it.
    const int fd = ::open(QFile::encodeName(QCoreApplication::applicationFilePath()).constData(), O_RDONLY | O_CLOEXEC);
    const DecoderResult result = pool.runOnFile(request, fd, DecodeLane::foreground);
    ::close(fd);
    return result;
}

DecoderPool::Settings settings()
{
    DecoderPool::Settings settings = DecoderFixtures::testSettings();
    // Room for the sanitizer builds, which start and answer far slower.
    settings.timeLimitMs = 20'000;
    return settings;
}

TEST(CraftedAnswers, EachIsRefusedItsHelperEndedAndTheNextPictureOpens)
{
    using enum DecoderOperation;
    const Crafted cases[] = {
        // The memory and the datagram.
        {"unsealed", testHook},
        {"writable", testHook},
        {"padded", testHook},                          // past what its one frame needs
        {"padded", testHook, pixels(64, 256)},         // past the request's own budget too
        {"shortMemory", testHook},
        {"otherOperation", testHook},
        {"hugeFields", readPictureMetadata},
        {"hugeMetadata", readPictureMetadata},
        // A picture's frames and numbers.
        {"noFrame", testHook},
        {"rgb888", testHook},
        {"tooManyPixels", testHook, pixels(64)},
        {"mixedSizes", testHook},
        {"negativeDelay", testHook},
        {"endlessDelay", testHook},
        {"nanDelay", testHook},
        {"negativeLoops", testHook},
        {"negativePages", testHook},
        {"incompleteTwo", testHook},
        {"longFacts", testHook},
        {"longError", testHook},
        // Headers.
        {"headerNoRows", probePictureHeader},
        {"headerNegative", probePictureHeader},
        {"headerHuge", probePictureHeader},
        {"headerTurn", probePictureHeader},
        {"headerCount", probePictureHeader},
        // Quick copies and thumbnails.
        {"tooManyPixels", decodeSubsampledJPEG, pixels(64)},
        {"rgb888", decodeSubsampledJPEG},
        {"noImage", decodeSubsampledJPEG},
        {"tooManyPixels", decodeThumbnail, pixels(64), 256},
        {"wideImage", decodeThumbnail, {}, 16},
        {"noImage", decodeThumbnail, {}, 16},
        // Videos.
        {"tooManyPixels", videoFrame, {}, 0, frameOf(0, 64)},
        {"rgb888", videoFrame},
        {"lie", videoFrame, {}, 0, frameOf(64, qint64(1) << 28)},
        {"lie", videoFacts},
        {"lie", videoKeyFrameTimes},
    };
    const QByteArray &png = DecoderFixtures::samples().front().bytes;
    for (const Crafted &crafted : cases) {
        SCOPED_TRACE(testing::Message() << crafted.hook << " answering operation " << int(crafted.operation));
        DecoderPool pool(settings());
        EXPECT_TRUE(refused(ask(pool, crafted)));
        EXPECT_EQ(pool.startedCount(), 1);
        EXPECT_TRUE(pool.idleHelperIds().empty()) << "the helper that sent it is not kept";

        const Result<DecodedPicture> next = pool.decodePicture(png, {});
        ASSERT_TRUE(next) << next.error().message.toStdString();
        EXPECT_EQ(pool.startedCount(), 2) << "on a fresh helper";
    }
}

// The crafting itself is sound: the same road with nothing wrong is believed, and the helper kept.
TEST(CraftedAnswers, AnHonestAnswerMadeTheSameWayIsBelieved)
{
    DecoderPool pool(settings());
    const DecoderResult result = ask(pool, {"honest", DecoderOperation::testHook});
    const auto &picture = std::get<Result<DecodedPicture>>(result);
    ASSERT_TRUE(picture) << picture.error().message.toStdString();
    ASSERT_EQ(picture->frames.size(), 1);
    EXPECT_EQ(picture->frames.first().image.size(), QSize(1, 1));
    EXPECT_EQ(pool.idleHelperIds().size(), 1u);
}

} // namespace
