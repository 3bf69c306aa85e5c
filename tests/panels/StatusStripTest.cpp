/*
 * Checks the status strip against a real model, settings and status, with closures that record
 * what it asks of the window. Tests change the status, settings or model and read the strip's
 * labels, buttons and menus, mostly straight away, since the strip has to follow within the same
 * call; only positions and layout need the event loop. In the other direction they click or
 * trigger actions and compare the recorded calls, or look in the defaults store for what was
 * written.
 */
#include "PanelFixture.h"

#include "panels/StatusStrip.h"
#include "panels/SymbolLabel.h"
#include "panels/smallviews/CoinButton.h"
#include "panels/smallviews/PinButton.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <limits>

namespace {

class StatusStripTest : public PanelFixture {
protected:
    // The strip works on the fixture's own objects, so a test can set them before this call to
    // check the starting state, or after it to check that the strip follows.
    StatusStrip *makeStrip()
    {
        auto *strip = new StatusStrip(*settings, *model, *status, recordingActions());
        showInWindow(strip, QSize(1100, 80));
        return strip;
    }

    // isVisible() is true only when the parents are shown as well, which is why the strip goes
    // into a shown window.
    static bool shown(QWidget *widget) { return widget->isVisible(); }

    // Matches the whole title, including the single ellipsis character, and gives null when no
    // action has it.
    static QAction *item(QMenu *menu, const QString &title)
    {
        for (QAction *action : menu->actions()) {
            if (action->text() == title)
                return action;
        }
        return nullptr;
    }
};

TEST_F(StatusStripTest, TheFrameTextCountsThePlayingFrameWhenThereIsOne)
{
    StatusStrip *strip = makeStrip();
    EXPECT_FALSE(shown(strip->frameLabel())) << "one frame";
    model->addFrame(false);
    model->addFrame(false);
    model->selectFrame(1);
    ASSERT_EQ(model->frames.size(), 3);
    EXPECT_TRUE(shown(strip->frameLabel()));
    EXPECT_EQ(strip->frameLabel()->text(), QStringLiteral("Frame 2 of 3"));
    // Frames are counted from zero and shown from one. The playing frame 2 wins over the selected
    // frame 1, giving "Frame 3 of 3".
    status->setPlayingFrame(2);
    EXPECT_EQ(strip->frameLabel()->text(), QStringLiteral("Frame 3 of 3"));
    // Frame 0 is a real playing frame and must not be taken for none; only an empty value falls
    // back to the selected frame.
    status->setPlayingFrame(0);
    EXPECT_EQ(strip->frameLabel()->text(), QStringLiteral("Frame 1 of 3"));
    status->setPlayingFrame(std::nullopt);
    EXPECT_EQ(strip->frameLabel()->text(), QStringLiteral("Frame 2 of 3"));
}

TEST_F(StatusStripTest, ThePlaceGroupShowsOnlyInViewerModeWithAPlace)
{
    StatusStrip *strip = makeStrip();
    status->setPlace(EditorStatus::Place{1, 5});
    EXPECT_FALSE(shown(strip->placeGroup())) << "edit mode";
    status->setViewing(true);
    status->setPlace(std::nullopt);
    EXPECT_FALSE(shown(strip->placeGroup())) << "not listed yet";

    struct Case {
        int index, count;
        bool previous, next;
        const char *text;
    };
    // Places count from one: previous needs an index above 1 and next an index below the count, so
    // a folder with one picture disables both.
    const Case cases[] = {{1, 5, false, true, "1 of 5"}, {3, 5, true, true, "3 of 5"}, {5, 5, true, false, "5 of 5"},
                          {1, 1, false, false, "1 of 1"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        status->setPlace(EditorStatus::Place{c.index, c.count});
        EXPECT_TRUE(shown(strip->placeGroup()));
        EXPECT_EQ(strip->placeLabel()->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(strip->previousButton()->isEnabled(), c.previous);
        EXPECT_EQ(strip->nextButton()->isEnabled(), c.next);
    }
    status->setPlace(EditorStatus::Place{3, 5});
    QTest::mouseClick(strip->nextButton(), Qt::LeftButton);
    QTest::mouseClick(strip->previousButton(), Qt::LeftButton);
    // Next asks for a step of 1 and previous for a step of -1; the strip does not move the place
    // itself.
    EXPECT_EQ(browses, (std::vector<int>{1, -1}));
    status->setPlace(EditorStatus::Place{1, 5});
    QTest::mouseClick(strip->previousButton(), Qt::LeftButton);
    EXPECT_EQ(browses.size(), 2u) << "disabled at the first picture";
    // Piece 0 is the side toggle while the panel is on the left. value() gives null on a list that
    // is too short, so the check fails instead of reading past the end.
    EXPECT_EQ(strip->shownPieces().value(1), strip->placeGroup()) << "after the side toggle of a panel on the left";
}

TEST_F(StatusStripTest, NumbersRoundOrTruncateAndNonFiniteValuesShowNone)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct ZoomCase {
        double zoom;
        const char *title;
    };
    // Percentages round with halves going up: 0.125 is 12.5 and becomes 13%, 0.005 is 0.5 and
    // becomes 1%. Zooms that are not finite show a dash.
    for (const ZoomCase &c : {ZoomCase{0.333, "33%"}, ZoomCase{0.125, "13%"}, ZoomCase{1, "100%"},
                              ZoomCase{0.005, "1%"}, ZoomCase{nan, "—"}, ZoomCase{inf, "—"}})
        EXPECT_EQ(StatusStrip::zoomTitle(c.zoom), QString::fromUtf8(c.title)) << c.zoom;

    EXPECT_EQ(StatusStrip::selectionText({10.5, 3.49}), QStringLiteral("11 × 3"));
    // Halves go up here too: 2.5 gives 3, where rounding to the even neighbour would give 2.
    EXPECT_EQ(StatusStrip::selectionText({0.5, 2.5}), QStringLiteral("1 × 3"));
    // One side that is not finite is enough to drop the whole text.
    EXPECT_EQ(StatusStrip::selectionText({nan, 3}), std::nullopt);
    // Pointer positions are cut toward zero, not floored: -0.7 gives 0 without a minus sign and
    // -3.9 gives -3, where flooring would give -1 and -4.
    EXPECT_EQ(StatusStrip::pointerText({10.9, -0.7}), QStringLiteral("10, 0"));
    EXPECT_EQ(StatusStrip::pointerText({-3.9, 7.99}), QStringLiteral("-3, 7"));
    EXPECT_EQ(StatusStrip::pointerText({inf, 1}), std::nullopt);

    StatusStrip *strip = makeStrip();
    EXPECT_FALSE(shown(strip->selectionLabel()));
    EXPECT_FALSE(shown(strip->pointerLabel()));
    status->setSelectionSize(QSizeF(10.5, 3.49));
    status->setCursor(QPointF(10.9, -0.7));
    status->setZoom(0.333);
    EXPECT_TRUE(shown(strip->selectionLabel()));
    EXPECT_EQ(strip->selectionLabel()->text(), QStringLiteral("11 × 3"));
    EXPECT_EQ(strip->selectionLabel()->symbol(), QStringLiteral("rectangle.dashed"));
    EXPECT_EQ(strip->pointerLabel()->text(), QStringLiteral("10, 0"));
    EXPECT_EQ(strip->pointerLabel()->symbol(), QStringLiteral("scope"));
    EXPECT_EQ(strip->zoomMenuButton()->text(), QStringLiteral("33%"));
    // A position that is not finite hides the label just as no position does.
    status->setCursor(QPointF(nan, 2));
    EXPECT_FALSE(shown(strip->pointerLabel()));
    status->setCursor(std::nullopt);
    EXPECT_FALSE(shown(strip->pointerLabel()));
}

TEST_F(StatusStripTest, TheZoomMenuSetsLevelsFitsAndStoresTheFitSettingsAtOnce)
{
    StatusStrip *strip = makeStrip();
    EXPECT_EQ(strip->zoomMenuButton()->width(), 66);
    QMenu *menu = strip->zoomMenu();
    QStringList titles;
    // Separators are listed as a dash, so the comparison also fixes where the group of fit items
    // begins.
    for (QAction *action : menu->actions())
        titles << (action->isSeparator() ? QStringLiteral("—") : action->text());
    EXPECT_EQ(titles, (QStringList{"25%", "50%", "100%", "200%", "400%", "800%", "1600%", "—", "Fit Now",
                                   "Zoom to Fit", "Shrink to Fit"}));
    // The seven levels come before the separator, which stands at index 7.
    for (int index = 0; index < 7; ++index)
        menu->actions()[index]->trigger();
    EXPECT_EQ(zooms, (std::vector<double>{0.25, 0.5, 1, 2, 4, 8, 16}));
    strip->fitNowAction()->trigger();
    EXPECT_EQ(fits, std::vector<bool>{true});

    settings->setZoomToFit(true);
    settings->setShrinkToFit(false);
    EXPECT_TRUE(strip->zoomToFitAction()->isChecked());
    EXPECT_FALSE(strip->shrinkToFitAction()->isChecked());
    // Drops whatever the two setters above may have caused, so that only the triggered actions are
    // counted.
    fitAgains = 0;
    // Triggering a checkable action flips it: it was on, so the setting goes off and one new fit
    // is asked for.
    strip->zoomToFitAction()->trigger();  // off
    EXPECT_FALSE(settings->zoomToFit());
    // Compared as an optional: a missing key is none, not false, so this passes only if false was
    // really written.
    EXPECT_EQ(storedBool(*store, "LMZoomToFit"), false) << "written at once";
    EXPECT_EQ(fitAgains, 1);
    strip->shrinkToFitAction()->trigger();  // on
    EXPECT_EQ(storedBool(*store, "LMShrinkToFit"), true);
    EXPECT_EQ(fitAgains, 2);
    EXPECT_TRUE(strip->shrinkToFitAction()->isChecked());
}

TEST_F(StatusStripTest, TheSideToggleStandsOnThePanelsSideAndItsMenuMovesIt)
{
    // Set before the strip is built to check the starting order; the menu below then moves the
    // toggle on a living strip.
    settings->setPanelOnRight(true);
    StatusStrip *strip = makeStrip();
    EXPECT_EQ(strip->shownPieces().last(), strip->sideToggle());
    EXPECT_EQ(strip->sideToggle()->symbol(), QStringLiteral("sidebar.right"));

    strip->openSideMenu(strip->sideToggle()->mapToGlobal(QPoint(4, 4)));
    QMenu *menu = strip->sideMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("Layers & Colors"));
    QAction *left = item(menu, QStringLiteral("Left Side"));
    QAction *right = item(menu, QStringLiteral("Right Side"));
    ASSERT_TRUE(left && right);
    EXPECT_TRUE(right->isChecked());
    EXPECT_FALSE(left->isChecked());
    left->trigger();
    // trigger() runs the action without closing the menu, so the test closes it.
    menu->close();
    EXPECT_FALSE(settings->panelOnRight());
    EXPECT_EQ(storedBool(*store, "LMPanelOnRight"), false);
    EXPECT_EQ(strip->shownPieces().first(), strip->sideToggle());
    EXPECT_EQ(strip->sideToggle()->symbol(), QStringLiteral("sidebar.left"));
    // The order of the pieces changes at once, but x() is right only after the layout has run.
    QCoreApplication::processEvents();
    EXPECT_LT(strip->sideToggle()->x(), strip->sizeMenuButton()->x()) << "laid out first";

    // A real right-click opens it.
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(6, 6), strip->sideToggle()->mapToGlobal(QPoint(6, 6)));
    QApplication::sendEvent(strip->sideToggle(), &click);
    ASSERT_TRUE(strip->sideMenu());
    strip->sideMenu()->close();

    // The starting state is not assumed; the click only has to flip it.
    const bool before = status->sideOpen();
    QTest::mouseClick(strip->sideToggle(), Qt::LeftButton);
    EXPECT_NE(status->sideOpen(), before) << "docked: the panel opens or closes";
}

TEST_F(StatusStripTest, HiddenPanelsOfferShowAndTheToolBarToggleOnlyPeeks)
{
    StatusStrip *strip = makeStrip();
    status->setToolbarOpen(true);
    status->setSideOpen(true);
    EXPECT_TRUE(strip->toolbarToggle()->help().startsWith(QStringLiteral("Hide the tool bar (Ctrl+Alt+T).")));
    EXPECT_TRUE(strip->sideToggle()->help().startsWith(QStringLiteral("Hide layers and colors (Ctrl+Alt+0).")));

    // Either cause alone has to hide the panels: the first pass has Auto-Hide on and Full View
    // off, the second the reverse.
    for (const bool fullView : {false, true}) {
        SCOPED_TRACE(fullView ? "Full View" : "Auto-Hide");
        settings->setAutoHide(!fullView);
        status->setFocused(fullView);
        ASSERT_TRUE(status->panelsHidden());
        EXPECT_EQ(strip->toolbarToggle()->help(),
                  QStringLiteral("Show the tool bar (Ctrl+Alt+T). While hidden, touch the top window edge."));
        EXPECT_EQ(strip->sideToggle()->help(),
                  QStringLiteral("Show layers and colors (Ctrl+Alt+0). Right-click to choose the side. While hidden, "
                                 "touch the left or right window edge."));
        (void)store->remove(QStringLiteral("LMToolbarOpen"));
        // The stored key was removed just before, so a write by either click would show up below.
        // The first click starts the peek and the second ends it.
        QTest::mouseClick(strip->toolbarToggle(), Qt::LeftButton);
        EXPECT_TRUE(status->toolPeek);
        QTest::mouseClick(strip->toolbarToggle(), Qt::LeftButton);
        EXPECT_FALSE(status->toolPeek);
        EXPECT_TRUE(status->toolbarOpen());
        EXPECT_EQ(storedBool(*store, "LMToolbarOpen"), std::nullopt) << "untouched";
    }
    // The last pass ended in Full View, which has to be left before a click can act on the docked
    // bar.
    status->setFocused(false);
    settings->setAutoHide(false);
    QTest::mouseClick(strip->toolbarToggle(), Qt::LeftButton);
    EXPECT_FALSE(status->toolbarOpen()) << "docked: the bar closes";
    EXPECT_EQ(storedBool(*store, "LMToolbarOpen"), false);
    EXPECT_TRUE(strip->toolbarToggle()->help().startsWith(QStringLiteral("Show")));
}

TEST_F(StatusStripTest, TheSizeMenuFollowsThePictureAndIsClosedWhileAdjusting)
{
    StatusStrip *strip = makeStrip();
    EXPECT_EQ(strip->sizeMenuButton()->text(), QStringLiteral("120 × 80 px"));
    EXPECT_EQ(strip->sizeMenuButton()->toolTip(),
              QStringLiteral("Resize the image or the canvas. You can also drag the handles around the canvas."));
    // The size text follows the model both ways: 300 × 200 after the resize and 120 × 80 again
    // after the undo.
    model->resizeImage(300, 200, true);
    EXPECT_EQ(strip->sizeMenuButton()->text(), QStringLiteral("300 × 200 px"));
    undo->undo();
    EXPECT_EQ(strip->sizeMenuButton()->text(), QStringLiteral("120 × 80 px"));

    QMenu *menu = strip->sizeMenuButton()->menu();
    ASSERT_TRUE(menu);
    item(menu, QStringLiteral("Resize Image…"))->trigger();
    item(menu, QStringLiteral("Resize Canvas…"))->trigger();
    EXPECT_EQ(resizeImages, 1);
    EXPECT_EQ(resizeCanvases, 1);

    status->setAdjusting(true);
    EXPECT_FALSE(strip->sizeMenuButton()->isEnabled());
    // The click goes to a disabled button. Both checks below are needed: no popup of any kind may
    // be open, and this menu must not be showing.
    QTest::mouseClick(strip->sizeMenuButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_FALSE(QApplication::activePopupWidget()) << "the menu cannot open";
    EXPECT_FALSE(menu->isVisible());
    status->setAdjusting(false);
    EXPECT_TRUE(strip->sizeMenuButton()->isEnabled());
}

TEST_F(StatusStripTest, TheRoundButtonsFollowTheStatusAndCallTheWindow)
{
    StatusStrip *strip = makeStrip();
    status->setFitsWindow(true);
    EXPECT_TRUE(strip->fitButton()->isSelected());
    EXPECT_EQ(strip->fitButton()->help(), QStringLiteral("Fit: follows the window and panels (Ctrl+9)"));
    QTest::mouseClick(strip->fitButton(), Qt::LeftButton);
    // With the fit on, the click asks for it to be turned off. The test then sets the status
    // itself, as the recorded call only notes the request.
    EXPECT_EQ(fits, std::vector<bool>{false});
    status->setFitsWindow(false);
    EXPECT_FALSE(strip->fitButton()->isSelected());

    EXPECT_FALSE(strip->viewerButton()->isSelected());
    EXPECT_EQ(strip->viewerButton()->help(),
              QStringLiteral("Edit mode: the wheel zooms. Click to go back to viewer mode (save your changes first)."));
    QTest::mouseClick(strip->viewerButton(), Qt::LeftButton);
    EXPECT_EQ(viewings, std::vector<bool>{true});
    status->setViewing(true);
    EXPECT_TRUE(strip->viewerButton()->isSelected());
    EXPECT_EQ(strip->viewerButton()->help(),
              QStringLiteral("Viewer mode: arrow keys and the wheel go through the folder. Any change starts edit mode."));

    EXPECT_EQ(strip->exportButton()->help(), QStringLiteral("Export / Convert (Ctrl+Alt+S)"));
    QTest::mouseClick(strip->exportButton(), Qt::LeftButton);
    EXPECT_EQ(exports, 1);

    EXPECT_EQ(strip->fullViewButton()->help(), QStringLiteral("Full View: only the canvas (Tab)"));
    QTest::mouseClick(strip->fullViewButton(), Qt::LeftButton);
    // Unlike the fit and viewer buttons, this one is checked on the status, not on a recorded
    // call.
    EXPECT_TRUE(status->focused());
    QTest::mouseClick(strip->fullViewButton(), Qt::LeftButton);
    EXPECT_TRUE(status->focused()) << "it does not toggle";

    EXPECT_EQ(strip->pinButton()->coinSize(), 24);
    EXPECT_EQ(strip->height(), StatusStrip::stripHeight);
}

TEST_F(StatusStripTest, AnEqualPointerAnnouncementChangesNothingAndANewOneOnlyItsText)
{
    StatusStrip *strip = makeStrip();
    status->setCursor(QPointF(10.2, 20.2));
    // Clears the layout requests caused by the first pointer text, so that the counter starts from
    // a quiet strip.
    QCoreApplication::processEvents();
    // Counts the layout requests reaching the strip and returns false, so that the strip still
    // handles them. It dies before the strip does, and Qt then drops the filter by itself.
    struct Counter : QObject {
        int layouts = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::LayoutRequest)
                ++layouts;
            return false;
        }
    } counter;
    strip->installEventFilter(&counter);
    // (10.7, 20.9) is cut to "10, 20", the text already shown; the next position gives "11, 20".
    status->setCursor(QPointF(10.7, 20.9));  // the same whole pixel
    status->setCursor(QPointF(11.2, 20.9));  // a new text of the same width
    // Layout requests are posted, not sent, so they have to be delivered before the count means
    // anything.
    QCoreApplication::processEvents();
    EXPECT_EQ(strip->pointerLabel()->text(), QStringLiteral("11, 20"));
    EXPECT_EQ(counter.layouts, 0);
}

} // namespace
