// The canvas's right-click menu in a session, popped up by a real right click.

#include "support/MenuTitles.h"
#include "photos-extension/PhotoSessionFixture.h"

#include "canvas/CanvasView.h"
#include "editor/status/EditorStatus.h"
#include "model/CanvasModel.h"
#include "panels/AdjustCard.h"
#include "panels/Workbench.h"
#include "support/TestImages.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenu>

namespace {

// Adds to the session fixture a way to open the canvas menu as a user would, and to close it
// again. Tests that use the fixture's own session call session() first and then rightClick().
class PhotoEditingContextMenu : public PhotoSessionFixture {
protected:
    PhotoEditingViewController &session() { return start(fileInput(QString()), TestImages::filled(240, 160, Qt::white)); }

    // A right click with the brush: the menu comes at the release.
    QMenu *rightClick()
    {
        // The last argument is what is still held after the event: the right button at the press,
        // nothing at the release. The point is the middle of the 240 × 160 canvas.
        mouse(QEvent::MouseButtonPress, QPointF(120, 80), Qt::RightButton, Qt::RightButton);
        mouse(QEvent::MouseButtonRelease, QPointF(120, 80), Qt::RightButton, Qt::NoButton);
        // Asking for the active popup proves that the menu is really open. If there is none, or it
        // is not a menu, the failure is recorded and null is returned, so callers must stop on
        // null themselves.
        QMenu *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        EXPECT_TRUE(menu) << "a menu popped up";
        return menu;
    }
    // The tests do not touch a menu after this call; they right-click again for a new one.
    void close(QMenu *menu)
    {
        menu->close();
        settle();
    }
};


// A separator becomes a dash in the list, so one comparison checks the grouping as well as the
// names and their order.
QStringList titles(const QMenu &menu)
{
    QStringList list;
    for (const QAction *action : menu.actions())
        list << (action->isSeparator() ? QStringLiteral("—") : shownMenuTitle(action->text()));
    return list;
}

// Finds the first action whose title, as shown to the user, matches, or null when there is none.
// The action comes back const because the menu is, so tests that trigger it have to cast that
// away.
const QAction *item(const QMenu &menu, const QString &title)
{
    for (const QAction *action : menu.actions())
        if (shownMenuTitle(action->text()) == title)
            return action;
    return nullptr;
}

TEST_F(PhotoEditingContextMenu, ListsTheSessionsCommandsInOrder)
{
    session();
    QMenu *menu = rightClick();
    ASSERT_TRUE(menu);
    EXPECT_EQ(titles(*menu), (QStringList{"Undo", "Redo", "—", "Filters", "Adjustments", "—", "Select All",
                                          "Invert Selection", "Deselect"}));
    // No item may carry a shortcut, and the same is asked of the submenus' items below.
    for (const QAction *action : menu->actions())
        EXPECT_TRUE(action->shortcut().isEmpty()) << action->text().toStdString();

    const QMenu *filters = item(*menu, "Filters")->menu();
    const QMenu *adjustments = item(*menu, "Adjustments")->menu();
    // An action without a submenu gives null here, and the lists below would then read through it.
    ASSERT_TRUE(filters && adjustments);
    EXPECT_EQ(titles(*filters),
              (QStringList{"Blur…", "Motion Blur…", "Pixelate…", "Noise…", "Sharpen…", "Invert Colors…",
                           "Black & White…", "Sepia…", "Threshold…", "Posterize…", "Vignette…"}));
    EXPECT_EQ(titles(*adjustments), (QStringList{"Brightness & Contrast…", "Levels…", "Hue Shift…", "Warmth & Tint…",
                                                 "Exposure…", "Vibrance…", "Auto Enhance…"}));
    // Each item carries a name in its data, which need not follow its title: "Black & White…"
    // holds "grayscale" and "Brightness & Contrast…" holds "tone". The eleven filters come first
    // in the joined list, then the seven adjustments.
    QStringList raw;
    for (const QMenu *submenu : {filters, adjustments})
        for (const QAction *action : submenu->actions()) {
            raw << action->data().toString();
            EXPECT_TRUE(action->isEnabled());
            EXPECT_TRUE(action->shortcut().isEmpty());
        }
    EXPECT_EQ(raw, (QStringList{"blur", "motionBlur", "pixelate", "noise", "sharpen", "invert", "grayscale", "sepia",
                                "threshold", "posterize", "vignette", "tone", "levels", "hue", "warmth", "exposure",
                                "vibrance", "enhance"}));
    close(menu);
}

TEST_F(PhotoEditingContextMenu, EnablesItsItemsByTheStateWhenMade)
{
    PhotoEditingViewController &s = session();
    struct Expected {
        const char *state;
        bool undo, redo, deselect;
    };
    // Opens a new menu for each state, since the items are enabled for the moment the menu is
    // made. A failed ASSERT leaves only this lambda, so the later states are still tried.
    auto check = [&](const Expected &expected) {
        SCOPED_TRACE(expected.state);
        QMenu *menu = rightClick();
        ASSERT_TRUE(menu);
        EXPECT_EQ(item(*menu, "Undo")->isEnabled(), expected.undo);
        EXPECT_EQ(item(*menu, "Redo")->isEnabled(), expected.redo);
        EXPECT_TRUE(item(*menu, "Select All")->isEnabled());
        EXPECT_TRUE(item(*menu, "Invert Selection")->isEnabled());
        EXPECT_EQ(item(*menu, "Deselect")->isEnabled(), expected.deselect);
        close(menu);
    };
    check({"fresh", false, false, false});
    // Selecting counts as a step that can be undone, so Undo and Deselect both come on.
    s.selectEverything();
    check({"selected", true, false, true});
    // The undo takes the selection away again, so Deselect goes off while Redo comes on.
    s.undoEdit();
    check({"undone", false, true, false});
    // Lifting pixels is a new step, so the redo left by the undo is gone. Deselect must be on
    // although the model has no selection, because floating pixels can be let go too.
    floatBox(QPointF(40, 20));
    ASSERT_TRUE(s.model()->floating);
    ASSERT_FALSE(s.model()->selection) << "the lifted pixels float without a selection";
    check({"floating", true, false, true});
}

TEST_F(PhotoEditingContextMenu, ChoosingAnAdjustmentOpensTheCardOnIt)
{
    PhotoEditingViewController &s = session();
    QMenu *menu = rightClick();
    ASSERT_TRUE(menu);
    QMenu *adjustments = item(*menu, "Adjustments")->menu();
    QAction *tone = const_cast<QAction *>(item(*adjustments, "Brightness & Contrast…"));
    ASSERT_TRUE(tone);
    // Triggering runs the command but does not close the popup as a real choice would, so the menu
    // is closed by hand.
    tone->trigger();
    close(menu);
    // The choice is followed through to the end: first the status takes on the kind, then the card
    // in the workbench is visible with that kind picked. The picker's text has no ellipsis, unlike
    // the menu's.
    EXPECT_TRUE(s.status().adjusting());
    EXPECT_EQ(s.status().filterKind(), Adjustment::Kind::tone);
    AdjustCard *card = s.workbench()->findChild<AdjustCard *>();
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(card->kindPicker()->currentText(), QStringLiteral("Brightness & Contrast"));
}

TEST_F(PhotoEditingContextMenu, SelectAllFromTheMenuLeavesNothingToConfirm)
{
    PhotoEditingViewController &s = session();
    QMenu *menu = rightClick();
    ASSERT_TRUE(menu);
    const_cast<QAction *>(item(*menu, "Select All"))->trigger();
    close(menu);
    ASSERT_TRUE(s.model()->selection);
    EXPECT_EQ(s.model()->selection->bounds, QRectF(0, 0, 240, 160));
    EXPECT_EQ(s.undoActionName(), QStringLiteral("Select All"));
    // There is a step to undo by now, yet cancelling needs no confirmation: a changed selection
    // alone is not work that could be lost.
    EXPECT_FALSE(s.shouldShowCancelConfirmation());
    s.deselect();
    stroke();
    EXPECT_TRUE(s.shouldShowCancelConfirmation()) << "until the first stroke";

    menu = rightClick();
    ASSERT_TRUE(menu);
    // Undo takes back the newest step, the stroke, which is then the one offered for redo.
    const_cast<QAction *>(item(*menu, "Undo"))->trigger();
    close(menu);
    EXPECT_EQ(s.redoActionName(), QStringLiteral("Brush"));
}

TEST_F(PhotoEditingContextMenu, AMenuLeftOpenOutlivesItsSessionHarmlessly)
{
    // This session is built here and not by the fixture, so the test can destroy it while its menu
    // is still alive.
    auto other = std::make_unique<PhotoEditingViewController>();
    other->startContentEditing(fileInput(QString()), TestImages::filled(40, 30, Qt::white));
    // The caller owns the menu, so it can outlast the controller. One action is taken from the
    // menu itself and one from a submenu, so both levels are tried after the controller has gone.
    std::unique_ptr<QMenu> menu(other->contextMenu());
    QAction *selectAll = const_cast<QAction *>(item(*menu, "Select All"));
    QAction *blur = const_cast<QAction *>(item(*item(*menu, "Filters")->menu(), "Blur…"));
    other.reset();
    selectAll->trigger();  // nothing runs: the controller is gone
    blur->trigger();
    settle();
}

} // namespace
