// The picture commands on real windows: fills, crop to the selection, the size sheets driven
// through their real fields, rescaling, rotations and flips, and the adjust card's opening and
// closing.
#include "EditorFixture.h"

#include "canvas/CanvasView.h"
#include "editor/ActionPayload.h"
#include "editor/SizeDialog.h"
#include "editor/SizeLinker.h"
#include "editor/status/EditorStatus.h"
#include "model/CanvasModel.h"
#include "model/FloatingSelection.h"
#include "model/Selection.h"
#include "objects/ColorString.h"
#include "objects/ToolSettings.h"
#include "controls/ValueSlider.h"
#include "panels/AdjustCard.h"
#include "platform/UndoManager.h"
#include "platform/windows/WindowFrame.h"
#include "support/QtPrinters.h"
#include "support/TestImages.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTest>

namespace {

// Each test here opens a picture in an editor window, sends a command by its selector or through
// the workbench's actions, and reads the result back from the canvas model, its pixels and the
// undo names. Commands that ask first are answered through the sheet or the card itself, with key
// and mouse events on its fields and buttons. Between an action and a check that depends on later
// work stands turn(). The tests write to the shared tool settings, so the fixture keeps the two
// colours found at the start and puts them back afterwards. Loops over several pictures close each
// one before opening the next.
class EditorPicture : public EditorFixture {
protected:
    void SetUp() override
    {
        // The base set-up comes first and the colours are read after it; TearDown mirrors this and
        // writes them back before the base is torn down.
        EditorFixture::SetUp();
        ToolSettings &settings = *ToolSettings::shared();
        m_primary = settings.primary();
        m_secondary = settings.secondary();
    }
    void TearDown() override
    {
        ToolSettings &settings = *ToolSettings::shared();
        settings.setPrimary(m_primary);
        settings.setSecondary(m_secondary);
        EditorFixture::TearDown();
    }

    // The two corners a and b span the box. Both of its colours get the same value, so the drawn
    // fill does not depend on which of them is used, and the fresh id lets a test select the
    // object.
    static MarkObject filledBox(QRectF rect, QColor color)
    {
        MarkObject object;
        object.id = QUuid::createUuid();
        object.tool = Tool::rectangle;
        object.style = ShapeStyle::fill;
        object.a = rect.topLeft();
        object.b = rect.bottomRight();
        object.left = object.right = hexString(color);
        return object;
    }
    // What a user types into a field: its text selected, then the keys.
    static void typeInto(QLineEdit *field, const QString &text)
    {
        field->setFocus();
        // With the old text selected, the first key replaces it; without this, the new digits
        // would be added to the old ones.
        field->selectAll();
        // An empty string has no keys to send, so Backspace deletes the selected text instead.
        if (text.isEmpty())
            QTest::keyClick(field, Qt::Key_Backspace);
        else
            QTest::keyClicks(field, text);
    }
    // The texts come back in the fixed order width, height, percent that the expected lists use.
    // They are compared as text, so a field left at "0" shows up as exactly that.
    static QStringList fields(const SizeDialog &dialog)
    {
        const SizeLinker &linker = dialog.linker();
        return {linker.widthField->text(), linker.heightField->text(), linker.percentField->text()};
    }

private:
    QColor m_primary, m_secondary;
};

// ---- The size dialog --------------------------------------------------------------------------

TEST_F(EditorPicture, ResizeImageSheetLinksWidthHeightAndPercentToTheStartingSize)
{
    EditorWindowController *window = pictureShown(TestImages::filled(1000, 500, Qt::red));
    window->perform(QStringLiteral("resizeImage"));
    SizeDialog *dialog = sheetOf(window);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal) << "a sheet of the editor window";
    EXPECT_EQ(dialog->parentWidget(), window->window());
    EXPECT_EQ(dialog->messageLabel()->text(), QStringLiteral("Resize Image"));
    EXPECT_EQ(dialog->informativeLabel()->text(), QStringLiteral("Scale every layer. To scale only a saved copy, use Export."));
    EXPECT_TRUE(dialog->messageLabel()->font().bold());
    const SizeLinker &linker = dialog->linker();
    EXPECT_EQ(fields(*dialog), QStringList({"1000", "500", "100"}));
    EXPECT_TRUE(linker.ratioBox->isChecked());
    // A widget reports focus only while its window is the active one, so the two focus checks
    // below have to wait for activation.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == dialog; }));
    EXPECT_TRUE(linker.widthField->hasFocus()) << "typing starts in the width";
    EXPECT_EQ(linker.widthField->selectedText(), QStringLiteral("1000"));
    ASSERT_TRUE(dialog->methodMenu());
    EXPECT_EQ(dialog->methodMenu()->currentText(), QStringLiteral("Smooth (photos)"));
    // A menu that the sheet was not asked to offer is a null pointer, which is what these two
    // lines rely on.
    EXPECT_FALSE(dialog->anchorMenu());
    EXPECT_FALSE(dialog->backgroundMenu());
    for (QLineEdit *field : {linker.widthField, linker.heightField, linker.percentField}) {
        // The alignment also carries vertical bits, so the mask leaves just the horizontal part to
        // compare.
        EXPECT_EQ(field->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
        EXPECT_EQ(field->width(), 80);
    }

    // The other fields follow while this one still has the focus, with no Return or Tab: half of
    // 1000 × 500 is 500 × 250.
    typeInto(linker.percentField, "50");
    EXPECT_EQ(fields(*dialog), QStringList({"500", "250", "50"}));
    // 400 of the starting 1000 is 40 percent, and 40 percent of the starting 500 is 200.
    typeInto(linker.widthField, "400");
    EXPECT_EQ(fields(*dialog), QStringList({"400", "200", "40"})) << "ratios from the starting size";
    // The height drives the others in the same way: 1000 / 500 is 2, so the width becomes 2000 and
    // the percent 200.
    typeInto(linker.heightField, "1000");
    EXPECT_EQ(fields(*dialog), QStringList({"2000", "1000", "200"})) << "the percent is not clamped";
    QTest::mouseClick(linker.ratioBox, Qt::LeftButton);
    ASSERT_FALSE(linker.ratioBox->isChecked());
    // Height and percent stay at 1000 and 200 from the step before, so the three fields no longer
    // agree with each other.
    typeInto(linker.widthField, "300");
    EXPECT_EQ(fields(*dialog), QStringList({"300", "1000", "200"})) << "unticked: nothing else changes";
    // 10 percent is taken of the starting 1000 × 500, giving 100 × 50. Taken of the 300 × 1000 now
    // in the fields it would have given 30 × 100.
    typeInto(linker.percentField, "10");
    EXPECT_EQ(fields(*dialog), QStringList({"100", "50", "10"})) << "the percent sets both, ticked or not";
    typeInto(linker.percentField, "0");
    EXPECT_EQ(fields(*dialog), QStringList({"100", "50", "0"})) << "0 changes nothing";
    // These keys are sent without selecting the text first, so the 0 survives only if the
    // characters are refused or discarded. Tab then moves the focus out, so whatever runs at the
    // end of editing has run before the check.
    QTest::keyClicks(linker.percentField, "x.,-");
    QTest::keyClick(linker.percentField, Qt::Key_Tab);
    EXPECT_EQ(linker.percentField->text(), QStringLiteral("0")) << "text that is no number writes nothing";
    EXPECT_EQ(fields(*dialog), QStringList({"100", "50", "0"}));

    // The fields differ from the picture's size at this point, so a Cancel that still applied them
    // would show in the model and in the undo stack.
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    turn();
    EXPECT_EQ(QSize(modelOf(window).width, modelOf(window).height), QSize(1000, 500)) << "Cancel calls nothing";
    EXPECT_FALSE(undoOf(window).canUndo());
    EXPECT_FALSE(sheetOf(window));
}

TEST_F(EditorPicture, TheLinkerRoundsHalvesAwayAndKeepsSidesAtLeastOne)
{
    // One row is a starting size, the field to type into, the keys, and the three texts expected
    // afterwards.
    struct Case {
        QSize start;
        const char *field;
        const char *typed;
        QStringList expected;
    };
    // In the first row the height would be 0.333 and is held at 1, while the percent, 0.1, may
    // round down to 0. In the second, half of 101 × 51 is 50.5 × 25.5, and both halves round up to
    // 51 × 26. In the last, a height of 1 out of 3 is a third, so 200 becomes 66.67 and then 67.
    const QList<Case> cases{
        {{1000, 333}, "width", "1", {"1", "1", "0"}},
        {{101, 51}, "percent", "50", {"51", "26", "50"}},
        {{3, 3}, "width", "1", {"1", "1", "33"}},
        {{200, 3}, "height", "1", {"67", "1", "33"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed);
        // The dialog is built directly from a size, so the linker is tested with no picture or
        // editor window behind it.
        SizeDialog dialog(QStringLiteral("Resize Image"), QString(), c.start.width(), c.start.height(),
                          SizeDialogOption::keepRatio | SizeDialogOption::percent);
        // Fields in a hidden window cannot take the focus that typeInto asks for, so the dialog is
        // shown first.
        dialog.show();
        const SizeLinker &linker = dialog.linker();
        // A name other than width or height falls through to the percent field, so a misspelt row
        // would quietly test the percent.
        QLineEdit *field = QString::fromLatin1(c.field) == QLatin1String("width")    ? linker.widthField
                           : QString::fromLatin1(c.field) == QLatin1String("height") ? linker.heightField
                                                                                     : linker.percentField;
        typeInto(field, QString::fromLatin1(c.typed));
        EXPECT_EQ(fields(dialog), c.expected);
    }
}

TEST_F(EditorPicture, TheAnswerClampsTheSidesAndPacksTheChoices)
{
    // The defaults describe a sheet nobody touched: the first method, the anchor left alone (-1)
    // and the first background.
    struct Case {
        const char *name;
        int options;
        QString width, height;
        int method = 0, anchor = -1, background = 0;
        SizeDialog::Answer expected;
    };
    // The third number of an answer packs the choices: the anchor's index is added as it is, the
    // background's index counts in steps of 0x100, and 0x10000 is there unless hard pixels was
    // picked. Bottom Right on White is thus 8 + 0x100 + 0x10000. The sides are held within 1 and
    // 20000, so 30000 × 0 becomes 20000 × 1, and an emptied field falls back to the starting 100.
    const QList<Case> cases{
        {"30000 × 0", 19, "30000", "0", 0, -1, 0, {20000, 1, 0x10000}},
        {"emptied fields keep their sizes", 19, "", "", 0, -1, 0, {100, 100, 0x10000}},
        {"hard pixels", 19, "10", "20", 1, -1, 0, {10, 20, 0}},
        {"Bottom Right and White", 12, "640", "480", 0, 8, 1, {640, 480, 8 + 0x100 + 0x10000}},
        {"the anchor starts on Center", 12, "640", "480", 0, -1, 0, {640, 480, 4 + 0x10000}},
        {"New Image with Right Color", 8, "800", "600", 0, -1, 2, {800, 600, 0x200 + 0x10000}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SizeDialog dialog(QStringLiteral("Size"), QString(), 100, 100, c.options);
        dialog.show();
        // With the ratio kept, the height would rewrite the width typed just before it: from a 100
        // × 100 start, 640 and then 480 would end as 480 × 480.
        dialog.linker().ratioBox->setChecked(false);
        typeInto(dialog.linker().widthField, c.width);
        typeInto(dialog.linker().heightField, c.height);
        // The method menu is touched only by the row that picks another method, as rows whose
        // options leave the menu out must not reach through its pointer.
        if (c.method)
            dialog.methodMenu()->setCurrentIndex(c.method);
        // The nine anchors are numbered from 0, so the untouched Center is index 4, which is the 4
        // expected in the packed answer.
        if (dialog.anchorMenu()) {
            EXPECT_EQ(dialog.anchorMenu()->currentText(), QStringLiteral("Center"));
            EXPECT_EQ(dialog.anchorMenu()->count(), 9);
            // A row with -1 leaves the menu as it opened and so tests the default anchor.
            if (c.anchor >= 0)
                dialog.anchorMenu()->setCurrentIndex(c.anchor);
        }
        if (dialog.backgroundMenu()) {
            EXPECT_EQ(dialog.backgroundMenu()->currentText(), QStringLiteral("Transparent"));
            dialog.backgroundMenu()->setCurrentIndex(c.background);
        }
        // The answer is read from the open dialog without pressing OK, so the clamping cannot
        // depend on the button.
        EXPECT_EQ(dialog.answer(), c.expected);
    }
    // Index 8 is used as a bare number in the rows above; this ties it to the title that the user
    // sees.
    EXPECT_EQ(anchorTitles().value(8), QStringLiteral("Bottom Right"));
    EXPECT_EQ(methodTitles(), QStringList({"Smooth (photos)", "Hard pixels (pixel art)"}));
}

TEST_F(EditorPicture, ResizeImageScalesEveryFrameAndRefitsWithTheMessageForSeveralFrames)
{
    EditorWindowController *window = pictureShown(TestImages::filled(1000, 500, Qt::red));
    CanvasModel &model = modelOf(window);
    // The second frame is what changes the sheet's text from "every layer" to "every layer and
    // frame".
    model.addFrame(true);
    // A set zoom takes the window out of fitting; otherwise the last check would pass without any
    // refit.
    window->workbench()->actions().setZoom(3);
    ASSERT_FALSE(window->status().fitsWindow());
    window->workbench()->actions().resizeImage();
    SizeDialog *dialog = sheetOf(window);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->informativeLabel()->text(),
              QStringLiteral("Scale every layer and frame. To scale only a saved copy, use Export."));
    // One side is over the limit and the other under it. The result is 20000 wide, so the 0 typed
    // second must not have pulled the width down with it.
    typeInto(dialog->linker().widthField, "30000");
    typeInto(dialog->linker().heightField, "0");
    QTest::keyClick(dialog->linker().heightField, Qt::Key_Return);  // the default button
    turn();
    EXPECT_FALSE(sheetOf(window));
    EXPECT_EQ(QSize(model.width, model.height), QSize(20000, 1));
    // With exactly two frames, 1 minus the active index is the other one, so this checks the frame
    // that is not being edited.
    EXPECT_EQ(model.frames.value(1 - model.activeFrame()).layers.value(0).pixels.size(), QSize(20000, 1));
    EXPECT_EQ(undoOf(window).undoActionName(), QStringLiteral("Resize Image"));
    EXPECT_TRUE(window->status().fitsWindow()) << "refitted";
}

TEST_F(EditorPicture, ResizeCanvasSheetPutsThePictureAtTheAnchorOnTheBackground)
{
    EditorWindowController *window = pictureShown(TestImages::filled(40, 30, Qt::red));
    CanvasModel &model = modelOf(window);
    // The second row fills the new space with the right colour, so that colour must be one the
    // picture and the other rows do not use.
    ToolSettings::shared()->setSecondary(QColor(Qt::green));
    // Set once for all the rows: none of them may refit, so the window stays out of fitting
    // through the whole loop.
    window->workbench()->actions().setZoom(3);
    struct Case {
        const char *name;
        int anchor;
        int background;
        QColor corner;  // the new space at the canvas's top-right
    };
    // Going from 40 × 30 to 50 × 40 with the picture held at the bottom left adds ten columns on
    // the right and ten rows on top. Pixel (0, 0), counted from the bottom left, is then still
    // red, and (49, 39) lies in the new space.
    const QList<Case> cases{
        {"Bottom Left on White", 6, 1, Qt::white},
        {"Bottom Left on the right colour", 6, 2, Qt::green},
        {"Bottom Left, transparent", 6, 0, QColor(0, 0, 0, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        window->perform(QStringLiteral("resizeCanvas"));
        SizeDialog *dialog = sheetOf(window);
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->messageLabel()->text(), QStringLiteral("Resize Canvas"));
        EXPECT_EQ(dialog->informativeLabel()->text(), QStringLiteral("Add or trim space around the image without scaling it."));
        EXPECT_FALSE(dialog->methodMenu());
        // The ratio box exists here too but stays hidden, so it is checked for visibility and not
        // for null.
        EXPECT_FALSE(dialog->linker().ratioBox->isVisible());
        typeInto(dialog->linker().widthField, "50");
        typeInto(dialog->linker().heightField, "40");
        dialog->anchorMenu()->setCurrentIndex(c.anchor);
        dialog->backgroundMenu()->setCurrentIndex(c.background);
        QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
        turn();
        ASSERT_EQ(QSize(model.width, model.height), QSize(50, 40));
        const QImage base = model.layers.front()->pixelImage();
        EXPECT_EQ(canvasPixel(base, 0, 0), QColor(Qt::red)) << "the old picture at the bottom-left";
        // The comparison includes alpha, so opaque black cannot pass for the transparent
        // background.
        EXPECT_EQ(canvasPixel(base, 49, 39).rgba(), c.corner.rgba());
        EXPECT_FALSE(window->status().fitsWindow()) << "no refit";
        // Undoing brings back the 40 × 30 picture, so the next row starts from the same state as
        // this one.
        undoOf(window).undo();
        ASSERT_EQ(QSize(model.width, model.height), QSize(40, 30));
    }
}

TEST_F(EditorPicture, ASheetWhoseWindowWentAnswersNothing)
{
    EditorWindowController *window = pictureShown(TestImages::filled(40, 30, Qt::red));
    window->perform(QStringLiteral("resizeImage"));
    // A QPointer turns null when its object is destroyed, so the check at the end proves that the
    // sheet is deleted and not merely hidden.
    QPointer<SizeDialog> dialog = sheetOf(window);
    ASSERT_TRUE(dialog);
    window->imageDocument()->close();
    turn();
    EXPECT_FALSE(dialog) << "the sheet goes with its window";
}

// ---- Rescale, crop, rotate ----------------------------------------------------------------------

TEST_F(EditorPicture, RescaleRoundsHalvesAwayWithinOneAndTwentyThousand)
{
    struct Case {
        QSize start;
        int percent;
        QSize expected;
    };
    // Half of 101 × 51 is 50.5 × 25.5, which rounds to 51 × 26. A quarter of 1 rounds to 0 and is
    // held at 1. 6000 at 400 percent would be 24000 and stops at 20000, while the height still
    // goes to 40: each side is limited by itself, and the proportions may change.
    const QList<Case> cases{
        {{101, 51}, 50, {51, 26}},
        {{1, 1}, 25, {1, 1}},
        {{6000, 10}, 400, {20000, 40}},
        {{30, 20}, 150, {45, 30}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.expected));
        EditorWindowController *window = pictureShown(TestImages::filled(c.start.width(), c.start.height(), Qt::red));
        // The zoom takes the window out of fitting, so the check below sees a refit by the
        // command.
        window->workbench()->actions().setZoom(2);
        // The percent travels inside the action, and the action also names the command, so perform
        // gets an empty selector.
        std::unique_ptr<QAction> action(ActionPayload::make(QStringLiteral("rescale"), nullptr, c.percent));
        window->perform(QString(), action.get());
        CanvasModel &model = modelOf(window);
        EXPECT_EQ(QSize(model.width, model.height), c.expected);
        // The model makes no step for a size that stays.
        EXPECT_EQ(undoOf(window).canUndo(), c.expected != c.start);
        // This holds for the 1 × 1 row as well: the view is refitted even when the size did not
        // change.
        EXPECT_TRUE(window->status().fitsWindow());
        window->imageDocument()->close();
        turn();
    }
    EditorWindowController *window = pictureShown(TestImages::filled(10, 10, Qt::red));
    window->perform(QStringLiteral("rescale"));  // no sender: no tag
    EXPECT_FALSE(undoOf(window).canUndo());
}

TEST_F(EditorPicture, CropToSelectionTakesTheFloatingSelectionsCurrentRectangle)
{
    EditorWindowController *window = pictureShown(TestImages::filled(80, 60, Qt::red));
    CanvasModel &model = modelOf(window);
    window->perform(QStringLiteral("cropToSelection"));
    EXPECT_FALSE(undoOf(window).canUndo()) << "nothing selected: nothing to crop";

    selectRect(model, QRectF(10, 10, 20, 20));
    model.startMovingSelection();
    ASSERT_TRUE(model.floating);
    // The rectangle now differs from the selected 20 × 20 in both place and size, so a result of
    // 40 × 30 can only come from the floating piece as it stands.
    model.floating->rect = QRectF(5, 8, 40, 30);  // moved and scaled
    window->perform(QStringLiteral("cropToSelection"));
    EXPECT_EQ(QSize(model.width, model.height), QSize(40, 30));
    EXPECT_EQ(undoOf(window).undoActionName(), QStringLiteral("Crop"));

    // This second selection is not lifted, so the crop takes the plain selection. Its rectangle
    // lies within the 40 × 30 picture left by the first crop.
    selectRect(model, QRectF(2, 3, 7, 9));
    window->perform(QStringLiteral("cropToSelection"));
    EXPECT_EQ(QSize(model.width, model.height), QSize(7, 9));
}

TEST_F(EditorPicture, CropNowAppliesTheCropToolsFrame)
{
    EditorWindowController *window = pictureShown(TestImages::filled(80, 60, Qt::red));
    CanvasModel &model = modelOf(window);
    ToolSettings::shared()->setTool(Tool::crop);
    turn();
    window->perform(QStringLiteral("applyCrop"));
    EXPECT_FALSE(undoOf(window).canUndo()) << "a frame over the whole picture crops nothing";

    // A real drag of the crop frame's marquee from (10, 10) to (50, 40) on the canvas.
    CanvasView *canvas = window->canvasView();
    // A canvas point goes through the view's coordinates to the widget's, and the event also needs
    // the window and global positions. sendEvent delivers directly to the canvas, so each step is
    // handled before the next is sent.
    auto send = [&](QEvent::Type type, QPointF point, Qt::MouseButton button, Qt::MouseButtons buttons) {
        const QPointF local = canvas->widgetPoint(canvas->viewPoint(point));
        QMouseEvent event(type, local, canvas->mapTo(canvas->window(), local), canvas->mapToGlobal(local), button, buttons,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(canvas, &event);
    };
    send(QEvent::MouseButtonPress, QPointF(10, 10), Qt::LeftButton, Qt::LeftButton);
    // Following Qt's convention, a move has no button of its own and lists the held one among the
    // buttons; the release below is the reverse.
    send(QEvent::MouseMove, QPointF(30, 25), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, QPointF(50, 40), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, QPointF(50, 40), Qt::LeftButton, Qt::NoButton);
    ASSERT_TRUE(canvas->hasCrop());
    // The frame is copied before the crop is applied, and the new size is compared with it and not
    // with the 40 × 30 of the drag.
    const QRectF frame = *canvas->cropRect();
    window->perform(QStringLiteral("applyCrop"));
    EXPECT_EQ(QSizeF(model.width, model.height), frame.size());
    EXPECT_EQ(undoOf(window).undoActionName(), QStringLiteral("Crop"));
}

TEST_F(EditorPicture, RotationsAndFlipsSendTheirCodesAndNames)
{
    struct Case {
        const char *selector;
        QString name;
        QColor corner;  // at the canvas's bottom-left afterwards
    };
    // The asymmetric picture's quadrants: each turn brings a different one to the corner.
    const QImage picture = TestImages::asymmetric(40, 20);
    // The expected pixels are read from the source image with rows counted downwards, so (39, 19)
    // is its bottom-right corner, and a clockwise turn brings that corner to the bottom left.
    // rotateCW and flipHorizontal expect the same corner, as do rotateCCW and flipVertical; the
    // undo name tells the two of each pair apart.
    const QList<Case> cases{
        {"rotateCW", "Rotate", TestImages::pixel(picture, 39, 19)},
        {"rotateCCW", "Rotate", TestImages::pixel(picture, 0, 0)},
        {"rotate180", "Rotate", TestImages::pixel(picture, 39, 0)},
        {"flipHorizontal", "Flip Horizontal", TestImages::pixel(picture, 39, 19)},
        {"flipVertical", "Flip Vertical", TestImages::pixel(picture, 0, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.selector);
        // A new window for each row keeps one turn from building on the last.
        EditorWindowController *window = pictureShown(picture);
        window->perform(QString::fromLatin1(c.selector));
        CanvasModel &model = modelOf(window);
        EXPECT_EQ(undoOf(window).undoActionName(), c.name);
        EXPECT_EQ(canvasPixel(model.layers.front()->pixelImage(), 0, 0), c.corner);
        window->imageDocument()->close();
        turn();
    }
}

// ---- Fill ------------------------------------------------------------------------------------

TEST_F(EditorPicture, FillWithoutASelectionFillsTheWholeLayerAndUndoBringsItsObjectsBack)
{
    EditorWindowController *window = pictureShown(TestImages::filled(40, 30, Qt::white));
    CanvasModel &model = modelOf(window);
    // The box covers 5 to 15 both ways, so (10, 10) lies under it and (1, 1) outside.
    model.addObject(filledBox(QRectF(5, 5, 10, 10), Qt::blue));
    ASSERT_EQ(model.activeLayer().objects.size(), 1);
    ToolSettings::shared()->setPrimary(QColor(Qt::red));

    window->perform(QStringLiteral("fillWithPrimary"));
    EXPECT_TRUE(model.activeLayer().objects.isEmpty()) << "drawn into the pixels first";
    const QImage filled = model.activeLayer().pixelImage();
    EXPECT_EQ(canvasPixel(filled, 1, 1), canvasPixel(filled, 10, 10)) << "the whole layer, the object's place too";
    EXPECT_EQ(canvasPixel(filled, 1, 1), QColor(Qt::red));
    EXPECT_EQ(undoOf(window).undoActionName(), QStringLiteral("Fill"));
    EXPECT_TRUE(window->imageDocument()->isDocumentEdited());

    // One undo reverses both the drawing-in of the object and the fill, so the two must form a
    // single step.
    undoOf(window).undo();
    ASSERT_EQ(model.activeLayer().objects.size(), 1);
    EXPECT_EQ(model.activeLayer().objects.first().tool, Tool::rectangle);
    // The layer's own pixels are white here although the blue box covers this point, because
    // objects are not part of pixelImage().
    EXPECT_EQ(canvasPixel(model.activeLayer().pixelImage(), 10, 10), QColor(Qt::white)) << "the object is an object again";
}

TEST_F(EditorPicture, FillPutsAFloatingSelectionDownFirstAndFillsOnlyTheSelection)
{
    EditorWindowController *window = pictureShown(TestImages::filled(40, 30, Qt::white));
    CanvasModel &model = modelOf(window);
    ToolSettings::shared()->setSecondary(QColor(Qt::green));
    selectRect(model, QRectF(0, 0, 10, 10));
    model.startMovingSelection();
    ASSERT_TRUE(model.floating);
    // Read after the selection was lifted, so any step made by the lifting is already in the list
    // and only the command's own steps come on top.
    const QStringList before = undoNames(undoOf(window));
    const int revision = model.layersRevision();

    window->perform(QStringLiteral("fillWithSecondary"));
    // The names run from newest to oldest: the selection is put down first, and the fill follows
    // as a step of its own.
    EXPECT_EQ(undoNames(undoOf(window)), QStringList({"Fill", "Drop Selection"}) + before);
    EXPECT_FALSE(model.floating);
    const QImage pixels = model.activeLayer().pixelImage();
    EXPECT_EQ(canvasPixel(pixels, 5, 5), QColor(Qt::green));
    EXPECT_EQ(canvasPixel(pixels, 20, 20), QColor(Qt::white));
    // Putting the selection down may account for one increase; asking for more than one makes the
    // fill show a change too.
    EXPECT_GT(model.layersRevision(), revision + 1) << "the fill itself counts as a layer change";
}

// ---- Adjusting ---------------------------------------------------------------------------------

TEST_F(EditorPicture, OpeningFiltersWhileTheCardIsOpenOnlySwitchesTheKindWithOneWatch)
{
    EditorWindowController *window = pictureShown(TestImages::filled(40, 30, Qt::red));
    CanvasModel &model = modelOf(window);
    EditorStatus &status = window->status();
    // The object is selected and a selection is floating, so the first command has both to clear
    // before the card opens.
    model.addObject(filledBox(QRectF(5, 5, 10, 10), Qt::blue));
    model.setSelectedObjectID(model.activeLayer().objects.first().id);
    selectRect(model, QRectF(20, 0, 10, 10));
    model.startMovingSelection();

    window->perform(QStringLiteral("invertColors"));
    EXPECT_TRUE(status.adjusting());
    EXPECT_EQ(status.filterKind(), Adjustment::Kind::invert);
    EXPECT_FALSE(model.floating) << "the floating selection goes down";
    EXPECT_FALSE(model.selectedObjectID());
    EXPECT_EQ(EditorWindowProbe::adjustingWatch(*window).size(), 2);

    struct Case {
        const char *selector;
        std::optional<QString> represented;
        Adjustment::Kind kind;
    };
    // The rows build on each other and must keep their order. The unknown kind and the missing
    // text expect pixelate only because the row above them set it; the last row shows that a valid
    // kind still switches afterwards.
    const QList<Case> cases{
        {"grayscale", std::nullopt, Adjustment::Kind::grayscale},
        {"adjustColors", std::nullopt, Adjustment::Kind::tone},
        {"showFilter", QStringLiteral("pixelate"), Adjustment::Kind::pixelate},
        {"showFilter", QStringLiteral("sparkle"), Adjustment::Kind::pixelate},  // no such kind
        {"showFilter", std::nullopt, Adjustment::Kind::pixelate},              // no text
        {"showFilter", QStringLiteral("motionBlur"), Adjustment::Kind::motionBlur},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.represented.value_or("none")));
        std::unique_ptr<QAction> action(ActionPayload::make(QString::fromLatin1(c.selector)));
        // Without text the action's data stays unset, which is a different input from an empty
        // string.
        if (c.represented)
            action->setData(*c.represented);
        window->perform(QString(), action.get());
        EXPECT_EQ(status.filterKind(), c.kind);
        EXPECT_TRUE(status.adjusting());
        EXPECT_EQ(EditorWindowProbe::adjustingWatch(*window).size(), 2) << "one pair of connections";
    }
}

TEST_F(EditorPicture, AnUndoWithTheCardOpenClosesItWithoutApplyingAndUndoesTheUnchangedPicture)
{
    EditorWindowController *window = pictureShown(TestImages::filled(40, 30, Qt::red));
    CanvasModel &model = modelOf(window);
    EditorStatus &status = window->status();
    window->perform(QStringLiteral("fillWithSecondary"));
    ASSERT_EQ(undoOf(window).undoActionName(), QStringLiteral("Fill"));
    // The right colour is not set by this test, so the filled picture is kept for comparison with
    // the redo.
    const QImage filled = model.activeLayer().pixelImage();

    window->perform(QStringLiteral("invertColors"));
    Adjustment invert;
    invert.kind = Adjustment::Kind::invert;
    // The false asks for a preview only: the result goes into adjustPreviews and the layer's
    // pixels stay as they were.
    window->workbench()->actions().adjust(invert, false);  // the card previews
    EXPECT_FALSE(model.adjustPreviews.isEmpty());
    // This undo has two things to do: close the card, dropping its preview and its watch, and take
    // back the fill. Inverting red would give cyan, so an adjustment applied on the way would show
    // in the pixels.
    undoOf(window).undo();
    EXPECT_FALSE(status.adjusting());
    EXPECT_TRUE(model.adjustPreviews.isEmpty());
    EXPECT_TRUE(EditorWindowProbe::adjustingWatch(*window).isEmpty());
    EXPECT_TRUE(TestImages::imagesNear(model.activeLayer().pixelImage(), TestImages::filled(40, 30, Qt::red)))
        << "the fill undone, nothing inverted";
    undoOf(window).redo();
    EXPECT_TRUE(TestImages::imagesNear(model.activeLayer().pixelImage(), filled)) << "a redo later opens no card";
    EXPECT_FALSE(status.adjusting());
}

// A white square on black, so a blur changes pixels.
QImage squareOnBlack()
{
    QImage image = TestImages::filled(60, 40, Qt::black);
    QPainter painter(&image);
    painter.fillRect(QRect(20, 10, 20, 20), Qt::white);
    return image;
}

TEST_F(EditorPicture, TheAdjustCardAppliesExactlyWhatItPreviewedAsOneStep)
{
    EditorWindowController *window = pictureShown(squareOnBlack());
    CanvasModel &model = modelOf(window);
    std::unique_ptr<QAction> action(ActionPayload::make(QStringLiteral("showFilter")));
    action->setData(rawValue(Adjustment::Kind::blur));
    window->perform(QString(), action.get());
    turn();
    ASSERT_TRUE(window->status().adjusting());
    AdjustCard *card = window->workbench()->findChild<AdjustCard *>();
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(card->kindPicker()->currentText(), QStringLiteral("Blur"));
    // The search covers every push button below the workbench, so a second visible Cancel anywhere
    // in it would raise the count.
    const QList<QPushButton *> cancels = window->workbench()->findChildren<QPushButton *>();
    EXPECT_EQ(std::count_if(cancels.begin(), cancels.end(),
                            [](QPushButton *b) { return b->text() == QStringLiteral("Cancel") && b->isVisible(); }),
              1)
        << "the card's Cancel alone; no interim strip";

    ValueSlider *radius = card->sliders().value(0);
    ASSERT_TRUE(radius);
    // The drag starts about 4 pixels from the slider's left end and covers a quarter of its width.
    // On a slider 200 wide the centre is at 99, so it runs from 3 to 53.
    const QPoint from = radius->rect().center() - QPoint(radius->width() / 2 - 4, 0);
    QTest::mousePress(radius, Qt::LeftButton, {}, from);
    QTest::mouseMove(radius, from + QPoint(radius->width() / 4, 0));
    QTest::mouseRelease(radius, Qt::LeftButton, {}, from + QPoint(radius->width() / 4, 0));
    ASSERT_GT(card->values()[0], 1);
    const QUuid id = model.activeLayer().id;
    ASSERT_TRUE(model.adjustPreviews.contains(id));
    // Applying empties the map, so the preview is copied out first.
    const QImage previewed = model.adjustPreviews.value(id);

    QTest::mouseClick(card->applyButton(), Qt::LeftButton);
    EXPECT_FALSE(window->status().adjusting());
    EXPECT_TRUE(model.adjustPreviews.isEmpty());
    // The images must match exactly, with no tolerance, so preview and apply have to give the same
    // pixels.
    EXPECT_EQ(model.activeLayer().pixelImage(), previewed) << "preview equals apply";
    // The list is compared whole: the previews made while dragging left no steps of their own.
    EXPECT_EQ(undoNames(undoOf(window)), QStringList{QStringLiteral("Blur")});
    turn();
    EXPECT_FALSE(window->workbench()->findChild<AdjustCard *>()) << "the card goes with adjusting";
}

TEST_F(EditorPicture, CancellingTheAdjustCardLeavesThePictureUnchanged)
{
    EditorWindowController *window = pictureShown(squareOnBlack());
    CanvasModel &model = modelOf(window);
    const QImage before = model.activeLayer().pixelImage();
    window->perform(QStringLiteral("invertColors"));
    turn();
    AdjustCard *card = window->workbench()->findChild<AdjustCard *>();
    ASSERT_TRUE(card);
    // The preview is there as soon as the card has opened, before anything on it is touched, so
    // Cancel has something to discard.
    EXPECT_FALSE(model.adjustPreviews.isEmpty()) << "previewing";
    QTest::mouseClick(card->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(window->status().adjusting());
    EXPECT_TRUE(model.adjustPreviews.isEmpty());
    EXPECT_EQ(model.activeLayer().pixelImage(), before);
    EXPECT_FALSE(undoOf(window).canUndo()) << "nothing applied";
}

TEST_F(EditorPicture, OnlyTheCardOfTheTabOnShowAnswersReturnAndEscape)
{
    EditorWindowController *first = pictureShown(squareOnBlack());
    EditorWindowController *second = pictureShown(squareOnBlack());
    // Both windows must be tabs of one frame, or neither card would be hidden behind the other.
    ASSERT_EQ(first->frame(), second->frame());
    WindowFrame *frame = first->frame();
    for (EditorWindowController *window : {first, second})
        window->perform(QStringLiteral("invertColors"));
    turn();
    ASSERT_TRUE(first->status().adjusting() && second->status().adjusting());
    frame->setCurrentWindow(second->window());
    frame->activateWindow();
    turn();

    // The canvas keeps the keyboard focus while the card is open.
    second->canvasView()->setFocus();
    // Both cards are open and could answer the key; only the one of the tab on show may.
    QTest::keyClick(second->canvasView(), Qt::Key_Escape);
    EXPECT_TRUE(first->status().adjusting()) << "the hidden tab's card stays";
    EXPECT_FALSE(second->status().adjusting());

    frame->setCurrentWindow(first->window());
    turn();
    first->canvasView()->setFocus();
    // Return applies where Escape discards, so the first picture gains one step and the second,
    // cancelled earlier, has none.
    QTest::keyClick(first->canvasView(), Qt::Key_Return);
    EXPECT_FALSE(first->status().adjusting());
    EXPECT_EQ(undoNames(undoOf(first)), QStringList{QStringLiteral("Invert Colors")});
    EXPECT_FALSE(undoOf(second).canUndo());
}

// Here turn() lets the real card come up and its presence is checked before the undo. Greyscale
// would leave red as a grey, so the last check would notice if it had been applied.
TEST_F(EditorPicture, AnUndoWhileTheCardIsOpenClosesItWithoutApplying)
{
    EditorWindowController *window = pictureShown(TestImages::filled(40, 30, Qt::red));
    CanvasModel &model = modelOf(window);
    window->perform(QStringLiteral("fillWithSecondary"));
    window->perform(QStringLiteral("grayscale"));
    turn();
    ASSERT_TRUE(window->workbench()->findChild<AdjustCard *>());
    undoOf(window).undo();
    turn();
    EXPECT_FALSE(window->status().adjusting());
    EXPECT_FALSE(window->workbench()->findChild<AdjustCard *>());
    EXPECT_TRUE(TestImages::imagesNear(model.activeLayer().pixelImage(), TestImages::filled(40, 30, Qt::red)));
}

} // namespace
