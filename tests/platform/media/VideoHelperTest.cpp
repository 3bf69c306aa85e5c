// Videos read in the sandboxed decoder helper: every codec this machine decodes works under
// the helper's system-call filter (FFmpeg's own threads included), the pixels come back on the
// helper's sealed memory, hostile files are refused with their name, anything but a regular
// file never reaches FFmpeg, and a crash or hang costs that one request while other decodes
// go on.
#include "VideoHelperFixture.h"

#include "platform/codec/PictureEncoder.h"
#include "platform/decoding/DecoderPool.h"
#include "platform/decoding/DecoderProtocol.h"
#include "platform/decoding/HelperVideoReading.h"
#include "platform/media/MediaAsset.h"
#include "support/AnswerMemory.h"
#include "support/SandboxAttempts.h"
#include "support/TestData.h"
#include "support/TestImages.h"
#include "support/VideoFixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <atomic>
#include <limits>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using VideoFixtures::Clip;
using VideoHelperFixture::RoadScope;

namespace {

// A short clip of ffmpeg's test pattern in the given codec and container.
QString makeClip(const QString &folder, const QString &name, const QStringList &codec)
{
    const QString out = folder + QLatin1Char('/') + name;
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-y", "-f", "lavfi", "-i",
                                                       "testsrc=size=160x120:rate=10:duration=1"}
                                               + codec + QStringList{out});
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0) {
        ADD_FAILURE() << "ffmpeg could not make " << name.toStdString() << ": "
                      << ffmpeg.readAllStandardError().toStdString();
        return {};
    }
    return out;
}

QByteArray smallPng()
{
    return *encodePicture({TimedImage{TestImages::asymmetric(37, 23), 0}}, 0, QStringLiteral("public.png"), std::nullopt, 1);
}

} // namespace

TEST(VideoHelper, EveryCodecThisMachineDecodesIsReadInsideTheFilter)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("codecs"));
    // The encoders that take ffmpeg's RGB test source as it is store full-range samples, as
    // does Motion JPEG.
    const struct {
        const char *name;
        QStringList codec;
        bool fullRange;
    } cases[] = {
        {"h264.mp4", {"-c:v", "libx264", "-pix_fmt", "yuv420p"}, false},
        {"hevc.mp4", {"-c:v", "libx265", "-x265-params", "log-level=none", "-pix_fmt", "yuv420p", "-tag:v", "hvc1"}, false},
        {"vp9.webm", {"-c:v", "libvpx-vp9", "-deadline", "realtime"}, true},
        {"vp8.webm", {"-c:v", "libvpx"}, false},
        {"av1.mkv", {"-c:v", "libaom-av1", "-cpu-used", "8", "-crf", "30"}, true},
        {"mpeg4.avi", {"-c:v", "mpeg4"}, false},
        {"mjpeg.mov", {"-c:v", "mjpeg", "-pix_fmt", "yuvj422p"}, true},
        {"prores.mov", {"-c:v", "prores_ks"}, false},
        {"theora.ogv", {"-c:v", "libtheora"}, false},
    };
    DecoderPool pool(VideoHelperFixture::settings());
    for (const auto &c : cases) {
        const QString file = makeClip(folder, QString::fromLatin1(c.name), c.codec);
        ASSERT_FALSE(file.isEmpty());
        SCOPED_TRACE(c.name);
        // In this process first, as the reference.
        MediaAsset reference(file);
        const Result<QImage> expected = reference.frameAt(0.5, qint64(1) << 28);
        ASSERT_TRUE(expected) << expected.error().message.toStdString();

        RoadScope road(pool);
        MediaAsset asset(file);
        const Result<VideoSizeAndDuration> measured = asset.loadSizeAndDuration();
        ASSERT_TRUE(measured) << measured.error().message.toStdString();
        EXPECT_EQ(*measured, (VideoSizeAndDuration{160, 120, measured->duration, c.fullRange}));
        EXPECT_NEAR(measured->duration, 1, 0.1);
        const Result<QImage> poster = asset.posterImage();
        ASSERT_TRUE(poster) << poster.error().message.toStdString();
        EXPECT_EQ(poster->size(), QSize(160, 120));
        EXPECT_TRUE(onReadOnlyAnswerMemory(*poster)) << "the pixels are the helper's answer, mapped, not copied";
        const Result<QImage> frame = asset.frameAt(0.5, qint64(1) << 28);
        ASSERT_TRUE(frame) << frame.error().message.toStdString();
        EXPECT_EQ(*frame, *expected) << "the same FFmpeg gives the same pixels in either process";
        EXPECT_TRUE(asset.keyFrameTimes());
    }
    EXPECT_EQ(pool.startedCount(), 1) << "no read ended a helper (its filter kills it on any call it does not allow)";
}

TEST(VideoHelper, HostileFilesAreRefusedWithTheirNameAndCostNoHelper)
{
    QStringList paths;
    for (const QString &name : TestData::names(QStringLiteral("video")))
        paths.append(TestData::folder(QStringLiteral("video")) + QLatin1Char('/') + name);
    // A clip cut off halfway: its index points past the end.
    QFile whole(VideoFixtures::path(Clip::grey30Mp4));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QString cut = TestImages::freshFolder(QStringLiteral("hostile")) + QStringLiteral("/cut-short.mp4");
    QFile half(cut);
    ASSERT_TRUE(half.open(QIODevice::WriteOnly));
    half.write(whole.readAll().left(int(whole.size() / 2)));
    half.close();
    paths.append(cut);

    DecoderPool pool(VideoHelperFixture::settings());
    RoadScope road(pool);
    for (const QString &path : paths) {
        SCOPED_TRACE(path.toStdString());
        MediaAsset asset(path);
        const Result<VideoSizeAndDuration> measured = asset.loadSizeAndDuration();
        const Result<QImage> poster = asset.posterImage();
        // A file cut short may still measure; then its missing frames fail the poster.
        const Error &error = measured ? poster.error() : measured.error();
        ASSERT_FALSE(measured && poster);
        EXPECT_EQ(error.code, ErrorCode::fileReadCorrupt);
        EXPECT_TRUE(error.message.contains(QStringLiteral("“%1”").arg(QFileInfo(path).fileName())))
            << error.message.toStdString();
        EXPECT_FALSE(error.message.contains(QStringLiteral("safely"))) << "refused by FFmpeg, not by a crash";
    }
    EXPECT_EQ(pool.startedCount(), 1);
}

TEST(VideoHelper, OnlyARegularFileReachesFfmpeg)
{
    DecoderPool pool(VideoHelperFixture::settings());
    RoadScope road(pool);
    const QString fifo = TestImages::freshFolder(QStringLiteral("fifo")) + QStringLiteral("/pipe.mp4");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    MediaAsset asset(fifo);
    const Result<VideoSizeAndDuration> measured = asset.loadSizeAndDuration();
    ASSERT_FALSE(measured);
    EXPECT_EQ(measured.error().message,
              QStringLiteral("The file “pipe.mp4” couldn’t be opened because it isn’t a regular file."));
    EXPECT_EQ(pool.startedCount(), 0) << "refused before any helper is asked";

    // A pipe handed to the helper all the same is refused there too, at once, never waited on.
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    DecoderRequest request;
    request.operation = DecoderOperation::videoFacts;
    request.videoExtension = QStringLiteral("mp4");
    const Result<VideoFacts> facts = std::get<Result<VideoFacts>>(pool.runOnFile(request, ends[0], DecodeLane::foreground));
    ::close(ends[0]);
    ::close(ends[1]);
    ASSERT_FALSE(facts);
    EXPECT_TRUE(facts.error().message.contains(QStringLiteral("isn’t a regular file")));
    EXPECT_EQ(pool.startedCount(), 1);
}

TEST(VideoHelper, ACrashOrHangInTheReaderCostsOnlyThatRequest)
{
    const QString clip = VideoFixtures::path(Clip::grey30Mp4);
    const QByteArray png = smallPng();
    for (const char *hook : {"crash", "spin", "open"}) {
        SCOPED_TRACE(hook);
        DecoderPool::Settings settings = VideoHelperFixture::settings(true);
        settings.timeLimitMs = 1500;
        DecoderPool pool(settings);
        ASSERT_TRUE(pool.decodePicture(png, {})) << "one warm helper";

        // The video request runs the hook inside the reader; a picture decodes meanwhile.
        const int fd = ::open(QFile::encodeName(clip).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        std::atomic<bool> videoDone = false;
        std::optional<Result<QImage>> video;
        std::thread reader([&] {
            DecoderRequest request;
            request.operation = DecoderOperation::videoFrame;
            request.videoExtension = QStringLiteral("mp4");
            request.testHook = QString::fromLatin1(hook);
            video = std::get<Result<QImage>>(pool.runOnFile(request, fd, DecodeLane::foreground));
            videoDone = true;
        });
        std::optional<Result<DecodedPicture>> picture;
        bool pictureFirst = false;
        std::thread decoder([&] {
            picture = pool.decodePicture(png, {});
            pictureFirst = !videoDone;
        });
        decoder.join();
        reader.join();
        ::close(fd);
        EXPECT_TRUE(picture && *picture) << "another helper decodes on";
        if (std::string_view(hook) == "spin") {
            EXPECT_TRUE(pictureFirst) << "a hung video holds up no picture";
        }
        ASSERT_TRUE(video && !*video);
        EXPECT_EQ((*video).error().message, DecoderProtocol::unsafeReadMessage());

        // Named by the media layer, and the next read works on a fresh helper.
        RoadScope road(pool);
        MediaAsset asset(clip);
        EXPECT_TRUE(asset.posterImage());
    }
}

TEST(VideoHelper, TheMediaLayerNamesTheFileWhenTheHelperFails)
{
    DecoderPool::Settings settings = VideoHelperFixture::settings(true);
    // Less time than any helper needs to read a frame of an 8K clip.
    settings.timeLimitMs = 1;
    DecoderPool pool(settings);
    RoadScope road(pool);
    MediaAsset asset(VideoFixtures::path(Clip::huge8kMp4));
    const Result<QImage> poster = asset.posterImage();
    ASSERT_FALSE(poster);
    EXPECT_EQ(poster.error().code, ErrorCode::fileReadCorrupt);
    EXPECT_EQ(poster.error().message,
              QStringLiteral("The file “huge8k.mp4” couldn’t be opened because it couldn’t be read safely."));
}

TEST(VideoHelper, AnswersNoReaderWouldGiveAreRefused)
{
    const int fd = ::open(QFile::encodeName(VideoFixtures::path(Clip::grey30Mp4)).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    DecoderPool pool(VideoHelperFixture::settings(true));
    // The test helper's "lie", as a helper taken over by a hostile file might answer: sizes not
    // finite or past any frame, a turn of 45°, a negative length, key frames out of order, a
    // poster wider than asked for. The pool refuses each and ends the helper that said it.
    DecoderRequest lie;
    lie.testHook = QStringLiteral("lie");
    lie.video.maxSide = 64;
    auto ask = [&](DecoderOperation operation) {
        lie.operation = operation;
        return pool.runOnFile(lie, fd, DecodeLane::foreground);
    };
    const QString name = QStringLiteral("clip.mp4");
    const Result<VideoFacts> facts = std::get<Result<VideoFacts>>(ask(DecoderOperation::videoFacts));
    const Result<QImage> frame = std::get<Result<QImage>>(ask(DecoderOperation::videoFrame));
    const Result<QList<double>> times = std::get<Result<QList<double>>>(ask(DecoderOperation::videoKeyFrameTimes));
    ::close(fd);
    const QString refusal = QStringLiteral("The file “clip.mp4” couldn’t be opened because it couldn’t be read safely.");
    EXPECT_EQ(HelperVideoReading::accepted(facts, name).error().message, refusal);
    EXPECT_EQ(HelperVideoReading::accepted(frame, lie.video, name).error().message, refusal);
    EXPECT_EQ(HelperVideoReading::accepted(times, name).error().message, refusal);
    EXPECT_EQ(pool.startedCount(), 3) << "each helper that lied was ended";

    // The media layer holds the same answers to the same rules, named for the file.
    const Result<VideoFacts> liedFacts(VideoFacts{true, std::numeric_limits<double>::quiet_NaN(), 1e300, 45, -1, 30});
    QImage wide(65, 1, QImage::Format_RGBA8888_Premultiplied);
    wide.fill(Qt::red);
    const Result<QList<double>> liedTimes(QList<double>{2, 1, std::numeric_limits<double>::infinity()});
    EXPECT_EQ(HelperVideoReading::accepted(liedFacts, name).error().message, refusal);
    EXPECT_EQ(HelperVideoReading::accepted(Result<QImage>(wide), lie.video, name).error().message, refusal);
    EXPECT_EQ(HelperVideoReading::accepted(liedTimes, name).error().message, refusal);
}

TEST(VideoHelper, TheHelperLearnsThePlainExtensionAloneAndErrorsNameTheFile)
{
    const struct {
        const char *name;
        const char *extension;
    } cases[] = {{"clip.mp4", "mp4"}, {"Holiday 2024.MOV", "MOV"}, {"no-extension", ""},
                 {"odd.m p4", ""}, {"long.abcdefghijklmnopq", ""}, {"dots.tar.webm", "webm"}};
    for (const auto &c : cases)
        EXPECT_EQ(HelperVideoReading::extensionOf(QString::fromUtf8(c.name)), QString::fromUtf8(c.extension)) << c.name;
    const Error inHelper = Error::make(
        ErrorCode::fileReadCorrupt, QStringLiteral("The file “video.MOV” couldn’t be opened because it isn’t in the correct format."));
    EXPECT_EQ(HelperVideoReading::accepted(Result<VideoFacts>(fail(inHelper)), QStringLiteral("Holiday 2024.MOV")).error().message,
              QStringLiteral("The file “Holiday 2024.MOV” couldn’t be opened because it isn’t in the correct format."));
}

TEST(VideoHelper, WithoutTheFilterVideosAreReadTheSame)
{
    // A system without seccomp runs its helpers unconfined: still out of the program's process.
    DecoderPool::Settings settings = VideoHelperFixture::settings();
    settings.confined = false;
    DecoderPool pool(settings);
    const QString file = VideoFixtures::path(Clip::rotatedMp4);
    MediaAsset reference(file);
    const Result<QImage> expected = reference.frameAt(1, qint64(1) << 28);
    ASSERT_TRUE(expected);
    RoadScope road(pool);
    MediaAsset asset(file);
    const Result<VideoSizeAndDuration> measured = asset.loadSizeAndDuration();
    ASSERT_TRUE(measured);
    EXPECT_EQ(QSizeF(measured->width, measured->height), QSizeF(108, 192));
    const Result<QImage> frame = asset.frameAt(1, qint64(1) << 28);
    ASSERT_TRUE(frame);
    EXPECT_EQ(*frame, *expected);
    EXPECT_EQ(pool.startedCount(), 1);
}

namespace {

// A video helper of the pool, started by reading the clip's facts through `fd`; its process id.
qint64 liveVideoHelper(DecoderPool &pool, int fd)
{
    DecoderRequest facts;
    facts.operation = DecoderOperation::videoFacts;
    facts.videoExtension = QStringLiteral("mp4");
    EXPECT_TRUE(std::get<Result<VideoFacts>>(pool.runOnFile(facts, fd, DecodeLane::foreground)));
    const std::vector<qint64> ids = pool.idleHelperIds();
    EXPECT_EQ(ids.size(), 1u);
    return ids.empty() ? 0 : ids.front();
}

QString procText(qint64 pid, const QString &entry)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(entry));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// The video helper loads FFmpeg and no picture library: a picture sent to it is refused, and
// every thread it runs is under the filter.
TEST(VideoHelper, TheHelperMapsNoPictureLibraryRefusesPicturesAndFiltersEveryThread)
{
    const int fd = ::open(QFile::encodeName(VideoFixtures::path(Clip::grey30Mp4)).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    DecoderPool pool(VideoHelperFixture::settings(true));
    const qint64 helper = liveVideoHelper(pool, fd);
    ::close(fd);
    ASSERT_GT(helper, 0);
    const QString maps = procText(helper, QStringLiteral("maps"));
    ASSERT_TRUE(maps.contains(QLatin1String("libavcodec")));
    for (const char *library : {"libheif", "libexiv2", "libraw", "libtiff", "libgif", "libimagequant"})
        EXPECT_FALSE(maps.contains(QLatin1String(library))) << library;
    const QStringList tasks = QDir(QStringLiteral("/proc/%1/task").arg(helper)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // The main thread, the hooks' early thread and Qt's pool at least.
    ASSERT_GE(tasks.size(), 3);
    for (const QString &task : tasks) {
        SCOPED_TRACE(task.toStdString());
        const QString status = procText(helper, QStringLiteral("task/%1/status").arg(task));
        EXPECT_TRUE(status.contains(QLatin1String("\nSeccomp:\t2\n"))) << status.toStdString();
        EXPECT_TRUE(status.contains(QLatin1String("\nNoNewPrivs:\t1\n")));
    }

    // The pool sends pictures to the picture helper; one sent to the video helper all the same
    // is refused.
    DecoderPool::Settings misrouted = VideoHelperFixture::settings(true);
    misrouted.program = VideoHelperFixture::helperProgram(true).replace(QStringLiteral("kolvane-decoder"),
                                                                        QStringLiteral("kolvane-video-decoder"));
    ASSERT_TRUE(QFileInfo(misrouted.program).isExecutable());
    DecoderPool videoOnly(misrouted);
    const Result<DecodedPicture> refused = videoOnly.decodePicture(smallPng(), {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, DecoderProtocol::unsafeReadMessage());
}

// What a taken-over reader would try, on each kind of thread, with the video's descriptor open:
// the video helper's filter ends the whole helper as the picture helper's does, and the next
// read gets a fresh one.
class VideoHelperAttempt : public ::testing::TestWithParam<SandboxAttempts::AttemptOnThread> {};

TEST_P(VideoHelperAttempt, EndsTheWholeHelperAndTheNextReadSucceeds)
{
    const auto [attempt, thread] = GetParam();
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    if (std::string_view(attempt) == "affinityOther")
        // The sanitizer's runtime asks its threads' affinity by thread id: its builds allow it.
        GTEST_SKIP() << "allowed under a sanitizer";
#endif
    const int fd = ::open(QFile::encodeName(VideoFixtures::path(Clip::grey30Mp4)).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    DecoderPool pool(VideoHelperFixture::settings(true));
    const qint64 helper = liveVideoHelper(pool, fd);
    ASSERT_GT(helper, 0);
    DecoderRequest tried;
    tried.operation = DecoderOperation::videoFacts;
    tried.videoExtension = QStringLiteral("mp4");
    tried.testHook = QString::fromLatin1(attempt);
    if (std::string_view(thread) != "main")
        tried.testHook += QLatin1Char('@') + QString::fromLatin1(thread);

    const Result<VideoFacts> facts = std::get<Result<VideoFacts>>(pool.runOnFile(tried, fd, DecodeLane::foreground));
    ASSERT_FALSE(facts) << tried.testHook.toStdString() << " went unpunished";
    EXPECT_EQ(facts.error().message, DecoderProtocol::unsafeReadMessage());
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/proc/%1").arg(helper))) << "ended and reaped";
    EXPECT_GT(liveVideoHelper(pool, fd), 0) << "the next read works";
    EXPECT_EQ(pool.startedCount(), 2);
    ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(Attempts, VideoHelperAttempt, SandboxAttempts::everyAttemptOnEveryThread(), SandboxAttempts::nameOf);
