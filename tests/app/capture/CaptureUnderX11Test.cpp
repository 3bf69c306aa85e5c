// Screen capture on a real X server (1280 × 800, no window manager) with another program's
// pattern of blocks on it: the whole screen, an area dragged with real pointer events, and the
// ways to cancel. The reference pixels are ImageMagick's import of the root window.
#include "AppFixture.h"

#include "app/ScreenCapture.h"
#include "documents/ImageDocument.h"
#include "model/CanvasModel.h"
#include "platform/beep/SystemBeep.h"
#include "platform/capture/AreaOverlay.h"
#include "platform/commands/CommandAction.h"
#include "platform/commands/CommandRouter.h"
#include "platform/decoding/DecoderPool.h"
#include "platform/portal/PortalRequest.h"
#include "platform/windows/WindowFrame.h"
#include "platform/windows/WindowTabs.h"
#include "support/PrivateSessionBus.h"
#include "support/TestImages.h"
#include "support/Waiting.h"

#include <QAction>
#include <QColorSpace>
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QProcess>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace {

// In device pixels of the 1280 × 800 screen: x runs from 120 to 1159 and y from 100 to 699, which
// leaves a margin of bare screen on every side.
const QRect patternPlace(120, 100, 1040, 600);

// Blocks until xdotool has exited, without running this program's event loop. The events it makes
// are therefore handled only in the wait that follows a call, not during the call.
void xdotool(const QStringList &arguments)
{
    EXPECT_EQ(QProcess::execute(QStringLiteral("xdotool"), arguments), 0) << arguments.join(u' ').toStdString();
}

// The whole screen as the X server shows it.
QImage rootWindow()
{
    // The result is in RGB32, the format newLayer converts to as well, so images from the two can
    // be compared with ==.
    const QString file = TestImages::freshFolder(QStringLiteral("root")) + QStringLiteral("/root.png");
    EXPECT_EQ(QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), file}), 0);
    QImage screen = QImage(file).convertToFormat(QImage::Format_RGB32);
    // import tags its PNG as sRGB; the pixels are what count.
    screen.setColorSpace(QColorSpace());
    return screen;
}

// The per-user folder for temporary files, for instance /tmp/kolvane-1000 for user 1000. The tests
// check that no capture leaves a file in it.
QString ourFolder()
{
    return QDir::tempPath() + QStringLiteral("/kolvane-") + QString::number(::getuid());
}

// Hidden and system entries are listed too, so a leftover shows whatever its name or kind. A
// folder that does not exist also gives an empty list, so emptiness alone does not prove that the
// folder was made.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

// Finds the overlay through Qt's active popup. The result is null when there is no popup, when the
// popup is another kind of widget, or when the overlay is already hidden.
AreaOverlay *shownOverlay()
{
    auto *overlay = dynamic_cast<AreaOverlay *>(QApplication::activePopupWidget());
    return overlay && overlay->isVisible() ? overlay : nullptr;
}

// Fixture for captures of a screen with known content. A test usually keeps rootWindow() as the
// reference, covers part of the pattern with a window of our own, notes the number of documents,
// and calls startCapture. It then steers the overlay with xdotool, waits for ended(), and compares
// newLayer() with the reference.
class CaptureUnderX11 : public AppFixture {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server";
        AppFixture::SetUp();
        // Set before the checks below that can fail, so TearDown also cleans up after a SetUp that
        // stopped halfway, but not after a skipped one.
        m_started = true;
        delegate().installMakers();
        delegate().installMainMenu();
        WindowTabs::shared().setAllowsTabbing(false);
        // Tabbing, the decode route and the portal's bus are settings that outlive the test, so
        // TearDown sets each of them back.
        m_previousRoute = DecodeRoute::install(&m_pool);
        // A session bus without a portal: the screens themselves are read.
        ASSERT_TRUE(m_bus.isRunning());
        PortalRequest::useBus(m_bus.connection());

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Without the scale factor the pattern program takes its four numbers as device pixels,
        // even when the tests themselves run at two pixels per point.
        environment.remove(QStringLiteral("QT_SCALE_FACTOR"));
        m_pattern.setProcessEnvironment(environment);
        m_pattern.start(QStringLiteral(KOLVANE_SCREEN_PATTERN),
                        {QString::number(patternPlace.x()), QString::number(patternPlace.y()),
                         QString::number(patternPlace.width()), QString::number(patternPlace.height())});
        ASSERT_TRUE(m_pattern.waitForStarted(5000));
        // The pattern program prints a line once it is up; a started process alone would not mean
        // that its window can be seen.
        ASSERT_TRUE(waitUntil([this] { return m_pattern.canReadLine(); }, 10000)) << "the pattern shows";
        // The pointer out of the way of what is compared.
        xdotool({QStringLiteral("mousemove"), QStringLiteral("1279"), QStringLiteral("799")});
        waitFor(200);
    }
    void TearDown() override
    {
        if (!m_started)
            return;
        // A test that stopped at a failed ASSERT can leave its overlay open, and it must be gone
        // before the next test looks for one.
        if (shownOverlay())
            shownOverlay()->close();
        turn();
        m_pattern.kill();
        m_pattern.waitForFinished(5000);
        PortalRequest::useBus(std::nullopt);
        // The route points at m_pool, a member of this fixture, so it has to be changed back
        // before the fixture is destroyed.
        DecodeRoute::install(m_previousRoute);
        WindowTabs::shared().setAllowsTabbing(true);
        AppFixture::TearDown();
    }

    // The command as the menu item with this tag sends it, up to the tool's start.
    void startCapture(int tag)
    {
        // In these tests tag 0 asks for an area, 1 for a window and 2 for the whole screen.
        const std::unique_ptr<QAction> item(CommandAction::make(QStringLiteral("captureScreen"), nullptr, tag));
        ASSERT_TRUE(CommandRouter::shared().validate(item.get()));
        CommandRouter::shared().perform(item.get());
        // The capture begins only after a delay that lets our windows leave the screen. The real
        // time is waited out first, so the X server has caught up, and then the fixture runs what
        // was put off by that delay.
        waitFor(ScreenCapture::hideDelayMs);
        runDelayed(ScreenCapture::hideDelayMs);
    }
    AreaOverlay *overlayUp()
    {
        EXPECT_TRUE(waitUntil([] { return shownOverlay() != nullptr; }, 5000)) << "the overlay is up";
        // The extra time lets the overlay be drawn and take its input before events are sent. It
        // is looked up anew afterwards, so the result is null if it closed in the meantime.
        waitFor(300);
        return shownOverlay();
    }
    // True once no capture is in progress, whether it was finished or cancelled; callers tell the
    // two apart by the number of documents.
    bool ended() { return waitUntil([] { return !ScreenCapture::captureInProgress(); }, 10000); }

    // The only layer of the picture opened last.
    QImage newLayer(qsizetype documentsBefore)
    {
        turn();
        // Exactly one document more than before is accepted. In every other case the image is
        // empty, so a caller that compares its size fails without a crash.
        if (controller->documents().size() != documentsBefore + 1)
            return {};
        auto *opened = qobject_cast<ImageDocument *>(controller->documents().last());
        EditorWindowController *shown = opened ? windowOf(opened) : nullptr;
        if (!shown || modelOf(shown).layers.size() != 1)
            return {};
        return modelOf(shown).layers.at(0)->backing().convertToFormat(QImage::Format_RGB32);
    }

    // Our window, over the right half of the pattern.
    WindowFrame *ourWindowOverThePattern()
    {
        EditorWindowController *window = untitledShown(QSize(500, 400));
        WindowFrame *frame = WindowTabs::shared().frameOf(window->window());
        // At one pixel per point this is (639, 140): the centre of the pattern's x range from 120
        // to 1159, and 40 below its top at 100. Blocks left of x 639 stay in view.
        frame->move(patternPlace.center().x(), patternPlace.top() + 40);
        frame->raise();
        frame->activateWindow();
        // Activation goes through the X server and comes back as an event, so it cannot be checked
        // right after the call.
        EXPECT_TRUE(waitUntil([frame] { return frame->isActiveWindow(); }, 5000));
        waitFor(300);
        return frame;
    }

private:
    QProcess m_pattern;
    PrivateSessionBus m_bus;
    DecoderPool m_pool;
    DecodeRoute *m_previousRoute = nullptr;
    bool m_started = false;
};

TEST_F(CaptureUnderX11, TheWholeScreenIsTheScreenWithoutOurWindows)
{
    // Taken before our window opens, so this is the picture that the capture has to match.
    const QImage before = rootWindow();
    ASSERT_EQ(before.size(), QSize(1280, 800));
    WindowFrame *frame = ourWindowOverThePattern();
    // Shows that our window really changes the screen; without this, a capture equal to `before`
    // would prove nothing.
    ASSERT_NE(rootWindow(), before) << "our window covers part of the pattern";
    const qsizetype documents = controller->documents().size();
    // With a single document open, last here and first after the capture are the same one, since
    // the captured picture is added behind it.
    const QImage ownLayer = modelOf(windowOf(qobject_cast<ImageDocument *>(controller->documents().last()))).layers.at(0)->backing();

    startCapture(2);
    ASSERT_TRUE(ended());
    const QImage taken = newLayer(documents);
    ASSERT_EQ(taken.size(), QSize(1280, 800));
    EXPECT_TRUE(taken == before) << "the pixels of the screen before our window opened";
    EXPECT_TRUE(frame->isVisible()) << "our window is back";
    EXPECT_TRUE(modelOf(windowOf(qobject_cast<ImageDocument *>(controller->documents().first()))).layers.at(0)->backing() == ownLayer)
        << "its document unchanged";
    EXPECT_TRUE(filesIn(ourFolder()).isEmpty());
    struct stat folder {};
    // lstat also proves that the folder exists, which the empty list above does not. It does not
    // follow a symbolic link, so a link in the folder's place is judged by its own mode.
    ASSERT_EQ(::lstat(QFile::encodeName(ourFolder()).constData(), &folder), 0);
    // The mask keeps the setuid, setgid and sticky bits, so the mode must be exactly 0700 with
    // none of them set.
    EXPECT_EQ(folder.st_mode & 07777, 0700u);
}

// Also run at two device pixels per point (the drag is in the server's device pixels there).
TEST_F(CaptureUnderX11, AnAreaDragTakesThosePixels)
{
    const QImage screen = rootWindow();
    ourWindowOverThePattern();
    // An unset variable reads as 0 and gives a ratio of 1.
    const double ratio = qEnvironmentVariableIntValue("QT_SCALE_FACTOR") > 1 ? 2 : 1;
    const struct {
        QPoint to;
        QSize pixels;
    } drags[] = {{QPoint(520, 390), QSize(320, 240)}, {QPoint(840, 630), QSize(640, 480)}};
    // Both drags start at (200, 150), and the size is the difference to the end point: 520 − 200 =
    // 320 by 390 − 150 = 240, and 840 − 200 = 640 by 630 − 150 = 480. The sizes are the same at
    // either ratio, as xdotool and the captured layer both count device pixels.
    for (const auto &drag : drags) {
        SCOPED_TRACE(drag.to.x());
        const qsizetype documents = controller->documents().size();
        startCapture(0);
        AreaOverlay *overlay = overlayUp();
        ASSERT_TRUE(overlay);
        EXPECT_EQ(overlay->devicePixelRatio(), ratio);
        xdotool({QStringLiteral("mousemove"), QStringLiteral("200"), QStringLiteral("150"), QStringLiteral("mousedown"), QStringLiteral("1")});
        waitFor(100);
        // A stop halfway, (360, 270) for the first drag, makes the overlay follow a moving pointer
        // instead of a single jump to the end.
        const QPoint middle = (QPoint(200, 150) + drag.to) / 2;
        xdotool({QStringLiteral("mousemove"), QString::number(middle.x()), QString::number(middle.y())});
        waitFor(100);
        xdotool({QStringLiteral("mousemove"), QString::number(drag.to.x()), QString::number(drag.to.y())});
        waitFor(300);
        const QString folder = qEnvironmentVariable("KOLVANE_SCREENSHOTS");
        // Saved while the button is still down, as the overlay is gone after the release.
        if (!folder.isEmpty() && drag.to.x() == 520)
            rootWindow().save(folder + QStringLiteral("/capture-area-overlay@%1x.png").arg(ratio));
        EXPECT_TRUE(ScreenCapture::captureInProgress());
        xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
        ASSERT_TRUE(ended());
        const QImage taken = newLayer(documents);
        ASSERT_EQ(taken.size(), drag.pixels) << (drag.pixels / ratio).width() << " points wide";
        // At a ratio of 1 the second area reaches x 839, past our window's left edge at 639, so
        // the pixels match only if our window was off the screen when they were taken.
        EXPECT_TRUE(taken == screen.copy(QRect(QPoint(200, 150), drag.pixels)));
        EXPECT_TRUE(filesIn(ourFolder()).isEmpty());
    }
}

TEST_F(CaptureUnderX11, EscapeOrARightClickCancelsAndAClickWithoutAreaKeepsWaiting)
{
    WindowFrame *frame = ourWindowOverThePattern();
    const struct {
        const char *name;
        QStringList cancel;
    } cases[] = {
        {"Escape", {QStringLiteral("key"), QStringLiteral("Escape")}},
        {"right click", {QStringLiteral("mousemove"), QStringLiteral("300"), QStringLiteral("300"), QStringLiteral("click"), QStringLiteral("3")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype documents = controller->documents().size();
        // Counts the beeps of this round; cancelling is a choice of the user, so it must stay
        // silent.
        ScopedBeepCounter beeps;
        startCapture(0);
        ASSERT_TRUE(overlayUp());
        EXPECT_FALSE(frame->isVisible());
        // A click without area, and the command again: the same overlay stays, nothing else starts.
        xdotool({QStringLiteral("mousemove"), QStringLiteral("400"), QStringLiteral("400"), QStringLiteral("click"), QStringLiteral("1")});
        // The click just sent has not been handled yet, as no event loop has run since. This
        // pointer is the overlay from before the click and before the repeated command, to be
        // compared after the wait.
        AreaOverlay *overlay = shownOverlay();
        const std::unique_ptr<QAction> again(CommandAction::make(QStringLiteral("captureScreen"), nullptr, 0));
        CommandRouter::shared().perform(again.get());
        // A second start would have put off its work by the hide delay, so an empty list means the
        // repeated command was ignored.
        EXPECT_TRUE(delayed.isEmpty());
        waitFor(300);
        EXPECT_TRUE(ScreenCapture::captureInProgress());
        EXPECT_EQ(shownOverlay(), overlay);
        xdotool(c.cancel);
        ASSERT_TRUE(ended());
        turn();
        EXPECT_TRUE(frame->isVisible());
        EXPECT_EQ(controller->documents().size(), documents);
        EXPECT_EQ(beeps.count(), 0);
        EXPECT_TRUE(filesIn(ourFolder()).isEmpty());
        EXPECT_FALSE(shownOverlay());
    }
    // Afterwards a capture works.
    const qsizetype documents = controller->documents().size();
    // A cancel that left the capture marked as in progress would block this one.
    startCapture(2);
    ASSERT_TRUE(ended());
    EXPECT_EQ(newLayer(documents).size(), QSize(1280, 800));
}

// Window…: the window of another program under the pointer is lit and a click takes its frame's
// pixels, as the screen shows them; two windows of the pattern program, one over the other.
TEST_F(CaptureUnderX11, AWindowCaptureLightsTheWindowUnderThePointerAndAClickTakesIt)
{
    // Lies wholly inside the first pattern and spans x 300 to 699, so at one pixel per point our
    // window, from x 639 on, covers part of it too.
    const QRect second(300, 200, 400, 300);
    QProcess other;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_SCALE_FACTOR"));
    other.setProcessEnvironment(environment);
    other.start(QStringLiteral(KOLVANE_SCREEN_PATTERN), {QString::number(second.x()), QString::number(second.y()),
                                                          QString::number(second.width()), QString::number(second.height())});
    ASSERT_TRUE(other.waitForStarted(5000));
    ASSERT_TRUE(waitUntil([&] { return other.canReadLine(); }, 10000)) << "the second pattern shows";
    waitFor(300);
    // Both patterns are up and our window is not, which is what the capture should see.
    const QImage screen = rootWindow();
    ourWindowOverThePattern();
    const struct {
        const char *name;
        QPoint pointer;
        QRect window;
    } cases[] = {
        {"the window on top", QPoint(320, 220), second},
        {"the window below it, where it shows", QPoint(150, 120), patternPlace},
    };
    // The point (320, 220) is inside both rectangles, so the upper window has to win. The point
    // (150, 120) is left of x 300 and above y 200, so only the lower window is there.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype documents = controller->documents().size();
        startCapture(1);
        AreaOverlay *overlay = overlayUp();
        ASSERT_TRUE(overlay);
        xdotool({QStringLiteral("mousemove"), QString::number(c.pointer.x()), QString::number(c.pointer.y())});
        // The overlay learns of the pointer through events, so the lit window is polled. It is an
        // optional, empty while no window is lit, and the overlay itself is looked up each time in
        // case it has closed.
        ASSERT_TRUE(waitUntil([&] { return shownOverlay() && shownOverlay()->litWindow() == c.window; }, 5000))
            << testing::PrintToString(shownOverlay() ? shownOverlay()->litWindow() : std::nullopt);
        if (c.window == second && !qEnvironmentVariableIsEmpty("KOLVANE_SCREENSHOTS"))
            rootWindow().save(qEnvironmentVariable("KOLVANE_SCREENSHOTS") + QStringLiteral("/capture-window-lit.png"));
        xdotool({QStringLiteral("click"), QStringLiteral("1")});
        ASSERT_TRUE(ended());
        const QImage taken = newLayer(documents);
        ASSERT_EQ(taken.size(), c.window.size());
        // For the lower window the expected pixels include the second pattern where it lies on
        // top, as they are cut from the screen.
        EXPECT_TRUE(taken == screen.copy(c.window)) << "the frame's pixels as the screen showed them";
    }
    other.kill();
    other.waitForFinished(5000);
}

// Tag 7 is expected to raise the overlay just as 0 and 1 do; only 2 takes the screen without
// asking. The overlay rounds end with Escape and must add no document.
TEST_F(CaptureUnderX11, TagsThroughTheRouter)
{
    ourWindowOverThePattern();
    const struct {
        int tag;
        bool overlay;
    } cases[] = {{0, true}, {7, true}, {1, true}, {2, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tag);
        const qsizetype documents = controller->documents().size();
        startCapture(c.tag);
        if (c.overlay) {
            ASSERT_TRUE(overlayUp());
            xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
            ASSERT_TRUE(ended());
            EXPECT_EQ(controller->documents().size(), documents);
        } else {
            ASSERT_TRUE(ended());
            EXPECT_FALSE(shownOverlay());
            EXPECT_EQ(newLayer(documents).size(), QSize(1280, 800));
        }
    }
}

TEST_F(CaptureUnderX11, WithASingleWindowTheProgramRunsOnAndTheWindowComesBack)
{
    const bool quitsOnLast = QApplication::quitOnLastWindowClosed();
    // With this on, Qt may quit once the last window is closed. Hiding our only window for the
    // capture must not count as that, so the test turns it on and later puts back the old value.
    QApplication::setQuitOnLastWindowClosed(true);
    int lastClosed = 0;
    const QMetaObject::Connection watch = QObject::connect(qApp, &QGuiApplication::lastWindowClosed, [&] { ++lastClosed; });
    WindowFrame *frame = ourWindowOverThePattern();
    startCapture(0);
    ASSERT_TRUE(overlayUp());
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(ended());
    // Leaves time for a late signal or quit to arrive before the counters are read.
    waitFor(300);
    QObject::disconnect(watch);
    QApplication::setQuitOnLastWindowClosed(quitsOnLast);
    EXPECT_EQ(lastClosed, 0);
    EXPECT_EQ(quits, 0);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(waitUntil([frame] { return frame->isActiveWindow(); }, 5000)) << "active again";
}

} // namespace
