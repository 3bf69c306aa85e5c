// A new user's first start, as the user and a screen reader meet it: the program itself on a
// real X server, in a fresh home with the default start setting, on a private session bus with
// the desktop's accessibility bus; real clicks and keys only.
#include "ProgramRun.h"

#include "support/ScreenReaderDesktop.h"
#include "support/QtPrinters.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QProcess>

namespace {

// The program's window whose name contains `part`, once one shows; empty after the time given.
QString windowWith(ProgramRun &program, const QString &part, int milliseconds = 20000)
{
    QString found;
    waitUntil(
        [&] {
            // No break after a match: when several windows match, the one listed last is returned.
            for (const QString &window : program.windows(milliseconds))
                if (ProgramRun::windowName(window).contains(part))
                    found = window;
            // The wait also ends once the program is no longer running, so a start that fails
            // gives an empty name back without using up the whole time.
            return !found.isEmpty() || program.process().state() != QProcess::Running;
        },
        milliseconds);
    return found;
}

class FirstStartUnderX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This looks at the Qt platform of the test process, not of the program it starts. A skip
        // in SetUp keeps the test's body from running.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server";
    }
};

TEST_F(FirstStartUnderX11, ThePhotosLibraryWindowHasTheMenuBarAndFileOpenShowsTheOpenPanel)
{
    // Declared before the program, so it is destroyed after it: the bus is still there while the
    // program is being taken down.
    const ScreenReaderDesktop desktop;
    ASSERT_TRUE(desktop.isRunning());
    const AccessibilityBus &accessibility = desktop.accessibility();
    // Handed to the program so that it comes up on this desktop's private bus; the look-up by
    // process id further down finds it there.
    const QProcessEnvironment environment = desktop.environment();
    ProgramRun program({}, {}, QStringLiteral("xcb"), {}, environment);

    const QString window = windowWith(program, QStringLiteral("Photos Library"));
    ASSERT_FALSE(window.isEmpty()) << "the first window is the Photos Library window";
    const std::optional<ScreenReaderDesktop::Program> joined = desktop.program(program.process().processId());
    ASSERT_TRUE(joined) << "a menu bar in the first window";
    // Points into `joined`, so it is good only while that optional lives and is not assigned
    // again.
    const AccessibilityBus::Node *const bar = &joined->bar;
    QStringList titles;
    for (const AccessibilityBus::Node &menu : accessibility.children(*bar))
        titles << accessibility.name(menu);
    // The whole list is compared in order, so a missing, added or moved menu fails here.
    EXPECT_EQ(titles, QStringList({QStringLiteral("Kolvane"), QStringLiteral("File"), QStringLiteral("Edit"),
                                   QStringLiteral("Tools"), QStringLiteral("Colors"), QStringLiteral("Image"),
                                   QStringLiteral("Layer"), QStringLiteral("Object"), QStringLiteral("View"),
                                   QStringLiteral("Window"), QStringLiteral("Help")}));

    // File ▸ Open… with the pointer, as the user chooses it.
    const std::optional<AccessibilityBus::Node> file = accessibility.find(*bar, QStringLiteral("menu item"), QStringLiteral("File"));
    ASSERT_TRUE(file.has_value());
    const QRect fileBox = accessibility.extents(*file);
    // The click goes to the middle of this box, and an empty box has no middle worth clicking.
    ASSERT_FALSE(fileBox.isEmpty());
    ProgramRun::pointerTo(fileBox.center(), 1);
    // One ellipsis character, U+2026; three full stops would be a different name.
    const QString openTitle = QStringLiteral("Open\u2026");
    const std::optional<AccessibilityBus::Node> open = accessibility.find(*file, QStringLiteral("menu item"), openTitle);
    ASSERT_TRUE(open.has_value());
    const std::optional<AccessibilityBus::Node> save =
        accessibility.find(*file, QStringLiteral("menu item"), QStringLiteral("Save\u2026"));
    ASSERT_TRUE(save.has_value());
    constexpr int enabled = 8;
    QRect openBox;
    // The lambda stores the box as well as testing it, so the click below uses the place from the
    // last look. The state is asked for only once the box is not empty, and both must hold: an
    // item that is on screen but still disabled would swallow the click.
    ASSERT_TRUE(waitUntil([&] { return !(openBox = accessibility.extents(*open)).isEmpty() && accessibility.hasState(*open, enabled); }, 10000));
    // One look without waiting is enough: Open… has just reported the state, so states do arrive
    // from this menu, and its absence on Save… means something.
    EXPECT_FALSE(accessibility.hasState(*save, enabled)) << "no document: Save… is disabled";
    ProgramRun::pointerTo(openBox.center(), 1);
    QString panel;
    ASSERT_TRUE(waitUntil(
        [&] {
            // Windows are told apart by id alone, so anything other than the first window ends the
            // wait; the title is checked afterwards.
            for (const QString &shown : program.windows())
                if (shown != window)
                    panel = shown;
            return !panel.isEmpty();
        },
        20000))
        << "the open panel shows";
    // A second Photos Library window would also have ended the wait above; this rules it out.
    EXPECT_FALSE(ProgramRun::windowName(panel).contains(QStringLiteral("Photos Library")));
}

TEST_F(FirstStartUnderX11, TheApplicationsKeysWorkInThePhotosLibraryAndTheSettingsWindow)
{
    // No accessibility desktop here: this test needs only windows and keys.
    ProgramRun program({});
    const QString photos = windowWith(program, QStringLiteral("Photos Library"));
    ASSERT_FALSE(photos.isEmpty());
    // The class the desktop entry's StartupWMClass names, so task bars group the windows under it.
    QProcess xprop;
    // The strings that name windows in these tests are X window ids, so they go to xprop as they
    // are.
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), photos, QStringLiteral("WM_CLASS")});
    // Also false when xprop could not be started, so a machine without it fails here and not at
    // the comparison.
    ASSERT_TRUE(xprop.waitForFinished(10000));
    EXPECT_TRUE(QString::fromLocal8Bit(xprop.readAllStandardOutput()).contains(QStringLiteral("= \"kolvane\", ")));
    // The help key shows the shortcuts help; Escape closes it.
    ProgramRun::focus(photos);
    // Taken before the key is pressed: the help window is recognised as the one not in this list,
    // whatever its title.
    const QStringList before = program.windows();
    ProgramRun::pressKeys(QStringLiteral("F1"));
    QString help;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const QString &window : program.windows())
                if (!before.contains(window))
                    help = window;
            return !help.isEmpty();
        },
        10000))
        << "F1 shows the shortcuts help";
    // Keys go to the focused window, so Escape needs the help window in front, and Ctrl+, needs
    // the library window again afterwards.
    ProgramRun::focus(help);
    ProgramRun::pressKeys(QStringLiteral("Escape"));
    ASSERT_TRUE(waitUntil([&] { return !program.windows().contains(help); }, 10000));
    ProgramRun::focus(photos);
    ProgramRun::pressKeys(QStringLiteral("ctrl+comma"));
    const QString settings = windowWith(program, QStringLiteral("Kolvane Settings"), 10000);
    ASSERT_FALSE(settings.isEmpty()) << "Ctrl+, in the Photos Library window shows Settings";
    // Ctrl+Q is sent here and not to the library window, to show that the key belongs to the whole
    // application.
    ProgramRun::focus(settings);
    ProgramRun::pressKeys(QStringLiteral("ctrl+q"));
    EXPECT_EQ(program.finish(), 0) << "Ctrl+Q in the Settings window quits";
}

// Qt's -reverse before "--" reaches Qt: the bar runs from right to left.
TEST_F(FirstStartUnderX11, WithQtsReverseOptionTheMenuBarRunsFromTheRight)
{
    const ScreenReaderDesktop desktop;
    ASSERT_TRUE(desktop.isRunning());
    const AccessibilityBus &accessibility = desktop.accessibility();
    const QProcessEnvironment environment = desktop.environment();
    // The run without the option is the control: a bar that always ran from the right would pass
    // the second round alone.
    for (const bool reverse : {false, true}) {
        SCOPED_TRACE(reverse);
        ProgramRun program(reverse ? QStringList{QStringLiteral("-reverse")} : QStringList(), {}, QStringLiteral("xcb"), {},
                           environment);
        ASSERT_FALSE(windowWith(program, QStringLiteral("Photos Library")).isEmpty());
        // The desktop serves both rounds; the process id picks out the program of this one.
        const std::optional<ScreenReaderDesktop::Program> joined = desktop.program(program.process().processId());
        ASSERT_TRUE(joined);
        const AccessibilityBus::Node *const bar = &joined->bar;
        const auto first = accessibility.find(*bar, QStringLiteral("menu item"), QStringLiteral("Kolvane"));
        const auto last = accessibility.find(*bar, QStringLiteral("menu item"), QStringLiteral("Help"));
        ASSERT_TRUE(first && last);
        QRect firstBox, lastBox;
        // Both boxes are read again on each look, so the comparison uses two positions from the
        // same moment.
        ASSERT_TRUE(waitUntil([&] {
            firstBox = accessibility.extents(*first);
            lastBox = accessibility.extents(*last);
            return !firstBox.isEmpty() && !lastBox.isEmpty();
        }, 10000));
        // With Kolvane at x 10 and Help at 400, 10 > 400 is false, as expected without the option;
        // mirrored, 400 > 10 is true.
        EXPECT_EQ(firstBox.x() > lastBox.x(), reverse);
    }
}

} // namespace
