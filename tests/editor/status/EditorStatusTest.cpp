/*
 * Pins down the state object behind one editor window: which values it starts with, what it
 * stores, and what it tells its observers. The fixture puts each test on a fresh defaults store,
 * and make() builds statuses that share that store and its settings, as several windows of one run
 * would. reopen() replaces both on the same file to stand for the next launch. The last Full View
 * state is kept for the whole process instead, so it is reset around each fixture test. Many tests
 * record what observers see at the moment of a signal, because the order of change and
 * announcement is part of what is promised.
 */
#include "editor/status/EditorStatus.h"

#include "objects/ToolSettings.h"
#include "platform/DefaultsStore.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>

namespace {

// A status on a fresh defaults domain of the sandbox, with settings on the same store.
class StatusFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This value outlives any one status, so without the reset a test would start in the Full
        // View state that an earlier one left.
        EditorStatus::resetLastFullView();
        folder = TestImages::freshFolder(QStringLiteral("status"));
        reopen();
    }
    void TearDown() override { EditorStatus::resetLastFullView(); }

    // A new store and settings on the same file, as the next launch would see it.
    void reopen()
    {
        // The settings were built on a bare pointer to the store, so they go before it does.
        settings.reset();
        store.reset();  // the earlier launch ends first and leaves its changes on disk
        store = std::make_unique<DefaultsStore>(QStringLiteral("com.lowmarsh.kolvane.test"), folder);
        settings = std::make_unique<ToolSettings>(store.get());
    }
    std::unique_ptr<EditorStatus> make() { return std::make_unique<EditorStatus>(store.get(), settings.get()); }

    QString folder;
    std::unique_ptr<DefaultsStore> store;
    std::unique_ptr<ToolSettings> settings;
};

// How often a field's own signal and the general changed() have arrived for one case.
struct Counter {
    int own = 0;
    int changed = 0;
};

TEST_F(StatusFixture, ANewStatusStartsOnLayersAtZoomOneFittedOutsideViewerAndWelcome)
{
    // The store is still empty here, so these are the built-in values and not stored ones.
    auto status = make();
    EXPECT_EQ(status->drawerTab(), DrawerTab::layers);
    EXPECT_EQ(status->zoom(), 1);
    EXPECT_EQ(status->filterKind(), Adjustment::Kind::tone);
    EXPECT_TRUE(status->fitsWindow());
    EXPECT_FALSE(status->viewing());
    EXPECT_FALSE(status->isWelcome());
    EXPECT_FALSE(status->cursor());
    EXPECT_FALSE(status->selectionSize());
    EXPECT_FALSE(status->playingFrame());
    EXPECT_FALSE(status->video());
    EXPECT_FALSE(status->place());
    EXPECT_FALSE(status->note());
    EXPECT_FALSE(status->adjusting());
    EXPECT_EQ(status->menuBarInset(), 0);
    EXPECT_FALSE(status->sidePeek);
    EXPECT_FALSE(status->toolPeek);
    EXPECT_FALSE(status->peekOnRight);
}

TEST_F(StatusFixture, PanelFlagsReadOnlyAStoredBooleanFalseAsClosed)
{
    struct Case {
        const char *name;
        std::optional<PlistValue> stored;
        bool open;
    };
    // Just a stored boolean false closes a panel. A missing key, the text "NO" and the number 0
    // all leave it open, so a value of the wrong type cannot hide a panel.
    const Case cases[] = {
        {"absent", std::nullopt, true},
        {"false", PlistValue(false), false},
        {"true", PlistValue(true), true},
        {"a string", PlistValue(QStringLiteral("NO")), true},
        {"the number 0", PlistValue(0), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both keys get the same value, so one status checks both flags.
        for (const QString &key : {QStringLiteral("LMSideOpen"), QStringLiteral("LMToolbarOpen")}) {
            if (c.stored)
                ASSERT_TRUE(store->setValue(key, *c.stored));
            else
                ASSERT_TRUE(store->remove(key));
        }
        auto status = make();
        EXPECT_EQ(status->sideOpen(), c.open);
        EXPECT_EQ(status->toolbarOpen(), c.open);
    }
}

TEST_F(StatusFixture, ClosingAPanelIsStoredForTheNextWindowAndTheNextLaunch)
{
    // Each make() here is a temporary that is gone at the end of its statement, so the flag can
    // reach the next status only through the store.
    make()->setSideOpen(false);
    EXPECT_FALSE(make()->sideOpen());
    EXPECT_TRUE(make()->toolbarOpen());
    reopen();
    // Read straight from the reopened store, to show that a real boolean was written; the test
    // above shows that another type would read as open.
    EXPECT_EQ(store->value(QStringLiteral("LMSideOpen")), PlistValue(false));
    EXPECT_FALSE(make()->sideOpen());

    make()->setToolbarOpen(false);
    reopen();
    EXPECT_FALSE(make()->toolbarOpen());
}

TEST_F(StatusFixture, SettingAPanelFlagClosesItsPeekEvenWhenUnchanged)
{
    auto status = make();
    status->sidePeek = true;
    status->toolPeek = true;
    // The flag is given the value it already has; closing the peek must not depend on a change.
    // Each panel flag closes its own peek alone, so the tool bar's is still open after this line.
    status->setSideOpen(status->sideOpen());
    EXPECT_FALSE(status->sidePeek);
    EXPECT_TRUE(status->toolPeek);
    status->setToolbarOpen(status->toolbarOpen());
    EXPECT_FALSE(status->toolPeek);

    status->sidePeek = true;
    status->toolPeek = true;
    int announced = 0;
    QObject::connect(status.get(), &EditorStatus::changed, [&] { ++announced; });
    // Full View covers both panels, so assigning it closes both peeks, again with an unchanged
    // value.
    status->setFocused(status->focused());
    EXPECT_FALSE(status->sidePeek);
    EXPECT_FALSE(status->toolPeek);
    EXPECT_EQ(announced, 3);  // the field, then each peek
}

TEST_F(StatusFixture, FullViewIsRememberedForTheProcessWhateverTheSetting)
{
    for (bool onStart : {false, true}) {
        SCOPED_TRACE(onStart);
        EditorStatus::resetLastFullView();
        // The setting decides just as long as nothing is remembered. Once a status has been given
        // a value, that value wins for later ones: with the setting on, a status made after
        // setFocused(false) still starts outside Full View.
        settings->setFullViewOnStart(onStart);
        EXPECT_EQ(make()->focused(), onStart);

        make()->setFocused(true);
        EXPECT_TRUE(make()->focused());
        make()->setFocused(false);
        EXPECT_FALSE(make()->focused());
        EXPECT_EQ(EditorStatus::lastFullView(), false);
    }
}

TEST_F(StatusFixture, FocusedCarriesItsValueWithItsSignal)
{
    auto status = make();
    std::vector<bool> seen;
    // This signal passes the new value as its argument, unlike the signals in the table of the
    // next test, which is why it is checked apart. The repeated true must arrive as well.
    QObject::connect(status.get(), &EditorStatus::focusedChanged, [&](bool value) { seen.push_back(value); });
    status->setFocused(true);
    status->setFocused(true);
    status->setFocused(false);
    EXPECT_EQ(seen, (std::vector<bool>{true, true, false}));
}

// Every assignment is announced, also of the value already there: the field's own signal once,
// then changed().
TEST_F(StatusFixture, EveryAssignmentAnnouncesEvenAnEqualValue)
{
    auto status = make();
    EditorStatus *s = status.get();
    struct Case {
        const char *name;
        // A pointer to the field's signal, so that one loop can connect to a different signal in
        // each case.
        void (EditorStatus::*signal)();
        std::function<void()> assign;
    };
    const Case cases[] = {
        {"cursor", &EditorStatus::cursorChanged, [s] { s->setCursor(QPointF(3, 4)); }},
        {"selectionSize", &EditorStatus::selectionSizeChanged, [s] { s->setSelectionSize(QSizeF(3, 4)); }},
        {"zoom", &EditorStatus::zoomChanged, [s] { s->setZoom(2); }},
        {"playingFrame", &EditorStatus::playingFrameChanged, [s] { s->setPlayingFrame(1); }},
        {"drawerTab", &EditorStatus::drawerTabChanged, [s] { s->setDrawerTab(DrawerTab::info); }},
        {"video", &EditorStatus::videoChanged, [s] { s->setVideo(nullptr); }},
        {"menuBarInset", &EditorStatus::menuBarInsetChanged, [s] { s->setMenuBarInset(24); }},
        {"adjusting", &EditorStatus::adjustingChanged, [s] { s->setAdjusting(true); }},
        {"filterKind", &EditorStatus::filterKindChanged, [s] { s->setFilterKind(Adjustment::Kind::hue); }},
        {"fitsWindow", &EditorStatus::fitsWindowChanged, [s] { s->setFitsWindow(false); }},
        {"viewing", &EditorStatus::viewingChanged, [s] { s->setViewing(true); }},
        {"place", &EditorStatus::placeChanged, [s] { s->setPlace(EditorStatus::Place{2, 9}); }},
        {"isWelcome", &EditorStatus::isWelcomeChanged, [s] { s->setIsWelcome(true); }},
        {"note", &EditorStatus::noteChanged, [s] { s->setNote(QStringLiteral("Saved to My Stamps")); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Counter counter;
        auto own = QObject::connect(s, c.signal, s, [&] { ++counter.own; });
        auto any = QObject::connect(s, &EditorStatus::changed, s, [&] {
            // At this point the field's own signal has been counted and changed() has not. On the
            // first assignment own is 1 and changed 0, on the second 2 and 1; if changed() came
            // first, the two would be equal.
            EXPECT_EQ(counter.changed, counter.own - 1) << "changed() before the field's own signal";
            ++counter.changed;
        });
        c.assign();
        // The same value a second time: a setter that skipped equal values would leave both counts
        // at 1.
        c.assign();
        // The status is shared by all cases, while the counter lives for one round. A connection
        // left in place would write to a counter that no longer exists.
        QObject::disconnect(own);
        QObject::disconnect(any);
        EXPECT_EQ(counter.own, 2);
        EXPECT_EQ(counter.changed, 2);
    }
}

TEST_F(StatusFixture, TheDefaultStatusReadsTheSharedSettingsStore)
{
    DefaultsStore *shared = ToolSettings::shared()->defaults();
    // This store belongs to the whole test process, so its earlier value is kept and put back
    // below, or the key is removed again if it was absent.
    const std::optional<PlistValue> before = shared->value(QStringLiteral("LMSideOpen"));
    ASSERT_TRUE(shared->setValue(QStringLiteral("LMSideOpen"), PlistValue(false)));
    EXPECT_FALSE(EditorStatus().sideOpen());
    ASSERT_TRUE(before ? shared->setValue(QStringLiteral("LMSideOpen"), *before)
                       : shared->remove(QStringLiteral("LMSideOpen")));
}

TEST_F(StatusFixture, PanelsHideInFullViewOrWithAutoHide)
{
    auto status = make();
    // All four combinations; the panels stay docked only when both are off.
    for (bool focused : {false, true})
        for (bool autoHide : {false, true}) {
            SCOPED_TRACE(testing::Message() << "focused " << focused << " autoHide " << autoHide);
            status->setFocused(focused);
            settings->setAutoHide(autoHide);
            EXPECT_EQ(status->panelsHidden(), focused || autoHide);
        }
}

TEST_F(StatusFixture, ToggleSidePanelFlipsTheDockedPanelOrMovesThePeek)
{
    struct Case {
        const char *name;
        bool focused, autoHide, sideOpen, sidePeek, peekOnRight, panelOnRight;
        bool wantSideOpen, wantSidePeek, wantPeekOnRight;
        // Tells a docked toggle, which writes the flag, from a peek toggle, which must leave the
        // store alone.
        std::optional<bool> wantStored;  // LMSideOpen afterwards; none = left as it was
    };
    // With neither Full View nor Auto-Hide, the toggle flips the docked flag, stores it and closes
    // a stray peek. In either of those modes the docked flag stays and the peek flips instead. A
    // peek that opens takes its side from the panel setting; in the other cases peekOnRight keeps
    // its old value, as in "docked closed", where the panel is on the right and the flag stays
    // false.
    const Case cases[] = {
        {"docked open", false, false, true, false, false, false, false, false, false, false},
        {"docked closed", false, false, false, false, false, true, true, false, false, true},
        {"docked closed with a stray peek", false, false, false, true, true, false, true, false, true, true},
        {"Full View, peek open", true, false, true, true, true, false, true, false, true, std::nullopt},
        {"Full View, no peek, panel right", true, false, true, false, false, true, true, true, true, std::nullopt},
        {"Auto-Hide, no peek, panel left", false, true, false, false, true, false, false, true, false, std::nullopt},
        {"Auto-Hide, peek open on the left", false, true, false, true, false, true, false, false, false, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(store->remove(QStringLiteral("LMSideOpen")));
        settings->setAutoHide(c.autoHide);
        settings->setPanelOnRight(c.panelOnRight);
        auto status = make();
        status->setFocused(c.focused);
        status->setSideOpen(c.sideOpen);
        // setSideOpen has just written the key. It is removed again so that whatever is found
        // after the toggle was written by the toggle.
        ASSERT_TRUE(store->remove(QStringLiteral("LMSideOpen")));
        // Set last, because setFocused and setSideOpen above both close this peek.
        status->sidePeek = c.sidePeek;
        status->peekOnRight = c.peekOnRight;

        status->toggleSidePanel();
        EXPECT_EQ(status->sideOpen(), c.wantSideOpen);
        EXPECT_EQ(status->sidePeek, c.wantSidePeek);
        EXPECT_EQ(status->peekOnRight, c.wantPeekOnRight);
        if (c.wantStored)
            EXPECT_EQ(store->value(QStringLiteral("LMSideOpen")), PlistValue(*c.wantStored));
        else
            EXPECT_FALSE(store->contains(QStringLiteral("LMSideOpen")));
    }
}

// Observers read the peek flags when told, so each flag set is its own announcement, made after
// the flag has its new value.
TEST_F(StatusFixture, PeekChangesAreAnnouncedOneByOneAfterEachChange)
{
    auto status = make();
    std::vector<std::pair<bool, bool>> seen;  // (toolPeek, sidePeek) at each announcement
    QObject::connect(status.get(), &EditorStatus::changed,
                     [&] { seen.emplace_back(status->toolPeek, status->sidePeek); });

    // Plain assignments to the peek fields announce nothing, so the recorded list holds only what
    // closePeeks sends: first the tool bar's flag cleared, with the side's still set, then both
    // cleared.
    status->toolPeek = true;
    status->sidePeek = true;
    status->closePeeks();
    EXPECT_EQ(seen, (std::vector<std::pair<bool, bool>>{{false, true}, {false, false}}));
    seen.clear();
    status->closePeeks();
    EXPECT_EQ(seen.size(), 2u) << "announced also when nothing changed";

    // Auto-Hide makes the toggle move the peek rather than the docked panel.
    settings->setAutoHide(true);
    settings->setPanelOnRight(true);
    // Cleared after the settings have changed, so that only the toggle's own announcements are
    // compared.
    seen.clear();
    std::vector<bool> sides;
    QObject::connect(status.get(), &EditorStatus::changed, [&] { sides.push_back(status->peekOnRight); });
    status->toggleSidePanel();
    // The side is announced first, with the peek still closed, and the opening second. An observer
    // that draws the peek as it opens therefore already knows the right side.
    EXPECT_EQ(seen, (std::vector<std::pair<bool, bool>>{{false, false}, {false, true}}));
    EXPECT_EQ(sides, (std::vector<bool>{true, true}));
}

// Observers that show a change moving read the slot while they are told; it never outlives the
// change, nested scopes put back the outer one, and closePeeks carries its animation through
// both of its announcements.
TEST_F(StatusFixture, TheAnimationSlotIsSetOnlyForItsChange)
{
    auto status = make();
    // Holds the slot as it was during each announcement; reading it after the call would find it
    // empty again.
    std::vector<std::optional<Animation>> seen;
    QObject::connect(status.get(), &EditorStatus::changed, [&] { seen.push_back(status->animation()); });
    const Animation in = Animation::easeIn(0.15);
    const Animation out = Animation::easeOut(0.15);

    status->closePeeks(in);
    EXPECT_EQ(seen, (std::vector<std::optional<Animation>>{in, in}));
    EXPECT_FALSE(status->animation());
    seen.clear();
    status->closePeeks();
    EXPECT_EQ(seen, (std::vector<std::optional<Animation>>{std::nullopt, std::nullopt}));
    seen.clear();

    // Traced in order: the first announcement sees out, the note sees nothing because an empty
    // inner scope masks the outer one, closePeeks sees in twice, and the last one sees out again.
    status->withAnimation(out, [&] {
        status->announce();
        status->withAnimation(std::nullopt, [&] { status->setNote(QStringLiteral("now")); });
        status->closePeeks(in);
        status->announce();
    });
    EXPECT_EQ(seen, (std::vector<std::optional<Animation>>{out, std::nullopt, in, in, out}));
    EXPECT_FALSE(status->animation());
}

TEST(Animation, TheCurvesAreTheStandardEaseInAndEaseOut)
{
    // Durations are given in seconds, so 0.15 becomes 150 ms.
    const Animation in = Animation::easeIn(0.15);
    const Animation out = Animation::easeOut(0.3);
    EXPECT_EQ(in.milliseconds(), 150);
    EXPECT_EQ(out.milliseconds(), 300);
    // Ease-in starts slowly, ease-out ends slowly; both run from 0 to 1.
    EXPECT_NEAR(in.easing.valueForProgress(0.25), 0.0935, 0.005);
    // The two curves mirror each other: ease-out at 0.75 is 1 minus ease-in at 0.25, that is 1 -
    // 0.0935 = 0.9065.
    EXPECT_NEAR(out.easing.valueForProgress(0.75), 0.9065, 0.005);
    for (const Animation &a : {in, out}) {
        EXPECT_NEAR(a.easing.valueForProgress(0), 0, 1e-6);
        EXPECT_NEAR(a.easing.valueForProgress(1), 1, 1e-6);
    }
    // A negative duration or one that is not a number counts as no time at all; converting a NaN
    // straight to an integer has no defined result in C++.
    EXPECT_EQ((Animation{-1, {}}).milliseconds(), 0);
    EXPECT_EQ((Animation{std::numeric_limits<double>::quiet_NaN(), {}}).milliseconds(), 0);
}

TEST_F(StatusFixture, TurningAutoHideOffDocksBothPanelsTurningItOnOnlyClosesThePeeks)
{
    struct Case {
        const char *name;
        bool autoHideBefore;
        bool wantOpen;  // tool bar and side panel afterwards (both start closed)
    };
    // Leaving Auto-Hide opens both panels even though they were stored as closed, so the user is
    // not left without them. Entering it keeps the stored flags and just closes the peeks.
    const Case cases[] = {
        {"on to off", true, true},
        {"off to on", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        settings->setAutoHide(c.autoHideBefore);
        auto status = make();
        // Closed before the peeks are set, since each of these setters closes its own peek.
        status->setSideOpen(false);
        status->setToolbarOpen(false);
        status->toolPeek = true;
        status->sidePeek = true;

        status->toggleAutoHide();
        EXPECT_EQ(settings->autoHide(), !c.autoHideBefore);
        EXPECT_EQ(store->value(QStringLiteral("LMAutoHide")), PlistValue(!c.autoHideBefore));
        EXPECT_EQ(status->toolbarOpen(), c.wantOpen);
        EXPECT_EQ(status->sideOpen(), c.wantOpen);
        EXPECT_EQ(store->value(QStringLiteral("LMSideOpen")), PlistValue(c.wantOpen));
        EXPECT_EQ(store->value(QStringLiteral("LMToolbarOpen")), PlistValue(c.wantOpen));
        EXPECT_FALSE(status->toolPeek);
        EXPECT_FALSE(status->sidePeek);
    }
}

TEST(DrawerTab, RawValuesAreTheTitlesInOrder)
{
    QStringList raw;
    for (DrawerTab tab : allCases<DrawerTab>()) {
        raw << rawValue(tab);
        EXPECT_EQ(title(tab), rawValue(tab));
        // Text and case must convert both ways. The match is exact, so "layers" in lower case
        // finds nothing.
        EXPECT_EQ(fromRawValue<DrawerTab>(rawValue(tab)), tab);
    }
    EXPECT_EQ(raw, (QStringList{QStringLiteral("Layers"), QStringLiteral("Frames"), QStringLiteral("Info")}));
    EXPECT_FALSE(fromRawValue<DrawerTab>(u"layers"));
}

} // namespace
