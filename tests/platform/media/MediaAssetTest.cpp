// The media layer on clips ffmpeg makes: the measurements, the poster, exact frames against
// ffmpeg's own, and the key-frame index, each read in this process and through the sandboxed
// decoder helper (the program's road), with the same results.
#include "VideoHelperFixture.h"

#include "platform/media/MediaAsset.h"
#include "platform/media/ffmpeg/FfmpegVideoReading.h"
#include "support/TestImages.h"
#include "support/VideoFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using VideoFixtures::Clip;

namespace {

// A reader that answers fixed facts, for the rules MediaAsset applies to them.
class FixedFacts : public VideoReading {
public:
    explicit FixedFacts(VideoFacts facts) : m_facts(facts) {}
    Result<VideoFacts> facts(int, const QString &) override { return m_facts; }
    Result<QImage> frame(int, const QString &, const VideoFrameRequest &) override { return fail(ErrorCode::fileReadCorrupt); }
    Result<QList<double>> keyFrameTimes(int, const QString &) override { return QList<double>{}; }

private:
    VideoFacts m_facts;
};

// Installs a reader for as long as the object lives. install() hands back the reader it replaces,
// and the destructor installs that one again, so swaps have to end in the reverse of the order
// they were made.
class ReaderSwap {
public:
    explicit ReaderSwap(std::shared_ptr<VideoReading> reader) : m_previous(VideoReading::install(std::move(reader))) {}
    ~ReaderSwap() { VideoReading::install(m_previous); }

private:
    std::shared_ptr<VideoReading> m_previous;
};

// Each case runs on both roads: FFmpeg in this process, and FFmpeg in the confined helper.
class MediaAssetRoads : public ::testing::TestWithParam<VideoHelperFixture::Road> {
protected:
    void SetUp() override { m_road.emplace(GetParam()); }
    void TearDown() override { m_road.reset(); }

private:
    // RoadScope has no default constructor and cannot be copied, so the optional lets SetUp()
    // build it in place from the test's parameter and TearDown() end it, which brings the earlier
    // reader back.
    std::optional<VideoHelperFixture::RoadScope> m_road;
};

} // namespace

// MediaAsset is expected to keep a stored rate only above 1 and below 1000. Both bounds
// themselves, 0, 2000 and NaN turn into 30, while 1.5 passes unchanged.
TEST(MediaAsset, FrameRateKeepsRatesStrictlyBetweenOneAndAThousand)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float stored;
        // The last case goes through float because the stored rate is one: 30000 / 1001 as a
        // float, widened again, differs from the same quotient as a double, and the test compares
        // exactly.
        double rate;
    } cases[] = {{0, 30}, {1, 30}, {1000, 30}, {2000, 30}, {nan, 30}, {1.5f, 1.5}, {float(30000.0 / 1001), double(float(30000.0 / 1001))}};
    // Any regular file will do: the facts come from the reader.
    const QString file = VideoFixtures::path(Clip::slowMp4);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        VideoFacts facts;
        facts.hasVideo = true;
        facts.nominalFrameRate = c.stored;
        // Lives for one turn of the loop, so each case starts with the reader that was there
        // before the test.
        ReaderSwap swap(std::make_shared<FixedFacts>(facts));
        MediaAsset asset(file);
        Result<double> rate = asset.loadFrameRate();
        ASSERT_TRUE(rate);
        EXPECT_EQ(*rate, c.rate);
    }
}

TEST_P(MediaAssetRoads, MeasuresRealClips)
{
    const struct {
        Clip clip;
        double width, height, duration, fps;
    } cases[] = {
        {Clip::grey30Mp4, 320, 240, 2, 30},
        {Clip::grey30Webm, 320, 240, 2, 30},
        {Clip::portraitMp4, 1080, 1920, 0.2, 30},
        {Clip::hourMp4, 16, 16, 3725, 30},  // one frame a second reads as 30
        {Clip::ntscMp4, 16, 16, 1, double(float(30000.0 / 1001))},
        {Clip::slowMp4, 16, 16, 4, 1.5},
    };
    for (const auto &c : cases) {
        const QString file = VideoFixtures::path(c.clip);
        SCOPED_TRACE(file.toStdString());
        MediaAsset asset(file);
        Result<VideoSizeAndDuration> measured = asset.loadSizeAndDuration();
        ASSERT_TRUE(measured) << measured.error().message.toStdString();
        EXPECT_EQ(measured->width, c.width);
        EXPECT_EQ(measured->height, c.height);
        // Sizes and rates are compared exactly, the length only to 0.07 s, just over two frames at
        // 30 a second (2 / 30 = 0.067 s).
        EXPECT_NEAR(measured->duration, c.duration, 0.07);
        Result<double> rate = asset.loadFrameRate();
        ASSERT_TRUE(rate);
        EXPECT_EQ(*rate, c.fps);
    }
}

TEST_P(MediaAssetRoads, AnAudioOnlyFileHasNoSizeButARateOfThirty)
{
    MediaAsset asset(VideoFixtures::path(Clip::audioOnlyMov));
    Result<VideoSizeAndDuration> measured = asset.loadSizeAndDuration();
    ASSERT_FALSE(measured);
    EXPECT_EQ(measured.error().code, ErrorCode::fileReadCorrupt);
    EXPECT_TRUE(measured.error().message.contains(QStringLiteral("audio-only.mov")));
    // A missing picture track fails the measurement above but not the rate, which falls back to
    // the same 30 as a stored rate out of range.
    Result<double> rate = asset.loadFrameRate();
    ASSERT_TRUE(rate);
    EXPECT_EQ(*rate, 30);
}

TEST_P(MediaAssetRoads, PostersAreUprightAsFfmpegShowsThem)
{
    for (const Clip clip : {Clip::grey30Mp4, Clip::rotatedMp4, Clip::portraitMp4}) {
        const QString file = VideoFixtures::path(clip);
        SCOPED_TRACE(file.toStdString());
        MediaAsset asset(file);
        Result<QImage> poster = asset.posterImage();
        ASSERT_TRUE(poster) << poster.error().message.toStdString();
        const std::optional<QImage> expected = VideoFixtures::ffmpegFrame(file, 0);
        ASSERT_TRUE(expected);
        // Stops the case before any pixels are compared: a quarter turn left out would swap width
        // and height.
        ASSERT_EQ(poster->size(), expected->size());
        // The number is read from the picture itself, so this shows the poster is the clip's first
        // frame without relying on ffmpeg's grab.
        EXPECT_EQ(VideoFixtures::frameNumber(*poster), 0);
        // The white box is where ffmpeg has it (a turn the wrong way puts it in another corner).
        EXPECT_TRUE(TestImages::imagesNear(*poster, *expected, 40));
    }
}

TEST_P(MediaAssetRoads, APosterFitsIntoThirtyEightFortyPixels)
{
    MediaAsset asset(VideoFixtures::path(Clip::huge8kMp4));
    Result<QImage> poster = asset.posterImage();
    ASSERT_TRUE(poster) << poster.error().message.toStdString();
    EXPECT_EQ(poster->size(), QSize(3840, 2160));
    // The second argument limits a full-size grab, here to 3840 × 2160 = 8,294,400, the pixel
    // count of the poster above. posterImage() scales the clip down to fit; frameAt() does not
    // scale and has to refuse it.
    Result<QImage> refused = asset.frameAt(0, qint64(3840) * 2160);
    ASSERT_FALSE(refused) << "a full-size grab over the limit is refused before decoding";
    EXPECT_TRUE(refused.error().message.contains(QStringLiteral("huge8k.mp4")));
}

TEST_P(MediaAssetRoads, ExactFramesAreTheOnesFfmpegShowsAtFrameStarts)
{
    for (const Clip clip : {Clip::bframes25Mp4, Clip::grey30Webm}) {
        const QString file = VideoFixtures::path(clip);
        const double rate = clip == Clip::bframes25Mp4 ? 25 : 30;
        // Covers the first frames, the last frame of the 25 fps clip (49), and 24, 25 and 26,
        // which lie around that clip's second key frame at 1 s, where a seek could start from the
        // wrong one.
        for (const int k : {0, 1, 2, 12, 24, 25, 26, 37, 49}) {
            SCOPED_TRACE(testing::Message() << file.toStdString() << " frame " << k);
            // The frame's own start: frame 37 at 25 fps is asked for at 37 / 25 = 1.48 s. Times
            // such as 1 / 30 have no exact binary value, so the reader must bear a little rounding
            // and still give frame k.
            const double seconds = k / rate;
            MediaAsset asset(file);
            // 1 << 28 is 268,435,456, high enough that the limit refuses none of these small
            // clips.
            Result<QImage> frame = asset.frameAt(seconds, qint64(1) << 28);
            ASSERT_TRUE(frame) << frame.error().message.toStdString();
            const std::optional<QImage> expected = VideoFixtures::ffmpegFrame(file, seconds);
            ASSERT_TRUE(expected);
            EXPECT_NEAR(VideoFixtures::meanGrey(*frame), VideoFixtures::meanGrey(*expected), 1.0);
            // Checked apart from ffmpeg's picture: were both to land on the same wrong frame, the
            // greys would agree but the number would not be k.
            EXPECT_EQ(VideoFixtures::frameNumber(*frame), k);
        }
    }
}

TEST_P(MediaAssetRoads, BetweenFrameStartsTheFrameOnScreenIsTheEarlierOne)
{
    MediaAsset asset(VideoFixtures::path(Clip::bframes25Mp4));
    for (const double seconds : {0.039, 0.5 + 0.039, 0.999, 1.999, 10.0}) {
        SCOPED_TRACE(seconds);
        Result<QImage> frame = asset.frameAt(seconds, qint64(1) << 28);
        ASSERT_TRUE(frame);
        // A frame stays up until the next one starts: 0.539 s × 25 = 13.475 gives frame 13, and
        // 0.999 s gives 24. Past the end the last frame stays, so 10 s, which would be frame 250,
        // is held to 49.
        EXPECT_EQ(VideoFixtures::frameNumber(*frame), std::min(49, int(std::floor(seconds * 25))));
    }
}

TEST_P(MediaAssetRoads, KeyFramesComeFromTheIndexInPresentationTime)
{
    MediaAsset mp4(VideoFixtures::path(Clip::bframes25Mp4));
    Result<QList<double>> times = mp4.keyFrameTimes();
    ASSERT_TRUE(times);
    ASSERT_EQ(times->size(), 2);
    // Key frame i starts at second i. One frame lasts 1 / 25 = 0.04 s, so a delay of even a single
    // frame left in the times falls far outside the 0.001 allowed.
    for (int i = 0; i < 2; ++i)
        EXPECT_NEAR(times->at(i), i, 0.001) << "MP4 indexes decode times, shifted by the B-frame delay";

    MediaAsset webm(VideoFixtures::path(Clip::grey30Webm));
    Result<QList<double>> cues = webm.keyFrameTimes();
    ASSERT_TRUE(cues);
    ASSERT_FALSE(cues->isEmpty()) << "WebM fills its index at the first seek";
    // Only the first entry is held to a time; how many the index has is left open.
    EXPECT_NEAR(cues->first(), 0, 0.001);
}

INSTANTIATE_TEST_SUITE_P(MediaAsset, MediaAssetRoads,
                         ::testing::Values(VideoHelperFixture::Road::inProcess, VideoHelperFixture::Road::helper),
                         [](const auto &info) { return VideoHelperFixture::roadName(info.param); });

// The program links no FFmpeg: its demuxer check opens the library by name, and a process
// without an in-process reader fails a video it reads before installing one, saying so.
TEST(VideoReading, TheDemuxerCheckFindsTheSystemsDemuxersAndAProcessWithoutAReaderRefuses)
{
    for (const char *demuxer : {"mp4", "mov", "matroska", "webm", "avi", "ogg"}) {
        SCOPED_TRACE(demuxer);
        EXPECT_TRUE(canDemuxVideo(demuxer));
    }
    EXPECT_FALSE(canDemuxVideo("no-such-demuxer"));

    // With no maker and no reader installed, installed() still returns a reader to call, and its
    // answers are errors. The descriptor -1 will do, as the refusal needs no file.
    VideoReading::setInProcessMaker({});
    {
        const ReaderSwap none(nullptr);
        const Result<VideoFacts> facts = VideoReading::installed()->facts(-1, QStringLiteral("clip.mp4"));
        ASSERT_FALSE(facts.has_value());
        EXPECT_EQ(facts.error().code, ErrorCode::unsupported);
        EXPECT_TRUE(facts.error().message.contains(QStringLiteral("clip.mp4")));
        EXPECT_FALSE(VideoReading::installed()->frame(-1, QStringLiteral("clip.mp4"), {}).has_value());
    }
    // The maker is shared by the whole process. The in-process road installs no reader of its own,
    // so tests that run later in this binary depend on this default.
    FfmpegVideoReading::makeInProcessDefault();
}
