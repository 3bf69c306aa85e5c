// The panels in a real editor window: the welcome card over the interim content, the viewer
// pill, and a peek's text field ending its edit on the canvas.
#include "EditorFixture.h"

#include "canvas/CanvasView.h"
#include "documents/support/ScriptedPanels.h"
#include "editor/shell/EditorShell.h"
#include "platform/codec/PictureType.h"
#include "platform/windows/WindowFrame.h"
#include "support/TestImages.h"
#include "support/TestPalettes.h"
#include "support/Waiting.h"
#include "panels/palette/Palette.h"
#include "editor/status/EditorStatus.h"
#include "objects/ToolSettings.h"
#include "controls/Popover.h"
#include "controls/StampButton.h"
#include "controls/StampPicker.h"
#include "documents/support/ModalDriver.h"
#include "objects/StampStore.h"
#include "panels/EdgeReveal.h"
#include "panels/SideReveals.h"
#include "panels/ViewerPill.h"
#include "panels/WelcomeCard.h"
#include "panels/Workbench.h"
#include "panels/CanvasHost.h"
#include "platform/UndoManager.h"
#include <QListView>
#include "panels/FramesTab.h"
#include "panels/HiddenEdges.h"
#include "panels/LayerRow.h"
#include "panels/LayersTab.h"
#include "panels/SidePanel.h"
#include "panels/smallviews/CoinButton.h"
#include "model/CanvasModel.h"
#include "documents/ImageDocument.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

namespace {

class EditorPanels : public EditorFixture {
protected:
    // Counts the open panels the window's "Open Picture…" makes, each cancelled.
    PanelMakerGuard countOpenPanels()
    {
        // The maker captures the fixture to count on it, so the guard must not outlive the test;
        // the caller keeps it in a local.
        return PanelMakerGuard(QStringLiteral("NSOpenPanel"), QStringLiteral("openPanel"), [this] {
            ++openPanels;
            return new ScriptedOpenPanel(std::nullopt);
        });
    }
    // GoogleTest builds a new fixture for every test, so the count starts at 0.
    int openPanels = 0;
};

TEST_F(EditorPanels, ReturnOnTheCanvasOpensAPictureWhileTheCardShowsAndDrawSomethingRemovesIt)
{
    PanelMakerGuard panels = countOpenPanels();
    ToolSettings::shared()->setTool(Tool::hand);
    turn();
    EditorWindowController *window = welcomeWindow();
    ASSERT_TRUE(window);
    // A QPointer, because the card is expected to be deleted during the test and the check on it
    // afterwards must not touch freed memory.
    QPointer<WelcomeCard> card = window->workbench()->welcomeCard();
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->isVisible());
    CanvasView *canvas = window->canvasView();
    canvas->setFocus();
    ASSERT_TRUE(canvas->hasFocus());

    QTest::keyClick(canvas, Qt::Key_Return);
    // Return and the keypad's Enter are different keys to Qt. Both have to open a panel, which
    // brings the count to 2.
    QTest::keyClick(canvas, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(openPanels, 2);
    EXPECT_TRUE(canvas->hasFocus());

    QTest::mouseClick(card->drawButton(), Qt::LeftButton);
    turn();
    EXPECT_FALSE(window->status().isWelcome());
    EXPECT_FALSE(window->status().viewing());
    // Two separate facts: the card object itself is gone, and the workbench no longer hands one
    // out.
    EXPECT_FALSE(card);
    EXPECT_FALSE(window->workbench()->welcomeCard());
    canvas->setFocus();
    QTest::keyClick(canvas, Qt::Key_Return);
    // Still 2: with the card gone, Return on the canvas no longer asks for a picture.
    EXPECT_EQ(openPanels, 2);
}

TEST_F(EditorPanels, APictureDroppedOnTheCardOpensLikeOneDroppedAnywhere)
{
    // One inner list per call, so a picture opened twice by one drop would show as two entries.
    QList<QList<QUrl>> opened;
    EditorShell shell;
    shell.openURLs = [&](const QList<QUrl> &urls) { opened.append(urls); };
    // install() hands back the shell that was in place. It goes back at the end, since the new one
    // writes to a list local to this test.
    EditorShell previous = EditorShell::install(std::move(shell));
    EditorWindowController *window = welcomeWindow();
    ASSERT_TRUE(window);
    WelcomeCard *card = window->workbench()->welcomeCard();
    ASSERT_TRUE(card);
    const QString picture = writeFile(QStringLiteral("dropped.png"), encoded(TestImages::filled(8, 8, Qt::red), PictureType::png()));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(picture)});
    // The drag is sent to the frame, so the card's middle is turned into the frame's coordinates.
    const QPoint onCard = card->mapTo(window->frame(), card->rect().center());
    ASSERT_EQ(window->frame()->childAt(onCard) == nullptr, false);
    // Makes sure the point hits the card or something inside it. Otherwise the drop could succeed
    // beside the card and prove nothing about it.
    EXPECT_TRUE(card->isAncestorOf(window->frame()->childAt(onCard)) || window->frame()->childAt(onCard) == card);
    const DragResult result = dragOnto(window->frame(), data, onCard);
    EXPECT_TRUE(result.entered);
    EXPECT_TRUE(result.dropped);
    turn();
    EXPECT_EQ(opened, QList<QList<QUrl>>{{QUrl::fromLocalFile(picture)}});
    EditorShell::install(std::move(previous));
}

TEST_F(EditorPanels, ASecondWindowHasNoCardAndThePillShowsItsNote)
{
    EditorWindowController *window = untitledShown();
    ASSERT_TRUE(window);
    EXPECT_FALSE(window->workbench()->welcomeCard());
    ViewerPill *pill = window->workbench()->viewerPill();
    ASSERT_TRUE(pill);
    EXPECT_FALSE(pill->isVisible());
    window->setNote(QStringLiteral("This is the last picture"));
    // Read without a turn of the event loop: setting the note has to show the pill straight away.
    EXPECT_TRUE(pill->isVisible());
    EXPECT_EQ(pill->shownText(), QStringLiteral("This is the last picture"));
    const QRect area = pill->parentWidget()->rect();
    // QRect::bottom() is one less than top plus height, hence the 1 added on both sides. In an
    // area 400 high, bottom() is 399 and the edge 400, so the pill's lower edge must be at 376,
    // leaving 24 below it.
    EXPECT_EQ(pill->geometry().bottom() + 1, area.bottom() + 1 - 24);
}

// A panel holding only a text field, to type into while it peeks.
QWidget *fieldPanel(QPointer<QLineEdit> &field, int &finished)
{
    auto *panel = new QWidget;
    auto *layout = new QVBoxLayout(panel);
    field = new QLineEdit;
    layout->addWidget(field);
    layout->addStretch();
    // A line edit reports editingFinished on Return and when it loses the focus. With the panel as
    // context, the connection ends with the panel and cannot reach the counter afterwards.
    QObject::connect(field, &QLineEdit::editingFinished, panel, [&finished] { ++finished; });
    return panel;
}

// Follows one window through a new layer, a new frame and auto-hide on and off, checking that the
// same scroll view stays inside the canvas host while the panels around it change.
TEST_F(EditorPanels, TheWindowShowsTheDockedPanelsOnItsPictureAndTheirCommandsReachIt)
{
    EditorWindowController *window = pictureShown(TestImages::filled(120, 90, Qt::red));
    ASSERT_TRUE(window);
    Workbench &bench = *window->workbench();
    EXPECT_EQ(bench.scrollView(), window->scrollView());
    EXPECT_EQ(window->scrollView()->parentWidget(), bench.canvasHost());
    SidePanel *panel = bench.dockedSidePanel();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(bench.dockedDeck() && bench.dockedDeck()->isVisible());
    auto *layers = qobject_cast<LayersTab *>(panel->tabContent());
    ASSERT_TRUE(layers);
    ASSERT_EQ(layers->rows().size(), 1);
    QTest::mouseClick(layers->newButton(), Qt::LeftButton, {}, QPoint(14, 14));
    turn();
    CanvasModel &model = *window->imageDocument()->canvas();
    // The model and the list are checked separately: a layer could be added without its row, or a
    // row shown without its layer.
    EXPECT_EQ(model.layers.size(), 2u);
    EXPECT_EQ(layers->rows().size(), 2);
    EXPECT_EQ(undoOf(window).undoActionName(), "New Layer");

    // The window's commands rearrange the same tree around the same scroll view.
    window->perform(QStringLiteral("newFrame"));
    turn();
    EXPECT_EQ(panel->shownTab(), DrawerTab::frames);
    // The content is asked for again because the panel has moved to another tab; the layers
    // pointer from before belongs to the earlier one.
    ASSERT_TRUE(qobject_cast<FramesTab *>(panel->tabContent()));
    EXPECT_EQ(qobject_cast<FramesTab *>(panel->tabContent())->list()->model()->rowCount(), 2);
    window->perform(QStringLiteral("toggleAutoHide"));
    turn();
    // Auto-hide takes the docked panel away, so the panel pointer is not used from here on and the
    // bench is asked instead.
    EXPECT_FALSE(bench.dockedSidePanel());
    ASSERT_TRUE(bench.hiddenEdges());
    EXPECT_EQ(window->scrollView()->parentWidget(), bench.canvasHost());
    window->perform(QStringLiteral("toggleAutoHide"));
    turn();
    EXPECT_TRUE(bench.dockedSidePanel());
    EXPECT_FALSE(bench.hiddenEdges());
}

TEST_F(EditorPanels, WhileAdjustingARowClickSelectsNothing)
{
    EditorWindowController *window = pictureShown(TestImages::filled(120, 90, Qt::red));
    ASSERT_TRUE(window);
    CanvasModel &model = *window->imageDocument()->canvas();
    // A second layer is needed so that a click on the other row has something to change.
    model.newLayer();
    turn();
    window->perform(QStringLiteral("grayscale"));
    turn();
    ASSERT_TRUE(window->status().adjusting());
    auto *layers = window->workbench()->dockedSidePanel()->findChild<LayersTab *>();
    ASSERT_TRUE(layers);
    LayerRow *bottom = layers->rows().last();
    QTest::mouseClick(bottom, Qt::LeftButton, {}, bottom->rect().center());
    turn();
    // The new layer is at index 1 and active. Had the click on the bottom row got through, the
    // index would have changed.
    EXPECT_EQ(model.activeIndex(), 1);
    // This is what holds the click back: Qt does not pass mouse events to a disabled widget or to
    // the children disabled with it.
    EXPECT_FALSE(window->workbench()->dockedSidePanel()->isEnabled());
}

TEST_F(EditorPanels, TypingInAPeekHoldsItUntilThePointerHasGoneFortyAndThenTheCanvasTakesTheFocus)
{
    ToolSettings::shared()->setAutoHide(true);
    EditorWindowController *window = untitledShown();
    ASSERT_TRUE(window);
    Workbench &host = *window->workbench();
    QPointer<QLineEdit> field;
    int finished = 0;
    // The last argument builds the panel when a side needs one. It fills field, which is why the
    // field can be checked right after the side opens.
    auto *sides = new SideReveals(host, window->status(), 8, [&] { return fieldPanel(field, finished); });
    sides->left().openByPointer();
    ASSERT_TRUE(field);
    EdgeWatcher *watcher = sides->left().watcher();
    // With the timer stopped, the watcher advances only through the tick() calls below, so the
    // test can count them exactly.
    watcher->findChild<QTimer *>()->stop();  // ticked by hand
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());
    QTest::keyClicks(field, QStringLiteral("Layer"));

    const int panelWidth = sides->left().holder()->width();
    // First resting place, 30 to the right of the panel. Four ticks here leave the peek open while
    // the field is being typed in.
    QCursor::setPos(host.mapToGlobal(QPoint(panelWidth + 30, 300)));
    for (int i = 0; i < 4; ++i)
        watcher->tick();
    EXPECT_TRUE(sides->left().isShown());
    // The pointer moves 40 further down, from 300 to 340, at the same distance from the panel. Two
    // ticks there still leave the peek open and the edit unfinished; the third closes it.
    QCursor::setPos(host.mapToGlobal(QPoint(panelWidth + 30, 340)));
    watcher->tick();
    watcher->tick();
    EXPECT_TRUE(sides->left().isShown());
    EXPECT_EQ(finished, 0);
    watcher->tick();
    EXPECT_FALSE(sides->left().isShown());
    // Exactly one finish: closing must end the edit, and must not report it a second time when the
    // focus moves to the canvas.
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(window->canvasView()->hasFocus());
    turn();
    // Deleted by hand while field and finished are still in scope, since the panel builder refers
    // to both.
    delete sides;
}

} // namespace

namespace {

TEST_F(EditorPanels, SaveAsShapeWithNothingSelectedShowsTheWindowsSheetWhichTakesTheClick)
{
    EditorWindowController *window = untitledShown();
    ASSERT_TRUE(window);
    // A new folder, so the store starts without custom shapes and the last check can expect none.
    StampStore store(TestImages::freshFolder(QStringLiteral("stamps")));
    auto *button = new StampButton(*ToolSettings::shared(), store, window->workbench());
    button->move(40, 40);
    button->show();
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(button->popover());
    auto *picker = qobject_cast<StampPicker *>(button->popover()->content());
    ASSERT_TRUE(picker);
    QString message;
    bool clicked = false;
    // Set up before the click that raises the message, because the message may run its own event
    // loop inside that click. An ASSERT in here leaves just the lambda; clicked then stays false
    // and the wait below fails the test.
    whenModal("QMessageBox", [&](QWidget *widget) {
        auto *box = qobject_cast<QMessageBox *>(widget);
        ASSERT_TRUE(box);
        message = box->text();
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
        EXPECT_FALSE(button->popover() && button->popover()->isVisible()) << "a dialog closes the popover";
        QAbstractButton *ok = box->buttons().value(0);
        ASSERT_TRUE(ok);
        QTest::mouseClick(ok, Qt::LeftButton);
        // Set last, so true means every check above it was reached.
        clicked = true;
    });
    QTest::mouseClick(picker->saveShapeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return clicked; }, 5000));
    EXPECT_EQ(message, QStringLiteral("Nothing is selected."));
    // The box is still closing when its button has been clicked, so its end is waited for.
    EXPECT_TRUE(waitUntil([] { return QApplication::activeModalWidget() == nullptr; }));
    EXPECT_TRUE(store.customs().isEmpty());
}

} // namespace

namespace {

// The colour popover of the window's Pick Left Color, below the middle of the canvas, light and
// dark: the frame with the popover drawn where it stands.
TEST_F(EditorPanels, ScreenshotOfTheColourPopoverAtTheCanvasMiddle)
{
    for (const QPalette &palette : {TestPalettes::light(), TestPalettes::dark()}) {
        // Lasts for one pass, so the window is made, shown and closed under the same palette.
        TestPalettes::ScopedAppPalette scoped(palette);
        EditorWindowController *window = untitledShown(QSize(900, 600));
        ASSERT_TRUE(window);
        window->frame()->resize(1100, 760);
        turn();
        ASSERT_TRUE(window->perform(QStringLiteral("pickLeftColor")));
        Popover *popover = window->colorPopover();
        ASSERT_TRUE(popover);
        turn();
        const QPoint middle = window->canvasView()->parentWidget()->mapToGlobal(QPoint(0, 0));
        EXPECT_GT(popover->geometry().top(), middle.y());
        const QString folder = qEnvironmentVariable("KOLVANE_SCREENSHOTS");
        if (!folder.isEmpty()) {
            for (const int ratio : {1, 2}) {
                WindowFrame *frame = window->frame();
                // The image has ratio times the pixels but is painted in the frame's own units. At
                // ratio 2 a frame of 1100 by 760 gives 2200 by 1520 pixels, with the layout
                // unchanged.
                QImage image(frame->size() * ratio, QImage::Format_ARGB32_Premultiplied);
                image.setDevicePixelRatio(ratio);
                image.fill(Qt::transparent);
                frame->render(&image);
                QPainter painter(&image);
                // The popover is a window of its own, so rendering the frame leaves it out. Its
                // global position is mapped into the frame and it is painted on top, without its
                // window background.
                popover->render(&painter, frame->mapFromGlobal(popover->pos()), QRegion(), QWidget::DrawChildren);
                // Painting has to be finished before the image is saved.
                painter.end();
                image.save(QStringLiteral("%1/color-popover-canvas-%2@%3x.png")
                               .arg(folder, Palette::isDark(palette) ? QStringLiteral("dark") : QStringLiteral("light"))
                               .arg(ratio));
            }
        }
        // Popover and document are closed before the next palette, so the second pass starts with
        // a window of its own.
        popover->close();
        window->imageDocument()->close();
        turn();
    }
}

} // namespace
