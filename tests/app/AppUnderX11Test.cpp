// The menu bar's keys with real X key events: one menu tree in every frame's bar, each key
// firing once in whichever frame is active, and a key whose character needs Shift.
#include "AppFixture.h"

#include "ProgramRun.h"

#include "platform/commands/CommandRouter.h"
#include "platform/windows/WindowFrame.h"
#include "platform/windows/WindowTabs.h"
#include "support/Waiting.h"

#include "model/CanvasModel.h"

#include <QGuiApplication>
#include <QMenuBar>

namespace {

// Counts the Help menu's "Kolvane Shortcuts" (nothing else answers it yet).
class HelpCounter : public Responder {
public:
    int shown = 0;
    bool implements(const QString &selector) const override { return selector == QLatin1String("showHelp"); }
    bool validate(const QAction &, bool, ItemUpdate &) override { return true; }
    void perform(const QString &, QAction *) override { ++shown; }
};

class AppUnderX11 : public AppFixture {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server";
        AppFixture::SetUp();
        m_started = true;
        delegate().installMakers();
        delegate().installMainMenu();
        CommandRouter::shared().addApplicationResponder(&m_owner, &help);
        WindowTabs::shared().setAllowsTabbing(false);
    }
    void TearDown() override
    {
        if (!m_started)
            return;
        WindowTabs::shared().setAllowsTabbing(true);
        AppFixture::TearDown();
    }
    // Activates the frame and waits until X gives it the focus.
    static void activate(WindowFrame *frame)
    {
        frame->raise();
        frame->activateWindow();
        EXPECT_TRUE(waitUntil([frame] { return frame->isActiveWindow(); }, 5000));
        waitFor(200);
    }

    HelpCounter help;

private:
    QObject m_owner;
    bool m_started = false;
};

TEST_F(AppUnderX11, TheShortcutsKeyFiresOnceInWhicheverOfTwoFramesIsActive)
{
    EditorWindowController *first = untitledShown();
    EditorWindowController *second = untitledShown();
    WindowFrame *a = WindowTabs::shared().frameOf(first->window());
    WindowFrame *b = WindowTabs::shared().frameOf(second->window());
    ASSERT_TRUE(a && b);
    ASSERT_NE(a, b);
    for (WindowFrame *frame : {a, b}) {
        ASSERT_TRUE(frame->menuBar());
        EXPECT_EQ(frame->menuBar()->actions().size(), delegate().menus().size()) << "the same menus in each bar";
        EXPECT_EQ(frame->menuBar()->actions().first()->menu<QMenu *>(), delegate().menus().first());
    }

    activate(a);
    // "?" needs Shift on a US layout: X sends Ctrl+Shift+/ and Qt matches it to Ctrl+?.
    ProgramRun::pressKeys(QStringLiteral("ctrl+question"));
    EXPECT_TRUE(waitUntil([this] { return help.shown >= 1; }, 3000));
    waitFor(300);
    EXPECT_EQ(help.shown, 1);

    activate(b);
    ProgramRun::pressKeys(QStringLiteral("ctrl+question"));
    EXPECT_TRUE(waitUntil([this] { return help.shown >= 2; }, 3000));
    waitFor(300);
    EXPECT_EQ(help.shown, 2) << "once, in the active frame";
}

TEST_F(AppUnderX11, AnEditorKeyActsOnTheActiveFramesWindowOnly)
{
    EditorWindowController *first = untitledShown();
    EditorWindowController *second = untitledShown();
    WindowFrame *b = WindowTabs::shared().frameOf(second->window());
    activate(b);
    const int firstLayers = int(modelOf(first).layers.size()), secondLayers = int(modelOf(second).layers.size());
    ProgramRun::pressKeys(QStringLiteral("ctrl+shift+n"));  // New Layer
    EXPECT_TRUE(waitUntil([&] { return int(modelOf(second).layers.size()) == secondLayers + 1; }, 3000));
    waitFor(300);
    EXPECT_EQ(int(modelOf(second).layers.size()), secondLayers + 1);
    EXPECT_EQ(int(modelOf(first).layers.size()), firstLayers);
}

} // namespace
