// The video stage and its controls over real players of clips ffmpeg makes, driven by real
// mouse and wheel events.
#include "files/PictureFile.h"
#include "support/TestPalettes.h"
#include "support/VideoFixtures.h"
#include "support/Waiting.h"
#include "support/WidgetGrab.h"
#include "viewer/MediaPlayback.h"
#include "viewer/stage/FailureNotice.h"
#include "viewer/stage/LargePlayButton.h"
#include "viewer/stage/PlayerSurface.h"
#include "viewer/stage/SpeedBadge.h"
#include "viewer/stage/VideoControls.h"
#include "viewer/stage/VideoStage.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <memory>

using VideoFixtures::Clip;

namespace {

// Reads the video source through PictureFile. The message after the check is evaluated only when
// the check fails, so error() is not called on a result that opened. A failed open is recorded and
// gives an empty source, and the calling test runs on.
VideoSource sourceOf(const QString &path)
{
    const Result<PictureFile> opened = PictureFile::open(QUrl::fromLocalFile(path));
    EXPECT_TRUE(opened) << opened.error().message.toStdString();
    return opened ? *opened->video : VideoSource{};
}

// Makes a player and waits up to ten seconds until it is ready. A timeout is recorded as a failure
// but the player is still returned, since a fatal assertion can't be used in a function that
// returns a value. Tests whose player is meant to fail make it directly instead, or they would sit
// out the whole wait here.
std::shared_ptr<MediaPlayback> readyPlayback(const VideoSource &source, bool wantsPlay = false)
{
    auto playback = std::make_shared<MediaPlayback>(source, wantsPlay, false);
    EXPECT_TRUE(waitUntil([&] { return playback->ready(); }, 10000));
    return playback;
}

// A window holding a stage over a stand-in for the canvas view, which keeps the focus.
struct Stage {
    // Must stay declared before the canvas: members are initialised in the order of their
    // declaration, and the canvas takes this window as its parent. The window also deletes the
    // canvas, unless a test has deleted it first.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QWidget *canvas = new QWidget(window.get());
    VideoStage *stage = nullptr;
    int edits = 0;
    // Where the wheel events reached the canvas, in its own coordinates. It stays empty until a
    // test installs a filter that fills it.
    QList<QPointF> wheelsAt;

    // The stage gets the same geometry as the canvas, so a point in one is the same point in the
    // other. The canvas is given the focus last, once the window is exposed, so that tests can
    // check that clicks on the stage and its controls leave it there. Each edit request adds one
    // to edits.
    Stage(const std::shared_ptr<VideoPlayback> &playback, std::function<QMenu *()> menu = {})
    {
        window->resize(800, 500);
        canvas->setGeometry(0, 0, 800, 500);
        canvas->setFocusPolicy(Qt::StrongFocus);
        stage = new VideoStage(playback, [this] { ++edits; }, canvas, std::move(menu), window.get());
        stage->setGeometry(0, 0, 800, 500);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        canvas->setFocus();
    }
    VideoControls &controls() const { return *stage->controls(); }
    // The centre of a control in the stage's window.
    void click(QWidget *widget) const { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }
};

// Counts the paint events of the widget it watches.
struct PaintCounter : QObject {
    int count = 0;
    // Adds one for a paint event and nothing for other events. Returning false passes the event
    // on, so the watched widget still paints.
    bool eventFilter(QObject *, QEvent *event) override
    {
        count += event->type() == QEvent::Paint;
        return false;
    }
};

// Where on the scrubber's groove a value lies.
QPoint grooveAt(QSlider *slider, double fraction)
{
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    const QRect groove = slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, slider);
    // The fraction is not clamped, so values outside 0 to 1 give points beyond the groove, as a
    // drag past its end does. With a groove 200 wide starting at x 10, 0.5 gives 110, 1.4 gives
    // 290 and -0.3 gives -50.
    return QPoint(groove.left() + int(fraction * groove.width()), groove.center().y());
}

} // namespace

TEST(VideoStage, AVideoThatCannotPlayShowsTheNoticeAndDisabledControls)
{
    const QString copy = QDir::tempPath() + QStringLiteral("/vanishing.mp4");
    // QFile::copy does not overwrite, so a copy left by an earlier run would make the next line
    // fail.
    QFile::remove(copy);
    ASSERT_TRUE(QFile::copy(VideoFixtures::path(Clip::grey30Mp4), copy));
    const VideoSource source = sourceOf(copy);  // the poster is read
    ASSERT_TRUE(QFile::remove(copy));
    // The source was read while the file existed, but the player is made after its removal. So it
    // is the player that fails here, not the opening of the file.
    auto playback = std::make_shared<MediaPlayback>(source, true, false);
    Stage shown(playback);
    ASSERT_TRUE(waitUntil([&] { return playback->failed(); }, 10000));
    EXPECT_TRUE(shown.stage->notice()->isVisible());
    EXPECT_EQ(FailureNotice::text, QStringLiteral("This video can't be played"));
    EXPECT_FALSE(shown.stage->largePlayButton()->isVisible());
    EXPECT_TRUE(shown.controls().isVisible());
    // The element type is spelled out because the controls are pointers to different widget
    // classes, from which no common list type can be deduced.
    for (QWidget *control : std::initializer_list<QWidget *>{shown.controls().rewindButton(), shown.controls().playButton(),
                                                             shown.controls().forwardButton(), shown.controls().scrubber(),
                                                             shown.controls().muteButton(), shown.controls().editButton()})
        EXPECT_FALSE(control->isEnabled());
}

// The canvas below the stage shows the video's poster: it stays in sight until the player has a
// frame to show, and a player that fails leaves black behind its notice.
TEST(VideoStage, WhatIsBelowShowsUntilThePlayersFirstFrame)
{
    const auto paintCanvas = [](Stage &shown) {
        // A plain child widget leaves its background to its parent, so without this the magenta of
        // the palette would not be painted.
        shown.canvas->setAutoFillBackground(true);
        QPalette palette = shown.canvas->palette();
        palette.setColor(QPalette::Window, Qt::magenta);
        shown.canvas->setPalette(palette);
    };
    // Grabs the whole window with its children drawn over one another, so the pixel shows
    // whichever widget paints last at that point. The point is in window coordinates, which here
    // are also those of the canvas and the stage.
    const auto at = [](Stage &shown, QPoint point) { return QColor(shown.window->grab().toImage().pixel(point)); };

    // A plain VideoPlayback stands where the other two cases use a MediaPlayback: it gives the
    // surface no frame, so the canvas has to stay in sight.
    Stage waiting(std::make_shared<VideoPlayback>(sourceOf(VideoFixtures::path(Clip::grey30Mp4)), false, false));
    paintCanvas(waiting);
    // Beside the large play button, which rests over the middle.
    EXPECT_EQ(at(waiting, {200, 150}), QColor(Qt::magenta)) << "a player that never shows a frame";
    EXPECT_EQ(at(waiting, {10, 10}), QColor(Qt::magenta));

    const QString copy = QDir::tempPath() + QStringLiteral("/vanishing-below.mp4");
    QFile::remove(copy);
    ASSERT_TRUE(QFile::copy(VideoFixtures::path(Clip::grey30Mp4), copy));
    const VideoSource gone = sourceOf(copy);
    ASSERT_TRUE(QFile::remove(copy));
    // Made directly, since this player is expected to end in failed() and not in ready().
    auto failing = std::make_shared<MediaPlayback>(gone, true, false);
    Stage failed(failing);
    paintCanvas(failed);
    ASSERT_TRUE(waitUntil([&] { return failing->failed(); }, 10000));
    EXPECT_EQ(at(failed, {10, 10}), QColor(Qt::black)) << "a failed player";

    auto playing = std::make_shared<MediaPlayback>(sourceOf(VideoFixtures::path(Clip::grey30Mp4)), false, false);
    Stage played(playing);
    paintCanvas(played);
    // An image held by the surface marks the first frame. The next line then waits for black at
    // (10, 250), left of the fitted picture, which shows that the surface now covers the canvas
    // there too.
    ASSERT_TRUE(waitUntil([&] { return !played.stage->surface()->shownImage().isNull(); }, 10000));
    ASSERT_TRUE(waitUntil([&] { return at(played, {10, 250}) == QColor(Qt::black); }, 5000)) << "beside the frame";
    const QColor frame = at(played, {200, 150});
    EXPECT_EQ(frame.red(), frame.blue()) << "the clip's grey, not the canvas: " << qPrintable(frame.name());

    // From then on a frame repaints the player's surface, never the canvas under it.
    PaintCounter canvasPaints;
    // Installed only after the first frame has been seen, so the paints that rightly showed the
    // canvas before it are not counted.
    played.canvas->installEventFilter(&canvasPaints);
    int framesPainted = 0;
    QObject::connect(played.stage->surface(), &PlayerSurface::painted, played.stage, [&] { ++framesPainted; });
    playing->setSpeed(1);
    // Ten painted frames give a stray repaint of the canvas the chance to show up before the count
    // is compared with 0.
    ASSERT_TRUE(waitUntil([&] { return framesPainted >= 10; }, 10000));
    EXPECT_EQ(canvasPaints.count, 0);
}

TEST(VideoStage, ThePlayButtonShowsOnlyWhilePausedAtTheStart)
{
    auto playback = readyPlayback(sourceOf(VideoFixtures::path(Clip::grey30Mp4)));
    Stage shown(playback);
    // The rows at 0.04 and 0.05 seconds pin down the edge of what counts as the start: the button
    // still shows at the first and is gone at the second. The last row has it hidden by the speed.
    const struct {
        double time;
        int speed;
        bool button;
    } cases[] = {{0, 0, true}, {0.04, 0, true}, {0.05, 0, false}, {1, 0, false}, {0.5, 1, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.time << " at " << c.speed);
        // Pausing first lets each seek happen at rest, whatever speed the row before left. The
        // checks follow with no wait, so the stage has to update its button within these calls and
        // not on a later turn of the event loop.
        playback->setSpeed(0);
        playback->seekExactly(c.time);
        playback->setSpeed(c.speed);
        EXPECT_EQ(shown.stage->largePlayButton()->isVisible(), c.button);
        EXPECT_FALSE(shown.stage->notice()->isVisible());
    }
    // The last row left the video playing with the button hidden. Going back to a paused start
    // brings it back for the click.
    playback->setSpeed(0);
    playback->seekExactly(0);
    shown.click(shown.stage->largePlayButton());
    EXPECT_EQ(playback->speed(), 1);
    EXPECT_FALSE(shown.stage->largePlayButton()->isVisible());
}

TEST(VideoStage, ABadgeShowsEverySpeedButPauseAndNormal)
{
    auto playback = readyPlayback(sourceOf(VideoFixtures::path(Clip::grey30Mp4)));
    Stage shown(playback);
    playback->seekExactly(1);
    // An empty text means that no badge is shown. The arrows carry the direction and the number
    // has no sign, so -3 reads as three times backwards. Speed -1 has a badge although 1 has none.
    const struct {
        int speed;
        QString badge;
    } cases[] = {{1, ""}, {0, ""}, {2, "▶▶ 2×"}, {-3, "◀◀ 3×"}, {-1, "◀◀ 1×"}, {20, "▶▶ 20×"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.speed);
        playback->setSpeed(0);
        // One second into a clip of about two leaves room both ways. At time 0 a negative speed
        // would have nothing to play back through.
        playback->seekExactly(1);
        playback->setSpeed(c.speed);
        EXPECT_EQ(shown.controls().badge()->isVisible(), !c.badge.isEmpty());
        if (!c.badge.isEmpty()) {
            EXPECT_EQ(shown.controls().badge()->text(), c.badge);
        }
    }
}

TEST(VideoStage, TheScrubberSeeksExactlyOnReleaseWithinTheVideo)
{
    const VideoSource real = sourceOf(VideoFixtures::path(Clip::grey30Mp4));
    VideoSource still = real;
    // The same playable file with its length set to zero, to reach the case in which the scrubber
    // has no length to map.
    still.duration = 0;
    // The scrubber counts in thousandths of a second, so the clip of about two seconds has the
    // maximum 2000. A length of zero still gets a range of 100, so the bar can be dragged although
    // each release ends at 0. The fractions 1.4 and -0.3 let go outside the groove, and the seek
    // has to be held to the video's length and to 0.
    const struct {
        VideoSource source;
        int maximum;
        QString length;
        double fraction;
        double seekedTo;
    } cases[] = {
        {still, 100, "0:00", 0.7, 0},  // nothing to move through: every release goes to 0
        {real, 2000, "0:02", 1.4, real.duration},  // dragged past the end
        {real, 2000, "0:02", -0.3, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.source.duration << " to " << c.fraction);
        auto playback = readyPlayback(c.source);
        Stage shown(playback);
        QSlider *scrubber = shown.controls().scrubber();
        EXPECT_EQ(scrubber->minimum(), 0);
        EXPECT_EQ(scrubber->maximum(), c.maximum);
        EXPECT_EQ(shown.controls().lengthLabel()->text(), c.length);

        QTest::mousePress(scrubber, Qt::LeftButton, {}, grooveAt(scrubber, 0.5));
        EXPECT_TRUE(shown.controls().dragging().has_value()) << "a groove press jumps there and drags";
        // Half way along the groove the bar stands near 1000 for the real clip, yet the playback
        // is still at 0: the seek waits for the release.
        EXPECT_EQ(playback->time(), 0) << "dragging moves nothing but the bar";
        // Built by hand so that it says what a drag's move says: no button caused the event, but
        // the left one is held. The local and global positions are derived from the same point and
        // must agree.
        QMouseEvent move(QEvent::MouseMove, grooveAt(scrubber, c.fraction), scrubber->mapToGlobal(grooveAt(scrubber, c.fraction)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(scrubber, &move);
        QTest::mouseRelease(scrubber, Qt::LeftButton, {}, grooveAt(scrubber, c.fraction));
        EXPECT_FALSE(shown.controls().dragging().has_value());
        // Compared exactly and without waiting: the time takes the target of the seek at once,
        // before a frame for it has to arrive.
        EXPECT_EQ(playback->time(), c.seekedTo);
        EXPECT_EQ(playback->speed(), 0);
    }
}

TEST(VideoStage, ButtonsPlayScanMuteAndEdit)
{
    auto playback = readyPlayback(sourceOf(VideoFixtures::path(Clip::grey30Mp4)));
    Stage shown(playback);
    VideoControls &controls = shown.controls();
    EXPECT_EQ(controls.playButton()->toolTip(), QStringLiteral("Play (Space)"));
    EXPECT_EQ(controls.rewindButton()->toolTip(),
              QStringLiteral("Rewind, faster each click (← while playing; paused, ← is one frame back)"));
    EXPECT_EQ(controls.forwardButton()->toolTip(),
              QStringLiteral("Fast forward, faster each click (→ while playing; paused, → is one frame on)"));
    EXPECT_EQ(controls.editButton()->toolTip(),
              QStringLiteral("Edit This Frame (Ctrl+E): the frame on screen as a new picture in its own window"));
    EXPECT_EQ(shown.stage->largePlayButton()->toolTip(), QStringLiteral("Play (Space)"));

    // Rewind at the start stays paused.
    playback->seekExactly(0.05);
    // So close to the start there is nothing to rewind through, and the speed has to stay 0 and
    // not become negative.
    shown.click(controls.rewindButton());
    EXPECT_EQ(playback->speed(), 0);

    // Play and fast forward near the end start again from the beginning.
    for (const auto &[button, speed] : {std::pair{controls.playButton(), 1}, std::pair{controls.forwardButton(), 2}}) {
        // The pause matters for both buttons: while the video moves, the play button would pause
        // it and fast forward would only raise the speed. The second round starts from the speed 1
        // left by the first.
        playback->setSpeed(0);
        // Four hundredths of a second before the end already count as the end. Without the restart
        // the time checked below would be about 1.96 or more, far above 0.5.
        playback->seekExactly(playback->source().duration - 0.04);
        shown.click(button);
        EXPECT_EQ(playback->speed(), speed);
        EXPECT_LT(playback->time(), 0.5);
    }
    // The loop ended with fast forward, so the speed is 2 here. The button offers to pause at that
    // speed too, not just at normal speed.
    EXPECT_EQ(controls.playButton()->toolTip(), QStringLiteral("Pause (Space)"));
    shown.click(controls.forwardButton());
    EXPECT_EQ(playback->speed(), 3) << "moving, fast forward walks the ladder";
    // Each rewind goes one rung down while the video moves forward: from 3 to 2, then to 1.
    shown.click(controls.rewindButton());
    shown.click(controls.rewindButton());
    EXPECT_EQ(playback->speed(), 1);
    shown.click(controls.playButton());
    EXPECT_EQ(playback->speed(), 0);

    QList<bool> reported;
    playback->onMuteChange = [&](bool muted) { reported.append(muted); };
    // Icons have no equality of their own, so both states are drawn to images and the pixels are
    // compared.
    const QImage speaking = controls.muteButton()->icon().pixmap(14).toImage();
    EXPECT_EQ(controls.muteButton()->toolTip(), QStringLiteral("Mute"));
    shown.click(controls.muteButton());
    EXPECT_EQ(controls.muteButton()->toolTip(), QStringLiteral("Sound on"));
    EXPECT_NE(controls.muteButton()->icon().pixmap(14).toImage(), speaking);
    // One click gives exactly one report, and it carries the new state: true for muted.
    EXPECT_EQ(reported, QList<bool>{true});

    shown.click(controls.editButton());
    EXPECT_EQ(shown.edits, 1);
    // Checked after the last click, so it covers all the controls pressed above at once.
    EXPECT_TRUE(shown.canvas->hasFocus()) << "no control takes the keys from the canvas";
}

TEST(VideoStage, AClickTogglesADoubleClickTooOnlyOnce)
{
    auto playback = readyPlayback(sourceOf(VideoFixtures::path(Clip::grey30Mp4)));
    Stage shown(playback);
    VideoSurface *surface = shown.stage->surface();
    // Left of the large play button and above it, on the bare surface.
    const QPoint middle(200, 100);
    QTest::mouseClick(surface, Qt::LeftButton, {}, middle);
    EXPECT_EQ(playback->speed(), 1);
    QTest::mouseClick(surface, Qt::LeftButton, {}, middle);
    EXPECT_EQ(playback->speed(), 0);
    // A double click as the window system delivers it: the second press comes with a
    // double-click event (QTest's double click sends that event alone).
    QTest::mousePress(surface, Qt::LeftButton, {}, middle);
    // This release is the click that takes the speed from 0 to 1. If the release after the
    // double-click event counted as well, the speed would be back at 0, so the 1 expected below
    // tells the two apart.
    QTest::mouseRelease(surface, Qt::LeftButton, {}, middle);
    QTest::mousePress(surface, Qt::LeftButton, {}, middle);
    QTest::mouseDClick(surface, Qt::LeftButton, {}, middle);
    QTest::mouseRelease(surface, Qt::LeftButton, {}, middle);
    EXPECT_EQ(playback->speed(), 1) << "the second release of a double click is no click";
    QTest::mouseClick(surface, Qt::RightButton, {}, middle);
    EXPECT_EQ(playback->speed(), 1) << "a right-click does not toggle";
    EXPECT_TRUE(shown.canvas->hasFocus());
}

TEST(VideoStage, WheelAndRightClickGoWhereTheWindowSays)
{
    auto playback = readyPlayback(sourceOf(VideoFixtures::path(Clip::grey30Mp4)));
    // Turns null by itself when the menu is deleted, which is how the test sees the deletion
    // without touching a dead object.
    QPointer<QMenu> offered;
    // Lets the one menu function answer both ways: with null at first, then with a menu once this
    // is set.
    bool offer = false;
    Stage shown(playback, [&]() -> QMenu * {
        if (!offer)
            return nullptr;
        // Has no parent and is not deleted by this test, so it has to be deleted on closing or it
        // would leak.
        offered = new QMenu(QStringLiteral("Video"));
        offered->addAction(QStringLiteral("Play"));
        return offered;
    });
    // The canvas stand-in records the wheel events it gets.
    struct Recorder : QObject {
        QList<QPointF> *at;
        explicit Recorder(QList<QPointF> *list) : at(list) {}
        // Notes the position and lets the event go on, so that the canvas still handles its wheel
        // events as usual.
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Wheel)
                at->append(static_cast<QWheelEvent *>(event)->position());
            return false;
        }
    } recorder(&shown.wheelsAt);
    shown.canvas->installEventFilter(&recorder);
    VideoSurface *surface = shown.stage->surface();
    shown.stage->move(0, 0);
    // Sends one notch down straight to the surface. sendEvent returns after the event is handled,
    // so the count can be read right after a turn without waiting.
    auto turn = [&] {
        const QPoint at(300, 200);
        QWheelEvent wheel(at, surface->mapToGlobal(QPointF(at)), {}, QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(surface, &wheel);
    };
    turn();
    // Fatal, because the next line reads the first entry and must not run on an empty list.
    ASSERT_EQ(shown.wheelsAt.size(), 1);
    // The canvas has to get the position in its own coordinates, shifted by the distance between
    // the two widgets. Both stand at (0, 0) here, so (300, 200) arrives unchanged.
    EXPECT_EQ(shown.wheelsAt[0], QPointF(300, 200) + QPointF(shown.stage->pos() - shown.canvas->pos()));

    QContextMenuEvent withoutMenu(QContextMenuEvent::Mouse, QPoint(300, 200), surface->mapToGlobal(QPoint(300, 200)));
    QApplication::sendEvent(surface, &withoutMenu);
    // The menu function returned null, so the right-click must open nothing, not even an empty
    // popup.
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    offer = true;
    QContextMenuEvent withMenu(QContextMenuEvent::Mouse, QPoint(300, 200), surface->mapToGlobal(QPoint(300, 200)));
    QApplication::sendEvent(surface, &withMenu);
    ASSERT_TRUE(offered);
    EXPECT_TRUE(offered->isVisible());
    EXPECT_EQ(offered->title(), QStringLiteral("Video"));
    offered->close();
    // Polled, since the deletion may come only when the event loop turns after the close.
    EXPECT_TRUE(waitUntil([&] { return offered.isNull(); }, 2000)) << "the menu deletes itself on closing";

    shown.canvas->removeEventFilter(&recorder);
    // Deleting a child takes it out of its parent's list, so the window won't delete it again. The
    // stage was given this canvas as the target for wheel events and is still alive, so it has to
    // notice that the target is gone.
    delete shown.canvas;
    shown.canvas = nullptr;
    turn();  // dropped
    // Still the single event from before: the wheel without a canvas caused no new entry and no
    // crash.
    EXPECT_EQ(shown.wheelsAt.size(), 1);
}

TEST(VideoStage, TheStageShowsTheFrameFfmpegShowsAfterAStep)
{
    const QString file = VideoFixtures::path(Clip::bframes25Mp4);
    auto playback = readyPlayback(sourceOf(file));
    Stage shown(playback);
    VideoSurface *surface = shown.stage->surface();
    for (const int k : {13, 25}) {
        SCOPED_TRACE(k);
        // The clip has a frame each 0.04 seconds. For 13 this seeks to frame 12 at 0.48 and the
        // step has to show frame 13, at 0.52; for 25 it goes from frame 24 at 0.96 to frame 25 at
        // 1.00.
        playback->seekExactly((k - 1) * 0.04);
        // The step waits until the frame sought is really shown, so that the frame seen after it
        // can be put down to the step and not to a late seek.
        ASSERT_TRUE(waitUntil([&] { return VideoFixtures::frameNumber(surface->shownImage()) == k - 1; }, 5000));
        playback->step(1);
        ASSERT_TRUE(waitUntil([&] { return VideoFixtures::frameNumber(surface->shownImage()) == k; }, 5000));
        const std::optional<QImage> expected = VideoFixtures::ffmpegFrame(file, k * 0.04);
        ASSERT_TRUE(expected);
        // The number read above tells which frame it is. This also holds its mean grey to within
        // one level of the picture ffmpeg gives for that time.
        EXPECT_NEAR(VideoFixtures::meanGrey(surface->shownImage()), VideoFixtures::meanGrey(*expected), 1.0);
    }
    // Fitted with its aspect kept, the rest black.
    const QImage painted = shown.stage->grab().toImage();
    EXPECT_EQ(QColor(painted.pixel(10, 250)), QColor(Qt::black));
    // The middle of the stage. The video stands at frame 25, one second in, where the large play
    // button is hidden, so this pixel belongs to the frame.
    EXPECT_NE(QColor(painted.pixel(400, 250)), QColor(Qt::black));
}

TEST(VideoStage, Screenshots)
{
    if (qEnvironmentVariableIsEmpty("KOLVANE_SCREENSHOTS"))
        GTEST_SKIP() << "screenshots only on request (tools/screenshots.sh)";
    const QString grey = VideoFixtures::path(Clip::grey30Mp4);
    const QString portrait = VideoFixtures::path(Clip::portraitMp4);
    for (const bool dark : {false, true}) {
        // Set before the widgets are built and restored after they are gone, because the blocks
        // below end before this object does.
        const TestPalettes::ScopedAppPalette palette(dark ? TestPalettes::dark() : TestPalettes::light());
        const QString look = dark ? QStringLiteral("dark") : QStringLiteral("light");
        {
            // Each block has its own player and window, and both are gone before the next block
            // starts.
            auto playback = readyPlayback(sourceOf(grey));
            Stage shown(playback);
            // The result is not checked: the picture is saved even if no frame came in time.
            waitUntil([&] { return !shown.stage->surface()->shownImage().isNull(); }, 5000);
            waitFor(200);
            WidgetGrab::saveScreenshots(*shown.stage, QStringLiteral("video-stage-start-") + look);
            // Away from the start and at double speed, the second picture shows the badge and no
            // large play button.
            playback->seekExactly(1);
            playback->setSpeed(2);
            waitFor(300);
            WidgetGrab::saveScreenshots(*shown.stage, QStringLiteral("video-stage-2x-") + look);
        }
        {
            VideoSource gone = sourceOf(grey);
            // The source is read from a good file and only then pointed at a path with no file, so
            // the opening succeeds and the player is what fails.
            gone.url = QUrl::fromLocalFile(QDir::tempPath() + QStringLiteral("/no-such-video.mp4"));
            auto playback = std::make_shared<MediaPlayback>(gone, false, false);
            Stage shown(playback);
            waitUntil([&] { return playback->failed(); }, 10000);
            WidgetGrab::saveScreenshots(*shown.stage, QStringLiteral("video-stage-notice-") + look);
        }
        {
            auto playback = readyPlayback(sourceOf(portrait));
            Stage shown(playback);
            waitUntil([&] { return !shown.stage->surface()->shownImage().isNull(); }, 5000);
            // Far enough from the start for the large play button to be hidden, so it does not
            // cover the portrait picture.
            playback->seekExactly(0.1);
            waitFor(300);
            WidgetGrab::saveScreenshots(*shown.stage, QStringLiteral("video-stage-portrait-") + look);
        }
    }
}
