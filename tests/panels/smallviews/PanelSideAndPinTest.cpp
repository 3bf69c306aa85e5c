/*
 * Checks two things: how a widget learns which side its panel is on, and what a click on the pin
 * does to Auto-Hide. The side tests mark widgets in a small parent chain and ask from below. The
 * pin tests build a store, settings, a status and the button on top of one another, click the
 * button, then compare the settings, the stored keys, the panels and the button's own look. The
 * status announces its changes, and the fixture records both peeks at each announcement, so the
 * order of the closing can be checked as well as the end state.
 */
#include "panels/smallviews/PanelSide.h"
#include "panels/smallviews/PinButton.h"

#include "editor/status/EditorStatus.h"
#include "objects/ToolSettings.h"
#include "platform/DefaultsStore.h"
#include "support/TestImages.h"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

TEST(PanelSide, TheNearestMarkUpTheParentChainWins)
{
    // The host lives on the stack and owns the other two through the parent chain, so nothing is
    // deleted by hand.
    QWidget host;
    auto *child = new QWidget(&host);
    auto *grandchild = new QWidget(child);
    EXPECT_FALSE(panelIsOnRight(grandchild));
    EXPECT_FALSE(panelIsOnRight(nullptr));
    setPanelIsOnRight(&host, true);
    EXPECT_TRUE(panelIsOnRight(grandchild));
    EXPECT_TRUE(panelIsOnRight(&host));
    // A mark of false is still a mark: it stops the search at the child, though the host above
    // says true. An unmarked widget passes the question up instead.
    setPanelIsOnRight(child, false);
    EXPECT_FALSE(panelIsOnRight(grandchild));
    EXPECT_TRUE(panelIsOnRight(&host));
    // Read afresh each time: the panel changing sides shows at once.
    setPanelIsOnRight(child, true);
    EXPECT_TRUE(panelIsOnRight(grandchild));
}

// A status and settings on a fresh defaults domain, and a pin on them.
class PinFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The last full view is static, so it is shared by every EditorStatus. It is reset before
        // the status is built and again in TearDown, so no test starts from another's view.
        EditorStatus::resetLastFullView();
        folder = TestImages::freshFolder(QStringLiteral("pin"));
        store = std::make_unique<DefaultsStore>(QStringLiteral("com.lowmarsh.kolvane.test"), folder);
        settings = std::make_unique<ToolSettings>(store.get());
        status = std::make_unique<EditorStatus>(store.get(), settings.get());
        pin = std::make_unique<PinButton>(*settings, *status, 26);
        // The flags are copied at each signal. Looking at the status after the click would show
        // only the final values.
        QObject::connect(status.get(), &EditorStatus::changed, [this] {
            seen.push_back({status->toolPeek, status->sidePeek});
        });
    }
    void TearDown() override { EditorStatus::resetLastFullView(); }

    void click() { QTest::mouseClick(pin.get(), Qt::LeftButton, Qt::NoModifier, QPoint(13, 13)); }

    struct Peeks {
        bool tool;
        bool side;
    };

    // The order of these members matters. They are destroyed from the bottom up, so the button
    // goes before the status and settings it was given, and the store goes last.
    QString folder;
    std::unique_ptr<DefaultsStore> store;
    std::unique_ptr<ToolSettings> settings;
    std::unique_ptr<EditorStatus> status;
    std::unique_ptr<PinButton> pin;
    std::vector<Peeks> seen;
};

TEST_F(PinFixture, ClickedWithAutoHideOnItDocksThePanelsAndClosesBothPeeks)
{
    settings->setAutoHide(true);
    status->setToolbarOpen(false);
    status->setSideOpen(false);
    status->toolPeek = true;
    status->sidePeek = true;
    EXPECT_EQ(pin->symbol(), QStringLiteral("pin"));
    EXPECT_FALSE(pin->isSelected());
    EXPECT_EQ(pin->help(), QStringLiteral("Keep the tool bar, layers and colors open (turns Auto-Hide off)"));
    // Setting up may have sent signals too. Clearing here leaves only those the click causes.
    seen.clear();

    click();
    EXPECT_FALSE(settings->autoHide());
    // Reading the key back from the store shows that the click was saved, not just held in the
    // settings object.
    EXPECT_EQ(store->objectBool(QStringLiteral("LMAutoHide")), false);
    EXPECT_TRUE(status->toolbarOpen());
    EXPECT_TRUE(status->sideOpen());
    EXPECT_EQ(store->objectBool(QStringLiteral("LMToolbarOpen")), true);
    EXPECT_EQ(store->objectBool(QStringLiteral("LMSideOpen")), true);
    // The tool peek must already be closed at the signal before the last one, while the side peek
    // needs to be closed only at the last. The size check keeps the index from running below zero.
    ASSERT_GE(seen.size(), 2u);
    const Peeks last = seen.back();
    const Peeks beforeLast = seen[seen.size() - 2];
    EXPECT_FALSE(beforeLast.tool);
    EXPECT_FALSE(last.tool);
    EXPECT_FALSE(last.side);
    EXPECT_EQ(pin->symbol(), QStringLiteral("pin.fill"));
    EXPECT_TRUE(pin->isSelected());
    EXPECT_EQ(pin->help(), QStringLiteral("Auto-hide the tool bar, layers and colors; touch a window edge to see them"));
}

TEST_F(PinFixture, ClickedWithAutoHideOffItHidesAgainAndLeavesTheDockedPanelsAsTheyWere)
{
    // The two panels are always set opposite to each other: tool bar open and side closed, then
    // the reverse. A click that opened or closed both would fail in either round. Each round turns
    // Auto-Hide off first, because the click before left it on.
    for (const bool open : {true, false}) {
        SCOPED_TRACE(open);
        settings->setAutoHide(false);
        status->setToolbarOpen(open);
        status->setSideOpen(!open);
        click();
        EXPECT_TRUE(settings->autoHide());
        EXPECT_EQ(store->objectBool(QStringLiteral("LMAutoHide")), true);
        EXPECT_EQ(status->toolbarOpen(), open);
        EXPECT_EQ(status->sideOpen(), !open);
        EXPECT_FALSE(status->toolPeek);
        EXPECT_FALSE(status->sidePeek);
        EXPECT_EQ(pin->symbol(), QStringLiteral("pin"));
        EXPECT_FALSE(pin->isSelected());
    }
}

} // namespace
