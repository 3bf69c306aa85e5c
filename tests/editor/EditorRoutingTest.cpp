// Commands routed through real menus and real keys to real editor windows.
#include "EditorCommandFixture.h"

#include "canvas/CanvasView.h"
#include "editor/ActionPayload.h"
#include "editor/shell/EditorShell.h"
#include "platform/UndoManager.h"
#include "platform/commands/CommandRouter.h"
#include "platform/windows/WindowFrame.h"
#include "platform/windows/WindowTabs.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

namespace {

class EditorRouting : public EditorCommandFixture {
protected:
    void SetUp() override
    {
        EditorCommandFixture::SetUp();
        // The bar as the application gives every frame: menus of real actions without targets.
        WindowFrame *frame = window->frame();
        frame->menuBar()->show();
        edit = frame->menuBar()->addMenu(QStringLiteral("Edit"));
        undo = item("undo", QStringLiteral("Undo"), QKeySequence(Qt::CTRL | Qt::Key_Z));
        copy = item("copy", QStringLiteral("Copy"), QKeySequence(Qt::CTRL | Qt::Key_C));
        deselect = item("deselect", QStringLiteral("Deselect"), QKeySequence(Qt::CTRL | Qt::Key_D));
        fillLeft = item("fillWithPrimary", QStringLiteral("Fill with Left Color"), QKeySequence(Qt::ALT | Qt::Key_Backspace));
        fillRight = item("fillWithSecondary", QStringLiteral("Fill with Right Color"), QKeySequence(Qt::CTRL | Qt::Key_Backspace));
        CommandRouter::shared().attach(edit);
        field = new QLineEdit(window->window());
        field->move(10, 10);
        field->show();
        settings().setPrimary(QColor(255, 0, 0));
        settings().setSecondary(QColor(0, 0, 255));
    }
    QAction *item(const char *selector, const QString &title, const QKeySequence &key)
    {
        QAction *action = ActionPayload::make(QString::fromLatin1(selector), edit);
        action->setText(title);
        action->setShortcut(key);
        edit->addAction(action);
        return action;
    }
    // Opens the menu as the user does, which validates it, and closes it again.
    void openMenu()
    {
        edit->popup(QPoint(0, 0));
        turn();
        edit->hide();
        turn();
    }
    QColor pictureColour() { return canvasPixel(model().activeLayer().renderedImage(), 200, 150); }
    void focusCanvas()
    {
        window->canvasView()->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), window->canvasView());
    }

    QMenu *edit = nullptr;
    QAction *undo = nullptr, *copy = nullptr, *deselect = nullptr, *fillLeft = nullptr, *fillRight = nullptr;
    QLineEdit *field = nullptr;
};

TEST_F(EditorRouting, AnEnabledShortcutRunsOnceADisabledOneReachesTheField)
{
    focusCanvas();
    QTest::keyClick(window->canvasView(), Qt::Key_Backspace, Qt::ControlModifier);
    turn();
    EXPECT_EQ(pictureColour(), QColor(0, 0, 255));
    EXPECT_EQ(undoNames(undoOf(window)),
              QStringList{QStringLiteral("Fill")})
        << "one fill";

    // With the field focused both fills are disabled: the key deletes a word in the field.
    field->setText(QStringLiteral("two words"));
    field->setFocus();
    field->end(false);
    QTest::keyClick(field, Qt::Key_Backspace, Qt::ControlModifier);
    turn();
    EXPECT_EQ(field->text(), QStringLiteral("two "));
    EXPECT_FALSE(fillRight->isEnabled());
    EXPECT_EQ(undoNames(undoOf(window)), QStringList{QStringLiteral("Fill")});
    EXPECT_EQ(pictureColour(), QColor(0, 0, 255));
}

TEST_F(EditorRouting, AShortcutDisabledSinceItsMenuWasOpenedDoesNothing)
{
    selectRect(model(), QRectF(10, 10, 100, 100));
    focusCanvas();
    openMenu();
    ASSERT_TRUE(deselect->isEnabled());
    // The adjust card opens without the menu being shown again.
    window->beginAdjusting(Adjustment::Kind::invert);
    ASSERT_TRUE(status().adjusting());
    focusCanvas();
    QTest::keyClick(window->canvasView(), Qt::Key_D, Qt::ControlModifier);
    turn();
    EXPECT_TRUE(model().selection) << "Deselect was no longer enabled";
    EXPECT_FALSE(deselect->isEnabled());
}

TEST_F(EditorRouting, UndoGoesToTheFocusedFieldElseToThePicture)
{
    model().newLayer();
    turn();
    openMenu();
    EXPECT_EQ(undo->text(), QStringLiteral("Undo New Layer"));
    EXPECT_TRUE(undo->isEnabled());

    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("abc"));
    openMenu();
    EXPECT_EQ(undo->text(), QStringLiteral("Undo"));
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    turn();
    EXPECT_EQ(field->text(), QString()) << "the field's typing is undone";
    EXPECT_EQ(model().layers.size(), 2u) << "the picture is untouched";

    focusCanvas();
    QTest::keyClick(window->canvasView(), Qt::Key_Z, Qt::ControlModifier);
    turn();
    EXPECT_EQ(model().layers.size(), 1u);
    openMenu();
    EXPECT_EQ(undo->text(), QStringLiteral("Undo"));
    EXPECT_FALSE(undo->isEnabled());

    // An unnamed step reads "Undo".
    document().undoManager()->registerUndo(&document(), [] {});
    openMenu();
    EXPECT_EQ(undo->text(), QStringLiteral("Undo"));
    EXPECT_TRUE(undo->isEnabled());
}

TEST_F(EditorRouting, ATargetedActionReachesOnlyItsTargetAndNothingOnceItIsGone)
{
    EditorWindowController *other = untitledShown(QSize(300, 200));
    ASSERT_TRUE(other);
    ImageDocument *otherDocument = other->imageDocument();
    // The new window is key now; the action is aimed at the first.
    ASSERT_EQ(CommandRouter::shared().keyWindow(), other->window());
    QMenu context;
    QAction *newLayer = ActionPayload::make(QStringLiteral("newLayer"), &context);
    QAction *copyItem = ActionPayload::make(QStringLiteral("copy"), &context);
    copyItem->setText(QStringLiteral("Copy"));
    context.addAction(newLayer);
    context.addAction(copyItem);
    CommandRouter::setTarget(newLayer, window, &window->responder());
    CommandRouter::setTarget(copyItem, window, &window->responder());
    CommandRouter::shared().attach(&context);
    Q_EMIT context.aboutToShow();
    EXPECT_EQ(copyItem->text(), QStringLiteral("Copy Layer"));
    newLayer->trigger();
    EXPECT_EQ(model().layers.size(), 2u);
    EXPECT_EQ(modelOf(other).layers.size(), 1u);

    // The main menu's Copy keeps its title.
    openMenu();
    EXPECT_EQ(copy->text(), QStringLiteral("Copy"));

    // The target goes with its document: the item is disabled and does nothing.
    QPointer<EditorWindowController> gone(window);
    document().close();
    turn();
    ASSERT_FALSE(gone);
    window = nullptr;
    Q_EMIT context.aboutToShow();
    EXPECT_FALSE(newLayer->isEnabled());
    newLayer->trigger();
    EXPECT_EQ(modelOf(other).layers.size(), 1u);
    EXPECT_TRUE(otherDocument);
    window = other;  // the fixture's window from here on
}

TEST_F(EditorRouting, TheContextMenusItemsAimAtTheirWindow)
{
    EditorShell shell;
    shell.canvasContextMenu = [](Tool, QObject *) {
        auto *menu = new QMenu;
        for (const char *selector : {"copy", "addToPhotos", "newLayer"}) {
            QAction *item = ActionPayload::make(QString::fromLatin1(selector), menu);
            item->setText(QStringLiteral("item"));
            menu->addAction(item);
        }
        QMenu *submenu = menu->addMenu(QStringLiteral("Arrange"));
        submenu->addAction(ActionPayload::make(QStringLiteral("orderObjects"), submenu, 4));
        return menu;
    };
    const EditorShell previous = EditorShell::install(shell);
    std::unique_ptr<QMenu> menu(window->showContextMenu(QPointF(10, 10)));
    ASSERT_TRUE(menu);
    Q_EMIT menu->aboutToShow();
    const QList<QAction *> items = menu->actions();
    EXPECT_EQ(items[0]->text(), QStringLiteral("Copy Layer"));
    EXPECT_TRUE(items[0]->isEnabled());
    EXPECT_TRUE(items[1]->isEnabled());
    EXPECT_TRUE(CommandRouter::hasTarget(items[1]));
    items[2]->trigger();
    EXPECT_EQ(model().layers.size(), 2u);
    QAction *order = items[3]->menu()->actions().first();
    EXPECT_TRUE(CommandRouter::hasTarget(order));
    Q_EMIT items[3]->menu()->aboutToShow();
    EXPECT_FALSE(order->isEnabled());
    EditorShell::install(previous);
}

TEST_F(EditorRouting, WithoutAnEditorWindowTheEditorsCommandsAreDisabled)
{
    std::unique_ptr<QAction> newLayer(ActionPayload::make(QStringLiteral("newLayer")));
    EXPECT_TRUE(CommandRouter::shared().validate(newLayer.get()));
    document().close();
    turn();
    window = nullptr;
    EXPECT_FALSE(CommandRouter::shared().keyWindow());
    for (const char *selector : {"newLayer", "copy", "undo", "saveDocument", "performClose", "toggleGrid"}) {
        std::unique_ptr<QAction> action(ActionPayload::make(QString::fromLatin1(selector)));
        EXPECT_FALSE(CommandRouter::shared().validate(action.get())) << selector;
    }
}

TEST_F(EditorRouting, AControlsCommandIsSentUnvalidated)
{
    selectRect(model(), QRectF(0, 0, 100, 50));
    window->beginAdjusting(Adjustment::Kind::invert);
    std::unique_ptr<QAction> crop(ActionPayload::make(QStringLiteral("cropToSelection")));
    ASSERT_FALSE(CommandRouter::shared().validate(crop.get())) << "the menu's item is disabled";
    EXPECT_TRUE(CommandRouter::shared().sendAction(QStringLiteral("cropToSelection:")));
    EXPECT_EQ(model().width, 100);
    EXPECT_EQ(model().height, 50);

    // A throw-away action carries the argument.
    std::unique_ptr<QAction> sized(ActionPayload::make(QStringLiteral("chooseSize"), nullptr, 33));
    settings().setTool(Tool::brush);
    EXPECT_TRUE(CommandRouter::shared().sendAction(QStringLiteral("chooseSize"), sized.get()));
    EXPECT_EQ(settings().size(), 33);
}

TEST_F(EditorRouting, TheDocumentAndTheWindowAnswerTheirOwnCommands)
{
    std::unique_ptr<QAction> revert(ActionPayload::make(QStringLiteral("revertDocumentToSaved")));
    EXPECT_FALSE(CommandRouter::shared().validate(revert.get())) << "nothing to revert";
    model().newLayer();
    turn();
    EXPECT_TRUE(CommandRouter::shared().validate(revert.get()));
    std::unique_ptr<QAction> save(ActionPayload::make(QStringLiteral("saveDocument")));
    EXPECT_TRUE(CommandRouter::shared().validate(save.get()));

    std::unique_ptr<QAction> fullScreen(ActionPayload::make(QStringLiteral("toggleFullScreen")));
    EXPECT_TRUE(CommandRouter::shared().validate(fullScreen.get()));
    EXPECT_EQ(fullScreen->text(), QStringLiteral("Enter Full Screen"));
    EXPECT_TRUE(CommandRouter::shared().perform(fullScreen.get()));
    turn();
    EXPECT_TRUE(window->frame()->isFullScreen());
    CommandRouter::shared().validate(fullScreen.get());
    EXPECT_EQ(fullScreen->text(), QStringLiteral("Exit Full Screen"));
}

} // namespace
