// The colours of played frames on a real X server: clips of four flat colours in each matrix
// and range, H.264 and VP9, read back from the screen and held against ffmpeg's own decode
// told the same matrix and range; the poster and Edit This Frame's picture agree with them.
#include "StageOnScreen.h"

#include "files/PictureFile.h"
#include "support/VideoFixtures.h"
#include "support/Waiting.h"
#include "viewer/stage/PlayerSurface.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <cstdlib>

using VideoFixtures::ColourClip;
using VideoFixtures::Codec;
using VideoFixtures::Matrix;

namespace {

class VideoColoursUnderX11 : public testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server";
    }
};

// Every channel of every quarter's centre within `levels` of the reference.
void expectColours(const QImage &picture, const QImage &reference, const char *what, int levels = 3)
{
    ASSERT_FALSE(picture.isNull()) << what;
    for (int i = 0; i < 4; ++i) {
        const QColor got = VideoFixtures::quarterCentre(picture, i);
        const QColor want = VideoFixtures::quarterCentre(reference, i);
        const int off = std::max({std::abs(got.red() - want.red()), std::abs(got.green() - want.green()),
                                  std::abs(got.blue() - want.blue())});
        EXPECT_LE(off, levels) << what << ", quarter " << i << ": (" << got.red() << ", " << got.green() << ", "
                               << got.blue() << ") against ffmpeg's (" << want.red() << ", " << want.green() << ", "
                               << want.blue() << ")";
    }
}

// Whether the screen shows a frame yet (the surface starts black).
bool showsColour(const StageOnScreen &shown)
{
    const QImage screen = shown.frameOnScreen();
    return !screen.isNull() && VideoFixtures::quarterCentre(screen, 0) != QColor(Qt::black);
}

} // namespace

TEST_F(VideoColoursUnderX11, EveryMatrixAndRangeShowsFfmpegsColours)
{
    std::vector<ColourClip> clips;
    for (const Codec codec : {Codec::h264, Codec::vp9})
        for (const Matrix matrix : {Matrix::bt601, Matrix::bt709, Matrix::bt2020})
            for (const bool full : {false, true})
                clips.push_back(ColourClip{codec, matrix, full});
    for (const ColourClip &clip : clips) {
        SCOPED_TRACE(VideoFixtures::describe(clip).toStdString());
        const std::optional<QImage> reference = VideoFixtures::ffmpegDecode(clip);
        ASSERT_TRUE(reference);
        // ffmpeg's decode is itself the colours that went in, near enough to tell a wrong matrix.
        for (int i = 0; i < 4; ++i) {
            const QColor decoded = VideoFixtures::quarterCentre(*reference, i);
            const QColor source = VideoFixtures::quarterColours()[i];
            EXPECT_LE(std::abs(decoded.green() - source.green()), 3) << "quarter " << i;
        }

        const QString file = VideoFixtures::path(clip);
        const Result<PictureFile> opened = PictureFile::open(QUrl::fromLocalFile(file));
        ASSERT_TRUE(opened) << opened.error().message.toStdString();
        expectColours(opened->snapshot.frames.first().layers.first().pixels, *reference, "the poster");

        auto playback = readyMediaPlayback(*opened->video);
        StageOnScreen shown(playback);
        ASSERT_TRUE(waitUntil([&] { return showsColour(shown); }, 10000));
        expectColours(shown.frameOnScreen(), *reference, "the first frame, paused");

        playback->setSpeed(1);
        ASSERT_TRUE(waitUntil([&] { return playback->time() > 0.3; }, 10000));
        expectColours(shown.frameOnScreen(), *reference, "a frame playing");

        playback->setSpeed(0);
        waitFor(300);
        expectColours(shown.frameOnScreen(), *reference, "a frame after the pause");

        std::optional<QImage> edited;
        bool answered = false;
        playback->grabFrame(*playback->currentAsset(), playback->time(), [&](std::optional<QImage> image, double) {
            edited = std::move(image);
            answered = true;
        });
        ASSERT_TRUE(waitUntil([&] { return answered; }, 10000));
        ASSERT_TRUE(edited);
        expectColours(*edited, *reference, "Edit This Frame");
    }
}

// The BT.709 clip playing beside ffmpeg's decode of it, as one grab of the screen; saved into
// KOLVANE_SCREENSHOTS when that is set (tools/screenshots.sh).
TEST_F(VideoColoursUnderX11, ABt709ClipPlayingBesideFfmpegsDecode)
{
    const ColourClip clip{Codec::h264, Matrix::bt709, false};
    const std::optional<QImage> reference = VideoFixtures::ffmpegDecode(clip);
    ASSERT_TRUE(reference);
    auto playback = readyMediaPlayback(videoSourceOf(VideoFixtures::path(clip)));
    StageOnScreen shown(playback, QSize(640, 400));
    QLabel beside;
    beside.setPixmap(QPixmap::fromImage(reference->scaled(640, 360)));
    beside.setAlignment(Qt::AlignCenter);
    beside.setStyleSheet(QStringLiteral("background: black"));
    beside.resize(640, 400);
    beside.move(shown.window->geometry().right() + 20, shown.window->geometry().top());
    beside.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&beside));
    playback->setSpeed(1);
    ASSERT_TRUE(waitUntil([&] { return playback->time() > 0.3 && showsColour(shown); }, 10000));
    expectColours(shown.frameOnScreen(), *reference, "playing");

    const QRect both = shown.window->frameGeometry().united(beside.frameGeometry()).adjusted(-10, -10, 10, 10);
    QScreen *screen = shown.window->screen();
    const QImage grab = screen->grabWindow(0, both.x(), both.y(), both.width(), both.height()).toImage();
    ASSERT_FALSE(grab.isNull());
    if (const QString folder = qEnvironmentVariable("KOLVANE_SCREENSHOTS"); !folder.isEmpty()) {
        EXPECT_TRUE(grab.save(folder + QStringLiteral("/video-bt709-beside-ffmpeg@1x.png")));
    }
}
