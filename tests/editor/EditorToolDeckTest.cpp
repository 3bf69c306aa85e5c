/*
 * Checks that the tool deck and the rest of the window stay in step: a tool chosen from the menu,
 * by key or by clicking lights exactly one button, and an arrangement button does what the menu
 * item does. The fixture opens the window with the pencil chosen and finds the deck in it. Tool
 * choices go through the shared settings, which the deck's lit buttons mirror, while arrangement
 * goes to the model and leaves an undo step. Clicks are followed by a turn() before anything is
 * checked.
 */
#include "EditorCommandFixture.h"

#include "canvas/CanvasView.h"
#include "controls/AlignButtons.h"
#include "controls/ToolDeck.h"
#include "controls/ToolMenus.h"
#include "controls/ToolOptions.h"
#include "objects/StampStore.h"
#include "panels/Workbench.h"
#include "panels/smallviews/CoinButton.h"
#include "platform/UndoManager.h"
#include "platform/commands/CommandRouter.h"
#include "platform/windows/WindowFrame.h"

#include <QApplication>
#include <QMenuBar>
#include <QTest>

namespace {

class EditorToolDeck : public EditorCommandFixture {
protected:
    void SetUp() override
    {
        // Must come first, since the settings and the window used below belong to the base
        // fixture.
        EditorCommandFixture::SetUp();
        settings().setTool(Tool::pencil);
        turn();
        deck = window->window()->findChild<ToolDeck *>();
        ASSERT_TRUE(deck);
        ASSERT_TRUE(deck->isVisible());
    }
    // Gathers every lit button, so comparing with a list of one tool also proves that the previous
    // button went dark.
    QList<Tool> lit() const
    {
        QList<Tool> tools;
        for (Tool tool : allCases<Tool>())
            if (deck->button(tool)->isSelected())
                tools << tool;
        return tools;
    }
    void click(QWidget *button)
    {
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        turn();
    }

    ToolDeck *deck = nullptr;
};

TEST_F(EditorToolDeck, TheToolsMenuAndTheKeysLightTheirButtonAtOnce)
{
    // The Tools menu of the window's bar, as the application builds it.
    WindowFrame *frame = window->frame();
    frame->menuBar()->show();
    QMenu *tools = makeToolsMenu(settings(), StampStore::shared());
    // The flags are passed along because setParent with a parent alone resets them, and the menu
    // would stop being a popup.
    tools->setParent(frame->menuBar(), tools->windowFlags());
    frame->menuBar()->addMenu(tools);
    // Has to happen before an item is triggered, so that the router can carry its command.
    CommandRouter::shared().attach(tools);
    EXPECT_EQ(lit(), QList<Tool>{Tool::pencil});
    QMenu *brushes = nullptr;
    for (QAction *action : tools->actions())
        if (action->menu() && action->text() == QStringLiteral("Brushes"))
            brushes = action->menu();
    ASSERT_TRUE(brushes);
    QAction *blur = nullptr;
    for (QAction *action : brushes->actions())
        if (action->data() == QVariant(QStringLiteral("blur")))
            blur = action;
    ASSERT_TRUE(blur);
    // No turn() follows: the tool and the lit button must be right as soon as the trigger returns.
    blur->trigger();
    EXPECT_EQ(settings().tool(), Tool::blur);
    EXPECT_EQ(lit(), QList<Tool>{Tool::blur});

    // A tool's key on the canvas.
    window->canvasView()->setFocus();
    QTest::keyClick(window->canvasView(), Qt::Key_E);
    EXPECT_EQ(settings().tool(), Tool::eraser);
    EXPECT_EQ(lit(), QList<Tool>{Tool::eraser});

    // After a click on the deck the canvas keeps the focus, and with it the one-key shortcuts.
    click(deck->button(Tool::hand));
    EXPECT_EQ(lit(), QList<Tool>{Tool::hand});
    EXPECT_EQ(QApplication::focusWidget(), window->canvasView());
    // Goes to whichever widget has the focus, as a real key press would.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_B);
    EXPECT_EQ(settings().tool(), Tool::brush);
    EXPECT_EQ(lit(), QList<Tool>{Tool::brush});
}

TEST_F(EditorToolDeck, SendToBackSendsTheMenuItemsCommandAndLeavesOneStep)
{
    const MarkObject below = addBox(QRectF(40, 40, 100, 80), Qt::red);
    const MarkObject above = addBox(QRectF(80, 60, 100, 80), Qt::blue);
    // The arrangement buttons show only once the Move tool has a selected object and the deck has
    // had a turn() to refresh its options.
    settings().setTool(Tool::move);
    model().selectObjects({above.id});
    turn();
    ASSERT_TRUE(settings().objectKind().has_value());
    ASSERT_TRUE(deck->options()->shownPieces().contains(QStringLiteral("arrangement")));
    AlignButtons *align = deck->options()->alignButtons();
    EXPECT_EQ(align->orderButtons()[1]->help(), QStringLiteral("Send to Back"));
    // Adding the two boxes may have left steps of its own, so only the difference counts.
    const int before = steps;
    click(align->orderButtons()[1]);
    ASSERT_EQ(model().activeLayer().objects.size(), 2);
    // The list runs from back to front, so the object sent to the back is now first.
    EXPECT_EQ(model().activeLayer().objects.first().id, above.id);
    EXPECT_EQ(model().activeLayer().objects.last().id, below.id);
    EXPECT_EQ(steps, before + 1);
    EXPECT_EQ(undoNames(*document().undoManager()).value(0), QStringLiteral("Send to Back"));

    // The menu item with the same tag does the same: back on top, then to the back again.
    run("orderObjects", 0);
    EXPECT_EQ(model().activeLayer().objects.last().id, above.id);
    // Send to Back is tag 3, although its button is at index 1 on the deck; position and tag are
    // not the same number.
    run("orderObjects", 3);
    EXPECT_EQ(model().activeLayer().objects.first().id, above.id);
}

} // namespace
