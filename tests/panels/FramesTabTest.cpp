/*
 * Drives the frames panel inside a full workbench with mouse and key events, then compares the
 * widgets, the canvas model and the recorded step names. Each test starts with a fresh host
 * holding a blank 120 by 90 canvas with the frames drawer open. The fixture's helpers bring the
 * model to a known state or perform one gesture, and call settle before the assertions look at the
 * panel. Steps are named strings gathered in the host; they must be cleared after any setup, or a
 * test would count changes it did not make through the panel.
 */
#include "WorkbenchHost.h"

#include "panels/FramesTab.h"
#include "panels/SidePanel.h"
#include "panels/smallviews/CoinButton.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class FramesFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        host = std::make_unique<WorkbenchHost>(QSize(1000, 760), CanvasModel::blank(120, 90, QColor(Qt::white)));
        // The drawer tab has to be chosen before tab() is called, since that casts whatever the
        // docked side panel holds to FramesTab.
        host->status().setDrawerTab(DrawerTab::frames);
        host->showActive();
    }

    CanvasModel &model() { return host->model(); }
    FramesTab &tab()
    {
        // Looked up anew on each call, so the helpers below keep no pointer from one gesture to
        // the next. qobject_cast gives null when the panel holds another kind of tab, and the
        // expectation reports it.
        auto *found = qobject_cast<FramesTab *>(host->workbench().dockedSidePanel()->tabContent());
        EXPECT_TRUE(found);
        return *found;
    }
    // Frames of the given durations in milliseconds, `active` shown.
    void frames(std::initializer_list<int> delays, int active)
    {
        // Only adds frames: from a single frame, {100, 200, 100} takes two additions. A model that
        // already has more frames than durations keeps the surplus.
        while (model().frames.size() < qsizetype(delays.size()))
            model().addFrame(false);
        int i = 0;
        // The model counts in seconds, so 100 becomes 0.1. Dividing by 1000.0 rather than 1000
        // matters, as integer division would give 0.
        for (int ms : delays)
            model().setFrameDelay(i++, false, ms / 1000.0);
        // Selecting comes after the additions, so the requested frame is active whichever one they
        // left selected.
        model().selectFrame(active);
        settle();
        host->steps.clear();
    }
    void clickRow(int index)
    {
        QListView *list = tab().list();
        // visualRect answers in viewport coordinates, so the click goes to the viewport and not to
        // the list itself. The row must be scrolled into view for the click to land on it.
        const QRect row = list->visualRect(list->model()->index(index, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
        settle();
    }
    void type(const QString &text)
    {
        QLineEdit *field = tab().durationField();
        field->setFocus(Qt::MouseFocusReason);
        // With everything selected, the first key replaces the old text; without it the digits
        // would be added to the shown duration.
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
        settle();
    }
    void choose(const QString &title)
    {
        QComboBox *picker = tab().playsPicker();
        const int item = picker->findText(title);
        // A failed ASSERT leaves only this helper; the test that called it carries on.
        ASSERT_GE(item, 0) << title.toStdString();
        // Goes through the popup because setCurrentIndex does not emit activated, the signal
        // QComboBox keeps for a choice made by the user.
        picker->showPopup();
        QAbstractItemView *view = picker->view();
        // The popup is a window of its own, and its row positions are of use only once it is on
        // screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
        const QRect rect = view->visualRect(view->model()->index(item, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
        settle();
    }
    QStringList choices()
    {
        QStringList titles;
        for (int i = 0; i < tab().playsPicker()->count(); ++i)
            titles << tab().playsPicker()->itemText(i);
        return titles;
    }
    void settle() { WorkbenchHost::settle(); }

    std::unique_ptr<WorkbenchHost> host;
};

TEST_F(FramesFixture, OneFrameShowsTheHintAndDisablesWhatNeedsTwo)
{
    FramesTab &t = tab();
    EXPECT_EQ(t.list()->model()->rowCount(), 1);
    EXPECT_EQ(t.list()->model()->index(0, 0).data().toString(), "Frame 1");
    EXPECT_TRUE(t.hint()->isVisible());
    EXPECT_EQ(t.hint()->text(),
              "Add frames to make an animation, then save it as a GIF, an animated PNG or a Kolvane package.");
    EXPECT_FALSE(t.durationRow()->isVisible());
    EXPECT_FALSE(t.playsRow()->isVisible());
    // The help text in the failure message tells which of the five coins was left enabled.
    for (CoinButton *off : {t.playButton(), t.deleteFrameButton(), t.earlierButton(), t.laterButton(), t.onionButton()})
        EXPECT_FALSE(off->isEnabled()) << off->help().toStdString();
    EXPECT_TRUE(t.newFrameButton()->isEnabled());
    EXPECT_TRUE(t.duplicateFrameButton()->isEnabled());
    EXPECT_EQ(t.playButton()->help(), "Play / Stop (Ctrl+Alt+P)");
    EXPECT_EQ(t.duplicateFrameButton()->help(), "Duplicate Frame (Ctrl+Alt+D)");
}

TEST_F(FramesFixture, ANewEmptyFrameShowsTheRowsAndScrollsToIt)
{
    QTest::mouseClick(tab().newFrameButton(), Qt::LeftButton, {}, QPoint(14, 14));
    settle();
    EXPECT_EQ(host->steps, QStringList{"New Frame"});
    EXPECT_EQ(tab().list()->model()->rowCount(), 2);
    EXPECT_TRUE(tab().durationRow()->isVisible());
    EXPECT_TRUE(tab().playsRow()->isVisible());
    EXPECT_FALSE(tab().hint()->isVisible());
    EXPECT_EQ(tab().shownFrame(), 1);
    // Far down a long list, the new frame's row is brought into view.
    for (int i = 0; i < 18; ++i)
        model().addFrame(false);
    settle();
    QListView *list = tab().list();
    // Twenty rows by now. A scroll value above 0 shows that the list moved, and the containment
    // check below that the whole row is visible, not just its edge.
    EXPECT_GT(list->verticalScrollBar()->value(), 0);
    const QRect row = list->visualRect(list->model()->index(model().activeFrame(), 0));
    EXPECT_TRUE(list->viewport()->rect().contains(row)) << row.y();
}

TEST_F(FramesFixture, TheDurationFieldCommitsWhatTheModelKeeps)
{
    frames({100, 100}, 0);
    // What is typed, the delay the model then holds, the text the field falls back to, and whether
    // a step is recorded.
    struct Case {
        const char *typed;
        double seconds;
        const char *reads;
        bool step;
    };
    // The order matters, as each case starts from the delay the last one left. From 0.1 s, 5 ms is
    // raised to 20; 100000 is lowered to 60000; typing 60000 then changes nothing and records
    // nothing. The next 5 is a change again, its repeat is not, and text that is no finite number
    // puts 20 back.
    const Case cases[] = {
        {"5", 0.02, "20", true},
        {"100000", 60, "60000", true},
        {"60000", 60, "60000", false},  // the shown value
        {"5", 0.02, "20", true},
        {"5", 0.02, "20", false},       // clamped to what it already is
        {"soon", 0.02, "20", false},
        {"inf", 0.02, "20", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        host->steps.clear();
        type(QString::fromLatin1(c.typed));
        EXPECT_DOUBLE_EQ(model().frames[0].delay, c.seconds);
        EXPECT_EQ(tab().durationField()->text(), c.reads);
        EXPECT_EQ(host->steps, c.step ? QStringList{"Frame Duration"} : QStringList{});
    }
    // While typed into, a redraw (playback's) keeps the field's text.
    tab().durationField()->setFocus();
    // The field reads 20 after the last case, so the 7 makes 207, not yet committed. Frame 0 lasts
    // 20 ms and frame 1 lasts 100, so a redraw that wrote either duration would show up here.
    QTest::keyClicks(tab().durationField(), "7");
    host->status().setPlayingFrame(1);
    model().bumpLayersRevision();
    EXPECT_EQ(tab().durationField()->text(), "207");
}

TEST_F(FramesFixture, UseForAllCopiesTheActiveDurationInOneStep)
{
    // The active frame is the third, at 100 ms, so only the 200 ms frame in the middle really
    // changes.
    frames({100, 200, 100}, 2);
    QTest::mouseClick(tab().useForAllButton(), Qt::LeftButton);
    settle();
    for (const Frame &frame : model().frames)
        EXPECT_DOUBLE_EQ(frame.delay, 0.1);
    EXPECT_EQ(host->steps, QStringList{"Frame Duration"});
    host->steps.clear();
    QTest::mouseClick(tab().useForAllButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(host->steps, QStringList{}) << "all equal already";
}

TEST_F(FramesFixture, PlaysListsItsChoicesAndStoresTheChosenCount)
{
    frames({100, 100}, 0);
    EXPECT_EQ(choices(), (QStringList{"Forever", "Once", "2 times", "3 times", "5 times", "10 times"}));
    choose("Once");
    EXPECT_EQ(model().loopCount(), 1);
    EXPECT_EQ(host->steps, QStringList{"Loop Count"});
    choose("Forever");
    EXPECT_EQ(model().loopCount(), 0);
    // Set on the model directly, because the picker does not offer 4. The count gets an entry of
    // its own, sorted in between 3 and 5.
    model().assignLoopCount(4);
    settle();
    EXPECT_EQ(choices(), (QStringList{"Forever", "Once", "2 times", "3 times", "4 times", "5 times", "10 times"}));
    EXPECT_EQ(tab().playsPicker()->currentText(), "4 times");
    // Both counts are among the standard six, so the extra entry for 4 has to disappear again.
    for (int count : {10, 0}) {
        model().assignLoopCount(count);
        settle();
        EXPECT_EQ(choices().size(), 6) << count;
    }
    const auto four = FramesTab::loopChoices(4);
    EXPECT_EQ(four[4], qMakePair(QStringLiteral("4 times"), 4));
}

TEST_F(FramesFixture, ARowClickedDuringPlaybackStopsItAndBecomesActive)
{
    frames({100, 100, 100}, 0);
    QTest::mouseClick(tab().playButton(), Qt::LeftButton, {}, QPoint(14, 14));
    settle();
    ASSERT_TRUE(host->status().playingFrame());
    EXPECT_EQ(tab().playButton()->symbol(), "stop.fill");
    EXPECT_TRUE(tab().playButton()->isSelected());
    // The test moves playback on by hand instead of waiting for a timer.
    host->status().setPlayingFrame(1);  // playback moves on
    EXPECT_EQ(tab().shownFrame(), 1) << "the highlight follows the played frame";
    clickRow(2);
    EXPECT_FALSE(host->status().playingFrame());
    // The first request comes from the play coin, the second from the row click, which ends
    // playback through the same action.
    EXPECT_EQ(host->asked, (QStringList{"togglePlay", "togglePlay"}));
    EXPECT_EQ(model().activeFrame(), 2);
    EXPECT_EQ(tab().playButton()->symbol(), "play.fill");
    EXPECT_EQ(host->steps, QStringList{}) << "choosing a frame is no step";
}

TEST_F(FramesFixture, TheMoveButtonsStopAtTheEnds)
{
    frames({100, 100, 100}, 2);
    EXPECT_FALSE(tab().laterButton()->isEnabled());
    EXPECT_TRUE(tab().earlierButton()->isEnabled());
    clickRow(0);
    EXPECT_FALSE(tab().earlierButton()->isEnabled());
    EXPECT_TRUE(tab().laterButton()->isEnabled());
    QTest::mouseClick(tab().laterButton(), Qt::LeftButton, {}, QPoint(14, 14));
    settle();
    // The active index follows the moved frame from 0 to 1, so the same picture stays selected.
    EXPECT_EQ(model().activeFrame(), 1);
    EXPECT_EQ(host->steps, QStringList{"Move Frame"});
}

TEST_F(FramesFixture, TheOnionCoinFollowsTheSharedSettingInEveryWindowAndAfterARestart)
{
    frames({100, 100}, 0);
    host->settings().setOnionSkin(false);
    // A second window on the same settings.
    EditorStatus otherStatus(&host->store(), &host->settings());
    // The second frame is needed because the onion coin is disabled with only one, and this tab's
    // coin is clicked further down.
    auto otherModel = CanvasModel::blank(50, 50);
    otherModel->addFrame(false);
    FramesTab other(*otherModel, otherStatus, host->settings(), EditorActions{});
    EXPECT_FALSE(tab().onionButton()->isSelected());
    QTest::mouseClick(tab().onionButton(), Qt::LeftButton, {}, QPoint(14, 14));
    EXPECT_TRUE(host->settings().onionSkin());
    EXPECT_TRUE(tab().onionButton()->isSelected());
    EXPECT_TRUE(other.onionButton()->isSelected());
    // The setting must be on disk before a second store reads the same file, which stands in for a
    // restart.
    ASSERT_TRUE(host->store().flush());
    DefaultsStore reopened(host->store().domain(), QFileInfo(host->store().filePath()).absolutePath());
    ToolSettings restarted(&reopened);
    EXPECT_TRUE(restarted.onionSkin());
    // Clicked in the other tab this time, to show that the setting travels both ways.
    QTest::mouseClick(other.onionButton(), Qt::LeftButton, {}, QPoint(14, 14));
    EXPECT_FALSE(tab().onionButton()->isSelected());
    EXPECT_FALSE(other.onionButton()->isSelected());
}

} // namespace
