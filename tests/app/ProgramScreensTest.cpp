// The program's first window on screens smaller than the window's design: at twice the scale
// of a Full HD screen (960 × 540 points) and on a 1280 × 720 screen, each on an X server of
// the test's own.
#include "PrivateXServer.h"
#include "ProgramRun.h"

#include "support/ScreenReaderDesktop.h"

#include "support/QtPrinters.h"
#include "support/TestImages.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QUuid>

namespace {

// The smallest size the program asks of the X server for a window (its size hints).
std::optional<QSize> minimumSizeHint(const QString &window)
{
    QProcess tool;
    tool.start(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("WM_NORMAL_HINTS")});
    if (!tool.waitForFinished(10000))
        return std::nullopt;
    static const QRegularExpression minimum(QStringLiteral("minimum size: (\\d+) by (\\d+)"));
    const QRegularExpressionMatch match = minimum.match(QString::fromLocal8Bit(tool.readAllStandardOutput()));
    if (!match.hasMatch())
        return std::nullopt;
    return QSize(match.captured(1).toInt(), match.captured(2).toInt());
}

// Chooses the menu bar's item `title` through the accessibility bus and waits for a window the
// program did not show before (none of `known`); empty, with the failure added, when either fails.
QString windowOpenedBy(const AccessibilityBus &accessibility, const AccessibilityBus::Node &bar, const QString &title,
                       ProgramRun &program, const QStringList &known)
{
    const std::optional<AccessibilityBus::Node> node = accessibility.find(bar, QStringLiteral("menu item"), title);
    if (!node) {
        ADD_FAILURE() << "no menu item " << title.toStdString();
        return {};
    }
    const QStringList actions = accessibility.actions(*node);
    if (actions.isEmpty()) {
        ADD_FAILURE() << "the menu item " << title.toStdString() << " has no action";
        return {};
    }
    // An alert runs its own loop inside the call, which then ends unanswered: the alert shows.
    accessibility.doAction(*node, actions.first());
    QString shown;
    const bool appeared = waitUntil(
        [&] {
            for (const QString &window : program.windows())
                if (!known.contains(window))
                    shown = window;
            return !shown.isEmpty();
        },
        10000);
    if (!appeared)
        ADD_FAILURE() << "no window after " << title.toStdString();
    return shown;
}

// A window's frame lies inside a screen of `screen` device pixels, and so does its minimum size.
void expectInside(const QString &window, const QSize &screen)
{
    const QRect frame = ProgramRun::windowGeometry(window);
    EXPECT_FALSE(frame.isEmpty());
    EXPECT_TRUE(QRect(QPoint(0, 0), screen).contains(frame)) << testing::PrintToString(frame);
    if (const std::optional<QSize> minimum = minimumSizeHint(window)) {
        EXPECT_LE(minimum->width(), screen.width());
        EXPECT_LE(minimum->height(), screen.height());
    }
}

// A private X server of `size` device pixels at a scale factor, with a screen reader's desktop
// on it for the programs started while it lives.
struct ReadScreen {
    ReadScreen(const QSize &size, const QByteArray &scale) : server(size), use(server, {{"QT_SCALE_FACTOR", scale}}) {}
    bool isRunning() const { return server.isRunning() && desktop.isRunning(); }

    PrivateXServer server;
    const PrivateXServer::Use use;
    const ScreenReaderDesktop desktop;
};

class ScreensUnderX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server";
        folder = TestImages::freshFolder(QStringLiteral("screens-") + QUuid::createUuid().toString(QUuid::Id128));
    }
    // A picture alone in a folder of its own.
    QString picture(const QSize &size)
    {
        const QString own = folder + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::Id128);
        EXPECT_TRUE(QDir().mkpath(own));
        const QString file = own + QStringLiteral("/picture-%1x%2.png").arg(size.width()).arg(size.height());
        EXPECT_TRUE(TestImages::filled(size.width(), size.height(), QColor(0x2F6FED)).save(file, "PNG"));
        return file;
    }
    QString folder;
};

TEST_F(ScreensUnderX11, TheFirstWindowAndItsMinimumLieInsideTheScreen)
{
    struct Case {
        const char *name;
        QSize screen;        // device pixels
        QByteArray scale;
        QSize picture;
        const char *screenshot;
    };
    const Case cases[] = {
        {"a photo at scale 2 on Full HD", {1920, 1080}, "2", {4000, 3000}, "program-window-scale2-1920x1080"},
        {"a small picture at scale 2 on Full HD", {1920, 1080}, "2", {100, 100}, nullptr},
        {"a photo on 1280 × 720", {1280, 720}, "1", {4000, 3000}, "program-window-1280x720"},
        {"a small picture on 1280 × 720", {1280, 720}, "1", {100, 100}, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PrivateXServer server(c.screen);
        ASSERT_TRUE(server.isRunning());
        const PrivateXServer::Use use(server, {{"QT_SCALE_FACTOR", c.scale}});
        ProgramRun program({picture(c.picture)});
        const QStringList windows = program.windows();
        ASSERT_EQ(windows.size(), 1);
        // Once the window has had its layout and first paint.
        waitFor(1500);
        const QRect screen(QPoint(0, 0), c.screen);
        const QRect frame = ProgramRun::windowGeometry(windows.first());
        EXPECT_FALSE(frame.isEmpty());
        EXPECT_TRUE(screen.contains(frame)) << testing::PrintToString(frame);
        const std::optional<QSize> minimum = minimumSizeHint(windows.first());
        ASSERT_TRUE(minimum);
        EXPECT_LE(minimum->width(), c.screen.width());
        EXPECT_LE(minimum->height(), c.screen.height());
        if (c.screenshot && !qEnvironmentVariableIsEmpty("KOLVANE_SCREENSHOTS"))
            ProgramRun::grabRoot().save(qEnvironmentVariable("KOLVANE_SCREENSHOTS") + QLatin1Char('/') +
                                        QLatin1String(c.screenshot) + QStringLiteral(".png"));
    }
}

// Every window of the shell, opened from the menu bar as a user opens it, on a Full HD screen
// at scale 2 and on a 1280 × 720 screen: its frame lies inside the screen and its minimum fits.
TEST_F(ScreensUnderX11, EveryWindowOfTheShellLiesInsideTheScreen)
{
    const struct {
        const char *name;
        QSize screen;  // device pixels
        QByteArray scale;
        const char *shots;  // the screenshots' prefix, or none
    } screens[] = {
        {"Full HD at scale 2", {1920, 1080}, "2", "shell-scale2-1920x1080"},
        {"1280 × 720", {1280, 720}, "1", nullptr},
    };
    // The menu items, in this order; the two alerts (modal) come last.
    const char *const items[] = {"Settings\u2026", "File Types\u2026", "About Kolvane",
                                 "Credits, Disclaimer & Beta Notice", "Batch Convert\u2026", "Kolvane Shortcuts",
                                 "Uninstall Kolvane\u2026"};
    for (const auto &c : screens) {
        SCOPED_TRACE(c.name);
        const ReadScreen screen(c.screen, c.scale);
        ASSERT_TRUE(screen.isRunning());
        const AccessibilityBus &accessibility = screen.desktop.accessibility();
        const QProcessEnvironment environment = screen.desktop.environment();
        ProgramRun program({}, {}, QStringLiteral("xcb"), {}, environment);
        const auto checkWindow = [&](const QString &window, const QString &what) {
            SCOPED_TRACE(what.toStdString());
            expectInside(window, c.screen);
        };
        QStringList seen = program.windows();
        ASSERT_EQ(seen.size(), 1);
        waitFor(500);
        checkWindow(seen.first(), QStringLiteral("Photos Library"));
        const std::optional<ScreenReaderDesktop::Program> joined = screen.desktop.program(program.process().processId());
        ASSERT_TRUE(joined);
        const AccessibilityBus::Node *const bar = &joined->bar;
        for (const char *const &item : items) {
            const QString title = QString::fromUtf8(item);
            SCOPED_TRACE(title.toStdString());
            const QString shown = windowOpenedBy(accessibility, *bar, title, program, seen);
            ASSERT_FALSE(shown.isEmpty());
            seen << shown;
            waitFor(500);
            checkWindow(shown, title);
            if (c.shots && !qEnvironmentVariableIsEmpty("KOLVANE_SCREENSHOTS"))
                ProgramRun::grabRoot().save(qEnvironmentVariable("KOLVANE_SCREENSHOTS") + QLatin1Char('/') +
                                            QLatin1String(c.shots) + QLatin1Char('-') +
                                            QString::number(1 + (&item - items)) + QStringLiteral(".png"));
            if (title.startsWith(QLatin1String("Kolvane Shortcuts"))) {
                // Closed before the next item: while it is up, the menus are not the user's.
                ProgramRun::focus(shown);
                ProgramRun::pressKeys(QStringLiteral("Escape"));
                ASSERT_TRUE(waitUntil([&] { return !program.windows().contains(shown); }, 10000));
                seen.removeAll(shown);
            }
        }
    }
}

// The export sheet over a picture's window, chosen from the menu bar, on the same two screens.
TEST_F(ScreensUnderX11, TheExportSheetLiesInsideTheScreen)
{
    const struct {
        const char *name;
        QSize screen;  // device pixels
        QByteArray scale;
    } screens[] = {{"Full HD at scale 2", {1920, 1080}, "2"}, {"1280 × 720", {1280, 720}, "1"}};
    for (const auto &c : screens) {
        SCOPED_TRACE(c.name);
        const ReadScreen screen(c.screen, c.scale);
        ASSERT_TRUE(screen.isRunning());
        const AccessibilityBus &accessibility = screen.desktop.accessibility();
        const QProcessEnvironment environment = screen.desktop.environment();
        ProgramRun program({picture({4000, 3000})}, {}, QStringLiteral("xcb"), {}, environment);
        const QStringList first = program.windows();
        ASSERT_EQ(first.size(), 1);
        const std::optional<ScreenReaderDesktop::Program> joined = screen.desktop.program(program.process().processId());
        ASSERT_TRUE(joined);
        const AccessibilityBus::Node *const bar = &joined->bar;
        const QString sheet = windowOpenedBy(accessibility, *bar, QStringLiteral("Export / Convert\u2026"), program, first);
        ASSERT_FALSE(sheet.isEmpty());
        waitFor(500);
        expectInside(sheet, c.screen);
    }
}

} // namespace
