// Start-up in this process: the order of the launch steps, the files of the command line, the
// launch gate's place, the launch-finished flag and quitting when nothing could be opened.
#include "AppFixture.h"

#include "app/ServiceProvider.h"
#include "viewer/preview/PreviewPanel.h"

#include "documents/ImageDocument.h"
#include "documents/Recovery.h"
#include "documents/support/ScriptedPrompter.h"
#include "editor/status/EditorStatus.h"
#include "model/CanvasModel.h"
#include "objects/ToolSettings.h"
#include "platform/Dispatch.h"
#include "platform/decoding/DecoderPool.h"
#include "platform/decoding/HelperVideoReading.h"
#include "platform/media/VideoReading.h"
#include "support/StuckHelperPool.h"
#include "support/TestData.h"
#include "support/VideoFixtures.h"
#include "support/QtPrinters.h"
#include "support/TestImages.h"
#include "support/InProcessRoute.h"
#include "support/Waiting.h"
#include "viewer/FolderBrowser.h"

#include "documents/OpenProgress.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <signal.h>
#include <thread>
#include <vector>

namespace {

// A decoder pool installed as this process's route (and, for videos, its video reader) for one
// test. They go back only once nothing reads through them: the windows' read-ahead and the
// video reads run on workers that may still hold the pool after the test's last look.
class InstalledPool {
public:
    InstalledPool(DocumentController &documents, bool videos)
        : m_documents(documents), m_previous(DecodeRoute::install(&pool)), m_videos(videos)
    {
        if (m_videos)
            m_previousReading = VideoReading::install(std::make_shared<HelperVideoReading>(pool));
    }
    ~InstalledPool()
    {
        for (Document *document : QList(m_documents.documents()))
            document->close();
        FolderBrowser::waitForAllWork(20000);
        for (const Dispatch::Priority priority : {Dispatch::Priority::userInteractive, Dispatch::Priority::userInitiated,
                                                  Dispatch::Priority::utility, Dispatch::Priority::background})
            Dispatch::waitUntilIdle(priority, 20000);
        if (m_videos)
            VideoReading::install(m_previousReading);
        DecodeRoute::install(m_previous);
    }
    InstalledPool(const InstalledPool &) = delete;
    InstalledPool &operator=(const InstalledPool &) = delete;

    DecoderPool pool;

private:
    DocumentController &m_documents;
    DecodeRoute *m_previous;
    bool m_videos;
    std::shared_ptr<VideoReading> m_previousReading;
};

// The in-process route, counting the full decodes that reach it; installed for a test by a Scope.
struct CountingRoute : InProcessRoute {
    std::atomic<int> decodes{0};
    Result<DecodedPicture> decodePicture(const QByteArray &bytes, const DecodeOptions &options) override
    {
        ++decodes;
        return InProcessRoute::decodePicture(bytes, options);
    }
    static CountingRoute &shared()
    {
        static auto *counting = new CountingRoute;  // workers may still hold it after the test
        return *counting;
    }
    // Installs the shared one with nothing counted yet.
    struct Scope {
        DecodeRoute *previous = (shared().decodes = 0, DecodeRoute::install(&shared()));
        ~Scope()
        {
            Dispatch::waitUntilIdle(Dispatch::Priority::userInitiated, 20000);
            Dispatch::waitUntilIdle(Dispatch::Priority::userInteractive, 20000);
            DecodeRoute::install(previous);
        }
    };
};

// Notes what reaches it and when.
class RecordingController : public PictureController {
public:
    using PictureController::PictureController;
    QStringList *log = nullptr;
    void openDocumentWithContentsOfURL(const QUrl &url, bool display, OpenCompletion completion) override
    {
        if (log)
            *log << QStringLiteral("open %1 display=%2 origin=%3 delegate=%4")
                        .arg(url.fileName())
                        .arg(display)
                        .arg(requestOrigin() == RequestOrigin::outside ? QStringLiteral("outside") : QStringLiteral("inside"))
                        .arg(AppDelegate::shared() ? QStringLiteral("yes") : QStringLiteral("no"));
        PictureController::openDocumentWithContentsOfURL(url, display, std::move(completion));
    }
};

class Launch : public AppFixture {
protected:
    QUrl picture(const QString &name, QColor colour = Qt::red)
    {
        return QUrl::fromLocalFile(writeFile(name, encoded(TestImages::filled(40, 30, colour), QStringLiteral("public.png"))));
    }
};

TEST_F(Launch, WillFinishThenTheFilesFromOutsideThenDidFinish)
{
    QStringList log;
    auto recording = std::make_unique<RecordingController>(store.get());
    recording->log = &log;
    RecordingController *made = recording.get();
    useController(std::move(recording));
    const QUrl a = picture(QStringLiteral("a.png")), b = picture(QStringLiteral("b.png"), Qt::blue);

    AppDelegate &app = delegate();
    QObject::connect(&app, &AppDelegate::launchWillFinish, [&] { log << QStringLiteral("will-finish"); });
    QObject::connect(&app, &AppDelegate::launchDidFinish, [&] { log << QStringLiteral("did-finish"); });
    app.launch({a, b});
    EXPECT_EQ(log, QStringList({QStringLiteral("will-finish"), QStringLiteral("open a.png display=1 origin=outside delegate=yes"),
                                QStringLiteral("open b.png display=1 origin=outside delegate=yes")}))
        << "did-finish waits for the event loop";
    turn();
    EXPECT_EQ(log.last(), QStringLiteral("did-finish"));
    EXPECT_EQ(DocumentController::shared(), made);
    EXPECT_EQ(PictureController::shared(), made);
    EXPECT_EQ(made->requestOrigin(), PictureController::RequestOrigin::inside) << "outside only around the opens";
    ASSERT_EQ(made->documents().size(), 2);
    EXPECT_TRUE(made->hasDocumentWindow());
    EXPECT_FALSE(AppDelegate::lastPlanRun) << "a launch with files runs no gate";
    EXPECT_FALSE(quitStatus);
}

TEST_F(Launch, WithoutFilesTheGateRunsTheStartPlanOnTheFirstTurn)
{
    AppDelegate &app = delegate();
    app.launch({});
    EXPECT_TRUE(controller->documents().isEmpty());
    EXPECT_FALSE(pictures().hasDocumentWindow());
    turn();
    ASSERT_TRUE(AppDelegate::lastPlanRun);
    EXPECT_EQ(AppDelegate::lastPlanRun->second, StartWith::ask);
    ASSERT_EQ(controller->documents().size(), 1);
    EXPECT_TRUE(qobject_cast<ImageDocument *>(controller->documents().first())->isFirstBlank);
    EXPECT_FALSE(quitStatus);
}

TEST_F(Launch, TheUntitledRequestAnswersTrueEvenWhenNothingOpens)
{
    AppDelegate::planSuppressed = true;
    EXPECT_TRUE(delegate().applicationOpenUntitledFile());
    EXPECT_TRUE(controller->documents().isEmpty());
    EXPECT_FALSE(AppDelegate::planSuppressed) << "the gate clears it";
}

TEST_F(Launch, LaunchFinishedTurnsTrueOnItsOneSecondTimer)
{
    launch({picture(QStringLiteral("a.png"))});
    ASSERT_TRUE(delegate().hasFinishedLaunching());
    EXPECT_FALSE(AppDelegate::launchFinished);
    ASSERT_EQ(delayed.size(), 1);
    EXPECT_EQ(delayed.first().milliseconds, 1000);
    runDelayed(1000);
    EXPECT_TRUE(AppDelegate::launchFinished);
}

// The picture the program was started with is decoded while it starts. A helper stuck on that
// decode holds its open as it would any other open: the open shows its progress, and Cancel
// ends the open and that helper.
TEST_F(Launch, AStuckHelperOnTheStartsPictureShowsTheOpensProgressAndCancelEndsItAndTheHelper)
{
    StuckHelperPool helpers(1);
    controller->setReadsInBackground(true);
    const pid_t helper = helpers.stopNextHelper();
    ASSERT_GT(helper, 0);

    const QUrl url = picture(QStringLiteral("held.png"));
    delegate().launch({url});
    // The open's worker reaches the start's decode before the first turn lets go of one that
    // nobody took.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    turn();
    OpenProgress *progress = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        progress = controller->openProgress(url);
        return progress && progress->sheet()->isVisible();
    }, 5000)) << "the open shows its progress";
    auto *buttons = progress->sheet()->findChild<QDialogButtonBox *>();
    ASSERT_TRUE(buttons);
    QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    EXPECT_FALSE(controller->isOpening(url)) << "Cancel ends the open at once";
    EXPECT_TRUE(waitUntil([&] { return ::kill(helper, 0) != 0 && errno == ESRCH; }, 10000)) << "and the stuck helper";
    EXPECT_TRUE(controller->documents().isEmpty());
}

// The picture the program was started with is decoded once, while the program starts, also
// when the open's worker comes to take that decode only after the launch's first turn.
TEST_F(Launch, TheStartsPictureIsDecodedOnceWhenItsOpenComesAfterTheFirstTurn)
{
    const CountingRoute::Scope route;
    CountingRoute &counting = CountingRoute::shared();
    controller->setReadsInBackground(true);
    // Every worker the open reads on is busy until the first turn is over.
    auto release = std::make_shared<Latch>();
    for (int i = 0; i < QThread::idealThreadCount(); ++i)
        Dispatch::async(Dispatch::Priority::userInitiated, [release] { release->wait(); });
    const QUrl url = picture(QStringLiteral("started.png"));
    launch({url});
    ASSERT_TRUE(delegate().hasFinishedLaunching());
    release->signal();
    ASSERT_TRUE(waitUntil([&] { return !controller->documents().isEmpty(); }, 10000));
    EXPECT_EQ(counting.decodes.load(), 1) << "the open took the decode made while the program started";
}

// A preview shows a thumbnail: its start decodes nothing of the picture in full beside it.
TEST_F(Launch, APreviewStartDecodesNoneOfItsPictureInFull)
{
    const CountingRoute::Scope route;
    CountingRoute &counting = CountingRoute::shared();
    const QUrl url = picture(QStringLiteral("previewed.png"));
    launch({url}, ServiceProvider::request(QStringLiteral("preview"), {url}));
    turn();
    ASSERT_TRUE(PreviewPanel::currentModel());
    ASSERT_TRUE(waitUntil([] { return !PreviewPanel::currentModel()->image().isNull(); }, 10000));
    Dispatch::waitUntilIdle(Dispatch::Priority::userInteractive, 20000);
    EXPECT_EQ(counting.decodes.load(), 0);
    EXPECT_TRUE(controller->documents().isEmpty());
    PreviewPanel::close();
}

TEST_F(Launch, AMissingFileAloneShowsItsErrorAndThenQuitsWithZero)
{
    ScriptedPrompter prompter;
    prompter.answer(0);
    prompter.duringAlert = [this](const Alert &) { EXPECT_FALSE(quitStatus) << "the alert comes first"; };
    launch({QUrl::fromLocalFile(path(QStringLiteral("gone.png")))});
    ASSERT_EQ(prompter.alerts().size(), 1);
    EXPECT_TRUE(prompter.alerts().first().message.contains(QStringLiteral("gone.png"))) << prompter.alerts().first().message.toStdString();
    EXPECT_EQ(quitStatus, 0);
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(AppDelegate::lastPlanRun) << "no gate";
}

TEST_F(Launch, ATruncatedPictureAloneNamesItselfInItsErrorAndLeavesTheFileAsItWas)
{
    const QByteArray cut = encoded(TestImages::filled(40, 30, Qt::red), QStringLiteral("public.png")).left(60);
    const QString file = writeFile(QStringLiteral("cut.png"), cut);
    ScriptedPrompter prompter;
    prompter.answer(0);
    launch({QUrl::fromLocalFile(file)});
    ASSERT_EQ(prompter.alerts().size(), 1);
    EXPECT_EQ(prompter.alerts().first().message, "The file “cut.png” couldn’t be opened because it isn’t in the correct format.");
    EXPECT_EQ(quitStatus, 0);
    QFile kept(file);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), cut);
}

// A HEIC file on which libheif stops its process on an assertion: read in this process, it
// would end the test program; through the decoder pool it costs a helper and gives an alert.
TEST_F(Launch, AFileTheDecoderAbortsOnShowsItsAlertAndThisProcessGoesOn)
{
    QFile source(QStringLiteral(KOLVANE_DECODING_TEST_DATA "/heif-abort.heic"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QString file = writeFile(QStringLiteral("heif-abort.heic"), source.readAll());
    const InstalledPool installed(*controller, false);
    ScriptedPrompter prompter;
    prompter.answer(0);
    launch({picture(QStringLiteral("good.png")), QUrl::fromLocalFile(file)});
    ASSERT_EQ(prompter.alerts().size(), 1);
    EXPECT_EQ(prompter.alerts().first().message,
              "The file “heif-abort.heic” couldn’t be opened because it couldn’t be read safely.");
    ASSERT_EQ(controller->documents().size(), 1);
    EXPECT_EQ(controller->documents().first()->fileURL().fileName(), QStringLiteral("good.png"));
    EXPECT_FALSE(quitStatus);
}

// Videos from outside are read by the decoder helpers too: a damaged one gives its alert, a
// good one beside it opens, measured and given its poster there.
TEST_F(Launch, VideosAreReadInTheDecoderHelpersAndADamagedOneShowsItsAlert)
{
    QFile damaged(TestData::folder(QStringLiteral("video")) + QStringLiteral("/random-bytes.mp4"));
    ASSERT_TRUE(damaged.open(QIODevice::ReadOnly));
    const QString bad = writeFile(QStringLiteral("random-bytes.mp4"), damaged.readAll());
    QFile clip(VideoFixtures::path(VideoFixtures::Clip::grey30Mp4));
    ASSERT_TRUE(clip.open(QIODevice::ReadOnly));
    const QString good = writeFile(QStringLiteral("clip.mp4"), clip.readAll());
    InstalledPool installed(*controller, true);
    ScriptedPrompter prompter;
    prompter.answer(0);
    launch({QUrl::fromLocalFile(good), QUrl::fromLocalFile(bad)});
    // Videos are read off the main thread; their windows and alerts come after the launch.
    ASSERT_TRUE(waitUntil([&] { return prompter.alerts().size() == 1 && controller->documents().size() == 1; }, 20000));
    ASSERT_EQ(prompter.alerts().size(), 1);
    EXPECT_EQ(prompter.alerts().first().message,
              "The file “random-bytes.mp4” couldn’t be opened because it isn’t in the correct format.");
    ASSERT_EQ(controller->documents().size(), 1);
    const auto *document = qobject_cast<ImageDocument *>(controller->documents().first());
    ASSERT_TRUE(document && document->video);
    EXPECT_EQ(document->video->url.fileName(), QStringLiteral("clip.mp4"));
    EXPECT_EQ(document->video->size, QSizeF(320, 240));
    EXPECT_GE(installed.pool.startedCount(), 1);
    EXPECT_FALSE(quitStatus);
}

TEST_F(Launch, AGoodFileBesideAMissingOneStays)
{
    ScriptedPrompter prompter;
    prompter.answer(0);
    launch({picture(QStringLiteral("good.png")), QUrl::fromLocalFile(path(QStringLiteral("gone.png")))});
    EXPECT_EQ(prompter.alerts().size(), 1);
    ASSERT_EQ(controller->documents().size(), 1);
    EXPECT_EQ(controller->documents().first()->fileURL().fileName(), QStringLiteral("good.png"));
    EXPECT_FALSE(quitStatus);
}

// What a file manager's "Open With" on a folder starts: the folder is browsed from its first
// picture, in viewer mode whatever the start-in-viewer setting says.
TEST_F(Launch, AFolderIsBrowsedFromItsFirstPictureInViewerMode)
{
    ToolSettings &settings = *ToolSettings::shared();
    const bool startInViewer = settings.startInViewer();
    settings.setStartInViewer(false);
    ScriptedPrompter prompter; // any alert fails the test
    launch({QUrl::fromLocalFile(pictureFolder(QStringLiteral("trip"), {"b.png", "a.png", "c.png"}))});
    EditorWindowController *window = browsedWindow(QStringLiteral("a.png"));
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->status().viewing());
    EXPECT_EQ(window->status().place(), (EditorStatus::Place{1, 3}));
    EXPECT_EQ(controller->documents().size(), 1);
    EXPECT_FALSE(quitStatus) << "its window keeps the program running";
    settings.setStartInViewer(startInViewer);
}

TEST_F(Launch, AnEmptyFolderAloneSaysSoAndThenQuitsWithZero)
{
    ScriptedPrompter prompter;
    prompter.answer(0);
    prompter.duringAlert = [this](const Alert &) { EXPECT_FALSE(quitStatus) << "the alert comes first"; };
    launch({QUrl::fromLocalFile(pictureFolder(QStringLiteral("trip"), {}))});
    EXPECT_TRUE(waitUntil([&] {
        Dispatch::waitUntilIdle(Dispatch::Priority::userInitiated, 100);
        return quitStatus.has_value();
    }, 20000));
    EXPECT_EQ(prompter.messages(), QStringList{QStringLiteral("There are no pictures in \u201Ctrip\u201D.")});
    EXPECT_EQ(quitStatus, 0);
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(controller->documents().isEmpty());
}

TEST_F(Launch, StoppingAtQuitDeletesTheRecoveryCopiesOfThisRun)
{
    launch({picture(QStringLiteral("a.png"))});
    auto *document = qobject_cast<ImageDocument *>(controller->documents().first());
    ASSERT_TRUE(document);
    document->canvas()->newLayer();
    document->updateChangeCount(ChangeType{});
    recovery->copyIfNeeded(document);
    recovery->queue().waitUntilIdle();
    const QString copy = recovery->packagePath(document->recoveryID);
    ASSERT_TRUE(QFile::exists(copy));
    delegate().applicationWillTerminate();
    EXPECT_FALSE(QFile::exists(copy));
}

} // namespace
