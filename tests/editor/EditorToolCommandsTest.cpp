// The Tools, Colors and Object menus' commands on a real window.
#include "EditorCommandFixture.h"

#include "canvas/CanvasScrollView.h"
#include "canvas/CanvasView.h"
#include "controls/LMColorPicker.h"
#include "controls/Popover.h"
#include "objects/ColorString.h"
#include "platform/DefaultsStore.h"
#include "platform/UndoManager.h"
#include "support/QtPrinters.h"
#include "support/TestImages.h"

#include <QTest>

namespace {

using EditorToolCommands = EditorCommandFixture;

TEST_F(EditorToolCommands, ColourItemsTakeSixOrEightDigitsAndNothingElse)
{
    struct Case {
        const char *selector;
        const char *text;
        std::optional<QColor> expected;  // none: the colour and its key stay as they were
    };
    // The "#" may be missing, letters may be small and spaces around the text are dropped. Digits
    // seven and eight are the alpha: 80 in hex is 128. Five digits are refused with or without
    // "#", and so is text of the right length with letters that are not hex digits.
    const Case cases[] = {
        {"chooseLeftColor", "#FF0000", QColor(255, 0, 0)},
        {"chooseLeftColor", "00ff0080", QColor(0, 255, 0, 128)},
        {"chooseRightColor", " #0000FF ", QColor(0, 0, 255)},
        {"chooseLeftColor", "#12345", std::nullopt},
        {"chooseRightColor", "12345", std::nullopt},
        {"chooseLeftColor", "#GG0000", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Wrapped in a QByteArray to compare the characters; == on two char pointers would compare
        // addresses.
        const bool left = QByteArray(c.selector) == "chooseLeftColor";
        const QString key = left ? QStringLiteral("LMLeftColor") : QStringLiteral("LMRightColor");
        settings().setPrimary(QColor(10, 20, 30));
        settings().setSecondary(QColor(40, 50, 60));
        // Removed after the setters have run, so a value found under the key later can only come
        // from the command.
        ASSERT_TRUE(settings().defaults()->remove(key));
        runText(c.selector, QString::fromLatin1(c.text));
        const QColor now = left ? settings().primary() : settings().secondary();
        if (c.expected) {
            // Compared as hex text, the same form the defaults hold, which includes the alpha when
            // the colour is not opaque.
            EXPECT_EQ(hexString(now), hexString(*c.expected));
            EXPECT_EQ(settings().defaults()->value(key), PlistValue(hexString(*c.expected)));
        } else {
            // The starting colours in hex: 10, 20, 30 is 0A141E and 40, 50, 60 is 28323C.
            EXPECT_EQ(hexString(now), left ? QStringLiteral("#0A141E") : QStringLiteral("#28323C"));
            EXPECT_FALSE(settings().defaults()->value(key)) << "no key written";
        }
    }
}

TEST_F(EditorToolCommands, SizesAreHeldByTheActiveTool)
{
    struct Case {
        Tool tool;
        int tag;
        double stored;
    };
    // The limits differ by tool: 500 is cut to 400 for the brush but kept for the stamp, whose own
    // limit cuts 30000 to 20000. At the low end, 0 becomes 1 for the pencil.
    const Case cases[] = {
        {Tool::brush, 500, 400}, {Tool::stamp, 500, 500}, {Tool::stamp, 30000, 20000}, {Tool::pencil, 0, 1},
    };
    for (const Case &c : cases) {
        // The tool comes first, because size() reads and chooseSize writes the value of whichever
        // tool is active.
        settings().setTool(c.tool);
        run("chooseSize", c.tag);
        EXPECT_EQ(settings().size(), c.stored) << rawValue(c.tool).toStdString() << " " << c.tag;
    }
}

TEST_F(EditorToolCommands, RepresentedObjectsNameTheirCaseOrChangeNothing)
{
    runText("chooseTool", QStringLiteral("lasso"));
    EXPECT_EQ(settings().tool(), Tool::lasso);
    // The match is exact, so a capital letter is enough to make it no tool's name.
    runText("chooseTool", QStringLiteral("Lasso"));
    run("chooseTool", std::nullopt, 3);
    EXPECT_EQ(settings().tool(), Tool::lasso) << "a name of no tool, and a number, change nothing";

    settings().setTool(Tool::rectangle);
    runText("chooseShapeStyle", QStringLiteral("both"));
    EXPECT_EQ(settings().shapeStyle(), ShapeStyle::both);
    settings().setTool(Tool::stamp);
    runText("chooseShapeStyle", QStringLiteral("outline"));
    EXPECT_EQ(settings().stampStyle(), ShapeStyle::outline) << "the stamp tool's own style";
    EXPECT_EQ(settings().shapeStyle(), ShapeStyle::both);
    // "filled" names no style, so the outline chosen just before stays.
    runText("chooseShapeStyle", QStringLiteral("filled"));
    EXPECT_EQ(settings().stampStyle(), ShapeStyle::outline);

    runText("chooseBackStyle", QStringLiteral("oval"));
    EXPECT_EQ(settings().backStyle(), BackStyle::oval);
    runText("chooseBackStyle", QStringLiteral("circle"));
    EXPECT_EQ(settings().backStyle(), BackStyle::oval);
    runText("chooseCropShape", QStringLiteral("wide16x9"));
    EXPECT_EQ(settings().cropShape(), CropShape::wide16x9);
    // The ratio as a person would write it is not the case's name, wide16x9, so the crop shape
    // stays.
    runText("chooseCropShape", QStringLiteral("16:9"));
    EXPECT_EQ(settings().cropShape(), CropShape::wide16x9);

    // Read first and compared with its opposite, so the test does not depend on the starting
    // value.
    const bool shadow = settings().hasShadow();
    run("toggleShadow");
    EXPECT_EQ(settings().hasShadow(), !shadow);
}

TEST_F(EditorToolCommands, SwapResetAndSaveTheLeftColour)
{
    settings().setPrimary(QColor(255, 0, 0));
    settings().setSecondary(QColor(0, 0, 255));
    run("swapColors");
    EXPECT_EQ(hexString(settings().primary()), QStringLiteral("#0000FF"));
    EXPECT_EQ(hexString(settings().secondary()), QStringLiteral("#FF0000"));
    // Comes after the swap, so the left colour saved is blue, not the red it started with. The new
    // colour goes to the end of the custom colours.
    run("saveLeftColor");
    ASSERT_FALSE(settings().customColors().isEmpty());
    EXPECT_EQ(hexString(settings().customColors().last()), QStringLiteral("#0000FF"));
    run("resetColors");
    EXPECT_EQ(hexString(settings().primary()), QStringLiteral("#000000"));
    EXPECT_EQ(hexString(settings().secondary()), QStringLiteral("#FFFFFF"));
}

TEST_F(EditorToolCommands, SelectAllObjectsSwitchesToMoveAndSelectsTheLayersObjects)
{
    settings().setTool(Tool::brush);
    // The layer has no objects yet: the tool changes all the same, and nothing becomes selected.
    run("selectAllObjects");
    EXPECT_EQ(settings().tool(), Tool::move) << "also without objects";
    EXPECT_FALSE(model().selectedObjectID());

    const MarkObject first = addBox(QRectF(10, 10, 40, 40), Qt::red);
    const MarkObject last = addBox(QRectF(100, 10, 40, 40), Qt::blue);
    QPainterPath square;
    square.addRect(0, 0, 50, 50);
    // A pixel selection, which has to give way when objects are selected.
    model().selection = Selection::fromPath(square, false, 400, 300);
    // Back to the brush, since the first run left the Move tool on and the next check would prove
    // nothing.
    settings().setTool(Tool::brush);
    run("selectAllObjects");
    EXPECT_EQ(settings().tool(), Tool::move);
    EXPECT_FALSE(model().selection) << "deselected first";
    EXPECT_EQ(model().selectedObjectID(), last.id) << "the last becomes the selected object";
    EXPECT_TRUE(model().isObjectSelected(first.id));
}

TEST_F(EditorToolCommands, ArrangementTagsChooseTheirCommand)
{
    // The centres are a (5, 5), b (25, 105) and c (205, 35). By height the order is a, c, b, and
    // across it is a, b, c, so each direction has a different box in the middle.
    const MarkObject a = addBox(QRectF(0, 0, 10, 10), Qt::red);
    const MarkObject b = addBox(QRectF(20, 100, 10, 10), Qt::green);
    const MarkObject c = addBox(QRectF(200, 30, 10, 10), Qt::blue);
    model().selectObjects({a.id, b.id, c.id});
    // Looks the box up by id each time, because a, b and c are copies taken when the boxes were
    // added and do not follow later moves. The -1 for an unknown id matches no centre used here.
    auto centreY = [this](const QUuid &id) {
        for (const MarkObject &o : model().activeLayer().objects)
            if (o.id == id)
                return o.rect().center().y();
        return -1.0;
    };
    auto centreX = [this](const QUuid &id) {
        for (const MarkObject &o : model().activeLayer().objects)
            if (o.id == id)
                return o.rect().center().x();
        return -1.0;
    };

    // Tag 7 spaces down like 1: the middle object (by height) moves to halfway.
    run("spaceObjects", 7);
    turn();
    // The outer two stay, so c moves from 35 to (5 + 105) / 2 = 55.
    EXPECT_DOUBLE_EQ(centreY(c.id), (centreY(a.id) + centreY(b.id)) / 2);
    EXPECT_EQ(document().undoManager()->undoActionName(), QStringLiteral("Space Evenly"));
    run("spaceObjects", 0);
    turn();
    // Here b is in the middle and moves from 25 to (5 + 205) / 2 = 105.
    EXPECT_DOUBLE_EQ(centreX(b.id), (centreX(a.id) + centreX(c.id)) / 2) << "tag 0 spaces across";

    // Counted after both spacings, so any undo step left by the three bad tags would show.
    const int before = steps;
    run("alignObjects", 6);
    run("alignObjects", -1);
    run("orderObjects", 4);
    turn();
    EXPECT_EQ(steps, before) << "tags outside 0…5 and 0…3 do nothing";

    run("alignObjects", 0);
    turn();
    EXPECT_EQ(document().undoManager()->undoActionName(), QStringLiteral("Align"));
    // Tag 0 lines up the left edges. Box a is already the leftmost at 0, so c, the last in the
    // list, has to come to 0 as well.
    EXPECT_EQ(model().activeLayer().objects.first().rect().left(), 0);
    EXPECT_EQ(model().activeLayer().objects.last().rect().left(), 0);
    // Only a is selected now, so the order command has one object to move. The front is the end of
    // the list, and a starts at its beginning.
    model().selectObjects({a.id});
    run("orderObjects", 0);
    turn();
    EXPECT_EQ(document().undoManager()->undoActionName(), QStringLiteral("Bring to Front"));
    EXPECT_EQ(model().activeLayer().objects.last().id, a.id);
}

TEST_F(EditorToolCommands, PasteStyleNeedsACopiedStyle)
{
    const MarkObject red = addBox(QRectF(0, 0, 10, 10), Qt::red);
    const MarkObject blue = addBox(QRectF(20, 20, 10, 10), Qt::blue);
    model().selectObjects({blue.id});
    settings().setCopiedStyle(std::nullopt);

    run("pasteStyle");
    turn();
    EXPECT_EQ(steps, 0) << "nothing copied: no step";

    // Clears both the set of selected objects and the single selected object, so that copyStyle
    // finds neither.
    model().selectObjects({});
    model().setSelectedObjectID(std::nullopt);
    run("copyStyle");
    EXPECT_FALSE(settings().copiedStyle()) << "copying with nothing selected empties the copied style";
    model().selectObjects({blue.id});
    run("pasteStyle");
    turn();
    EXPECT_EQ(steps, 0);

    model().selectObjects({red.id});
    run("copyStyle");
    ASSERT_TRUE(settings().copiedStyle());
    model().selectObjects({blue.id});
    run("pasteStyle");
    turn();
    // One step in the whole test: the two earlier pastes had no style to apply and added none.
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(document().undoManager()->undoActionName(), QStringLiteral("Paste Style"));
    // The blue box was added second and is still last in the list; its left colour is now the red
    // one's, kept as hex text.
    EXPECT_EQ(model().activeLayer().objects.last().left, hexString(Qt::red));
}

TEST_F(EditorToolCommands, ThePickerOpensBelowTheMiddleOfTheScrollViewAndWritesItsColour)
{
    run("pickLeftColor");
    Popover *popover = window->colorPopover();
    ASSERT_TRUE(popover);
    EXPECT_TRUE(popover->isVisible());
    EXPECT_TRUE(popover->windowFlags() & Qt::Popup);
    auto *picker = qobject_cast<LMColorPicker *>(popover->content());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->target(), ColorTarget::left);
    CanvasScrollView *scroll = window->scrollView();
    // In global coordinates, because the arrow tip below is compared in them.
    const QPoint middle = scroll->mapToGlobal(QPoint(scroll->width() / 2, scroll->height() / 2));
    EXPECT_EQ(popover->side(), Popover::Side::bottom);
    EXPECT_EQ(popover->arrowTip(), middle + QPoint(0, 1)) << "below the 1 × 1 rectangle at the middle";

    // Loading only fills the picker; write() passes the colour on to the settings and the
    // defaults. An alpha of 128 appears as the last two digits, 80.
    picker->load(QColor(0, 128, 255, 128));
    picker->write();
    EXPECT_EQ(hexString(settings().primary()), QStringLiteral("#0080FF80"));
    EXPECT_EQ(settings().defaults()->value(QStringLiteral("LMLeftColor")), PlistValue(QStringLiteral("#0080FF80")));

    // A click outside closes it, and only that: the brush paints nothing.
    const QImage before = model().activeLayer().renderedImage();
    // Near the picture's top left corner (y up), well away from the popover below the middle.
    const QPoint onPicture = window->canvasView()->mapToGlobal(
        window->canvasView()->widgetPoint(window->canvasView()->viewPoint(QPointF(40, 260))).toPoint());
    // The click counts as outside only if the point misses the popover, so this is checked before
    // clicking.
    ASSERT_FALSE(popover->geometry().contains(onPicture));
    // Sent to the popover and not to the canvas, because Qt gives an open popup the mouse events
    // that happen outside it too. The mapped position therefore lies beyond the popover's own
    // rectangle.
    QTest::mouseClick(popover, Qt::LeftButton, {}, popover->mapFromGlobal(onPicture));
    turn();
    EXPECT_FALSE(window->colorPopover());
    EXPECT_TRUE(TestImages::imagesNear(model().activeLayer().renderedImage(), before));

    // The second picker is asked for while the first is still open, and the window must then
    // report the new one with its own target.
    for (const auto &[selector, target] : {std::pair{"pickRightColor", ColorTarget::right}, std::pair{"pickBackColor", ColorTarget::back}}) {
        run(selector);
        ASSERT_TRUE(window->colorPopover());
        auto *opened = qobject_cast<LMColorPicker *>(window->colorPopover()->content());
        ASSERT_TRUE(opened);
        EXPECT_EQ(opened->target(), target);
    }
    window->colorPopover()->close();
    // The popover is looked up again after close() and a turn(), when the window should no longer
    // report one.
    turn();
    EXPECT_FALSE(window->colorPopover());
}

} // namespace
