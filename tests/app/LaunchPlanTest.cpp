// The launch gate and plan: what each start setting opens from what was remembered, the
// fallbacks to the welcome state, and taking a plan back for the preview service.
#include "AppFixture.h"

#include "documents/support/ScriptedPrompter.h"
#include "editor/status/EditorStatus.h"
#include "model/CanvasModel.h"
#include "objects/PhotoRef.h"
#include "objects/ToolSettings.h"
#include "platform/DefaultsStore.h"
#include "platform/Dispatch.h"
#include "platform/photos/PhotoLibrary.h"
#include "support/QtPrinters.h"
#include "support/TestImages.h"
#include "support/VideoFixtures.h"
#include "support/photos/PhotoFixtures.h"
#include "support/Waiting.h"
#include "viewer/MediaPlayback.h"
#include "editor/EditorWindowController.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Runs the launch gate inside the test process, with the start setting and the remembered items
// written by each test. Clock times are set or passed in and timers are run by hand, so the limits
// of two and six seconds cost no waiting.
class LaunchPlan : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        delegate().installMakers();
    }

    // An opening goes back and forth between workers and the main thread: finished work needs a
    // turn of the event loop, and that turn may queue more work. One wait and one turn would stop
    // halfway, so the pair is repeated ten times.
    static void settle()
    {
        for (int i = 0; i < 10; ++i) {
            Dispatch::waitUntilIdle(Dispatch::Priority::userInitiated, 20000);
            turn();
        }
    }
    // The store behind the tool settings, where the tests put the last picture and last opened
    // item that the plan is decided from.
    static DefaultsStore &defaults() { return *ToolSettings::sharedDefaults(); }
    QString picture(const QString &name)
    {
        // Names may carry a folder, as in "last/one.png"; it is made first so that the file can be
        // written into it.
        QDir().mkpath(QFileInfo(path(name)).absolutePath());
        return writeFile(name, encoded(TestImages::filled(30, 20, Qt::blue), QStringLiteral("public.png")));
    }
    // Runs the gate with the start setting, then lets openings finish.
    void startWith(StartWith start)
    {
        // The gate takes no argument and goes by the stored setting, so this has to come before
        // it.
        ToolSettings::shared()->setStartWith(start);
        AppDelegate::runLaunchGate();
        settle();
    }
    // Builds a new list on each call, so after a close the callers ask again and do not keep an
    // old one.
    QList<ImageDocument *> images() const
    {
        QList<ImageDocument *> out;
        for (Document *document : controller->documents())
            if (auto *image = qobject_cast<ImageDocument *>(document))
                out << image;
        return out;
    }
    // The one window of the launch is the welcome state: a first blank, viewing, on its card.
    void expectWelcome()
    {
        // A failed ASSERT leaves only this helper; the test that called it goes on with its next
        // line.
        ASSERT_EQ(images().size(), 1);
        ImageDocument *document = images().first();
        EXPECT_TRUE(document->isFirstBlank);
        EXPECT_TRUE(document->fileURL().isEmpty());
        EditorWindowController *window = windowOf(document);
        ASSERT_TRUE(window);
        EXPECT_TRUE(window->status().isWelcome());
        EXPECT_TRUE(window->status().viewing());
    }
};

TEST_F(LaunchPlan, BlankTurnsTheLassoIntoTheBrushAndKeepsThePencil)
{
    struct Case {
        Tool before, after;
    };
    // The hand turns into the brush as the lasso does, while the pencil shows that a drawing tool
    // is left alone.
    for (const Case c : {Case{Tool::lasso, Tool::brush}, Case{Tool::hand, Tool::brush}, Case{Tool::pencil, Tool::pencil}}) {
        SCOPED_TRACE(rawValue(c.before).toStdString());
        // Set again in each round, because the start before may have changed the tool.
        ToolSettings::shared()->setTool(c.before);
        startWith(StartWith::blank);
        ASSERT_EQ(images().size(), 1);
        // This flag and the viewing state below are what tell a blank start from the welcome
        // state, which also shows one empty document.
        EXPECT_FALSE(images().first()->isFirstBlank) << "a blank picture to edit";
        EXPECT_FALSE(windowOf(images().first())->status().viewing());
        EXPECT_EQ(ToolSettings::shared()->tool(), c.after);
        ASSERT_TRUE(AppDelegate::lastPlanRun);
        // The record is a pair: `first` is the time the plan ran, which other tests count from,
        // and `second` the start setting it ran with.
        EXPECT_EQ(AppDelegate::lastPlanRun->second, StartWith::blank);
        // The next round expects exactly one document, so this one has to be gone by then.
        images().first()->close();
        turn();
    }
}

TEST_F(LaunchPlan, LastPictureOpensTheLastPictureStillThereElseTheWelcomeState)
{
    const QString file = picture(QStringLiteral("last/one.png"));
    (void)defaults().setValue(QStringLiteral("LMLastPicture"), PlistValue(file));
    startWith(StartWith::lastPicture);
    ASSERT_EQ(images().size(), 1);
    EXPECT_EQ(images().first()->fileURL(), QUrl::fromLocalFile(file));
    images().first()->close();
    turn();

    // Made only for the second half, where the missing file must lead to the welcome state without
    // a message.
    ScriptedPrompter prompter;
    // The stored path stays as it is; only the file goes, as when a user deletes a picture between
    // two runs.
    QFile::remove(file);
    startWith(StartWith::lastPicture);
    expectWelcome();
    EXPECT_TRUE(prompter.alerts().isEmpty());
}

TEST_F(LaunchPlan, ALastPictureThatIsAVideoReopensPlaying)
{
    // The factory serves the whole process, so the previous one is kept and put back at the end of
    // the test.
    const VideoPlayback::Factory previous = VideoPlayback::setFactory(&MediaPlayback::make);
    const QString file = path(QStringLiteral("last/clip.mp4"));
    // QFile::copy makes no folders, so the target's folder has to exist first.
    QDir().mkpath(QFileInfo(file).path());
    ASSERT_TRUE(QFile::copy(VideoFixtures::path(VideoFixtures::Clip::grey30Mp4), file));
    (void)defaults().setValue(QStringLiteral("LMLastPicture"), PlistValue(file));
    startWith(StartWith::lastPicture);
    // A video is read off the main thread and may arrive after startWith has returned.
    ASSERT_TRUE(waitUntil([&] { return images().size() == 1; }, 10000));
    EditorWindowController *window = nullptr;
    for (WindowController *controller : images().first()->windowControllers())
        window = qobject_cast<EditorWindowController *>(controller);
    ASSERT_TRUE(window);
    // This shared pointer keeps the playback alive past the closing of its document, until the
    // test ends.
    const std::shared_ptr<VideoPlayback> playback = window->status().video();
    ASSERT_TRUE(playback);
    EXPECT_EQ(playback->source().url, QUrl::fromLocalFile(file));
    EXPECT_TRUE(waitUntil([&] { return playback->ready(); }, 10000));
    images().first()->close();
    turn();
    VideoPlayback::setFactory(previous);
}

TEST_F(LaunchPlan, LastFolderWithoutItsFolderOrWithoutPicturesIsTheWelcomeStateWithoutAnAlert)
{
    ScriptedPrompter prompter;
    const QString empty = path(QStringLiteral("empty"));
    QDir().mkpath(empty);
    // The folder is not empty, but it holds nothing that can be browsed as a picture.
    QFile notes(empty + QStringLiteral("/notes.txt"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("no pictures here");
    notes.close();
    // Two ways to fail: "gone" was never made, so the folder itself is missing; "empty" exists,
    // but neither "was.png" nor any other picture is in it.
    for (const QString &last : {path(QStringLiteral("gone/where.png")), empty + QStringLiteral("/was.png")}) {
        SCOPED_TRACE(last.toStdString());
        (void)defaults().setValue(QStringLiteral("LMLastPicture"), PlistValue(last));
        startWith(StartWith::lastFolder);
        expectWelcome();
        images().first()->close();
        turn();
    }
    // One prompter covers both rounds, so an alert in either would show here.
    EXPECT_TRUE(prompter.alerts().isEmpty());
}

TEST_F(LaunchPlan, LastFolderAfterAPhotoBrowsesTheOlderPicturesFolder)
{
    const QString older = picture(QStringLiteral("older/cat.png"));
    picture(QStringLiteral("older/dog.png"));
    (void)defaults().setValue(QStringLiteral("LMLastPicture"), PlistValue(older));
    (void)defaults().setValue(QStringLiteral("LMLastOpened"), PlistValue(PhotoRef{QStringLiteral("A1"), QStringLiteral("all")}.url().toString()));
    // The item opened last is a photo, which lies in no folder on disk, so the folder start has to
    // go by LMLastPicture.
    startWith(StartWith::lastFolder);
    ASSERT_EQ(images().size(), 1);
    const std::optional<QUrl> shown = images().first()->sourceURL();
    ASSERT_TRUE(shown);
    // Only the folder is compared; either of its two pictures may be the one shown.
    EXPECT_EQ(QFileInfo(shown->toLocalFile()).absolutePath(), QFileInfo(older).absolutePath());
    EXPECT_TRUE(windowOf(images().first())->status().viewing()) << "a folder is browsed in viewer mode";
}

TEST_F(LaunchPlan, TakenBackTwoSecondsAfterABlankOrAskStartUnlessEdited)
{
    for (StartWith start : {StartWith::blank, StartWith::ask}) {
        SCOPED_TRACE(rawValue(start).toStdString());
        // A plan can be taken back only within six seconds of the launch, so each round starts
        // that clock anew.
        AppDelegate::launchDate = QDateTime::currentDateTime();
        startWith(start);
        ASSERT_EQ(images().size(), 1);
        // The argument stands for the moment of the request: the plan's own time plus two seconds,
        // without waiting for them.
        AppDelegate::suppressStartPlan(AppDelegate::lastPlanRun->first.addSecs(2));
        turn();
        EXPECT_TRUE(images().isEmpty()) << "the untouched document closes";
        // A plan taken back is also forgotten, as if it had not run.
        EXPECT_FALSE(AppDelegate::lastPlanRun);
    }
    AppDelegate::launchDate = QDateTime::currentDateTime();
    startWith(StartWith::blank);
    // The new layer and the change count make this an edited document, the one difference from the
    // rounds above.
    images().first()->canvas()->newLayer();
    images().first()->updateChangeCount(ChangeType{});
    AppDelegate::suppressStartPlan(AppDelegate::lastPlanRun->first.addSecs(2));
    turn();
    EXPECT_EQ(images().size(), 1) << "an edited one stays";
}

TEST_F(LaunchPlan, APictureOpenedByThePlanStays)
{
    (void)defaults().setValue(QStringLiteral("LMLastPicture"), PlistValue(picture(QStringLiteral("keep.png"))));
    startWith(StartWith::lastPicture);
    ASSERT_EQ(images().size(), 1);
    // The same two seconds that close an untouched blank. This document has not been edited
    // either, but it came from a file, and that keeps it.
    AppDelegate::suppressStartPlan(AppDelegate::lastPlanRun->first.addSecs(2));
    turn();
    EXPECT_EQ(images().size(), 1);
}

TEST_F(LaunchPlan, SuppressedBeforeThePlanRanTheGateOpensNothingUntilSixSecondsHavePassed)
{
    // No plan has run yet, so there is nothing to close; the request is remembered for the gate
    // that is still to come.
    AppDelegate::suppressStartPlan(AppDelegate::launchDate.addMSecs(500));
    EXPECT_TRUE(AppDelegate::planSuppressed);
    // The fixture collects delayed calls and does not run them; runDelayed runs them at once.
    ASSERT_EQ(delayed.size(), 1);
    EXPECT_EQ(delayed.first().milliseconds, 6000);
    startWith(StartWith::blank);
    EXPECT_TRUE(images().isEmpty());
    EXPECT_FALSE(AppDelegate::lastPlanRun);

    // The gate clears the flag when it meets it, so it is set a second time to see the timer clear
    // it.
    AppDelegate::suppressStartPlan(AppDelegate::launchDate.addMSecs(900));
    runDelayed(6000);
    EXPECT_FALSE(AppDelegate::planSuppressed) << "cleared 6.0 s later";
    startWith(StartWith::blank);
    EXPECT_EQ(images().size(), 1) << "a later request runs the plan";
}

TEST_F(LaunchPlan, SixSecondsAfterLaunchNothingChanges)
{
    // The launch is moved into the past instead of waiting; exactly six seconds is already too
    // late.
    AppDelegate::launchDate = QDateTime::currentDateTime().addSecs(-6);
    startWith(StartWith::blank);
    ASSERT_EQ(images().size(), 1);
    // The plan ran only a moment ago, so it is the time since the launch, not since the plan, that
    // protects the document.
    AppDelegate::suppressStartPlan(QDateTime::currentDateTime());
    turn();
    EXPECT_EQ(images().size(), 1);
    EXPECT_TRUE(AppDelegate::lastPlanRun) << "untouched";
    EXPECT_FALSE(AppDelegate::planSuppressed);
    // With no plan on record, a request soon after the launch would suppress the next one; this
    // late it must not do that either.
    AppDelegate::lastPlanRun.reset();
    AppDelegate::suppressStartPlan(QDateTime::currentDateTime());
    EXPECT_FALSE(AppDelegate::planSuppressed);
}

TEST_F(LaunchPlan, TheDecisionTable)
{
    // The rows with a photo need access to the library; without it they would give the window
    // alone, as the next test shows.
    PhotoLibrary::setAuthorizationOverride(PhotoAuthorizationStatus::authorized);
    const QString file = picture(QStringLiteral("table/a.png"));
    const QString photo = PhotoRef{QStringLiteral("P9"), QStringLiteral("all")}.url().toString();
    struct Case {
        const char *name;
        StartWith start;
        // Left empty, the key is removed from the store, so the case runs as if nothing had been
        // remembered under it.
        std::optional<QString> lastPicture, lastOpened;
        int plan;  // index in the plan variant
    };
    // As the rows show, 0 is a file, 1 a photo, 2 a folder, 3 the library window, 4 a blank and 5
    // the welcome state. In "a photo" both keys are set and LMLastOpened wins; in "no last
    // picture" only LMLastOpened is set, and the folder start does not use it, giving 5.
    const QList<Case> cases{
        {"photos", StartWith::photos, file, {}, 3},
        {"blank", StartWith::blank, {}, {}, 4},
        {"ask", StartWith::ask, file, {}, 5},
        {"folder of the last picture", StartWith::lastFolder, file, photo, 2},
        {"no last picture", StartWith::lastFolder, {}, QUrl::fromLocalFile(file).toString(), 5},
        {"nothing remembered", StartWith::lastPicture, {}, {}, 5},
        {"a photo", StartWith::lastPicture, file, photo, 1},
        {"a file still there", StartWith::lastPicture, {}, QUrl::fromLocalFile(file).toString(), 0},
        {"a file gone", StartWith::lastPicture, {}, QUrl::fromLocalFile(path(QStringLiteral("no.png"))).toString(), 5},
        {"neither photo nor file", StartWith::lastPicture, {}, QStringLiteral("https://example.org/a.png"), 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both keys are written or removed for each row, so nothing is left over from the row
        // before.
        for (const auto &[key, value] : {std::pair(QStringLiteral("LMLastPicture"), c.lastPicture),
                                         std::pair(QStringLiteral("LMLastOpened"), c.lastOpened)})
            if (value)
                (void)defaults().setValue(key, PlistValue(*value));
            else
                (void)defaults().remove(key);
        // Only the decision is asked for and the gate does not run, so no documents have to be
        // closed between rows.
        EXPECT_EQ(int(AppDelegate::decideStartPlan(c.start).index()), c.plan);
    }
    PhotoLibrary::setAuthorizationOverride(std::nullopt);
}

// The last item a photo: the photo only while the library may be read and written; else the
// Photos Library window alone. The photos start never asks.
TEST_F(LaunchPlan, APhotoNeedsReadWriteAccessAndThePhotosStartNone)
{
    (void)defaults().setValue(QStringLiteral("LMLastOpened"),
                              PlistValue(PhotoRef{QStringLiteral("P9"), QStringLiteral("album-1")}.url().toString()));
    struct Case {
        PhotoAuthorizationStatus status;
        bool photo;
    };
    // Limited access counts as enough, just like full access; the other three states do not.
    const Case cases[] = {
        {PhotoAuthorizationStatus::notDetermined, false}, {PhotoAuthorizationStatus::restricted, false},
        {PhotoAuthorizationStatus::denied, false},        {PhotoAuthorizationStatus::authorized, true},
        {PhotoAuthorizationStatus::limited, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.status));
        PhotoLibrary::setAuthorizationOverride(c.status);
        const AppDelegate::Plan plan = AppDelegate::decideStartPlan(StartWith::lastPicture);
        if (c.photo) {
            // Has to be an ASSERT: std::get throws when the variant holds another plan.
            ASSERT_TRUE(std::holds_alternative<AppDelegate::PhotoPlan>(plan));
            // Compares the album too, which shows that both parts survive being stored as a URL
            // and read back.
            EXPECT_EQ(std::get<AppDelegate::PhotoPlan>(plan).photo, (PhotoRef{QStringLiteral("P9"), QStringLiteral("album-1")}));
        } else {
            EXPECT_TRUE(std::holds_alternative<AppDelegate::PhotosPlan>(plan));
        }
        // Asked under each status, so the photos start is seen to give the same plan even when
        // access is denied.
        EXPECT_TRUE(std::holds_alternative<AppDelegate::PhotosPlan>(AppDelegate::decideStartPlan(StartWith::photos)));
    }
    PhotoLibrary::setAuthorizationOverride(std::nullopt);
}

// Adds a real library in a fresh folder and stands in for the Photos Library window: the shell's
// two calls only record that they were made.
class PhotoLaunchPlan : public LaunchPlan {
protected:
    void SetUp() override
    {
        LaunchPlan::SetUp();
        prompter = std::make_unique<ScriptedPrompter>();
        fixture = PhotoFixtures::make(TestImages::freshFolder(QStringLiteral("launchLibrary")) +
                                      QStringLiteral("/Kolvane Library.photoslibrary"));
        // Passes a plain pointer while `fixture` keeps the library, so TearDown has to take it
        // back before the fixture goes.
        PhotoLibrary::setShared(fixture.library.get());
        // The Photos Library window, reached through the shell as the application fills it in.
        EditorShell shell = EditorShell::shared();
        // Only these two entries of the copied shell are replaced; the others stay as they were.
        // Both lambdas hold `this` and are good only while the fixture lives.
        shell.showPhotosLibrary = [this](const QString &asset, const QString &album) {
            shown.append({asset, album, int(images().size())});
        };
        shell.closePhotosLibrary = [this] { ++closes; };
        EditorShell::install(std::move(shell));
    }
    void TearDown() override
    {
        // Openings still under way finish first, so that their documents are in the list to be
        // closed. The library is taken away only after that, since until then a document may still
        // be using it.
        settle();
        PhotoLibrary::setAuthorizationOverride(std::nullopt);
        // Goes over a copy, because closing a document changes the controller's own list.
        for (Document *document : QList(controller->documents()))
            document->close();
        turn();
        PhotoLibrary::setShared(nullptr);
        prompter.reset();
        LaunchPlan::TearDown();
    }
    struct Shown {
        QString asset, album;
        // How many images were open when the window was asked for; 0 shows that the window came
        // before the photo.
        int documentsThen;
    };
    PhotoFixtures::Library fixture;
    std::unique_ptr<ScriptedPrompter> prompter;
    QList<Shown> shown;
    int closes = 0;
};

TEST_F(PhotoLaunchPlan, TheLastPhotoShowsTheLibraryWindowAtItThenOpensIt)
{
    const PhotoRef red{fixture.ids.value(QStringLiteral("Red.png")), fixture.summerAlbum};
    (void)defaults().setValue(QStringLiteral("LMLastOpened"), PlistValue(red.url().toString()));
    PhotoLibrary::setAuthorizationOverride(PhotoAuthorizationStatus::limited);
    startWith(StartWith::lastPicture);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first().asset, red.asset);
    EXPECT_EQ(shown.first().album, red.album);
    EXPECT_EQ(shown.first().documentsThen, 0) << "the window first, then the photo";
    // Reading the photo from the library may take longer than startWith waits.
    ASSERT_TRUE(waitUntil([&] { return images().size() == 1; }, 20000));
    ImageDocument *document = images().first();
    EXPECT_EQ(document->photo, red);
    EXPECT_EQ(document->displayName(), QStringLiteral("Red"));
    EditorWindowController *window = windowOf(document);
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->status().viewing());
    EXPECT_TRUE(prompter->alerts().isEmpty());
}

TEST_F(PhotoLaunchPlan, WithoutAccessOrWithThePhotosStartOnlyTheWindowShows)
{
    (void)defaults().setValue(
        QStringLiteral("LMLastOpened"),
        PlistValue(PhotoRef{fixture.ids.value(QStringLiteral("Red.png")), QStringLiteral("all")}.url().toString()));
    struct Case {
        const char *name;
        StartWith start;
        std::optional<PhotoAuthorizationStatus> status;
    };
    // The remembered photo does exist in the library, so in the first two rows only the missing
    // access can keep it from opening. The last row sets no override at all.
    const Case cases[] = {
        {"last picture, not asked yet", StartWith::lastPicture, PhotoAuthorizationStatus::notDetermined},
        {"last picture, denied", StartWith::lastPicture, PhotoAuthorizationStatus::denied},
        {"photos, denied", StartWith::photos, PhotoAuthorizationStatus::denied},
        {"photos", StartWith::photos, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The record grows through the whole test; emptied here, a size of 1 speaks for this row
        // alone.
        shown.clear();
        PhotoLibrary::setAuthorizationOverride(c.status);
        startWith(c.start);
        ASSERT_EQ(shown.size(), 1);
        // Empty names ask for the window without pointing it at a photo.
        EXPECT_EQ(shown.first().asset, QString());
        EXPECT_EQ(shown.first().album, QString());
        EXPECT_TRUE(images().isEmpty()) << "no photo, no welcome card";
    }
}

TEST_F(PhotoLaunchPlan, TakenBackThePhotosStartClosesTheWindowAndNoOtherStartDoes)
{
    struct Case {
        StartWith start;
        int afterMs;
        int closes;
    };
    // For a photos start at time T, a request at T + 2000 ms falls within six seconds of the
    // launch and closes the window once; at T + 6000 ms it is too late and the count stays 0.
    // Blank and ask are taken back in time as well, but they did not show the window.
    const Case cases[] = {
        {StartWith::photos, 2000, 1},
        {StartWith::photos, 6000, 0},
        {StartWith::blank, 2000, 0},
        {StartWith::ask, 2000, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(rawValue(c.start).toStdString() + " after " + std::to_string(c.afterMs));
        closes = 0;
        AppDelegate::launchDate = QDateTime::currentDateTime();
        startWith(c.start);
        ASSERT_TRUE(AppDelegate::lastPlanRun);
        AppDelegate::suppressStartPlan(AppDelegate::lastPlanRun->first.addMSecs(c.afterMs));
        turn();
        EXPECT_EQ(closes, c.closes);
        // The late request and the starts with documents may leave something open; the next row
        // begins with none.
        for (Document *document : QList(controller->documents()))
            document->close();
        turn();
        // A request that came too late leaves the record in place, and the next row's check that a
        // plan ran would then pass on the old one.
        AppDelegate::lastPlanRun.reset();
    }
}

} // namespace
