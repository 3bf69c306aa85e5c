// File ▸ Capture Screen through the desktop portal on a bus of the test's own, and the ways a
// capture cannot start. The real screen's road is in tests/app/capture (on an X server).
#include "AppFixture.h"

#include "app/ScreenCapture.h"
#include "documents/ImageDocument.h"
#include "documents/OpenProgress.h"
#include "model/CanvasModel.h"
#include "documents/support/ScriptedPrompter.h"
#include "platform/StandardFolders.h"
#include "platform/beep/SystemBeep.h"
#include "platform/capture/CaptureTool.h"
#include "platform/commands/CommandAction.h"
#include "platform/commands/CommandRouter.h"
#include "platform/decoding/DecoderPool.h"
#include "platform/portal/PortalRequest.h"
#include "platform/windows/WindowFrame.h"
#include "platform/windows/WindowTabs.h"
#include "support/FakeScreenshotPortal.h"
#include "support/PrivateSessionBus.h"
#include "support/StuckHelperPool.h"
#include "support/TestImages.h"
#include "support/Waiting.h"

#include <QAction>
#include <QDBusMessage>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QDir>
#include <QFile>
#include <QTest>

#include <cerrno>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace {

using Step = FakeScreenshotPortal::Step;

// Compared as the whole message list, so a second alert or a different text fails the test as
// well.
const QString failedMessage = QStringLiteral("The screenshot could not be taken.");

// Rebuilds the path from the temporary folder and the user id instead of asking StandardFolders,
// so the tests can put something else at that path before the app looks at it. For user 1000 under
// /tmp it is /tmp/kolvane-1000.
QString ourFolder()
{
    return QDir::tempPath() + QStringLiteral("/kolvane-") + QString::number(::getuid());
}

// Hidden and System are there so that dot files and dangling links are listed too. A folder that
// does not exist gives an empty list, so an empty result means no files, not that the folder is
// there.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

QVariantMap fileResult(const QString &path)
{
    return {{QStringLiteral("uri"), QUrl::fromLocalFile(path).toString()}};
}

// Points two process-wide settings, the bus used for portal requests and the decode route, at
// objects this fixture owns. Both must be put back in TearDown, which runs before the members are
// destroyed; otherwise later tests would be left with a bus and a pool that no longer exist.
class ScreenCaptureTest : public AppFixture {
protected:
    void SetUp() override
    {
        // The base fixture comes first, since the delegate and the window taken below rest on it.
        // A failed ASSERT in SetUp makes the test body be skipped, so the tests use portal and
        // window without checking them again.
        AppFixture::SetUp();
        delegate().installMakers();
        m_previousRoute = DecodeRoute::install(&m_pool);
        ASSERT_TRUE(bus.isRunning());
        portal = bus.startScreenshotPortal();
        ASSERT_NE(portal, nullptr);
        // Set before any capture is started, so that the requests go to the private bus and not to
        // the desktop's session bus.
        PortalRequest::useBus(bus.connection());
        window = untitledShown();
        ASSERT_TRUE(window);
    }
    void TearDown() override
    {
        // The reverse of SetUp: the portal's bus and the decode route are given back first, then
        // the base fixture closes down.
        PortalRequest::useBus(std::nullopt);
        DecodeRoute::install(m_previousRoute);
        AppFixture::TearDown();
    }

    // A capture through the command, as the menu item with this tag sends it, to its end.
    void capture(int tag)
    {
        // Runs one capture from command to end, so the portal's script, the files and the
        // prompter's answers must be ready before the call. Tests that need to act while the
        // portal is still waiting send the command themselves instead. An ASSERT that fails in
        // here leaves only this helper, not the test that called it.
        const std::unique_ptr<QAction> item(CommandAction::make(QStringLiteral("captureScreen"), nullptr, tag));
        ASSERT_TRUE(CommandRouter::shared().validate(item.get()));
        CommandRouter::shared().perform(item.get());
        ASSERT_TRUE(ScreenCapture::captureInProgress());
        EXPECT_FALSE(frame()->isVisible()) << "our windows step aside first";
        // The portal is not asked at once: the capture schedules its next step for after the
        // windows have gone, and the fixture runs that step here. Without this line the capture
        // would stay in progress and the wait below would run out.
        runDelayed(ScreenCapture::hideDelayMs);
        EXPECT_TRUE(waitUntil([] { return !ScreenCapture::captureInProgress(); }, 5000));
        turn();
    }

    // The first window's frame (later pictures may open as its tabs).
    QWidget *frame() const { return WindowTabs::shared().frameOf(window->window()); }
    // Tests compare this with a count taken just before the capture, because opened pictures stay
    // open and add up from case to case.
    qsizetype documents() const { return controller->documents().size(); }

    PrivateSessionBus bus;
    // Assigned again when a test lets the portal leave the bus and starts another, so a call count
    // taken from the old portal says nothing about the new one.
    FakeScreenshotPortal *portal = nullptr;
    EditorWindowController *window = nullptr;

private:
    DecoderPool m_pool;
    // The route that was installed before this test, kept so that TearDown can restore it.
    DecodeRoute *m_previousRoute = nullptr;
};

TEST_F(ScreenCaptureTest, EachTagAsksThePortalWithATokenAndInteractiveSaveForTheWholeScreen)
{
    // Tag 2 is the one that asks without interaction. Tag 7 stands for a number with no mode of
    // its own and must behave like tag 0, an area.
    const struct {
        int tag;
        bool interactive;
    } cases[] = {{0, true}, {1, true}, {2, false}, {7, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tag);
        // Response code 1 is a cancelled capture, so each pass ends without a file, a new document
        // or an alert; only the request matters here.
        portal->script = {Step{Step::Kind::response, 1, {}}};
        capture(c.tag);
        // Stops here if no call arrived, because last() must not be used on an empty list.
        ASSERT_FALSE(portal->calls.isEmpty());
        const FakeScreenshotPortal::Call call = portal->calls.last();
        EXPECT_EQ(call.method, QStringLiteral("Screenshot"));
        EXPECT_EQ(call.options.value(QStringLiteral("interactive")), QVariant(c.interactive));
        // The token's text is left open; it only has to be there.
        EXPECT_FALSE(call.options.value(QStringLiteral("handle_token")).toString().isEmpty());
    }
    EXPECT_EQ(portal->calls.size(), 4);
    EXPECT_EQ(captureModeForTag(0), CaptureMode::area);
    EXPECT_EQ(captureModeForTag(1), CaptureMode::window);
    EXPECT_EQ(captureModeForTag(2), CaptureMode::wholeScreen);
    EXPECT_EQ(captureModeForTag(7), CaptureMode::area);
}

// Runs a table of portal answers through the same capture and checks all the outcomes for each
// row: documents, beeps, alerts, the file the portal named and our own folder. A row that expects
// one outcome thereby also proves that the others did not happen.
TEST_F(ScreenCaptureTest, ThePortalsAnswers)
{
    const QImage picture = TestImages::filled(64, 40, QColor(30, 140, 200));
    const QString screenshots = TestImages::freshFolder(QStringLiteral("Screenshots"));
    const QString junk = QDir::tempPath() + QStringLiteral("/junk.png");
    // A missing file and a cancel end silently, bytes that do not decode give a beep, and a failed
    // request or an address that is not a local file gives the alert.
    enum class End { opens, nothing, beep, alert };
    // A step's values are its kind, the response code, the results, a delay in milliseconds and
    // whether the answer comes on another handle. The first two rows differ in where the file
    // lies: one in the temporary folder is removed after the capture, one in the user's
    // screenshots stays. The row with the junk file shows that removal does not depend on the
    // decode succeeding.
    const struct {
        const char *name;
        QString file;          // written before the capture: a PNG, or bytes that are no picture
        bool picture;
        Step step;
        End end;
        bool fileStays;
    } cases[] = {
        {"a PNG in the temporary folder", QDir::tempPath() + QStringLiteral("/shot.png"), true,
         Step{Step::Kind::response, 0, fileResult(QDir::tempPath() + QStringLiteral("/shot.png"))}, End::opens, false},
        {"a PNG in the user's screenshots", screenshots + QStringLiteral("/shot.png"), true,
         Step{Step::Kind::response, 0, fileResult(screenshots + QStringLiteral("/shot.png"))}, End::opens, true},
        {"on another handle", QDir::tempPath() + QStringLiteral("/other.png"), true,
         Step{Step::Kind::response, 0, fileResult(QDir::tempPath() + QStringLiteral("/other.png")), 20, true}, End::opens, false},
        {"bytes that are no picture", junk, false, Step{Step::Kind::response, 0, fileResult(junk)}, End::beep, false},
        {"a file that is not there", {}, false,
         Step{Step::Kind::response, 0, fileResult(QDir::tempPath() + QStringLiteral("/missing.png"))}, End::nothing, false},
        {"cancelled", {}, false, Step{Step::Kind::response, 1, {}}, End::nothing, false},
        {"failed", {}, false, Step{Step::Kind::response, 2, {}}, End::alert, false},
        {"an error reply", {}, false, Step{Step::Kind::error}, End::alert, false},
        {"no file URI", {}, false,
         Step{Step::Kind::response, 0, {{QStringLiteral("uri"), QStringLiteral("https://example.com/x.png")}}}, End::alert, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The file is closed at the end of this block, so its bytes are on disk before the capture
        // reads them.
        if (!c.file.isEmpty()) {
            QFile out(c.file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            if (c.picture)
                ASSERT_TRUE(picture.save(&out, "PNG"));
            else
                out.write("this is no picture at all\n");
        }
        const qsizetype before = documents();
        ScriptedPrompter prompter;
        // An answer is queued only for rows that expect an alert; the exact comparison of messages
        // below catches an alert in the other rows.
        if (c.end == End::alert)
            prompter.answer(0);
        ScopedBeepCounter beeps;
        portal->script = {c.step};
        capture(0);
        EXPECT_TRUE(frame()->isVisible()) << "the window is back";
        EXPECT_EQ(documents(), before + (c.end == End::opens ? 1 : 0));
        EXPECT_EQ(beeps.count(), c.end == End::beep ? 1 : 0);
        EXPECT_EQ(prompter.messages(), c.end == End::alert ? QStringList{failedMessage} : QStringList());
        if (c.end == End::alert) {
            EXPECT_FALSE(prompter.alerts().first().informativeText.isEmpty()) << "the reason";
        }
        // A new document is the last in the controller's list. The picture is one opaque colour
        // and PNG loses nothing, so size and pixel can be compared exactly; (10, 10) lies well
        // inside 64 by 40.
        if (c.end == End::opens) {
            auto *opened = qobject_cast<ImageDocument *>(controller->documents().last());
            ASSERT_TRUE(opened);
            EditorWindowController *shown = windowOf(opened);
            ASSERT_TRUE(shown);
            const QImage layer = modelOf(shown).layers.at(0)->backing();
            EXPECT_EQ(layer.size(), picture.size());
            EXPECT_EQ(layer.pixelColor(10, 10).rgb(), picture.pixelColor(10, 10).rgb());
            // The document must not take over the portal's path, since that file may already be
            // removed or may belong to the user's screenshots.
            EXPECT_FALSE(opened->fileURL().isValid()) << "untitled";
        }
        if (!c.file.isEmpty()) {
            EXPECT_EQ(QFile::exists(c.file), c.fileStays);
        }
        EXPECT_TRUE(filesIn(ourFolder()).isEmpty()) << "nothing left in our folder";
    }
}

// The two pictures have different sizes, 20 by 10 and 30 by 30, so the size of the opened layer
// tells whose answer was used.
TEST_F(ScreenCaptureTest, AForgedResponseChangesNothingAndThePortalsOwnOpensThePicture)
{
    const QString file = QDir::tempPath() + QStringLiteral("/real.png");
    ASSERT_TRUE(TestImages::filled(20, 10, Qt::red).save(file, "PNG"));
    const QString forgedFile = QDir::tempPath() + QStringLiteral("/forged.png");
    ASSERT_TRUE(TestImages::filled(30, 30, Qt::green).save(forgedFile, "PNG"));
    // The portal's own answer is held back for 500 ms. The forged one is sent as soon as the call
    // has arrived and given 200 ms, so at the check below only the forged answer can have come.
    portal->script = {Step{Step::Kind::response, 0, fileResult(file), 500}};
    const qsizetype before = documents();
    const std::unique_ptr<QAction> item(CommandAction::make(QStringLiteral("captureScreen"), nullptr, 2));
    CommandRouter::shared().perform(item.get());
    runDelayed(ScreenCapture::hideDelayMs);
    ASSERT_TRUE(waitUntil([&] { return !portal->calls.isEmpty(); }));
    // Path, interface and signal name are those of the real answer, with the handle taken from the
    // portal's recorded call. What differs is the sender, another connection on the same bus.
    QDBusMessage forged = QDBusMessage::createSignal(portal->calls.last().handle, QStringLiteral("org.freedesktop.portal.Request"),
                                                     QStringLiteral("Response"));
    // The cast matters: the response code travels as an unsigned 32-bit number, and a plain int
    // would give the signal another signature.
    forged << uint(0) << fileResult(forgedFile);
    ASSERT_TRUE(bus.otherPeer().send(forged));
    waitFor(200);
    EXPECT_TRUE(ScreenCapture::captureInProgress()) << "the forged answer was not heard";
    EXPECT_EQ(documents(), before);
    ASSERT_TRUE(waitUntil([] { return !ScreenCapture::captureInProgress(); }, 5000));
    turn();
    ASSERT_EQ(documents(), before + 1);
    const auto *opened = qobject_cast<ImageDocument *>(controller->documents().last());
    EXPECT_EQ(modelOf(windowOf(opened)).layers.at(0)->backing().size(), QSize(20, 10));
    // A file the app accepts from the temporary folder is removed after the capture, so its still
    // being there shows that the forged path was not acted on.
    EXPECT_TRUE(QFile::exists(forgedFile));
}

TEST_F(ScreenCaptureTest, AgainWhileACaptureRunsChangesNothingAndAPortalLeavingEndsIt)
{
    // The portal takes the call and drops off the bus 300 ms later without answering, which leaves
    // time to send the command a second time.
    portal->script = {Step{Step::Kind::leave, 0, {}, 300}};
    const std::unique_ptr<QAction> item(CommandAction::make(QStringLiteral("captureScreen"), nullptr, 0));
    CommandRouter::shared().perform(item.get());
    runDelayed(ScreenCapture::hideDelayMs);
    ASSERT_TRUE(waitUntil([&] { return portal->calls.size() == 1; }));
    CommandRouter::shared().perform(item.get());
    // A second capture would begin by scheduling its step after the hide delay, so an empty list
    // shows that the command was ignored.
    EXPECT_TRUE(delayed.isEmpty()) << "no second capture scheduled";
    ASSERT_TRUE(waitUntil([] { return !ScreenCapture::captureInProgress(); }, 5000));
    turn();
    EXPECT_TRUE(frame()->isVisible());
    EXPECT_EQ(portal->calls.size(), 1);

    // The portal back: the next capture works.
    portal = bus.startScreenshotPortal();
    ASSERT_NE(portal, nullptr);
    const QString file = QDir::tempPath() + QStringLiteral("/after.png");
    ASSERT_TRUE(TestImages::filled(12, 12, Qt::blue).save(file, "PNG"));
    portal->script = {Step{Step::Kind::response, 0, fileResult(file)}};
    const qsizetype before = documents();
    capture(0);
    EXPECT_EQ(documents(), before + 1);
}

// The temporary folder is shared with every user: anything but a private folder of ours at
// <temp>/kolvane-<uid> stops the capture with the alert, and nothing is written.
TEST_F(ScreenCaptureTest, AnUnsafeTemporaryFolderStopsTheCapture)
{
    const QString folder = ourFolder();
    const QString elsewhere = TestImages::freshFolder(QStringLiteral("elsewhere"));
    // Each row puts something at the folder's path that must be refused. The mode is set with
    // chmod after mkdir because the mode mkdir gives depends on the umask.
    const struct {
        const char *name;
        std::function<void()> make;
    } cases[] = {
        {"a link", [&] { ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(folder).constData()), 0); }},
        {"another mode", [&] { ASSERT_TRUE(QDir().mkdir(folder)); ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0); }},
        {"a file", [&] { QFile f(folder); ASSERT_TRUE(f.open(QIODevice::WriteOnly)); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the path before each row, as both mkdir and symlink fail when something is
        // already there. The first call deals with a folder, the second with a link or a plain
        // file.
        QDir(folder).removeRecursively();
        QFile::remove(folder);
        c.make();
        // No call is expected, yet a script is set: if the tool did run it would be cancelled at
        // once, and the call count below would show it.
        portal->script = {Step{Step::Kind::response, 1, {}}};
        ScriptedPrompter prompter;
        prompter.answer(0);
        const qsizetype calls = portal->calls.size();
        capture(2);
        EXPECT_EQ(prompter.messages(), QStringList{failedMessage});
        // The alert's reason must name the folder, so that the user knows which path stands in the
        // way.
        EXPECT_TRUE(prompter.alerts().first().informativeText.contains(folder));
        EXPECT_EQ(portal->calls.size(), calls) << "the tool never ran";
        EXPECT_TRUE(frame()->isVisible());
        EXPECT_TRUE(filesIn(elsewhere).isEmpty());
        // Here the link or file goes first. Removing recursively through a link would work on the
        // contents of the folder it points to.
        QFile::remove(folder);
        QDir(folder).removeRecursively();
    }
    // With the path clear again the folder can be had, so a refusal does not last beyond its
    // cause.
    ASSERT_TRUE(StandardFolders::temporaryFolder());
}

TEST_F(ScreenCaptureTest, WithoutAPortalOrAScreenToReadTheToolCannotStart)
{
    // A connection name that was never opened gives a QDBusConnection that is not connected, so
    // the request cannot be sent. TearDown resets the bus afterwards.
    PortalRequest::useBus(QDBusConnection(QStringLiteral("no bus")));
    ScriptedPrompter prompter;
    prompter.answer(0);
    ScopedBeepCounter beeps;
    const qsizetype before = documents();
    capture(2);
    EXPECT_EQ(prompter.messages(), QStringList{failedMessage});
    EXPECT_EQ(documents(), before);
    EXPECT_EQ(beeps.count(), 0);
    EXPECT_TRUE(frame()->isVisible());
    EXPECT_TRUE(filesIn(ourFolder()).isEmpty());
}

// A portal that takes the call and never answers: every way out of the wait closes the request,
// brings the windows back and leaves the next capture working.
TEST_F(ScreenCaptureTest, APortalThatNeverAnswersIsClosedByTheTimeLimitOrByEscape)
{
    // The limit in the alert is given in seconds, so 300 ms reads as 0.3. The second row keeps the
    // real limit for the whole screen and therefore takes about ten seconds.
    const struct {
        const char *name;
        int tag;
        int limitMs;  // 0: the real limit
        bool escape;
        const char *reason;  // in the alert; none: no alert
    } cases[] = {
        {"the time limit of an area", 0, 300, false, "did not answer within 0.3 seconds"},
        {"the whole screen's own limit", 2, 0, false, "did not answer within 10 seconds"},
        {"Escape while the chooser waits", 0, 0, true, nullptr},
        {"Escape while the whole screen waits", 2, 0, true, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CaptureTool::setTimeLimitForTesting(c.limitMs);
        ScriptedPrompter prompter;
        if (c.reason)
            prompter.answer(0);
        portal->script = {Step{Step::Kind::never}};
        const qsizetype calls = portal->calls.size();
        const std::unique_ptr<QAction> item(CommandAction::make(QStringLiteral("captureScreen"), nullptr, c.tag));
        CommandRouter::shared().perform(item.get());
        runDelayed(ScreenCapture::hideDelayMs);
        // Waits for the call before the handle is read, since the handle identifies this row's
        // request in the portal's list of closed ones.
        ASSERT_TRUE(waitUntil([&] { return portal->calls.size() == calls + 1; }));
        const QString handle = portal->calls.last().handle;
        // 100 ms is shorter than the smallest limit, 300 ms, so the capture must still be waiting
        // with its windows hidden.
        waitFor(100);
        EXPECT_TRUE(ScreenCapture::captureInProgress());
        EXPECT_FALSE(frame()->isVisible());
        // The key is sent to a frame that is hidden at this moment; Escape has to work although
        // none of the app's windows is on screen.
        if (c.escape)
            QTest::keyClick(frame(), Qt::Key_Escape);
        // 15 seconds leaves room for the real 10 second limit.
        ASSERT_TRUE(waitUntil([] { return !ScreenCapture::captureInProgress(); }, 15000));
        turn();
        EXPECT_TRUE(frame()->isVisible()) << "the windows are back";
        // Closing is a message over the bus and may reach the portal after the capture has already
        // ended here, so it is waited for.
        ASSERT_TRUE(waitUntil([&] { return portal->closed.contains(handle); }, 5000)) << "the request was closed";
        if (c.reason) {
            ASSERT_EQ(prompter.messages(), QStringList{failedMessage});
            EXPECT_TRUE(prompter.alerts().first().informativeText.contains(QLatin1String(c.reason)))
                << prompter.alerts().first().informativeText.toStdString();
        } else {
            EXPECT_TRUE(prompter.messages().isEmpty());
        }
    }
    // The limit is a static setting that outlasts the test, so it goes back to 0, the real limit.
    CaptureTool::setTimeLimitForTesting(0);
    const QString file = QDir::tempPath() + QStringLiteral("/after-wait.png");
    ASSERT_TRUE(TestImages::filled(12, 12, Qt::blue).save(file, "PNG"));
    portal->script = {Step{Step::Kind::response, 0, fileResult(file)}};
    const qsizetype before = documents();
    capture(0);
    EXPECT_EQ(documents(), before + 1) << "capture works again";
}

// Every way out of the wait for the portal, one by one: each brings back every window that
// stepped aside (an editor window, another window and a tool window of ours), leaves a window
// that was hidden before hidden, and ends the capture, so the next one starts.
TEST_F(ScreenCaptureTest, EveryWayOutOfTheWaitBringsBackEveryWindowThatSteppedAside)
{
    QWidget other;
    other.setWindowTitle(QStringLiteral("Other"));
    other.resize(300, 200);
    other.show();
    QWidget tool(nullptr, Qt::Tool);
    tool.resize(120, 100);
    tool.show();
    // Never shown. It catches a restore that simply shows every window instead of those the
    // capture hid.
    QWidget hiddenBefore;
    hiddenBefore.resize(100, 100);
    const QList<QWidget *> shown{frame(), &other, &tool};

    const QString file = QDir::tempPath() + QStringLiteral("/road.png");
    enum class Road { answer, errorAnswer, nameLost, timeLimit, escape };
    // Losing the portal's name counts as an end without an alert, like a cancel or Escape, while
    // an error answer, code 2 and the time limit each give one.
    const struct {
        const char *name;
        Road road;
        Step step;
        bool alert;
    } cases[] = {
        {"the portal's answer with a file", Road::answer, Step{Step::Kind::response, 0, fileResult(file)}, false},
        {"the portal's answer: cancelled", Road::answer, Step{Step::Kind::response, 1, {}}, false},
        {"the portal's answer: failed", Road::answer, Step{Step::Kind::response, 2, {}}, true},
        {"an error answer", Road::errorAnswer, Step{Step::Kind::error}, true},
        {"the portal's name lost on the bus", Road::nameLost, Step{Step::Kind::leave, 0, {}, 200}, false},
        {"the time limit", Road::timeLimit, Step{Step::Kind::never}, true},
        {"Escape in one of our windows", Road::escape, Step{Step::Kind::never}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Only the first row has results, so only there is the file needed; it is written just
        // before use.
        if (c.road == Road::answer && !c.step.results.isEmpty()) {
            ASSERT_TRUE(TestImages::filled(16, 16, Qt::green).save(file, "PNG"));
        }
        CaptureTool::setTimeLimitForTesting(c.road == Road::timeLimit ? 300 : 0);
        ScriptedPrompter prompter;
        if (c.alert)
            prompter.answer(0);
        portal->script = {c.step};
        // Read anew in each row, because the portal may have been replaced at the end of the one
        // before and then counts its own calls.
        const qsizetype calls = portal->calls.size();
        const std::unique_ptr<QAction> item(CommandAction::make(QStringLiteral("captureScreen"), nullptr, 0));
        CommandRouter::shared().perform(item.get());
        ASSERT_TRUE(ScreenCapture::captureInProgress());
        // The loop's window hides the fixture's member of the same name.
        for (QWidget *window : shown)
            EXPECT_FALSE(window->isVisible()) << qPrintable(window->windowTitle()) << " stepped aside";
        runDelayed(ScreenCapture::hideDelayMs);
        ASSERT_TRUE(waitUntil([&] { return portal->calls.size() == calls + 1; }));
        if (c.road == Road::escape) {
            waitFor(50);
            EXPECT_TRUE(ScreenCapture::captureInProgress());
            QTest::keyClick(frame(), Qt::Key_Escape);
        }
        ASSERT_TRUE(waitUntil([] { return !ScreenCapture::captureInProgress(); }, 10000));
        turn();
        for (QWidget *window : shown)
            EXPECT_TRUE(window->isVisible()) << qPrintable(window->windowTitle()) << " is back";
        EXPECT_FALSE(hiddenBefore.isVisible()) << "a window hidden before stays hidden";
        EXPECT_EQ(prompter.messages(), c.alert ? QStringList{failedMessage} : QStringList());
        // The portal that left does not come back by itself, and the rows after this one need one
        // on the bus.
        if (c.road == Road::nameLost) {
            portal = bus.startScreenshotPortal();
            ASSERT_NE(portal, nullptr);
        }
    }
    CaptureTool::setTimeLimitForTesting(0);
    portal->script = {Step{Step::Kind::response, 1, {}}};
    const qsizetype calls = portal->calls.size();
    capture(0);
    EXPECT_EQ(portal->calls.size(), calls + 1) << "the next capture asks the portal again";
}

// The captured file is decoded by a helper like any outside picture: a stuck helper leaves the
// window answering, the decode shows its progress and Cancel ends it and the helper; a file
// that is no picture still beeps once its decode is back.
TEST_F(ScreenCaptureTest, AStuckHelperLeavesTheWindowAnsweringAndCancelEndsTheCapturesDecode)
{
    // The decode must run in the background here, or the end of the capture would have to wait for
    // the stopped helper.
    controller->setReadsInBackground(true);
    // With a single helper in the pool, the one stopped here is the one the capture's decode will
    // meet.
    StuckHelperPool helpers(1);
    const pid_t helper = helpers.stopNextHelper();
    ASSERT_GT(helper, 0);

    const QImage picture = TestImages::filled(32, 24, QColor(200, 90, 10));
    const QString file = QDir::tempPath() + QStringLiteral("/stuck-shot.png");
    ASSERT_TRUE(picture.save(file, "PNG"));
    const qsizetype before = documents();
    {
        ScopedBeepCounter beeps;
        portal->script = {Step{Step::Kind::response, 0, fileResult(file)}};
        // Returns once the portal's part is over, while the decode is still pending, so the count
        // just below must be unchanged.
        capture(2);
        EXPECT_EQ(documents(), before) << "the capture's end did not wait for the helper";
        bool ran = false;
        // A zero timer fires only when the event loop gets its turn, so it shows that the main
        // thread is not blocked.
        QTimer::singleShot(0, qApp, [&ran] { ran = true; });
        EXPECT_TRUE(waitUntil([&] { return ran; }, 500)) << "the window goes on answering";
        OpenProgress *progress = nullptr;
        // The progress object may not exist yet, or may exist before its sheet is shown, so each
        // pass looks it up again and tests pointer, sheet and visibility in that order.
        ASSERT_TRUE(waitUntil([&] {
            progress = controller->findChild<OpenProgress *>();
            return progress && progress->sheet() && progress->sheet()->isVisible();
        }, 5000)) << "the decode shows its progress";
        EXPECT_EQ(progress->sheet()->findChild<QLabel *>(QStringLiteral("openProgressMessage"))->text(),
                  QStringLiteral("Opening “stuck-shot.png”…"));
        auto *buttons = progress->sheet()->findChild<QDialogButtonBox *>();
        ASSERT_TRUE(buttons);
        QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
        // Signal 0 delivers nothing and only asks whether the process exists. ESRCH comes once it
        // has ended and been reaped; a process that has ended but was not yet reaped would still
        // be found.
        EXPECT_TRUE(waitUntil([&] { return ::kill(helper, 0) != 0 && errno == ESRCH; }, 10000)) << "the helper was ended";
        // Gives a late result time to arrive, so that the two checks below would notice it.
        waitFor(100);
        EXPECT_EQ(documents(), before) << "a decode called off opens nothing";
        EXPECT_EQ(beeps.count(), 0) << "and does not beep";
    }

    // The same pool is used again after the cancel, so these rows also show that decoding goes on
    // once the stopped helper is gone.
    const struct {
        const char *name;
        bool picture;
    } cases[] = {{"a picture opens", true}, {"bytes that are no picture beep", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        if (c.picture)
            ASSERT_TRUE(picture.save(&out, "PNG"));
        else
            out.write("this is no picture at all\n");
        // Closed by hand because the object lives to the end of the loop body, and buffered bytes
        // would otherwise not be on disk when the capture reads the file.
        out.close();
        ScopedBeepCounter beeps;
        const qsizetype count = documents();
        portal->script = {Step{Step::Kind::response, 0, fileResult(file)}};
        capture(2);
        // Waits for either outcome, so a wrong one is reported by the checks below and not as a
        // time-out.
        ASSERT_TRUE(waitUntil([&] { return documents() > count || beeps.count() > 0; }, 20000));
        EXPECT_EQ(documents(), count + (c.picture ? 1 : 0));
        EXPECT_EQ(beeps.count(), c.picture ? 0 : 1);
        if (c.picture) {
            const auto *opened = qobject_cast<ImageDocument *>(controller->documents().last());
            ASSERT_TRUE(opened);
            EXPECT_EQ(modelOf(windowOf(opened)).layers.at(0)->backing().size(), picture.size());
        }
    }
}

// Calls the file writer directly, so neither the fixture nor a portal is needed.
TEST(CaptureFile, IsAnOwnerOnlyPNGAndNeverReplacesWhatIsThere)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("capture-file"));
    const QImage picture = TestImages::filled(48, 32, QColor(200, 60, 20));
    const QString made = folder + QStringLiteral("/made.png");
    ASSERT_TRUE(ScreenCapture::writeCaptureFile(made, picture));
    struct stat info {};
    // lstat does not follow a link, so the mode is that of the entry itself. The mask 07777 keeps
    // the special bits in the comparison too, which must be exactly 0600.
    ASSERT_EQ(::lstat(QFile::encodeName(made).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    // Both sides are brought to the same format first, since images that differ in format may
    // compare as unequal although they look the same.
    EXPECT_EQ(QImage(made).convertToFormat(QImage::Format_RGB32), picture.convertToFormat(QImage::Format_RGB32));

    const QString target = folder + QStringLiteral("/target");
    QFile targetFile(target);
    ASSERT_TRUE(targetFile.open(QIODevice::WriteOnly));
    targetFile.write("theirs");
    targetFile.close();
    const QString link = folder + QStringLiteral("/link.png");
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
    // This link points to a path that does not exist. A check that follows links would take the
    // name for free, and creating the file through it would make "nowhere".
    const QString dangling = folder + QStringLiteral("/dangling.png");
    ASSERT_EQ(::symlink(QFile::encodeName(folder + QStringLiteral("/nowhere")).constData(), QFile::encodeName(dangling).constData()), 0);
    // An existing file, a link to a file and a dangling link must each be refused, with the path
    // named in the error.
    for (const QString &path : {made, link, dangling}) {
        SCOPED_TRACE(path.toStdString());
        const Result<void> written = ScreenCapture::writeCaptureFile(path, picture);
        ASSERT_FALSE(written);
        EXPECT_TRUE(written.error().message.contains(path));
    }
    // Reads the link's target again: its bytes must be the ones written above, so the refused
    // write did not go through the link.
    ASSERT_TRUE(targetFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(targetFile.readAll(), QByteArray("theirs"));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/nowhere")));
}

} // namespace
