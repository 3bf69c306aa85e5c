// The canvas's context menu as a right-click on a real editor window opens it: its items in
// order for a picture, the crop tool's block, the object block, and the one item the
// application answers.
#include "AppFixture.h"
#include "ScriptedPlayback.h"

#include "app/MainMenu.h"
#include "canvas/CanvasView.h"
#include "editor/EditorWindowController.h"
#include "editor/status/EditorStatus.h"
#include "model/CanvasModel.h"
#include "objects/ToolSettings.h"
#include "platform/commands/CommandRouter.h"
#include "support/TestImages.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>

#include <memory>

namespace {

// The tool and the add-on-new-layer choice live in the shared ToolSettings, which outlasts a test,
// so the fixture notes both before a test changes them and puts them back afterwards.
class ContextMenus : public AppFixture {
protected:
    void SetUp() override
    {
        // The base fixture comes up first, and the two settings are read last, still before the
        // test body can touch them.
        AppFixture::SetUp();
        delegate().installMakers();
        AppDelegate::installShellOperations();
        m_tool = ToolSettings::shared()->tool();
        m_addsOnNewLayer = ToolSettings::shared()->addsOnNewLayer();
    }
    void TearDown() override
    {
        // A test may end with its menu open, after a failed ASSERT too. rightClick takes whatever
        // popup is active as its result, so a menu left behind could be mistaken for the next
        // test's.
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        ToolSettings::shared()->setTool(m_tool);
        ToolSettings::shared()->setAddsOnNewLayer(m_addsOnNewLayer);
        AppFixture::TearDown();
    }
    // A right press and release on the middle of the canvas; the menu it opened.
    static QMenu *rightClick(EditorWindowController *window)
    {
        // The result is null when no popup is active or when the active one is not a QMenu, so
        // callers assert on it before reading titles.
        CanvasView *canvas = window->canvasView();
        const QPoint middle = canvas->rect().center();
        QTest::mousePress(canvas, Qt::RightButton, {}, middle);
        QTest::mouseRelease(canvas, Qt::RightButton, {}, middle);
        return qobject_cast<QMenu *>(QApplication::activePopupWidget());
    }
    // The items as the user reads them, "—" for a separator.
    static QStringList titles(const QMenu *menu)
    {
        QStringList out;
        // plainTitle gives the text without menu escapes: a title stored as "Image && Layers" is
        // compared as "Image & Layers".
        for (const QAction *action : menu->actions())
            out << (action->isSeparator() ? QStringLiteral("—") : MainMenu::plainTitle(action));
        return out;
    }
    // Looks only at the menu's own entries, not into deeper submenus, and passes over a plain item
    // of the same title. Null means no such submenu.
    static QMenu *submenuTitled(const QMenu *menu, const QString &title)
    {
        for (const QAction *action : menu->actions())
            if (action->menu() && MainMenu::plainTitle(action) == title)
                return action->menu();
        return nullptr;
    }
    EditorWindowController *editing()
    {
        EditorWindowController *window = openShown(QStringLiteral("menu.png"), TestImages::filled(200, 150, Qt::white));
        // Viewer mode is turned off explicitly, because its menu starts with Go Back and would
        // shift the positions these tests compare.
        window->setViewerMode(false);
        turn();
        return window;
    }

private:
    Tool m_tool = Tool::brush;
    bool m_addsOnNewLayer = false;
};

TEST_F(ContextMenus, ARightClickOnTheCanvasOpensTheOptionsMenu)
{
    EditorWindowController *window = editing();
    // The rectangle selection tool adds no block of its own here, so Cut follows the first
    // separator directly, at index 3. The crop test finds its own block in that place.
    ToolSettings::shared()->setTool(Tool::rectSelect);
    QMenu *menu = rightClick(window);
    ASSERT_TRUE(menu) << "a right-click opens a menu";
    EXPECT_EQ(menu->title(), QStringLiteral("Options"));
    EXPECT_EQ(titles(menu), QStringList({"Tools", "Colors", "—", "Cut", "Copy Layer", "Paste", "Delete",
                                         "—", "Select", "Image & Layers", "—", "Share…", "Viewer Mode",
                                         "Full View (Tab)"}));
    // Keys are spelled out in the title, as in "Full View (Tab)". A QAction shortcut here could
    // clash with another action on the same key, which Qt then treats as ambiguous.
    for (const QAction *action : menu->actions())
        EXPECT_TRUE(action->shortcut().isEmpty()) << MainMenu::plainTitle(action).toStdString();

    QMenu *image = submenuTitled(menu, QStringLiteral("Image & Layers"));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->title(), QStringLiteral("Image && Layers")) << "an ampersand, not a mnemonic";
    // The submenu is never really opened, so the signal Qt would send is emitted by hand before
    // titles and enabled states are read.
    Q_EMIT image->aboutToShow();  // validated as it opens
    EXPECT_EQ(titles(image), QStringList({"Image", "Move Layer", "Rotate & Flip", "Resize Image…", "Resize Canvas…",
                                          "Filters & Adjustments", "—", "Layers", "New Layer", "Paste as New Layer",
                                          "Add on a New Layer", "Copy Combined Layers", "Combine Down",
                                          "Combine Selected"}));
    const QMenu *adjusting = submenuTitled(image, QStringLiteral("Filters & Adjustments"));
    ASSERT_TRUE(adjusting);
    const QStringList kinds = titles(adjusting);
    // Nineteen entries: eleven at indexes 0 to 10, the separator at index 11, then seven more.
    ASSERT_EQ(kinds.size(), 11 + 1 + 7);
    EXPECT_EQ(kinds[11], QStringLiteral("—"));
    for (const QAction *action : adjusting->actions())
        EXPECT_TRUE(action->shortcut().isEmpty()) << MainMenu::plainTitle(action).toStdString();

    // An item of the window acts on it: New Layer adds a layer.
    const qsizetype layers = modelOf(window).layers.size();
    for (QAction *action : image->actions())
        if (MainMenu::plainTitle(action) == QLatin1String("New Layer")) {
            // QAction ignores trigger() on a disabled action, so this tells a disabled item apart
            // from a command that ran and added nothing.
            EXPECT_TRUE(action->isEnabled());
            action->trigger();
        }
    turn();
    EXPECT_EQ(modelOf(window).layers.size(), layers + 1);
}

TEST_F(ContextMenus, InViewerModeGoBackComesFirst)
{
    EditorWindowController *window = openShown(QStringLiteral("viewed.png"), TestImages::filled(200, 150, Qt::white));
    window->setViewerMode(true);
    turn();
    // Go Back is expected only where the window can go back, so that is settled before the menu is
    // judged.
    ASSERT_TRUE(window->canGoBack());
    QMenu *menu = rightClick(window);
    ASSERT_TRUE(menu) << "a right-click in viewer mode opens the menu too";
    const QStringList top = titles(menu);
    ASSERT_GE(top.size(), 4);
    // Only the head of the menu is compared: two entries for going back, then the usual Tools and
    // Colors. What follows is left open.
    EXPECT_EQ(top.mid(0, 4), QStringList({"Go Back", "—", "Tools", "Colors"}));
    // The item itself just reads "Go Back"; the window's fuller wording is carried in the tooltip.
    EXPECT_EQ(menu->actions().first()->toolTip(), window->goBackTitle());
}

TEST_F(ContextMenus, AddOnANewLayerIsAnsweredByTheApplication)
{
    EditorWindowController *window = editing();
    // Starts from false, so that true at the end can only come from the item and not from a
    // setting left over.
    ToolSettings::shared()->setAddsOnNewLayer(false);
    QMenu *menu = rightClick(window);
    ASSERT_TRUE(menu);
    QMenu *image = submenuTitled(menu, QStringLiteral("Image & Layers"));
    ASSERT_TRUE(image);
    Q_EMIT image->aboutToShow();
    // submenuTitled finds only entries that hold a submenu, so a plain item is searched for by
    // hand.
    QAction *onNewLayer = nullptr;
    for (QAction *action : image->actions())
        if (MainMenu::plainTitle(action) == QLatin1String("Add on a New Layer"))
            onNewLayer = action;
    ASSERT_TRUE(onNewLayer);
    EXPECT_TRUE(onNewLayer->isEnabled());
    onNewLayer->trigger();
    // The answer is read from the shared settings, not from the window, since that is where the
    // choice is kept.
    EXPECT_TRUE(ToolSettings::shared()->addsOnNewLayer());
}

TEST_F(ContextMenus, TheCropToolsBlockAndTheObjectBlock)
{
    EditorWindowController *window = editing();
    ToolSettings::shared()->setTool(Tool::crop);
    QMenu *menu = rightClick(window);
    ASSERT_TRUE(menu);
    const QStringList top = titles(menu);
    ASSERT_GE(top.size(), 7) << top.join(",").toStdString();
    // Indexes 0 to 2 are Tools, Colors and a separator, so the tool's block starts at 3 and brings
    // a separator of its own before Cut.
    EXPECT_EQ(top.mid(3, 4), QStringList({"Crop Now", "Crop Shape", "—", "Cut"}));
    const QMenu *shapes = submenuTitled(menu, QStringLiteral("Crop Shape"));
    ASSERT_TRUE(shapes);
    EXPECT_EQ(titles(shapes), QStringList({"Any Shape", "Same as Picture", "Square", "4 : 3", "3 : 2", "16 : 9",
                                           "3 : 4", "2 : 3", "9 : 16"}));
    // Each shape's action carries its name as data, apart from the title shown: "Any Shape" holds
    // "free" and "9 : 16" holds "tall9x16".
    EXPECT_EQ(shapes->actions().first()->data().toString(), QStringLiteral("free"));
    EXPECT_EQ(shapes->actions().last()->data().toString(), QStringLiteral("tall9x16"));
    // Index 2 is Square, after Any Shape and Same as Picture.
    shapes->actions()[2]->trigger();
    EXPECT_EQ(ToolSettings::shared()->cropShape(), CropShape::square);
    // The first menu must be gone before the second right-click, or it could still be the active
    // popup that rightClick returns.
    menu->close();
    turn();

    // With an object selected: Order, Align and Look between the tool block and Cut.
    ToolSettings::shared()->setTool(Tool::rectSelect);
    // The tool was changed back above so that the crop block no longer takes index 3, where the
    // object block is expected.
    CanvasModel &model = modelOf(window);
    model.addObject(MarkObject{.tool = Tool::rectangle, .a = QPointF(20, 20), .b = QPointF(80, 60), .left = "#ff0000",
                               .size = 4});
    // The object just added is the last one of the active layer; selecting it by its id is what
    // brings the object block into the menu.
    model.setSelectedObjectID(model.activeLayer().objects.last().id);
    menu = rightClick(window);
    ASSERT_TRUE(menu);
    EXPECT_EQ(titles(menu).mid(3, 5), QStringList({"Order", "Align", "Look", "—", "Cut"}));
}

TEST_F(ContextMenus, TheMenusPointIsTheClickedCanvasPoint)
{
    // Paste and the colour commands act there: a click away from the canvas's origin, where a
    // view point taken for a canvas point shows.
    EditorWindowController *window = editing();
    ToolSettings::shared()->setTool(Tool::brush);
    CanvasView &view = *window->canvasView();
    const QPointF point(150, 120);
    // The canvas point goes through view coordinates to widget coordinates, then is rounded to
    // whole pixels. That rounding is why the result is compared within 1 and not exactly.
    const QPoint local = view.widgetPoint(view.viewPoint(point)).toPoint();
    QTest::mousePress(&view, Qt::RightButton, {}, local);
    QTest::mouseRelease(&view, Qt::RightButton, {}, local);
    ASSERT_TRUE(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
    EXPECT_NEAR(window->menuPoint().x(), point.x(), 1);  // the click lands on a whole widget pixel
    EXPECT_NEAR(window->menuPoint().y(), point.y(), 1);
}

TEST_F(ContextMenus, AVideoGivesTheVideoMenuWhateverTheToolAndItsTitlesFollowThePlayState)
{
    // Made before the window opens, so that the window plays through a scripted playback. The file
    // holds only the word "movie", which no real player could show.
    ScriptedPlaybacks playbacks;
    EditorWindowController *window = videoWindow(QUrl::fromLocalFile(writeFile(QStringLiteral("clip.mp4"), "movie")));
    ASSERT_TRUE(window);
    ASSERT_TRUE(window->status().video());
    for (const Tool tool : {Tool::brush, Tool::crop, Tool::eyedropper})
        for (const bool playing : {false, true}) {
            SCOPED_TRACE(std::string(rawValue(tool).toUtf8()) + (playing ? " playing" : " paused"));
            ToolSettings::shared()->setTool(tool);
            // A rate of 1 stands for playing and 0 for paused. With three tools and two states the
            // body runs six times.
            playbacks.last().playAt(playing ? 1 : 0);
            // The video surface's menu, the one a right-click on it shows.
            const std::unique_ptr<QMenu> menu(window->showContextMenu(QPointF(5, 5)));
            // The test owns the menu it gets back, so each pass frees its own before the next asks
            // for another.
            ASSERT_TRUE(menu);
            EXPECT_EQ(menu->title(), QStringLiteral("Video"));
            Q_EMIT menu->aboutToShow();
            // The play state changes just the first three titles; the rest must read the same in
            // both states and under each tool.
            QStringList wanted{playing ? "Pause (Space)" : "Play (Space)",
                               playing ? "Fast Forward (\u2192)" : "Next Frame (\u2192)",
                               playing ? "Rewind (\u2190)" : "Previous Frame (\u2190)",
                               "\u2014", "Edit This Frame (Ctrl+E)", "\u2014", "Next (\u2193)", "Previous (\u2191)", "\u2014",
                               "Full View (Tab)"};
            // Whether the window can go back is not what this test is about, so the expected list
            // adapts to it.
            if (window->canGoBack())
                wanted = QStringList{"Go Back", "\u2014"} + wanted;
            EXPECT_EQ(titles(menu.get()), wanted);
            for (const QAction *action : menu->actions())
                if (!action->isSeparator()) {
                    EXPECT_TRUE(action->shortcut().isEmpty());
                    // Each item must have something to answer it; separators carry no command and
                    // are left out.
                    EXPECT_TRUE(CommandRouter::hasTarget(action)) << MainMenu::plainTitle(action).toStdString();
                }
        }
}

} // namespace
