// Where each open goes, in one copy of the program: the same tab, a separate copy, Open
// Another, and what other copies send (over the real socket, from a second arrangement in this
// process standing for the other copy).
#include "AppFixture.h"
#include "StarterRecorder.h"

#include "documents/support/ScriptedPrompter.h"
#include "editor/status/EditorStatus.h"
#include "model/CanvasModel.h"
#include "objects/ToolSettings.h"
#include "platform/commands/CommandAction.h"
#include "platform/commands/CommandRouter.h"
#include "platform/instance/SingleInstance.h"
#include "platform/windows/WindowFrame.h"
#include "platform/windows/WindowTabs.h"
#include "support/TestImages.h"
#include "support/Waiting.h"

#include <QAction>
#include <QCoreApplication>
#include <QTest>

namespace {

// What the completion of an open reported. The count tells an open answered once from one answered
// twice or, at 0, not yet answered.
struct Opened {
    int calls = 0;
    Document *document = nullptr;
    bool alreadyOpen = false;
    std::optional<Error> error;
};

class RoutingTest : public AppFixture {
protected:
    // The settings are shared by the whole process, so the tests start from known values: multiple
    // instances on, opening in a new tab, new windows in this copy.
    void SetUp() override
    {
        AppFixture::SetUp();
        settings().setMultipleInstances(true);
        settings().setOpenIn(OpenIn::newTab);
        settings().setNewWindowIn(NewWindowIn::sameApp);
    }
    // Runs even when a failed ASSERT has left the test early, so a changed setting does not reach
    // the next test. The settings go back before the base class takes its own arrangement down.
    void TearDown() override
    {
        settings().setMultipleInstances(true);
        settings().setOpenIn(OpenIn::newTab);
        settings().setNewWindowIn(NewWindowIn::sameApp);
        AppFixture::TearDown();
    }

    static ToolSettings &settings() { return *ToolSettings::shared(); }

    // The default of 30 by 15 differs from the 64 by 48 of the windows made by window(), so a
    // window's size tells which picture it shows.
    QUrl picture(const QString &name, QSize size = QSize(30, 15))
    {
        return QUrl::fromLocalFile(writeFile(name, encoded(TestImages::filled(size.width(), size.height(), Qt::magenta),
                                                           QStringLiteral("public.png"))));
    }
    // Routes one open and returns what was reported within a turn. The callback holds a reference
    // to a local, so this suits only opens that are answered before the return; the test with a
    // worker keeps its result in a shared pointer instead.
    Opened route(const QUrl &url, bool display = true)
    {
        Opened opened;
        pictures().routeOpen(url, display, [&opened](Document *document, bool alreadyOpen, const std::optional<Error> &error) {
            ++opened.calls;
            opened.document = document;
            opened.alreadyOpen = alreadyOpen;
            opened.error = error;
        });
        turn();
        return opened;
    }
    // The name comes from the colour without its leading #, so Qt::green gives "shown-00ff00.png"
    // and windows of different colours have different files.
    EditorWindowController *window(QColor colour)
    {
        return openShown(QStringLiteral("shown-%1.png").arg(colour.name().mid(1)), TestImages::filled(64, 48, colour));
    }
    static QSize sizeOf(const EditorWindowController *w) { return QSize(modelOf(w).width, modelOf(w).height); }
    // The other copy of the program: connected to this one's arrangement.
    std::unique_ptr<SingleInstance> otherCopy()
    {
        auto copy = std::make_unique<SingleInstance>(SingleInstance::Receiver{});
        // Secondary only if a primary is already listening, so a test sets up the single instance
        // of its own controller before calling this.
        EXPECT_EQ(copy->start(), SingleInstance::Role::secondary);
        return copy;
    }
};

TEST_F(RoutingTest, SameTabShowsTheFileInTheFrontMostUntouchedWindow)
{
    EditorWindowController *back = window(Qt::red);
    EditorWindowController *front = window(Qt::green);
    ASSERT_TRUE(back && front);
    settings().setOpenIn(OpenIn::sameTab);
    const QUrl url = picture(QStringLiteral("next.png"));

    const Opened opened = route(url);
    EXPECT_EQ(opened.calls, 1);
    // The answer names the document of the reused window, and the count of 2 below shows that none
    // was added.
    EXPECT_EQ(opened.document, front->imageDocument());
    EXPECT_FALSE(opened.alreadyOpen);
    EXPECT_FALSE(opened.error);
    EXPECT_EQ(sizeOf(front), QSize(30, 15)) << "the front window shows the new picture";
    EXPECT_EQ(sizeOf(back), QSize(64, 48));
    EXPECT_EQ(controller->documents().size(), 2);
    EXPECT_TRUE(controller->recentDocumentURLs().contains(url));
    EXPECT_EQ(WindowTabs::shared().windows().first(), front->window());

    // The back one, once it is in front, is the one reused.
    show(back);
    // A third size, 12 by 8, so that neither the 64 by 48 the window had nor the 30 by 15 of the
    // other window can pass for it.
    route(picture(QStringLiteral("later.png"), QSize(12, 8)));
    EXPECT_EQ(sizeOf(back), QSize(12, 8));
}

TEST_F(RoutingTest, SameTabOpensANewDocumentWhenNoWindowIsUntouchedOrDisplayIsOff)
{
    EditorWindowController *front = window(Qt::green);
    ASSERT_TRUE(front);
    settings().setOpenIn(OpenIn::sameTab);

    // The front window is untouched and could be reused, so display being off is the only reason
    // for a second document.
    Opened opened = route(picture(QStringLiteral("hidden.png")), false);
    EXPECT_EQ(controller->documents().size(), 2) << "display off goes straight to the document architecture";
    EXPECT_NE(opened.document, front->imageDocument());
    EXPECT_EQ(sizeOf(front), QSize(64, 48));
    // Back to one document, so that a count of 2 further down again means that a new one was
    // opened.
    opened.document->close();
    turn();

    draw(front->imageDocument());
    opened = route(picture(QStringLiteral("edited.png")));
    EXPECT_EQ(controller->documents().size(), 2) << "an edited window is never reused";
    EXPECT_NE(opened.document, front->imageDocument());
    EXPECT_EQ(sizeOf(front), QSize(64, 48));
}

TEST_F(RoutingTest, SameTabWithAnUnreadableFileKeepsThePictureAndReportsTheError)
{
    EditorWindowController *front = window(Qt::green);
    ASSERT_TRUE(front);
    settings().setOpenIn(OpenIn::sameTab);
    // The eight bytes of the PNG signature followed by ten of plain text: recognisable as a PNG
    // but impossible to decode. The length is given explicitly and must match, 8 + 10 = 18.
    const QUrl broken = QUrl::fromLocalFile(writeFile(QStringLiteral("broken.png"), QByteArray("\x89PNG\r\n\x1a\nnot really", 18)));

    const Opened opened = route(broken);
    EXPECT_EQ(opened.calls, 1);
    EXPECT_FALSE(opened.document);
    EXPECT_TRUE(opened.error);
    EXPECT_EQ(sizeOf(front), QSize(64, 48));
    EXPECT_EQ(controller->documents().size(), 1);
    // A failed open must not leave its file among the recent ones.
    EXPECT_FALSE(controller->recentDocumentURLs().contains(broken));

    // The same through a message from another copy: dropped without a word.
    pictures().routeOpen(broken);
    turn();
    EXPECT_EQ(sizeOf(front), QSize(64, 48));
}

// With the read on a worker the same tab behaves as above, on a later turn: the untouched
// window shows the picture, or keeps its own on a failed read; one edited while the file was
// read leaves the picture to a document of its own.
TEST_F(RoutingTest, SameTabWithTheReadOnAWorkerShowsThePictureOnceReadOrKeepsItsOwn)
{
    EditorWindowController *front = window(Qt::green);
    ASSERT_TRUE(front);
    controller->setReadsInBackground(true);
    settings().setOpenIn(OpenIn::sameTab);
    // Here opens says whether a document is reported at all, and inTheWindow whether it is the
    // front window's own. The edited case has the first without the second.
    struct Case {
        const char *name;
        QUrl url;
        bool editedMeanwhile;
        bool opens;
        bool inTheWindow;
    };
    const QUrl broken = QUrl::fromLocalFile(writeFile(QStringLiteral("broken.png"), QByteArray("\x89PNG\r\n\x1a\nnot really", 18)));
    // The order matters, as one window goes through all the cases. It grows from 64 by 48 to 30 by
    // 15 in the first, keeps that in the second, and is edited in the third, after which it could
    // not be reused.
    const QList<Case> cases{
        {"a picture", picture(QStringLiteral("next.png")), false, true, true},
        {"an unreadable file", broken, false, false, false},
        {"a window edited meanwhile", picture(QStringLiteral("edited.png"), QSize(12, 8)), true, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QSize before = sizeOf(front);
        // Shared with the callback, which may still run after a failed assertion has ended the
        // test and its locals are gone.
        auto opened = std::make_shared<Opened>();
        pictures().routeOpen(c.url, true, [opened](Document *document, bool alreadyOpen, const std::optional<Error> &error) {
            ++opened->calls;
            opened->document = document;
            opened->alreadyOpen = alreadyOpen;
            opened->error = error;
        });
        EXPECT_EQ(opened->calls, 0) << "the window does not wait for the read";
        EXPECT_EQ(sizeOf(front), before);
        // The edit falls between the request and its answer. The window was untouched when the
        // open was routed, so the state has to be looked at again once the picture is there.
        if (c.editedMeanwhile)
            draw(front->imageDocument());
        // Returns as soon as the answer is in; the 20 seconds are only the limit for a slow
        // machine.
        ASSERT_TRUE(QTest::qWaitFor([&] { return opened->calls > 0; }, 20000));
        EXPECT_EQ(opened->error.has_value(), !c.opens);
        EXPECT_EQ(opened->document != nullptr, c.opens);
        EXPECT_EQ(opened->document == front->imageDocument(), c.inTheWindow);
        EXPECT_EQ(sizeOf(front), c.inTheWindow ? QSize(30, 15) : before);
        EXPECT_EQ(controller->recentDocumentURLs().contains(c.url), c.opens);
    }
    // One document from the window and one from the last case; the unreadable file added none.
    EXPECT_EQ(controller->documents().size(), 2) << "the edited window's picture opened on its own";
}

// The first row meets all the conditions for a separate copy. Each of the others takes away one of
// them and must open the picture here, so a condition that is no longer checked shows up as a row
// of its own.
TEST_F(RoutingTest, ASeparateCopyOpensOnlyARequestFromOutsideOnceTheLaunchIsOverAndAWindowShows)
{
    settings().setOpenIn(OpenIn::newWindow);
    settings().setNewWindowIn(NewWindowIn::separateApp);
    const struct {
        const char *what;
        std::function<void()> arrange;
        bool fromOutside;
        bool separate;
    } cases[] = {
        {"a request from outside", [] {}, true, true},
        {"Open… (from inside)", [] {}, false, false},
        {"within the first second", [] { AppDelegate::launchFinished = false; }, true, false},
        {"with multiple instances off", [] { settings().setMultipleInstances(false); }, true, false},
        {"in a new tab", [] { settings().setOpenIn(OpenIn::newTab); }, true, false},
    };
    for (const auto &c : cases) {
        // Set anew for each row, because one of them clears it and it is static.
        AppDelegate::launchFinished = true;
        // A window has to show in all the rows, since the first picture opens here whatever the
        // settings say.
        EditorWindowController *shown = window(Qt::green);
        ASSERT_TRUE(shown);
        c.arrange();
        const QUrl url = picture(QStringLiteral("separate.png"));
        StarterRecorder starter;
        Opened opened;
        {
            // An optional, so that the scope exists only in the rows from outside. It ends with
            // the block, and the origin does not reach the checks or the next row.
            std::optional<PictureController::OriginScope> outside;
            if (c.fromOutside)
                outside.emplace(pictures(), PictureController::RequestOrigin::outside);
            opened = route(url);
        }
        if (c.separate) {
            ASSERT_EQ(starter.starts.size(), 1) << c.what;
            // The path follows "--", which by convention ends the options, so a file name that
            // starts with a dash is still read as a file.
            EXPECT_EQ(starter.starts.first(), (QStringList{QCoreApplication::applicationFilePath(), QStringLiteral("--new-instance"),
                                                           QStringLiteral("--"), url.toLocalFile()}));
            // The caller is answered once even though nothing opened here: no document and no
            // error means that the picture went elsewhere.
            EXPECT_EQ(opened.calls, 1);
            EXPECT_FALSE(opened.document || opened.error);
            EXPECT_EQ(controller->documents().size(), 1) << c.what;
        } else {
            EXPECT_TRUE(starter.starts.isEmpty()) << c.what;
            // The green window's document and the new one.
            EXPECT_EQ(controller->documents().size(), 2) << c.what << " opens here";
        }
        // Walks a copy, as closing may change the list. The turn after it lets the closing finish
        // before the next window is made.
        for (Document *document : QList(controller->documents()))
            document->close();
        turn();
        // Puts back the two settings that a row may have changed in its arrange step.
        settings().setMultipleInstances(true);
        settings().setOpenIn(OpenIn::newWindow);
    }
}

TEST_F(RoutingTest, ASeparateCopyIsNotStartedForTheFirstWindowOrAFileAlreadyOpen)
{
    settings().setOpenIn(OpenIn::newWindow);
    settings().setNewWindowIn(NewWindowIn::separateApp);
    AppDelegate::launchFinished = true;
    StarterRecorder starter;
    // Lives to the end of the test, so both opens count as coming from outside and the origin
    // cannot be what keeps them here.
    const PictureController::OriginScope outside(pictures(), PictureController::RequestOrigin::outside);

    const QUrl first = picture(QStringLiteral("first.png"));
    Opened opened = route(first);
    EXPECT_TRUE(starter.starts.isEmpty()) << "no window yet: the first picture opens here";
    ASSERT_TRUE(opened.document);
    // Kept apart because opened is overwritten by the second route, whose document must be this
    // same one.
    Document *document = opened.document;

    opened = route(first);
    EXPECT_TRUE(starter.starts.isEmpty()) << "an open file is brought forward";
    EXPECT_EQ(opened.document, document);
    EXPECT_TRUE(opened.alreadyOpen);
    EXPECT_EQ(controller->documents().size(), 1);
}

// With the launch over, a window showing and the origin outside, the open goes to a separate copy
// whose start is made to fail.
TEST_F(RoutingTest, AFailedStartIsShownOnTheNextTurnAndTheFileIsNotOpenedHere)
{
    settings().setOpenIn(OpenIn::newWindow);
    settings().setNewWindowIn(NewWindowIn::separateApp);
    AppDelegate::launchFinished = true;
    ASSERT_TRUE(window(Qt::green));
    ScriptedPrompter prompter;
    // The answer is lined up before the alert can appear.
    prompter.answer(0);
    StarterRecorder starter(Error::make(ErrorCode::unsupported, QStringLiteral("No such program.")));
    const PictureController::OriginScope outside(pictures(), PictureController::RequestOrigin::outside);
    // No completion is passed, so the error can reach the user only through the alert.
    pictures().routeOpen(picture(QStringLiteral("separate.png")), true, {});
    EXPECT_TRUE(prompter.alerts().isEmpty()) << "not while the request is being routed";
    turn();
    EXPECT_EQ(prompter.messages(), QStringList{QStringLiteral("No such program.")});
    // Only the green window's document: a failed start does not fall back to opening the file in
    // this copy.
    EXPECT_EQ(controller->documents().size(), 1);
}

TEST_F(RoutingTest, OpenAnotherIsEnabledOnlyWithMultipleInstancesAndStartsASeparateCopy)
{
    delegate().installMakers();
    // Made without a parent, so the pointer owns the action.
    const std::unique_ptr<QAction> item(CommandAction::make(QStringLiteral("openAnother:"), nullptr));
    // The same action is validated under both values, so the answer has to follow the setting as
    // it is now and not as it was when the action was made.
    settings().setMultipleInstances(false);
    EXPECT_FALSE(CommandRouter::shared().validate(item.get()));
    settings().setMultipleInstances(true);
    EXPECT_TRUE(CommandRouter::shared().validate(item.get()));

    StarterRecorder starter;
    EXPECT_TRUE(CommandRouter::shared().perform(item.get()));
    // Exactly one start, with neither "--" nor a path, as there is no file to hand over.
    EXPECT_EQ(starter.starts, (QList<QStringList>{{QCoreApplication::applicationFilePath(), QStringLiteral("--new-instance")}}));
}

TEST_F(RoutingTest, AnOpenPictureMessageOpensAnExistingFileOnlyWhileMultipleInstancesAreOff)
{
    settings().setMultipleInstances(false);
    pictures().setUpSingleInstance();
    ASSERT_EQ(pictures().singleInstance()->role(), SingleInstance::Role::primary);
    // Called directly because this test does not go through launch(); the other copy's messages
    // are let in from here on.
    pictures().deliverMessages();
    std::unique_ptr<SingleInstance> other = otherCopy();

    const QUrl url = picture(QStringLiteral("sent.png"));
    // The missing file is sent first. Exactly one document with the URL of the second file shows
    // that the first was passed over and did not hold up what came after it.
    ASSERT_TRUE(other->send({InstanceMessage::Kind::openPicture, path(QStringLiteral("missing.png"))}));
    ASSERT_TRUE(other->send({InstanceMessage::Kind::openPicture, url.toLocalFile()}));
    ASSERT_TRUE(waitUntil([&] { return controller->documents().size() == 1; }));
    EXPECT_EQ(controller->documents().first()->fileURL(), url);
    EXPECT_TRUE(pictures().hasDocumentWindow()) << "shown";

    settings().setMultipleInstances(true);
    ASSERT_TRUE(other->send({InstanceMessage::Kind::openPicture, picture(QStringLiteral("ignored.png")).toLocalFile()}));
    // Nothing is expected to happen, so there is no condition to wait for; the message gets 50 ms
    // in which it could wrongly open a document.
    waitFor(50);
    EXPECT_EQ(controller->documents().size(), 1) << "with multiple instances on the message is ignored";
}

TEST_F(RoutingTest, AForwardedOpenIsARequestFromOutsideAndWaitsForTheLaunchToEnd)
{
    // A welcome window from the launch gate, then the forwarded picture: the untouched first
    // blank gives way to it.
    pictures().setUpSingleInstance();
    // The other copy connects and sends before launch(), and deliverMessages() is not called here,
    // so what it sends has to be kept.
    std::unique_ptr<SingleInstance> other = otherCopy();
    const QUrl url = picture(QStringLiteral("forwarded.png"));
    ASSERT_TRUE(other->send({InstanceMessage::Kind::open, url.toLocalFile()}));
    ASSERT_TRUE(other->send({InstanceMessage::Kind::open, path(QStringLiteral("gone.png"))}));
    turn();
    EXPECT_TRUE(controller->documents().isEmpty()) << "nothing before the launch has ended";

    launch();
    // The count alone would not do, because the blank welcome window also makes it 1. The URL
    // tells the two apart.
    ASSERT_TRUE(waitUntil([&] { return controller->documents().size() == 1 && controller->documents().first()->fileURL() == url; }))
        << "the welcome window closed for the picture";
    EXPECT_FALSE(quitStatus);

    // From outside: with the separate-copy settings, a later forwarded file starts a copy.
    settings().setOpenIn(OpenIn::newWindow);
    settings().setNewWindowIn(NewWindowIn::separateApp);
    // Set by hand instead of waiting for the delay after the launch, during which a request from
    // outside would open here.
    AppDelegate::launchFinished = true;
    StarterRecorder starter;
    const QUrl later = picture(QStringLiteral("later.png"));
    ASSERT_TRUE(other->send({InstanceMessage::Kind::open, later.toLocalFile()}));
    ASSERT_TRUE(waitUntil([&] { return !starter.starts.isEmpty(); }));
    // The path is the last argument of the start, after "--".
    EXPECT_EQ(starter.starts.first().last(), later.toLocalFile());
}

TEST_F(RoutingTest, AnActivateMessageBringsTheFrontMostEditorWindowForward)
{
    EditorWindowController *shown = window(Qt::green);
    ASSERT_TRUE(shown);
    // Another window takes the activation first. Otherwise the editor window would be active
    // already and the check at the end would pass without any message.
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
    ASSERT_FALSE(shown->frame()->isActiveWindow());

    pictures().setUpSingleInstance();
    pictures().deliverMessages();
    std::unique_ptr<SingleInstance> other = otherCopy();
    // This kind carries no path, so its text is empty.
    ASSERT_TRUE(other->send({InstanceMessage::Kind::activate, {}}));
    EXPECT_TRUE(waitUntil([&] { return shown->frame()->isActiveWindow(); }));
}

TEST_F(RoutingTest, AnUnreadableFileFromAnotherCopyIsReportedOnTheFrontMostWindow)
{
    // The other copy also brings a window forward; an alert of its own would stay behind it.
    EditorWindowController *shown = window(Qt::green);
    ASSERT_TRUE(shown);
    const QString broken = writeFile(QStringLiteral("cut.png"), QByteArray("\x89PNG\r\n\x1a\nnot really", 18));
    // In place, with its answer, before the message is sent, since the alert comes at a moment the
    // test does not choose.
    ScriptedPrompter prompter;
    prompter.answer(0);
    pictures().setUpSingleInstance();
    pictures().deliverMessages();
    std::unique_ptr<SingleInstance> other = otherCopy();
    ASSERT_TRUE(other->send({InstanceMessage::Kind::open, broken}));
    ASSERT_TRUE(waitUntil([&] { return !prompter.alerts().isEmpty(); }));
    EXPECT_TRUE(prompter.alerts().first().message.contains(QStringLiteral("“cut.png”")));
    // The alert belongs to the editor window, and the count below shows that no document was made
    // for the broken file.
    EXPECT_EQ(prompter.alerts().first().window.data(), shown->window());
    EXPECT_EQ(controller->documents().size(), 1);
}

TEST_F(RoutingTest, AFolderFromAnotherCopyIsBrowsedHereAsFromTheCommandLine)
{
    EditorWindowController *shown = window(Qt::green);
    ASSERT_TRUE(shown);
    pictures().setUpSingleInstance();
    pictures().deliverMessages();
    std::unique_ptr<SingleInstance> other = otherCopy();
    // Pairs each kind of message with the setting under which it is acted on: openPicture would be
    // ignored with multiple instances on.
    const struct {
        const char *what;
        bool multiple;
        InstanceMessage::Kind kind;
    } cases[] = {
        {"openPicture, multiple instances off", false, InstanceMessage::Kind::openPicture},
        {"open, multiple instances on", true, InstanceMessage::Kind::open},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        settings().setMultipleInstances(c.multiple);
        // Written as b, a, c but browsed from a.png at place 1 of 3, so the pictures are put in
        // order by name and not by when they were made.
        const QString trip = pictureFolder(QStringLiteral("trip"), {"b.png", "a.png", "c.png"});
        ASSERT_TRUE(other->send({c.kind, trip}));
        EditorWindowController *browsed = browsedWindow(QStringLiteral("a.png"));
        ASSERT_TRUE(browsed);
        EXPECT_TRUE(browsed->status().viewing());
        EXPECT_EQ(browsed->status().place(), (EditorStatus::Place{1, 3}));

        // An empty one says so on the front-most window, which the other copy brings forward.
        QWidget *front = WindowTabs::shared().windows().first();
        ScriptedPrompter prompter;
        prompter.answer(0);
        ASSERT_TRUE(other->send({c.kind, pictureFolder(QStringLiteral("empty"), {})}));
        ASSERT_TRUE(waitUntil([&] { return !prompter.alerts().isEmpty(); }, 20000));
        EXPECT_EQ(prompter.messages(), QStringList{QStringLiteral("There are no pictures in \u201Cempty\u201D.")});
        EXPECT_EQ(prompter.alerts().first().window.data(), front);
        // Leaves only the green window for the next case, where a.png must be browsed anew.
        browsed->imageDocument()->close();
        turn();
    }
}

// Here the roles are turned round: a bare SingleInstance plays the copy already running, and the
// controller under test is the second one that must hand over and quit. Both settings of multiple
// instances are tried, as they change the kind of message sent.
TEST_F(RoutingTest, ASecondCopyHandsItsFileOverAndLeavesWithoutAWindowGateOrRecovery)
{
    for (const bool multiple : {false, true}) {
        settings().setMultipleInstances(multiple);
        QList<InstanceMessage> received;
        // Started before the controller is launched, so that the launch finds it. It lives for one
        // pass of the loop and frees the primary role for the next.
        SingleInstance first([&](const InstanceMessage &message) { received.append(message); });
        ASSERT_EQ(first.start(), SingleInstance::Role::primary);
        first.deliverMessages();

        // A new controller for each pass, since the previous one has already taken the role of a
        // second copy.
        useController(std::make_unique<PictureController>(store.get()));
        const QUrl url = picture(QStringLiteral("handed.png"));
        // A folder goes over as it is: the primary lists it and browses it.
        const QString trip = pictureFolder(QStringLiteral("trip"), {"a.png"});
        ScriptedPrompter prompter; // any alert fails the test
        launch({url, QUrl::fromLocalFile(trip)});
        ASSERT_TRUE(pictures().other()) << multiple;
        const InstanceMessage::Kind kind = multiple ? InstanceMessage::Kind::open : InstanceMessage::Kind::openPicture;
        // Three messages: the file, the folder and a closing activate. The comparison below also
        // fixes their order, with the request to come forward after the pictures.
        ASSERT_TRUE(waitUntil([&] { return received.size() == 3; }));
        EXPECT_EQ(received, (QList<InstanceMessage>{{kind, url.toLocalFile()}, {kind, trip}, {InstanceMessage::Kind::activate, {}}}));
        // Leaving is a success, with status 0, and is asked for once although two files were
        // handed over.
        EXPECT_EQ(quitStatus, std::optional(0));
        EXPECT_EQ(quits, 1);
        EXPECT_TRUE(controller->documents().isEmpty());
        EXPECT_TRUE(WindowTabs::shared().windows().isEmpty());
        EXPECT_FALSE(AppDelegate::lastPlanRun) << "no gate";
        EXPECT_FALSE(recovery->isStarted());
        // Even after the delay has run out, a copy that handed its files over does not count as
        // launched.
        runDelayed(AppDelegate::launchFinishedDelayMs);
        EXPECT_FALSE(AppDelegate::launchFinished);

        // The status, the count and the delegate keep their values between passes; without this
        // the second would see the quit of the first.
        quitStatus.reset();
        quits = 0;
        resetDelegate();
    }
}

TEST_F(RoutingTest, ACopyStartedAsASeparateInstanceNeitherHandsOverNorListens)
{
    // A primary is present and could be found, so standing alone is the result of the option and
    // not of having nobody to talk to.
    SingleInstance first({});
    ASSERT_EQ(first.start(), SingleInstance::Role::primary);
    // Comes before setUpSingleInstance(), which settles the role.
    pictures().setStartedAsSeparateInstance(true);
    pictures().setUpSingleInstance();
    EXPECT_FALSE(pictures().other());
    EXPECT_EQ(pictures().singleInstance()->role(), SingleInstance::Role::alone);

    // With multiple instances off the option changes nothing.
    settings().setMultipleInstances(false);
    // A new controller, because the role of the first is already settled. The primary is still
    // there, and this time it is found despite the option.
    useController(std::make_unique<PictureController>(store.get()));
    pictures().setStartedAsSeparateInstance(true);
    pictures().setUpSingleInstance();
    EXPECT_TRUE(pictures().other());
}

} // namespace
