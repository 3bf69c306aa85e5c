/*
 * Checks which editor window may take another picture: the front-most one in which nothing has
 * been started. The first test covers the order of choice, the second runs through a table of
 * things that make a window unavailable. Each row touches the front window, then the one behind,
 * so the choice must move back and then end at null. The rows share one controller, so each pass
 * has to undo its touch before the next begins.
 */
#include "EditorFixture.h"

#include "app/ReusableWindow.h"
#include "canvas/CanvasView.h"
#include "documents/ChangeType.h"
#include "editor/status/EditorStatus.h"
#include "model/CanvasModel.h"
#include "objects/ToolSettings.h"
#include "platform/windows/WindowTabs.h"
#include "support/Waiting.h"

#include <QDialog>
#include <QTest>

#include <functional>

namespace {

class ReusableWindowTest : public EditorFixture {
protected:
    // Asks afresh on each call, with the documents and the activation order of that moment.
    EditorWindowController *reusable() const
    {
        return reusableWindow(controller->documents(), WindowTabs::shared().windows());
    }
    QImage picture(QColor colour) const
    {
        QImage image(64, 48, QImage::Format_RGBA8888_Premultiplied);
        image.fill(colour);
        return image;
    }
};

TEST_F(ReusableWindowTest, TheFrontMostUntouchedWindowIsReused)
{
    EXPECT_EQ(reusable(), nullptr);
    EditorWindowController *first = openShown(QStringLiteral("first.png"), picture(Qt::red));
    EditorWindowController *second = openShown(QStringLiteral("second.png"), picture(Qt::green));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(reusable(), second);
    // Reverses the activation order while the document order stays, so the next answer can only
    // come from activation.
    show(first);
    EXPECT_EQ(reusable(), first);

    // Without a window in the activation order, the first untouched one in document order.
    EXPECT_EQ(reusableWindow(controller->documents(), {}), first);
}

TEST_F(ReusableWindowTest, AnythingUnderWayInAWindowPreventsItsReuse)
{
    const struct {
        const char *what;
        std::function<void(EditorWindowController &)> touch;
    } cases[] = {
        {"an edited document", [](EditorWindowController &w) { draw(w.imageDocument()); }},
        {"text being typed", [](EditorWindowController &w) { w.canvasView()->openTextEditor(std::nullopt, QPointF(10, 10)); }},
        {"a live adjustment", [](EditorWindowController &w) { w.status().setAdjusting(true); }},
        {"a sheet",
         [](EditorWindowController &w) {
             // Parented to the window so that the cleanup finds it through findChildren.
             auto *sheet = new QDialog(w.window());
             sheet->setWindowModality(Qt::WindowModal);
             sheet->show();
         }},
        {"a drag",
         [](EditorWindowController &w) {
             ToolSettings::shared()->setTool(Tool::rectSelect);
             // Pressed and moved but not released: the drag is still going when the window is
             // checked, and the cleanup lets go of the button.
             QTest::mousePress(w.canvasView(), Qt::LeftButton, {}, QPoint(20, 20));
             QTest::mouseMove(w.canvasView(), QPoint(40, 30));
         }},
        {"a picture still opening",
         [](EditorWindowController &w) {
             QImage look(8, 6, QImage::Format_RGBA8888_Premultiplied);
             look.fill(Qt::green);
             // An 8 by 6 look stands in for a picture of 64 by 48 that has not arrived.
             w.imageDocument()->installPending({look, QSize(64, 48), {}});
         }},
        {"a selection", [](EditorWindowController &w) { selectRect(modelOf(&w), QRectF(2, 2, 10, 10)); }},
        {"a floating selection",
         [](EditorWindowController &w) {
             selectRect(modelOf(&w), QRectF(2, 2, 10, 10));
             modelOf(&w).liftSelection(false);
             // Not edited by the lift itself, so that only the floating selection stands in the way.
             w.imageDocument()->updateChangeCount({ChangeKind::cleared});
         }},
    };
    for (const auto &c : cases) {
        EditorWindowController *back = openShown(QStringLiteral("back.png"), picture(Qt::blue));
        EditorWindowController *front = openShown(QStringLiteral("front.png"), picture(Qt::yellow));
        ASSERT_TRUE(back && front) << c.what;
        // Shows that the touch below, and not the way the window was opened, is what rules it out.
        ASSERT_TRUE(isUntouched(*front)) << c.what;
        c.touch(*front);
        turn();
        EXPECT_FALSE(isUntouched(*front)) << c.what;
        EXPECT_EQ(reusable(), back) << c.what << ": the untouched window behind is reused instead";
        c.touch(*back);
        turn();
        EXPECT_EQ(reusable(), nullptr) << c.what;

        // Leave nothing behind for the next case.
        for (EditorWindowController *w : {front, back}) {
            // findChildren returns a list of its own, so deleting the sheets does not disturb the
            // loop.
            for (QDialog *sheet : w->window()->findChildren<QDialog *>())
                delete sheet;
            // Typing and dragging are ended before the change counts are cleared below, so that an
            // edit they leave is cleared as well.
            if (w->canvasView()->textEditor())
                w->canvasView()->commitText(true);
            // Sent in all the cases, though only the drag has pressed the button.
            QTest::mouseRelease(w->canvasView(), Qt::LeftButton, {}, QPoint(40, 30));
            w->status().setAdjusting(false);
        }
        turn();
        // Loops over a copy, since closing a document may change the controller's list. The change
        // count is cleared first so that no unsaved edit stands in the way of closing.
        for (Document *document : QList<Document *>(controller->documents())) {
            document->updateChangeCount({ChangeKind::cleared});
            document->close();
        }
        turn();
    }
}

} // namespace
