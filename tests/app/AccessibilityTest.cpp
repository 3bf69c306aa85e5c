// The program's windows as an assistive tool meets them, over the desktop's accessibility bus:
// the program itself on a real X server, in a fresh home, on a private session bus.
#include "ProgramRun.h"

#include "platform/DefaultsStore.h"
#include "support/ScreenReaderDesktop.h"
#include "support/QtPrinters.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <memory>

namespace {

using Node = AccessibilityBus::Node;

// The number of the checked state in the accessibility bus's (AT-SPI) list of states.
constexpr int checkedState = 4;

// Starts a desktop of its own for each test and the program inside it, then keeps the nodes of the
// program and its menu bar, from which the tests search.
class AccessibilityUnderX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip or a failed ASSERT in SetUp keeps the test body from running, so the bodies can
        // use the members below unchecked.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server";
        desktop = std::make_unique<ScreenReaderDesktop>();
        ASSERT_TRUE(desktop->isRunning());
        accessibility = &desktop->accessibility();
        // Started after the desktop, whose environment it is given, then looked up on the bus by
        // its process id.
        program = std::make_unique<ProgramRun>(QStringList(), QString(), QStringLiteral("xcb"), QString(), desktop->environment());
        const std::optional<ScreenReaderDesktop::Program> joined = desktop->program(program->process().processId());
        ASSERT_TRUE(joined.has_value());
        app = joined->app;
        bar = joined->bar;
    }

    // Chooses a menu item through the accessibility bus, as a screen reader's user does.
    void choose(const QString &title)
    {
        const std::optional<Node> item = accessibility->find(bar, QStringLiteral("menu item"), title);
        ASSERT_TRUE(item.has_value()) << title.toStdString();
        // The first action offered is taken, so the name of a menu item's action does not matter
        // here.
        const QStringList actions = accessibility->actions(*item);
        ASSERT_FALSE(actions.isEmpty()) << title.toStdString();
        EXPECT_TRUE(accessibility->doAction(*item, actions.first())) << title.toStdString();
    }

    // The program's top-level window with that name, once it shows.
    std::optional<Node> window(const QString &name)
    {
        // Stays empty when no such window shows within 10 seconds; the callers check for that, so
        // the result of the wait is not needed.
        std::optional<Node> found;
        waitUntil(
            [&] {
                for (const Node &child : accessibility->children(app))
                    if (accessibility->name(child) == name)
                        found = child;
                return found.has_value();
            },
            10000);
        return found;
    }

    // Declared before `program` so that it is destroyed after it, and the program never outlives
    // its desktop. `accessibility` points into this object and is valid only as long as it.
    std::unique_ptr<ScreenReaderDesktop> desktop;
    const AccessibilityBus *accessibility = nullptr;
    std::unique_ptr<ProgramRun> program;
    Node app;
    Node bar;
};

TEST_F(AccessibilityUnderX11, AControlActedOnThroughTheBusWritesItsSetting)
{
    choose(QStringLiteral("Settings\u2026"));
    const std::optional<Node> settings = window(QStringLiteral("Kolvane Settings"));
    ASSERT_TRUE(settings.has_value());
    const auto stored = [&](const QString &key) -> std::optional<PlistValue> {
        // Opened anew for each read, so that a poll sees what the program, a separate process, has
        // written since the last one.
        DefaultsStore store(QStringLiteral("com.lowmarsh.kolvane"), program->home() + QStringLiteral("/config/Kolvane"));
        return store.value(key);
    };
    // A check box's Toggle, twice, and a radio button's own action.
    const auto readAhead = accessibility->find(*settings, QStringLiteral("check box"), QStringLiteral("Read ahead"));
    ASSERT_TRUE(readAhead.has_value());
    const bool before = accessibility->hasState(*readAhead, checkedState);
    // Starting from the state found, a cleared box goes to true and then to false, so both
    // directions are tested whatever the default.
    for (bool expected : {!before, before}) {
        SCOPED_TRACE(expected);
        ASSERT_TRUE(accessibility->doAction(*readAhead, QStringLiteral("Toggle")));
        EXPECT_TRUE(waitUntil([&] { return accessibility->hasState(*readAhead, checkedState) == expected; }, 5000));
        // A key not stored yet gives an empty optional, which equals no value, so the wait goes
        // on.
        EXPECT_TRUE(waitUntil([&] { return stored(QStringLiteral("LMReadAhead")) == PlistValue(expected); }, 5000))
            << "LMReadAhead follows the box";
    }
    const auto newWindow = accessibility->find(*settings, QStringLiteral("radio button"), QStringLiteral("A new window"));
    ASSERT_TRUE(newWindow.has_value());
    const QStringList actions = accessibility->actions(*newWindow);
    ASSERT_FALSE(actions.isEmpty());
    ASSERT_TRUE(accessibility->doAction(*newWindow, actions.first())) << actions.first().toStdString();
    EXPECT_TRUE(waitUntil([&] { return stored(QStringLiteral("LMOpenIn")) == PlistValue(QStringLiteral("newWindow")); }, 5000));
}

// Every control a user acts on is named: a screen reader has something to say for it.
TEST_F(AccessibilityUnderX11, EveryControlOfTheShellsWindowsHasAName)
{
    // The roles a user acts on; nodes of other roles, such as labels or panels, may be nameless.
    const QStringList controls{QStringLiteral("push button"), QStringLiteral("toggle button"),
                               QStringLiteral("check box"),   QStringLiteral("radio button"),
                               QStringLiteral("slider"),      QStringLiteral("text"),
                               QStringLiteral("entry"),       QStringLiteral("combo box"),
                               QStringLiteral("spin button"), QStringLiteral("password text")};
    const struct {
        const char *item;
        const char *window;
    } cases[] = {
        {"Settings\u2026", "Kolvane Settings"},
        {"File Types\u2026", "File Types"},
        {"About Kolvane", "About Kolvane"},
        {"Credits, Disclaimer & Beta Notice", "Credits, Disclaimer & Beta Notice"},
        {"Batch Convert\u2026", "Batch Convert"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.window);
        choose(QString::fromUtf8(c.item));
        const std::optional<Node> shown = window(QString::fromUtf8(c.window));
        ASSERT_TRUE(shown.has_value());
        const QList<Node> nodes = accessibility->walk(*shown);
        // A tree that came back empty would pass the loop below without checking anything.
        EXPECT_GT(nodes.size(), 3) << "the window's tree was read";
        for (const Node &node : nodes) {
            const QString role = accessibility->role(node);
            if (!controls.contains(role))
                continue;
            // A name of spaces counts as none. The role alone hardly tells which control failed,
            // so the message adds the name of the node before it in the walk; for the first node,
            // max(0, -1) gives index 0, the node itself.
            EXPECT_FALSE(accessibility->name(node).trimmed().isEmpty())
                << role.toStdString() << " at " << node.path.toStdString() << " after "
                << accessibility->name(nodes.at(std::max<qsizetype>(0, nodes.indexOf(node) - 1))).toStdString();
        }
    }
}

} // namespace
