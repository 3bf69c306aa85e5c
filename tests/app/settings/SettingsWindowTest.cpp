// The Settings window as the program shows it, on a 1280 × 600 screen shorter than its content:
// every control clicked with real mouse and key events writes its setting at once, changes
// made elsewhere show at once, and the window keeps its size and place.
#include "UpdateServer.h"

#include "app/AppDelegate.h"
#include "app/Credits.h"
#include "app/FinderMenu.h"
#include "app/ServiceRegistration.h"
#include "app/SettingsView.h"
#include "app/UpdateCheck.h"
#include "documents/support/ScriptedPrompter.h"
#include "objects/ToolSettings.h"
#include "platform/Dispatch.h"
#include "platform/DefaultsStore.h"
#include "platform/commands/CommandAction.h"
#include "platform/commands/CommandRouter.h"
#include "documents/support/ModalDriver.h"
#include "support/TestPalettes.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <functional>

namespace {

// Works one Settings window with synthetic clicks and keys and checks both directions: a click
// must reach the settings file, and a change in the store must reach the controls. The
// SettingsWindow fixture writes a baseline, shows the window and hides it afterwards. The window,
// ToolSettings and the defaults store are shared by the whole process, so a test can meet what an
// earlier one left there. The remaining tests cover window sizes, the file-manager status table,
// which is read when the window is made, and update checks against a local server. The two keys
// here are inverted: true means the box is not ticked.
const QString neverAskOverwriteKey = QStringLiteral("LMNeverAskOverwrite");
const QString neverWarnCombineKey = QStringLiteral("LMNeverWarnCombine");

class SettingsWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The baseline the tests count on. For example, newTab keeps the "New window" group
        // hidden. The two inverted keys are removed further down rather than set to false, so
        // their boxes start ticked because the key is absent. The window may already exist from an
        // earlier test, in which case its controls follow these writes.
        ToolSettings &s = settings();
        s.setStartWith(StartWith::blank);
        s.setOpenIn(OpenIn::newTab);
        s.setNewWindowIn(NewWindowIn::sameApp);
        s.setMultipleInstances(false);
        s.setReadAhead(true);
        s.setCacheBehind(true);
        s.setStartInViewer(false);
        s.setReverseBrowsing(false);
        s.setIncludeVideos(true);
        s.setAutoPlayVideos(true);
        s.setAutoPlayMuted(false);
        s.setAddsOnNewLayer(false);
        (void)defaults().remove(neverAskOverwriteKey);
        (void)defaults().remove(neverWarnCombineKey);
        SettingsView::show();
        ASSERT_TRUE(window());
        // Clicks and visibility checks need a window that is really on the screen, not one merely
        // asked for.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
    }
    void TearDown() override
    {
        // The pointer is null if SetUp failed before the window was made. Hiding keeps the object,
        // which the next test in this process uses again.
        if (window())
            window()->hide();
        (void)defaults().remove(UpdateCheck::serverKey);
        // The file-manager switch rewrites the desktop files on the registration's queue.
        EXPECT_TRUE(ServiceRegistration::queue().waitUntilIdle(30000));
    }

    static ToolSettings &settings() { return *ToolSettings::shared(); }
    static DefaultsStore &defaults() { return *ToolSettings::sharedDefaults(); }
    static QWidget *window() { return SettingsView::window(); }
    static SettingsView *view() { return window()->findChild<SettingsView *>(QStringLiteral("settingsView")); }
    template <typename T>
    static T *control(const QString &name)
    {
        // The search matches the type as well as the name, so asking for QAbstractButton finds
        // check boxes and radio buttons alike. A missing control is reported and null is passed
        // on, so a test that cannot go on without it needs its own ASSERT.
        T *found = window()->findChild<T *>(name);
        EXPECT_TRUE(found) << name.toStdString();
        return found;
    }
    // The value as the settings file holds it once written.
    static std::optional<PlistValue> stored(const QString &key)
    {
        EXPECT_TRUE(defaults().flush());
        // A second store on the same domain and folder has to get its values from the file, so a
        // setting held only in the shared store's memory would show up as missing. An absent key
        // gives nullopt, which equals no PlistValue.
        DefaultsStore reread(defaults().domain(), QFileInfo(defaults().filePath()).absolutePath());
        return reread.value(key);
    }
    // A real click on a control, scrolled into view first: on the box or circle of a check
    // box or radio button (a row is wider than its title), in the middle of anything else.
    static void click(QWidget *widget)
    {
        auto *scroll = window()->findChild<QScrollArea *>(QStringLiteral("settingsScroll"));
        scroll->ensureWidgetVisible(widget);
        // Lets the scrolling and any pending layout settle before the click point is worked out
        // from the widget's size.
        QApplication::processEvents();
        const bool toggle = qobject_cast<QCheckBox *>(widget) || qobject_cast<QRadioButton *>(widget);
        // A check box 300 wide and 20 high is clicked at (8, 10), and one only 10 wide at x = 5,
        // so the point stays inside it. A 200 × 30 combo box is clicked at its centre, (99, 14).
        const QPoint point = toggle ? QPoint(std::min(8, widget->width() / 2), widget->height() / 2) : widget->rect().center();
        QTest::mouseClick(widget, Qt::LeftButton, {}, point);
    }
};

// One click and its result: the control's object name, the key it writes and the value expected in
// the file afterwards.
struct ControlCase {
    const char *control;
    const char *key;
    PlistValue written;
};

TEST_F(SettingsWindow, EveryControlWritesItsSettingAtOnce)
{
    // The rows share state, so their order counts. openIn.2 comes before newWindowIn.1 because the
    // "New window" group is hidden until pictures open in a new window. autoPlayMuted comes before
    // autoPlayVideos, and that before includeVideos, because switching off a later one disables
    // those before it.
    const QList<ControlCase> cases{
        {"openIn.0", "LMOpenIn", PlistValue(QStringLiteral("sameTab"))},
        {"openIn.2", "LMOpenIn", PlistValue(QStringLiteral("newWindow"))},
        {"newWindowIn.1", "LMNewWindowIn", PlistValue(QStringLiteral("separateApp"))},
        {"askOverwrite", "LMNeverAskOverwrite", PlistValue(true)},
        {"warnCombine", "LMNeverWarnCombine", PlistValue(true)},
        {"readAhead", "LMReadAhead", PlistValue(false)},
        {"cacheBehind", "LMCacheBehind", PlistValue(false)},
        {"startInViewer", "LMStartInViewer", PlistValue(true)},
        {"reverseBrowsing", "LMReverseBrowsing", PlistValue(true)},
        {"autoPlayMuted", "LMAutoPlayMuted", PlistValue(true)},
        {"autoPlayVideos", "LMAutoPlayVideos", PlistValue(false)},
        {"includeVideos", "LMIncludeVideos", PlistValue(false)},
        {"addsOnNewLayer", "LMNewLayerForAdds", PlistValue(true)},
        // Ticked again, the inverted box stores false rather than dropping the key.
        {"askOverwrite", "LMNeverAskOverwrite", PlistValue(false)},
    };
    for (const ControlCase &c : cases) {
        QAbstractButton *button = control<QAbstractButton>(QString::fromLatin1(c.control));
        ASSERT_TRUE(button);
        // A disabled button would ignore the click and the failure would then look like a wrong
        // value, so the test stops here with the control's name.
        ASSERT_TRUE(button->isEnabled()) << c.control;
        click(button);
        EXPECT_EQ(stored(QString::fromLatin1(c.key)), c.written) << c.control;
    }

    // The pop-up takes the next choice from the keyboard.
    auto *startWith = control<QComboBox>(QStringLiteral("startWith"));
    EXPECT_EQ(startWith->currentText(), QStringLiteral("Blank image"));
    // Down on a closed combo box moves to the next item without opening the list.
    QTest::keyClick(startWith, Qt::Key_Down);
    EXPECT_EQ(startWith->currentText(), QStringLiteral("Last picture"));
    EXPECT_EQ(stored(QStringLiteral("LMStartWith")), PlistValue(QStringLiteral("lastPicture")));

    // The file-manager switch goes to the services' status table.
    auto *rightClick = control<QCheckBox>(QStringLiteral("fileManagerRightClick"));
    // SetUp does not reset the status table, so the starting state is read and not assumed. If the
    // box starts ticked, the first click must give false and the second true again.
    const bool was = rightClick->isChecked();
    click(rightClick);
    EXPECT_EQ(rightClick->isChecked(), !was);
    EXPECT_EQ(SettingsView::fileManagerEntries().enabled, !was);
    click(rightClick);
    EXPECT_EQ(SettingsView::fileManagerEntries().enabled, was);
}

TEST_F(SettingsWindow, ChangesMadeElsewhereShowAtOnceWithoutWritingBack)
{
    auto *readAhead = control<QCheckBox>(QStringLiteral("readAhead"));
    auto *askOverwrite = control<QCheckBox>(QStringLiteral("askOverwrite"));
    auto *startWith = control<QComboBox>(QStringLiteral("startWith"));
    auto *note = control<QLabel>(QStringLiteral("newWindowNote"));
    // Both boxes must start ticked, or the checks for a cleared box below would prove nothing.
    ASSERT_TRUE(readAhead->isChecked());
    ASSERT_TRUE(askOverwrite->isChecked());

    int writes = 0;
    // Connected only now, so that the baseline writes of SetUp are not counted.
    const QMetaObject::Connection counting = QObject::connect(&defaults(), &DefaultsStore::changed, [&] { ++writes; });
    // Both assignments differ from the baseline (true to false, blank to ask), so each one makes
    // exactly one change for the counter.
    settings().setReadAhead(false);
    settings().setStartWith(StartWith::ask);
    EXPECT_FALSE(readAhead->isChecked());
    EXPECT_EQ(startWith->currentText(), QStringLiteral("Ask"));
    // One write per assignment: the controls that followed wrote nothing back.
    EXPECT_EQ(writes, 2);
    // The lambda holds writes by reference and the store outlives this test, so the connection
    // must not survive it. The writes below are not meant to be counted either.
    QObject::disconnect(counting);

    (void)defaults().setValue(neverAskOverwriteKey, PlistValue(QStringLiteral("YES")));
    // The string YES is read as true, and because the key is inverted the box loses its tick.
    EXPECT_FALSE(askOverwrite->isChecked());
    (void)defaults().setValue(neverAskOverwriteKey, PlistValue(false));
    EXPECT_TRUE(askOverwrite->isChecked());

    EXPECT_TRUE(note->text().startsWith(QStringLiteral("A separate copy needs Kolvane")));
    settings().setMultipleInstances(true);
    EXPECT_EQ(note->text(), QStringLiteral("A separate copy runs on its own, for files clicked in the file manager "
                                           "while a picture is open here."));
}

TEST_F(SettingsWindow, TheMenuCommandsShowAtOnce)
{
    AppDelegate delegate;
    delegate.installMakers();
    // Makes a fresh action for each command, validates it and then performs it. A failed ASSERT
    // leaves only this lambda, not the test, so the checks after each call still run.
    const auto perform = [](const char *selector) {
        std::unique_ptr<QAction> item(CommandAction::make(QString::fromLatin1(selector), nullptr));
        ASSERT_TRUE(CommandRouter::shared().validate(item.get())) << selector;
        CommandRouter::shared().perform(item.get());
    };
    auto *askOverwrite = control<QCheckBox>(QStringLiteral("askOverwrite"));
    auto *note = control<QLabel>(QStringLiteral("newWindowNote"));
    ASSERT_TRUE(askOverwrite->isChecked());
    // Each command is performed twice, so the box goes from ticked to cleared and back, which
    // shows that it follows both directions.
    perform("toggleAskOverwrite");
    EXPECT_FALSE(askOverwrite->isChecked());
    perform("toggleAskOverwrite");
    EXPECT_TRUE(askOverwrite->isChecked());
    perform("toggleMultipleInstances");
    EXPECT_TRUE(note->text().startsWith(QStringLiteral("A separate copy runs on its own")));
    perform("toggleMultipleInstances");
    EXPECT_TRUE(note->text().startsWith(QStringLiteral("A separate copy needs Kolvane")));
    // The application menu's item brings this window.
    window()->close();
    // close() only hid the window, so the shared pointer is still valid and the command must make
    // the same window visible again.
    perform("showSettings");
    EXPECT_TRUE(window()->isVisible());
}

TEST_F(SettingsWindow, TheNewWindowGroupComesAndGoesWithoutResizing)
{
    QWidget *group = control<QWidget>(QStringLiteral("newWindowGroup"));
    // The sizes are taken while the group is hidden, to be compared once it has appeared and again
    // after it has gone.
    const QSize windowSize = window()->size();
    const int left = view()->leftColumn()->height();
    const int right = view()->rightColumn()->height();
    EXPECT_FALSE(group->isVisible()) << "hidden while pictures open in a new tab";
    EXPECT_EQ(left, right);

    click(control<QRadioButton>(QStringLiteral("openIn.2")));
    // Layout changes are posted as events, so sizes read before this call could still be the old
    // ones.
    QApplication::processEvents();
    EXPECT_TRUE(group->isVisible());
    EXPECT_EQ(window()->size(), windowSize);
    EXPECT_EQ(view()->leftColumn()->height(), left);
    // Indented by 20 from the rows of its box.
    auto *openIn = control<QRadioButton>(QStringLiteral("openIn.0"));
    auto *newWindowIn = control<QRadioButton>(QStringLiteral("newWindowIn.0"));
    // Both origins are mapped to window coordinates because the buttons have different parents: if
    // openIn.0 starts at x = 40, newWindowIn.0 must start at x = 60.
    EXPECT_EQ(newWindowIn->mapTo(window(), QPoint()).x() - openIn->mapTo(window(), QPoint()).x(), 20);

    click(control<QRadioButton>(QStringLiteral("openIn.1")));
    QApplication::processEvents();
    EXPECT_FALSE(group->isVisible());
    EXPECT_EQ(window()->size(), windowSize);
}

TEST_F(SettingsWindow, AnAbsentOverwriteKeyShowsAskingOn)
{
    // The test is about the absent key, so a stored false, which would tick the box just the same,
    // must not pass for it.
    ASSERT_FALSE(defaults().contains(neverAskOverwriteKey));
    auto *box = control<QCheckBox>(QStringLiteral("askOverwrite"));
    EXPECT_TRUE(box->isChecked());
    click(box);
    EXPECT_FALSE(box->isChecked());
    // Clearing the tick stores true, since the key records that the question is not asked.
    EXPECT_EQ(stored(neverAskOverwriteKey), PlistValue(true));
}

TEST_F(SettingsWindow, VideoBoxesAreDisabledByWhatTheyDependOnAndKeepTheirValues)
{
    auto *include = control<QCheckBox>(QStringLiteral("includeVideos"));
    auto *autoPlay = control<QCheckBox>(QStringLiteral("autoPlayVideos"));
    auto *muted = control<QCheckBox>(QStringLiteral("autoPlayMuted"));
    // The baseline has this off. Switching it on gives the box a tick that can be seen to survive
    // being disabled.
    settings().setAutoPlayMuted(true);
    EXPECT_TRUE(autoPlay->isEnabled());
    EXPECT_TRUE(muted->isEnabled());

    click(include);
    // Without videos both dependent boxes are disabled, yet they keep their ticks and so come back
    // as they were.
    EXPECT_FALSE(autoPlay->isEnabled());
    EXPECT_FALSE(muted->isEnabled());
    EXPECT_TRUE(autoPlay->isChecked());
    EXPECT_TRUE(muted->isChecked());
    // A disabled box refuses the click and writes nothing.
    click(autoPlay);
    EXPECT_TRUE(settings().autoPlayVideos());

    // Videos are included again and only auto-play is off, which shows the second link of the
    // chain: auto-play needs includeVideos, while muted needs both.
    click(include);
    settings().setAutoPlayVideos(false);
    EXPECT_TRUE(autoPlay->isEnabled());
    EXPECT_FALSE(muted->isEnabled());
    EXPECT_TRUE(muted->isChecked());
}

TEST_F(SettingsWindow, OnAShortScreenItOpensAtTheScreensHeightAndGrowsOnlyToItsContent)
{
    const int available = window()->screen()->availableGeometry().height();
    // The fixed heights below hold only on this screen: 600 less a margin of 60 gives the opening
    // height of 540.
    ASSERT_EQ(available, 600);
    const int content = view()->height();
    // Content of 540 or less would open at its own height, and the window would have nothing to
    // scroll.
    ASSERT_GT(content, available - 60) << "the content is taller than the screen allows";
    EXPECT_EQ(window()->height(), 540);
    EXPECT_EQ(window()->maximumHeight(), content);
    EXPECT_EQ(window()->minimumHeight(), 300);
    // An equal minimum and maximum fix the width, leaving only the height to the user.
    EXPECT_EQ(window()->minimumWidth(), window()->maximumWidth());
    EXPECT_EQ(window()->width(), window()->maximumWidth());

    auto *scroll = window()->findChild<QScrollArea *>(QStringLiteral("settingsScroll"));
    QScrollBar *bar = scroll->verticalScrollBar();
    // The bar covers just the hidden part: content of 900 in a 540 px viewport gives a maximum of
    // 360.
    EXPECT_EQ(bar->maximum(), content - scroll->viewport()->height());
    // The bar sits beside the columns, never over them.
    EXPECT_GE(scroll->viewport()->width(), 2 * SettingsView::columnWidth);
    bar->setValue(bar->maximum());
    QApplication::processEvents();
    auto *check = control<QPushButton>(QStringLiteral("checkForUpdates"));
    // A widget scrolled out of the viewport has an empty visible region, so a region that is not
    // empty means at least part of the button can be seen.
    EXPECT_FALSE(check->visibleRegion().isEmpty()) << "the foot of the left column scrolled into view";
    bar->setValue(0);

    // Asks for more than the maximum in both directions; the window must stop at the content's
    // height and keep its width.
    window()->resize(window()->width() + 200, content + 200);
    QApplication::processEvents();
    EXPECT_EQ(window()->height(), content);
    EXPECT_EQ(window()->width(), window()->maximumWidth());
}

TEST(SettingsWindowSizes, ContentShorterThanTheMinimumFixesTheHeight)
{
    // The height opened is the content's, up to the screen less 60: 900 on a 600 px screen opens
    // at 540, while 500 on a 1000 px screen opens at 500. With no screen height known, 740 is the
    // limit. The minimum is 300 or the content if that is shorter, so 250 gives 250 for all three
    // sizes and a fixed height. The maximum is the content's height.
    const struct {
        int height;
        std::optional<int> available;
        QSize content, minimum, maximum;
    } cases[] = {
        {250, 600, {960, 250}, {960, 250}, {960, 250}},
        {900, 600, {960, 540}, {960, 300}, {960, 900}},
        {900, std::nullopt, {960, 740}, {960, 300}, {960, 900}},
        {500, 1000, {960, 500}, {960, 300}, {960, 500}},
    };
    for (const auto &c : cases) {
        const SettingsView::WindowSizes sizes = SettingsView::windowSizes(960, c.height, c.available);
        EXPECT_EQ(sizes.content, c.content) << c.height;
        EXPECT_EQ(sizes.minimum, c.minimum) << c.height;
        EXPECT_EQ(sizes.maximum, c.maximum) << c.height;
    }
}

TEST_F(SettingsWindow, ShowingAgainBringsTheSameWindowOpenOrClosed)
{
    QWidget *first = window();
    const QPoint place = first->pos();
    // Shown while already open, the window must neither be made a second time nor move.
    SettingsView::show();
    EXPECT_EQ(window(), first);
    first->close();
    EXPECT_FALSE(first->isVisible());
    SettingsView::show();
    EXPECT_EQ(window(), first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->pos(), place);
    int windows = 0;
    // Hidden windows are counted too, so a second Settings window that was made but not visible
    // would also be found.
    for (QWidget *top : QApplication::topLevelWidgets())
        windows += top->windowTitle() == QStringLiteral("Kolvane Settings");
    EXPECT_EQ(windows, 1);
}

TEST_F(SettingsWindow, TheFileManagerBoxIsReadFromTheStatusTableOnlyWhenTheWindowIsMade)
{
    const QList<FinderMenu::Service> services = FinderMenu::services();
    // An empty list would make the tables below empty, with no first service to switch off.
    ASSERT_FALSE(services.isEmpty());
    auto *box = control<QCheckBox>(QStringLiteral("fileManagerRightClick"));
    const bool shown = box->isChecked();
    EXPECT_EQ(shown, SettingsView::fileManagerEntries().enabled);

    // Writes a status table with one entry for each service, where only the first follows firstOn:
    // with three services, false gives off, on, on. Both menu flags of an entry get the same
    // value. The flush puts the table on file before anything reads it.
    const auto writeTable = [&](bool firstOn) {
        DefaultsStore pbs(QStringLiteral("pbs"));
        PlistDictionary table;
        for (qsizetype i = 0; i < services.size(); ++i) {
            const bool on = i > 0 || firstOn;
            PlistDictionary entry;
            entry.insert(QStringLiteral("enabled_context_menu"), on);
            entry.insert(QStringLiteral("enabled_services_menu"), on);
            table.insert(FinderMenu::statusKey(services.at(i).title, services.at(i).message), entry);
        }
        (void)pbs.setValue(QStringLiteral("NSServicesStatus"), table);
        (void)pbs.flush();
    };
    writeTable(false);
    EXPECT_FALSE(SettingsView::fileManagerEntries().enabled) << "one service off in both menus";
    writeTable(true);
    EXPECT_TRUE(SettingsView::fileManagerEntries().enabled);

    // The table now says the opposite of what the box shows, so a window that read it again on
    // showing would flip the box.
    writeTable(!shown);
    window()->close();
    SettingsView::show();
    EXPECT_EQ(box->isChecked(), shown) << "never read again";
}

// The window's first show reads the table: one service off in both menus starts the box off,
// and the box keeps that while the table changes. The window is made once per process: ctest
// runs this test in a process of its own.
TEST(SettingsWindowFirstShow, OneServiceOffInBothMenusStartsTheBoxOff)
{
    if (SettingsView::window())
        GTEST_SKIP() << "the window was made earlier in this process";
    const QList<FinderMenu::Service> services = FinderMenu::services();
    ASSERT_FALSE(services.isEmpty());
    const auto writeTable = [&](bool firstOn) {
        DefaultsStore pbs(QStringLiteral("pbs"));
        PlistDictionary table;
        // As in the test above, the first service takes firstOn and the others are on in both
        // menus.
        for (qsizetype i = 0; i < services.size(); ++i) {
            PlistDictionary entry;
            entry.insert(QStringLiteral("enabled_context_menu"), i > 0 || firstOn);
            entry.insert(QStringLiteral("enabled_services_menu"), i > 0 || firstOn);
            table.insert(FinderMenu::statusKey(services.at(i).title, services.at(i).message), entry);
        }
        (void)pbs.setValue(QStringLiteral("NSServicesStatus"), table);
        (void)pbs.flush();
    };
    // The table has to be written before show(), since making the window is what reads it.
    writeTable(false);
    SettingsView::show();
    auto *box = SettingsView::window()->findChild<QCheckBox *>(QStringLiteral("fileManagerRightClick"));
    ASSERT_TRUE(box);
    EXPECT_FALSE(box->isChecked());
    writeTable(true);
    SettingsView::window()->close();
    SettingsView::show();
    // The table now has every service on, so a tick here would mean that it was read a second
    // time.
    EXPECT_FALSE(box->isChecked()) << "never read again";
    // This test runs without the fixture, so no TearDown hides the window.
    SettingsView::window()->hide();
}

TEST_F(SettingsWindow, TheUpdateButtonRunsTheUpdateCheck)
{
    UpdateServer server({{QStringLiteral("/ver_kolvane.txt"),
                          QJsonObject{{QStringLiteral("status"), 200}, {QStringLiteral("body"), QStringLiteral("1\n")}}}});
    // The address must be stored before the click, because the check looks it up when it runs.
    // TearDown removes it again.
    ASSERT_TRUE(defaults().setValue(UpdateCheck::serverKey, PlistValue(server.root())));
    ScriptedPrompter prompter;
    // Queued in advance: the alert comes up while waitUntil is running, when the test cannot
    // answer it by hand.
    prompter.answer(0);
    auto *version = window()->findChild<QLabel *>(QStringLiteral("version"));
    ASSERT_TRUE(version);
    EXPECT_EQ(version->text(), Credits::versionString());
    click(control<QPushButton>(QStringLiteral("checkForUpdates")));
    // The click returns before the server has answered, so the alert is waited for.
    EXPECT_TRUE(waitUntil([&] { return !prompter.alerts().isEmpty(); }, 15000));
    // One request is enough, since the first file is answered; the next test, where nothing
    // answers, sees two.
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_EQ(server.requests.first().value(QLatin1String("path")).toString(), QStringLiteral("/ver_kolvane.txt"));
}

// A server that takes the connection and never answers: while the check waits, the button waits
// beside a busy bar, the menu item says it is checking and is disabled, and neither starts a
// second check; at the time-out the failure alert comes and both are back.
TEST_F(SettingsWindow, WhileACheckRunsTheButtonAndTheMenuItemWaitAndShowIt)
{
    AppDelegate delegate;
    delegate.installMakers();
    const QJsonObject hang{{QStringLiteral("hang"), true}};
    // Both spellings of the version file hang, so the check has to run out of time on each before
    // it can fail.
    UpdateServer server({{QStringLiteral("/ver_kolvane.txt"), hang}, {QStringLiteral("/ver_Kolvane.txt"), hang}});
    ASSERT_TRUE(defaults().setValue(UpdateCheck::serverKey, PlistValue(server.root())));
    // Cut short so that both time-outs fit well within the 15000 ms allowed for the alert.
    ASSERT_TRUE(defaults().setValue(UpdateCheck::timeoutKey, PlistValue(0.6)));
    ScriptedPrompter prompter;
    prompter.answer(0);
    auto *check = control<QPushButton>(QStringLiteral("checkForUpdates"));
    auto *busy = window()->findChild<QWidget *>(QStringLiteral("updateCheckBusy"));
    ASSERT_TRUE(busy);
    EXPECT_FALSE(busy->isVisibleTo(window()));
    const std::unique_ptr<QAction> item(CommandAction::make(QStringLiteral("checkForUpdates"), nullptr));
    // The item gets its usual title here, so that the test can see validate change it during the
    // check and put it back afterwards.
    item->setText(QStringLiteral("Check for Updates\u2026"));
    ASSERT_TRUE(CommandRouter::shared().validate(item.get()));

    click(check);
    // Once the request has reached the server the check is certainly under way, and the waiting
    // state can be examined.
    ASSERT_TRUE(waitUntil([&] { return server.requests.size() == 1; }, 5000));
    EXPECT_FALSE(check->isEnabled());
    EXPECT_TRUE(busy->isVisibleTo(window()));
    // validate does two things: it returns whether the item is enabled and it rewrites its title.
    EXPECT_FALSE(CommandRouter::shared().validate(item.get()));
    EXPECT_EQ(item->text(), UpdateCheck::checkingTitle);
    // Three ways to start a second check, by button, menu item and direct call. The counts of
    // alerts and requests at the end show that none of them did.
    click(check);
    CommandRouter::shared().perform(item.get());
    UpdateCheck::checkForUpdates();

    ASSERT_TRUE(waitUntil([&] { return !prompter.alerts().isEmpty(); }, 15000));
    // Allows a second alert, from a check that should not have started, time to appear before the
    // alerts are counted.
    waitFor(300);
    EXPECT_EQ(prompter.alerts().size(), 1) << "one check, one alert";
    EXPECT_EQ(prompter.alerts().first().message, QStringLiteral("Update Check Failed"));
    // One request for each spelling; a second check would have asked again and raised the count.
    EXPECT_EQ(server.requests.size(), 2) << "each version file asked once";
    EXPECT_TRUE(check->isEnabled());
    EXPECT_FALSE(busy->isVisibleTo(window()));
    EXPECT_TRUE(CommandRouter::shared().validate(item.get()));
    EXPECT_EQ(item->text(), QStringLiteral("Check for Updates\u2026"));
}

// The window light and dark: without and with the "New window" group, and scrolled to its foot.
TEST_F(SettingsWindow, Screenshots)
{
    auto *scroll = window()->findChild<QScrollArea *>(QStringLiteral("settingsScroll"));
    for (const bool dark : {false, true}) {
        TestPalettes::ScopedAppPalette palette(dark ? TestPalettes::dark() : TestPalettes::light());
        const QString look = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        // The setting is changed and not clicked, and the window follows it, which shows or hides
        // the group for the picture.
        settings().setOpenIn(OpenIn::newTab);
        QApplication::processEvents();
        saveScreenshots(window(), QStringLiteral("settings") + look);
        settings().setOpenIn(OpenIn::newWindow);
        QApplication::processEvents();
        saveScreenshots(window(), QStringLiteral("settings-new-window") + look);
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QApplication::processEvents();
        saveScreenshots(window(), QStringLiteral("settings-scrolled") + look);
        // Back to the top, so that the dark pass starts from the same place as the light one.
        scroll->verticalScrollBar()->setValue(0);
    }
}

} // namespace
