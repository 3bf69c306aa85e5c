// The size sheets and the enlarge question as the user sees them: grabs for looking at
// (KOLVANE_SCREENSHOTS) in the light and the dark look, checked for clipped text; the sheet
// over its window on a real X server too.
#include "EditorFixture.h"

#include "canvas/SoftShadow.h"
#include "controls/Popover.h"
#include "editor/ActionPayload.h"
#include "model/CanvasModel.h"
#include "editor/SizeDialog.h"
#include "editor/SizeLinker.h"
#include "panels/palette/Palette.h"
#include "platform/commands/CommandRouter.h"
#include "platform/windows/WindowFrame.h"
#include "documents/support/ModalDriver.h"
#include "support/TestImages.h"
#include "support/TestPalettes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QTest>

#include <cmath>

namespace {

// A picture with some light and shade, so a sheet over it reads as it would.
QImage scenery(int width, int height)
{
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor(60, 120, 200));
    sky.setColorAt(0.6, QColor(240, 190, 140));
    sky.setColorAt(1, QColor(60, 110, 70));
    painter.fillRect(image.rect(), sky);
    painter.setBrush(QColor(255, 240, 190));
    painter.setPen(Qt::NoPen);
    // The disc follows the picture's size: at 1600 × 1000 its centre is (1120, 350) and its radius
    // 80.
    painter.drawEllipse(QPointF(width * 0.7, height * 0.35), height * 0.08, height * 0.08);
    return image;
}

// Writes a grab only when KOLVANE_SCREENSHOTS names a folder. Without it the tests still build
// their grabs and make their checks, but leave no files behind.
void save(const QImage &image, const QString &name)
{
    const QString folder = qEnvironmentVariable("KOLVANE_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    // The pixel ratio goes into the name as a whole number, so a grab at ratio 2 ends in @2x.png
    // and does not replace one made at ratio 1.
    image.save(QDir(folder).filePath(name + QStringLiteral("@%1x.png").arg(std::lround(image.devicePixelRatio()))));
}

// The dialog where its window shows it: centred over the frame, with a soft shadow and a
// hairline edge (the window system's own frame is not drawn offscreen).
QImage overFrame(QWidget *frame, QWidget *dialog)
{
    const QImage back = frame->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage front = dialog->grab().toImage();
    const double ratio = back.devicePixelRatio();
    QImage out = back;
    QPainter painter(&out);
    // The image's size is in device pixels while the painter works in logical units: a grab of 800
    // × 600 pixels at ratio 2 takes up 400 × 300 units.
    const QSizeF size = QSizeF(front.size()) / front.devicePixelRatio();
    // One third of the free height stays above the dialog. A dialog of 400 × 300 over a frame of
    // 1280 × 800 goes to x = 880 / 2 = 440 and y = 500 / 3, rounded to 167. Rounding keeps the
    // grab on whole units, so its text is not smeared.
    const QRectF place(std::round((frame->width() - size.width()) / 2), std::round((frame->height() - size.height()) / 3),
                       size.width(), size.height());
    // The shadow comes before the dialog, which then covers the part of it that falls inside.
    SoftShadow{0.35, 10, 6}.draw(painter, place, ratio);
    painter.drawImage(place, front);
    painter.setPen(QPen(Palette::border.resolve(dialog->palette()), 1));
    // A pen one unit wide lies half on each side of its line. Moving the rectangle out by half a
    // unit puts the hairline just outside the dialog instead of over its edge.
    painter.drawRect(place.adjusted(-0.5, -0.5, 0.5, 0.5));
    return out;
}

// No label or button shows less than its text needs.
void expectNothingClipped(QWidget *dialog)
{
    for (QLabel *label : dialog->findChildren<QLabel *>()) {
        // A label that wraps may rightly be narrower than its text on one line, and a hidden one
        // has no width that matters, so both are passed over.
        if (!label->isVisible() || label->wordWrap() || label->text().isEmpty())
            continue;
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text())) << label->text().toStdString();
    }
    for (QAbstractButton *button : dialog->findChildren<QAbstractButton *>()) {
        if (!button->isVisible())
            continue;
        // The size hint is compared rather than the text's width, as a button also needs room for
        // its padding and icon.
        EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
    }
    for (QComboBox *menu : dialog->findChildren<QComboBox *>())
        EXPECT_GE(menu->width(), menu->sizeHint().width());
}

class CommandScreenshots : public EditorFixture {
protected:
    // Opens the painted picture in a window of fixed size, so that grabs from different runs and
    // looks can be compared.
    EditorWindowController *sceneryShown()
    {
        // Set before the window is opened, because the next new document takes its picture from
        // here.
        ImageDocument::nextImage = scenery(1600, 1000);
        EditorWindowController *window = untitledShown(QSize(1600, 1000));
        window->frame()->resize(1280, 800);
        // Lets the resize be worked through before a caller grabs the frame or opens something
        // over it.
        turn();
        return window;
    }
};

// Shows the image sheet and then the canvas sheet on the same window, once in each look.
TEST_F(CommandScreenshots, TheResizeImageSheetOverItsWindow)
{
    for (const QPalette &palette : {TestPalettes::light(), TestPalettes::dark()}) {
        const bool dark = Palette::isDark(palette);
        SCOPED_TRACE(dark ? "dark" : "light");
        // The palette is in place before the window is made, so the window and its sheets are
        // built with it. It lasts until the end of the pass, after the window has been closed.
        TestPalettes::ScopedAppPalette scoped(palette);
        EditorWindowController *window = sceneryShown();
        window->perform(QStringLiteral("resizeImage"));
        SizeDialog *dialog = sheetOf(window);
        ASSERT_TRUE(dialog);
        // Activation arrives from the window system some time after the sheet is shown. Waiting
        // for it makes the grab show the sheet as the active window.
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == dialog; }));
        expectNothingClipped(dialog);
        save(overFrame(window->frame(), dialog), dark ? QStringLiteral("resize-image-sheet-dark") : QStringLiteral("resize-image-sheet-light"));
        // Ends the first sheet before the second command, so the window has one sheet at a time
        // and the next lookup is for the canvas sheet.
        dialog->reject();
        window->perform(QStringLiteral("resizeCanvas"));
        dialog = sheetOf(window);
        ASSERT_TRUE(dialog);
        expectNothingClipped(dialog);
        save(overFrame(window->frame(), dialog), dark ? QStringLiteral("resize-canvas-sheet-dark") : QStringLiteral("resize-canvas-sheet-light"));
        dialog->reject();
        // Each pass closes its document, so the next look starts with a window of its own.
        window->imageDocument()->close();
        turn();
    }
}

// Pastes a picture of 2400 × 1200 into one of 1600 × 1000. It is larger both ways, which makes the
// paste ask whether to enlarge the canvas.
TEST_F(CommandScreenshots, TheEnlargeQuestion)
{
    for (const QPalette &palette : {TestPalettes::light(), TestPalettes::dark()}) {
        const bool dark = Palette::isDark(palette);
        SCOPED_TRACE(dark ? "dark" : "light");
        TestPalettes::ScopedAppPalette scoped(palette);
        EditorWindowController *window = sceneryShown();
        auto *data = new QMimeData;
        data->setImageData(TestImages::filled(2400, 1200, Qt::blue));
        // The same picture is offered twice, as a Qt image and as PNG bytes, so a reader of either
        // form finds it.
        data->setData(QStringLiteral("image/png"), encoded(TestImages::filled(2400, 1200, Qt::blue), QStringLiteral("public.png")));
        // The clipboard takes ownership of the data, which is why nothing here deletes it.
        QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
        bool asked = false;
        // Set up before the command, since the question is answered while perform is still
        // running. The locals captured by reference are therefore still alive when the handler is
        // called.
        whenModal("QMessageBox", [&](QWidget *box) {
            asked = true;
            EXPECT_EQ(box->windowModality(), Qt::WindowModal);
            expectNothingClipped(box);
            save(overFrame(window->frame(), box), dark ? QStringLiteral("enlarge-question-dark") : QStringLiteral("enlarge-question-light"));
            // The button is found by its text, so the answer does not depend on the order in which
            // the box holds its buttons. Cancel ends the question and lets perform return.
            for (QAbstractButton *button : box->findChildren<QAbstractButton *>())
                if (button->text() == QLatin1String("Cancel"))
                    button->click();
        });
        window->perform(QStringLiteral("paste"));
        // The checks inside the handler count for nothing if no question came up; this flag makes
        // that case fail.
        EXPECT_TRUE(asked);
        window->imageDocument()->close();
        turn();
    }
}

// Runs the size dialog by itself, without an editor window opened by the test, and turns it down.
TEST_F(CommandScreenshots, TheNewImageDialog)
{
    for (const QPalette &palette : {TestPalettes::light(), TestPalettes::dark()}) {
        const bool dark = Palette::isDark(palette);
        SCOPED_TRACE(dark ? "dark" : "light");
        TestPalettes::ScopedAppPalette scoped(palette);
        bool shown = false;
        whenModal("SizeDialog", [&](QWidget *widget) {
            shown = true;
            // The cast rests on the class name given to whenModal, which picks out the widget
            // handed to this function.
            auto *dialog = static_cast<SizeDialog *>(widget);
            EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
            expectNothingClipped(dialog);
            QImage image = dialog->grab().toImage();
            save(image, dark ? QStringLiteral("new-image-dialog-dark") : QStringLiteral("new-image-dialog-light"));
            dialog->reject();
        });
        bool answered = false;
        // The last argument is the answer's callback. The dialog is rejected from the handler
        // above, so by the time this call returns the callback must not have run.
        runSizeDialog(QStringLiteral("New Image"), QStringLiteral("Choose the size of the new image."), 1200, 900,
                      SizeDialogOption::background, nullptr, [&](int, int, int) { answered = true; });
        EXPECT_TRUE(shown);
        EXPECT_FALSE(answered) << "Cancel calls nothing";
    }
}

// A window or pop-up grabbed where it stands over the frame (global positions).
QImage placedOverFrame(QWidget *frame, const QList<QWidget *> &windows)
{
    QImage out = frame->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&out);
    for (QWidget *window : windows) {
        // A pop-up is a window of its own, so its place is taken through global coordinates. With
        // the frame's corner at (100, 100) and the pop-up's at (160, 160) on the screen, it is
        // drawn at (60, 60).
        const QPoint at = frame->mapFromGlobal(window->mapToGlobal(QPoint(0, 0)));
        // The target is given in logical units, which fits a grab of a higher pixel ratio to the
        // right size. Later windows in the list are painted over earlier ones.
        painter.drawImage(QRectF(at, QSizeF(window->size())), window->grab().toImage());
    }
    return out;
}

TEST_F(CommandScreenshots, TheColourPickerBelowTheCanvasCentre)
{
    for (const QPalette &palette : {TestPalettes::light(), TestPalettes::dark()}) {
        const bool dark = Palette::isDark(palette);
        TestPalettes::ScopedAppPalette scoped(palette);
        EditorWindowController *window = sceneryShown();
        window->perform(QStringLiteral("pickLeftColor"));
        QWidget *popover = window->colorPopover();
        ASSERT_TRUE(popover);
        // Gives the popover a turn to be laid out and placed, as the grab below uses its position
        // on the screen.
        turn();
        save(placedOverFrame(window->frame(), {popover}),
             dark ? QStringLiteral("colour-popover-dark") : QStringLiteral("colour-popover-light"));
        // The popover goes first, before the document whose window opened it.
        popover->close();
        window->imageDocument()->close();
        turn();
    }
}

// Nothing has been selected in the new picture, so saving a stamp shape from it has to end in a
// message.
TEST_F(CommandScreenshots, TheNothingIsSelectedSheet)
{
    for (const QPalette &palette : {TestPalettes::light(), TestPalettes::dark()}) {
        const bool dark = Palette::isDark(palette);
        TestPalettes::ScopedAppPalette scoped(palette);
        EditorWindowController *window = sceneryShown();
        bool shown = false;
        whenModal("QMessageBox", [&](QWidget *box) {
            shown = true;
            EXPECT_EQ(box->windowModality(), Qt::WindowModal);
            expectNothingClipped(box);
            save(overFrame(window->frame(), box), dark ? QStringLiteral("nothing-selected-dark") : QStringLiteral("nothing-selected-light"));
            // Clicking a button of the box ends it, and with it the wait inside perform. The list
            // must hold at least one button for first() to be valid.
            static_cast<QMessageBox *>(box)->buttons().first()->click();
        });
        window->perform(QStringLiteral("saveStampShape"));
        EXPECT_TRUE(shown);
        window->imageDocument()->close();
        turn();
    }
}

// Grabs the panel in the light look and then rejects it, so no stamp is imported.
TEST_F(CommandScreenshots, TheStampImportPanel)
{
    TestPalettes::ScopedAppPalette scoped(TestPalettes::light());
    EditorWindowController *window = sceneryShown();
    bool shown = false;
    whenModal("QFileDialog", [&](QWidget *widget) {
        shown = true;
        auto *panel = static_cast<QFileDialog *>(widget);
        EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
        EXPECT_EQ(panel->windowTitle(), QStringLiteral("Choose a small picture, best with a see-through background."));
        ASSERT_EQ(panel->nameFilters().size(), 1);
        // Just the start of the filter is compared, so the patterns after PNG can change without
        // touching this test.
        EXPECT_TRUE(panel->nameFilters().first().startsWith(QStringLiteral("Image (*.png")));
        save(overFrame(window->frame(), panel), QStringLiteral("stamp-import-panel"));
        panel->reject();
    });
    window->perform(QStringLiteral("importStamp"));
    EXPECT_TRUE(shown);
}

TEST_F(CommandScreenshots, AMenuOfTheWindowsCommands)
{
    for (const QPalette &palette : {TestPalettes::light(), TestPalettes::dark()}) {
        const bool dark = Palette::isDark(palette);
        TestPalettes::ScopedAppPalette scoped(palette);
        EditorWindowController *window = sceneryShown();
        // The new layer gives Undo something to name and Combine Down a layer to combine with.
        window->imageDocument()->canvas()->newLayer();
        turn();
        // Fixed titles as the menu is built; validation rewrites some and disables others.
        QMenu menu;
        struct Item {
            const char *selector;
            const char *title;
        };
        // An entry without a selector stands for a separator. Separators are actions of the menu
        // too, so they count in the positions checked below: Cut is 3, Rotate Right 7, Move 9,
        // Combine Down 11 and Maximize 18.
        const Item items[] = {
            {"undo", "Undo"},           {"redo", "Redo"},           {nullptr, nullptr},
            {"cut", "Cut"},             {"copy", "Copy"},           {"deselect", "Deselect"},
            {nullptr, nullptr},         {"rotateCW", "Rotate Right"}, {"flipHorizontal", "Flip Horizontally"},
            {"startMoving", "Move"},    {nullptr, nullptr},         {"combineDown", "Combine Down"},
            {"deleteLayer", "Delete Layer"}, {"togglePlay", "Play Animation"}, {"nextFrame", "Next Frame"},
            {nullptr, nullptr},         {"stripLocation", "Strip Location"}, {"toggleGrid", "Show Pixel Grid"},
            {"toggleMaximize", "Maximize"},
        };
        for (const Item &item : items) {
            if (!item.selector) {
                menu.addSeparator();
                continue;
            }
            // The menu is the parent of its actions, so they go with it at the end of the pass.
            QAction *action = ActionPayload::make(QString::fromLatin1(item.selector), &menu);
            action->setText(QString::fromUtf8(item.title));
            menu.addAction(action);
        }
        // Attached before the menu opens, so that the titles and states are validated by the time
        // they are checked.
        CommandRouter::shared().attach(&menu);
        menu.popup(window->frame()->mapToGlobal(QPoint(60, 60)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
        const QList<QAction *> actions = menu.actions();
        EXPECT_EQ(actions[0]->text(), QStringLiteral("Undo New Layer"));
        // Nothing has been undone, so Redo is off; nothing is selected either, so Cut is off
        // below.
        EXPECT_FALSE(actions[1]->isEnabled());
        EXPECT_FALSE(actions[3]->isEnabled());
        EXPECT_EQ(actions[7]->text(), QStringLiteral("Rotate Image Right"));
        EXPECT_EQ(actions[9]->text(), QStringLiteral("Move Layer"));
        EXPECT_TRUE(actions[11]->isEnabled());
        EXPECT_EQ(actions[18]->text(), QStringLiteral("Maximize (Fill Screen)"));
        save(placedOverFrame(window->frame(), {&menu}), dark ? QStringLiteral("editor-menu-dark") : QStringLiteral("editor-menu-light"));
        menu.hide();
        window->imageDocument()->close();
        turn();
    }
}

// The sheet on a real X server over its window, as the screen shows them.
TEST_F(EditorUnderX11, TheResizeImageSheetOnScreen)
{
    TestPalettes::ScopedAppPalette scoped(TestPalettes::light());
    ImageDocument::nextImage = scenery(1600, 1000);
    EditorWindowController *window = untitledShown(QSize(1600, 1000));
    ASSERT_TRUE(window);
    window->perform(QStringLiteral("resizeImage"));
    SizeDialog *dialog = nullptr;
    // The sheet is looked up among the children of the window; should there be several, the last
    // one found is used.
    for (SizeDialog *candidate : window->window()->findChildren<SizeDialog *>())
        dialog = candidate;
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    // An exposed window may still be waiting to be moved and painted on the screen. The pause
    // gives the window manager and the server time for that before the screen is grabbed.
    QTest::qWait(200);
    const QRect onScreen = dialog->frameGeometry();
    // The centre is enough to show that the sheet stands over its window, and leaves room for
    // different window managers' frames and placing.
    EXPECT_TRUE(window->frame()->frameGeometry().contains(onScreen.center())) << "over its window";
    // Window 0 stands for the whole screen, so the grab includes the frames the window manager
    // draws.
    save(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), QStringLiteral("resize-image-sheet-x11"));
    dialog->reject();
}

} // namespace
