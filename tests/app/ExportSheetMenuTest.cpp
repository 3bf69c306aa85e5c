// File ▸ Export / Convert… in the program's own menus: the delegate's makers show the export
// sheet over the window, once.
#include "AppFixture.h"

#include "canvas/CanvasView.h"
#include "canvas/EditorWindow.h"
#include "export/ExportSheet.h"
#include "export/ExportSheetWindow.h"
#include "platform/windows/WindowFrame.h"

#include <QApplication>
#include <QMenuBar>
#include <QTest>

namespace {

// Drives the export sheet by its shortcut, Ctrl+Alt+S, from opening to cancelling. SetUp must run
// the base fixture first and then install the makers and the main menu, since the key press goes
// through the menu's shortcut. Each step sends a key or cancels, lets the application take a turn,
// and then counts the sheets over the window.
class ExportSheetMenu : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        delegate().installMakers();
        delegate().installMainMenu();
    }
    static QList<ExportSheetWindow *> sheetsOver(const EditorWindowController *window)
    {
        // Hidden sheets are counted too, so an empty list after cancelling means the sheet is no
        // longer a child of the window, not merely out of sight.
        return window->window()->findChildren<ExportSheetWindow *>(Qt::FindDirectChildrenOnly);
    }
};

} // namespace

TEST_F(ExportSheetMenu, CtrlAltSOpensTheSheetOnce)
{
    EditorWindowController *window = untitledShown(QSize(300, 200));
    ASSERT_TRUE(window && window->frame()->menuBar());
    QTest::keyClick(window->canvasView(), Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
    turn();
    ASSERT_EQ(sheetsOver(window).size(), 1);
    ExportSheetWindow *sheet = sheetsOver(window).first();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(EditorWindow::hasAttachedSheet(window->window()));

    // Again, on the sheet and on the window it blocks.
    QTest::keyClick(sheet, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
    QTest::keyClick(window->canvasView(), Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
    turn();
    EXPECT_EQ(sheetsOver(window).size(), 1);

    sheet->sheet()->cancel();
    turn();
    EXPECT_TRUE(sheetsOver(window).isEmpty());
}
