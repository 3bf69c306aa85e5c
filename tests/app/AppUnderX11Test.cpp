// The menu bar's keys with real X key events: one menu tree in every frame's bar, each key
// firing once in whichever frame is active, and a key whose character needs Shift.
#include "AppFixture.h"

#include "ProgramRun.h"

#include "documents/Prompter.h"
#include "platform/commands/CommandRouter.h"
#include "platform/windows/WindowFrame.h"
#include "platform/windows/WindowTabs.h"
#include "support/Waiting.h"

#include "model/CanvasModel.h"
#include "canvas/CanvasView.h"
#include "objects/ToolSettings.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>

namespace {

// Counts the shortcuts help that the Help menu's "Kolvane Shortcuts" shows, answering "OK".
class HelpCounter : public Prompter {
public:
    int shown = 0;
    // Any alert gets the same answer, so none can block the test, but only the shortcuts help is
    // counted, recognised by the end of its message.
    AlertAnswer run(const Alert &alert) override
    {
        if (alert.message.endsWith(QStringLiteral(" \u00B7 keyboard shortcuts")))
            ++shown;
        return AlertAnswer{0, false};
    }
};

class AppUnderX11 : public AppFixture {
protected:
    void SetUp() override
    {
        // The key and pointer events are sent through X, so on another Qt platform the tests are
        // skipped before anything is set up.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server";
        AppFixture::SetUp();
        m_started = true;
        delegate().installMakers();
        delegate().installMainMenu();
        m_previousPrompter = Prompter::install(&help);
        // With tabbing off, each editor window gets a frame of its own, which the tests with two
        // frames depend on.
        WindowTabs::shared().setAllowsTabbing(false);
    }
    void TearDown() override
    {
        // TearDown runs even after a skip in SetUp. Without this check it would take down a
        // fixture that was never set up.
        if (!m_started)
            return;
        WindowTabs::shared().setAllowsTabbing(true);
        Prompter::install(m_previousPrompter);
        AppFixture::TearDown();
    }
    // Activates the frame and waits until X gives it the focus.
    static void activate(WindowFrame *frame)
    {
        frame->raise();
        frame->activateWindow();
        EXPECT_TRUE(waitUntil([frame] { return frame->isActiveWindow(); }, 5000));
        // The active state can come slightly before the window is ready for input, so a short
        // pause precedes any key or pointer event.
        waitFor(200);
    }

    // Installed as the prompter for the whole test, so TearDown has to put the previous one back
    // before this member is destroyed.
    HelpCounter help;

private:
    Prompter *m_previousPrompter = nullptr;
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
        // The very same QMenu, not an equal copy: both bars carry the one tree that the delegate
        // owns.
        EXPECT_EQ(frame->menuBar()->actions().first()->menu<QMenu *>(), delegate().menus().first());
    }

    activate(a);
    // "?" needs Shift on a US layout: X sends Ctrl+Shift+/ and Qt matches it to Ctrl+?.
    ProgramRun::pressKeys(QStringLiteral("ctrl+question"));
    EXPECT_TRUE(waitUntil([this] { return help.shown >= 1; }, 3000));
    // The wait above ends at the first firing. This extra time lets a second, unwanted one arrive
    // before the exact count is checked.
    waitFor(300);
    EXPECT_EQ(help.shown, 1);

    activate(b);
    ProgramRun::pressKeys(QStringLiteral("ctrl+question"));
    EXPECT_TRUE(waitUntil([this] { return help.shown >= 2; }, 3000));
    waitFor(300);
    // The count runs on from the first half, so 2 means one firing for each key press.
    EXPECT_EQ(help.shown, 2) << "once, in the active frame";
}

TEST_F(AppUnderX11, AnEditorKeyActsOnTheActiveFramesWindowOnly)
{
    EditorWindowController *first = untitledShown();
    EditorWindowController *second = untitledShown();
    WindowFrame *b = WindowTabs::shared().frameOf(second->window());
    activate(b);
    // Both counts are taken before the key press, so the check is on the change: one more layer in
    // the active window and none in the other.
    const int firstLayers = int(modelOf(first).layers.size()), secondLayers = int(modelOf(second).layers.size());
    ProgramRun::pressKeys(QStringLiteral("ctrl+shift+n"));  // New Layer
    EXPECT_TRUE(waitUntil([&] { return int(modelOf(second).layers.size()) == secondLayers + 1; }, 3000));
    waitFor(300);
    EXPECT_EQ(int(modelOf(second).layers.size()), secondLayers + 1);
    EXPECT_EQ(int(modelOf(first).layers.size()), firstLayers);
}

// The File, Edit, Image and View menus open over a window with a picture, validated as they show
// (saved as screenshots when KOLVANE_SCREENSHOTS names a folder).
TEST_F(AppUnderX11, TheMenusOverAWindow)
{
    QImage picture(1600, 1000, QImage::Format_RGB32);
    // Multiplying before dividing keeps the integer steps: red goes from 60 at x = 0 to 60 + 1599
    // * 120 / 1600 = 179 at the right edge. Dividing first would give 0 everywhere.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(60 + x * 120 / 1600, 120 + y * 80 / 1000, 200 - x * 60 / 1600));
    // Has to be set before the window is made, and the size passed to untitledShown is that of
    // this picture.
    ImageDocument::nextImage = picture;
    EditorWindowController *window = untitledShown(QSize(1600, 1000));
    WindowFrame *frame = WindowTabs::shared().frameOf(window->window());
    activate(frame);
    const QString folder = qEnvironmentVariable("KOLVANE_SCREENSHOTS");
    for (const char *title : {"File", "Edit", "Image", "View"}) {
        SCOPED_TRACE(title);
        // The bar's actions are matched by their text, so the loop does not depend on the order of
        // the menus.
        QAction *carrier = nullptr;
        for (QAction *action : frame->menuBar()->actions())
            if (action->text() == QLatin1String(title))
                carrier = action;
        ASSERT_TRUE(carrier);
        QMenu *menu = carrier->menu<QMenu *>();
        frame->menuBar()->setActiveAction(carrier);
        ASSERT_TRUE(waitUntil([menu] { return menu->isVisible(); }, 3000));
        waitFor(400);
        // Validated as it showed: the editor's items answer for this window.
        int enabled = 0;
        for (QAction *action : menu->actions())
            enabled += action->isEnabled() && !action->isSeparator() ? 1 : 0;
        // A loose lower bound: it shows that validation found a window to answer, without fixing
        // which items are enabled.
        EXPECT_GT(enabled, 2);
        if (!folder.isEmpty()) {
            const double scale = qEnvironmentVariableIntValue("QT_SCALE_FACTOR") > 1 ? 2 : 1;
            ProgramRun::grabRoot().save(folder + QStringLiteral("/menu-%1@%2x.png").arg(QString::fromLatin1(title).toLower()).arg(scale));
        }
        menu->hide();
        waitFor(200);
    }
    // value(2) gives null if there are fewer than three menus, and the checks are then passed
    // over.
    if (QMenu *edit = delegate().menus().value(2)) {
        EXPECT_EQ(edit->actions().first()->text(), QStringLiteral("Undo")) << "nothing to undo yet";
        EXPECT_FALSE(edit->actions().first()->isEnabled());
    }
}

TEST_F(AppUnderX11, TheContextMenuOverAWindow)
{
    AppDelegate::installShellOperations();
    QImage picture(1200, 800, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(200 - x * 60 / 1200, 150 + y * 60 / 800, 90 + x * 100 / 1200));
    ImageDocument::nextImage = picture;
    EditorWindowController *window = untitledShown(QSize(1200, 800));
    WindowFrame *frame = WindowTabs::shared().frameOf(window->window());
    activate(frame);
    CanvasModel &model = modelOf(window);
    const MarkObject box{.tool = Tool::rectangle, .a = QPointF(300, 250), .b = QPointF(700, 550),
                         .left = QStringLiteral("#d02020"), .size = 8};
    model.activeLayer().objects = {box};
    // The objects were assigned directly, so the layer has to be told that they changed.
    model.activeLayer().objectsDidChange();
    ToolSettings &settings = *ToolSettings::shared();
    // ToolSettings is shared between tests, so the tool in use is kept here and set again at the
    // end.
    const Tool tool = settings.tool();
    settings.setTool(Tool::move);

    // X takes device pixels.
    const double ratio = frame->devicePixelRatio();
    // mapToGlobal works in device-independent pixels. With a ratio of 2, a global position of
    // (150, 200) becomes (300, 400) for X.
    const auto onScreen = [ratio](const QWidget &widget, QPointF local) { return (QPointF(widget.mapToGlobal(local)) * ratio).toPoint(); };
    CanvasView &view = *window->canvasView();
    // On the box's outline: the move tool selects the box first.
    const QPointF point(300, 400);
    // Picture coordinates go through the view's and then the widget's coordinates to the screen.
    // Button 3 is the right button in X.
    ProgramRun::pointerTo(onScreen(view, view.widgetPoint(view.viewPoint(point))), 3);
    ASSERT_TRUE(waitUntil([] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()); }, 3000));
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    EXPECT_EQ(menu->title(), QStringLiteral("Options"));
    EXPECT_EQ(model.selectedObjectID(), box.id);
    // The click was rounded to whole device pixels, so the point comes back near (300, 400) and
    // not always exactly there.
    EXPECT_NEAR(window->menuPoint().x(), point.x(), 2);
    EXPECT_NEAR(window->menuPoint().y(), point.y(), 2);
    waitFor(400);
    const QString folder = qEnvironmentVariable("KOLVANE_SCREENSHOTS");
    const double scale = qEnvironmentVariableIntValue("QT_SCALE_FACTOR") > 1 ? 2 : 1;
    if (!folder.isEmpty())
        ProgramRun::grabRoot().save(folder + QStringLiteral("/context-menu@%1x.png").arg(scale));
    // The pointer on Image & Layers opens its submenu.
    QAction *layers = nullptr;
    for (QAction *action : menu->actions())
        if (action->text() == QLatin1String("Image && Layers"))
            layers = action;
    ASSERT_TRUE(layers);
    ProgramRun::pointerTo(onScreen(*menu, menu->actionGeometry(layers).center()));
    ASSERT_TRUE(waitUntil([layers] { return layers->menu()->isVisible(); }, 3000));
    waitFor(400);
    if (!folder.isEmpty())
        ProgramRun::grabRoot().save(folder + QStringLiteral("/context-menu-layers@%1x.png").arg(scale));
    menu->close();
    waitFor(200);
    settings.setTool(tool);
}

} // namespace
