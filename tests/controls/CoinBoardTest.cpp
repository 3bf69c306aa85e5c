/*
 * Checks CoinBoard, a 246 by 132 grid of palette coins and slots for saved colours, by sending it
 * mouse events and reading the outcome from the settings, the stored values, the tool tips and
 * rendered pixels. The helpers coin and slot turn grid positions into widget points, so the tests
 * rest on the board's pitch of 22. One fixture shows the board alone in a window with known
 * starting colours. The other puts it in a menu, where it also matters on which event a click acts
 * and whether the menu stays open afterwards.
 */
#include "controls/CoinBoard.h"

#include "ControlsFixture.h"
#include "objects/ColorString.h"
#include "panels/palette/Palette.h"
#include "support/TestImages.h"
#include "support/WidgetGrab.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>
#include <QWidgetAction>

#include <cmath>
#include <numbers>

namespace {

// The middle of palette coin (column, row) and of slot k.
QPoint coin(int column, int row)
{
    // Cells are 22 wide and start after a margin of 2, so the first centre lies at 2 + 11 = 13.
    // For example, coin(2, 1) gives x = 44 + 13 = 57 and y = 22 + 13 = 35.
    return QPoint(22 * column + 13, 22 * row + 13);
}
QPoint slot(int k)
{
    // Slots run left to right in rows of 11. Slot 12 has remainder 1 and quotient 1, which gives x
    // = 35 and y = 119.
    return QPoint(22 * (k % 11) + 13, 22 * (k / 11) + 97);
}

QString hex(const QColor &c)
{
    return hexString(c);
}

class CoinBoardFixture : public ControlsFixture {
protected:
    void SetUp() override
    {
        // The base SetUp has to run first, because the board is constructed from the fixture's
        // settings.
        ControlsFixture::SetUp();
        board = new CoinBoard(*settings);
        showInWindow(board);
        settings->setTool(Tool::brush);
        settings->setPrimary(QColor(0x12, 0x34, 0x56));
        settings->setSecondary(QColor(0x65, 0x43, 0x21));
        settings->setTextColor(QColor(0x11, 0x11, 0x11));
        // With no saved colours every slot starts out empty, so a click on slot(0) saves until a
        // test has stored something.
        settings->setCustomColors({});
    }
    void click(QPoint at, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(board, button, modifiers, at);
    }

    CoinBoard *board = nullptr;
};

// Hits go by whole cells, not by the drawn circles. The column is (x - 2) / 22 rounded down: 45
// gives 1, 46 gives 2, and 245 would give 11, one past the last column. The three rows end the
// same way at 2 + 3 * 22 = 68, which is the first y of the title strip.
TEST_F(CoinBoardFixture, TheGapBelongsToTheNearestCoinAndTheTitleAndMarginToNone)
{
    EXPECT_EQ(board->size(), QSize(246, 132));
    EXPECT_EQ(CoinBoard::boardSize(), QSize(246, 132));
    struct Case {
        QPoint at;
        std::optional<QString> left;  // the left colour afterwards; none: unchanged
    };
    const Case cases[] = {
        {{45, 10}, QStringLiteral("#000000")},  // the gap, on the black coin's side
        {{46, 10}, QStringLiteral("#9B1C20")},  // the next cell's minimum edge
        {{13, 67}, QStringLiteral("#B9BEC6")},  // the last row of the palette
        {{13, 68}, std::nullopt},               // the title strip
        {{100, 85}, std::nullopt},
        {{1, 10}, std::nullopt},                // the margin
        {{245, 10}, std::nullopt},
        {{10, 1}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.at.x() << "," << c.at.y());
        // A hit changes the left colour, so it is set back for each case. Finding #123456
        // afterwards then proves that the point belongs to no coin.
        settings->setPrimary(QColor(0x12, 0x34, 0x56));
        click(c.at);
        EXPECT_EQ(hex(settings->primary()), c.left.value_or(QStringLiteral("#123456")));
    }
}

// Follows one list of saved colours through a chain of clicks in which each step builds on the one
// before, so their order matters. Saving a colour that is already in the list moves it to the end
// and adds no second entry.
TEST_F(CoinBoardFixture, EmptySlotsSaveAndAltOnASavedColourRemovesIt)
{
    click(slot(0));
    EXPECT_EQ(settings->customColors(), (QList<QColor>{QColor(0x12, 0x34, 0x56)}));
    // This makes the list #123456, #654321. The Meta-click below saves #654321 again, which leaves
    // the same two entries in the same order.
    click(slot(1), Qt::RightButton);
    click(slot(2), Qt::LeftButton, Qt::MetaModifier);  // Meta-click counts as right too
    EXPECT_EQ(settings->customColors().size(), 2) << "the right colour once, moved to the end";
    // The left colour is already saved, so it moves from the first place to the last and the order
    // turns round.
    click(slot(5));  // any empty slot saves into the next free place
    EXPECT_EQ(settings->customColors(), (QList<QColor>{QColor(0x65, 0x43, 0x21), QColor(0x12, 0x34, 0x56)}));
    EXPECT_EQ(stored("LMLeftColor"), QStringLiteral("#123456"));

    // A saved colour applies; Alt removes it and applies nothing.
    click(slot(0));
    EXPECT_EQ(hex(settings->primary()), QStringLiteral("#654321"));
    // White differs from the saved colour, so an Alt-click that applied the colour as well as
    // removing it would show.
    settings->setPrimary(Qt::white);
    click(slot(0), Qt::LeftButton, Qt::AltModifier);
    EXPECT_EQ(settings->customColors(), QList<QColor>{QColor(0x12, 0x34, 0x56)});
    EXPECT_EQ(settings->primary(), QColor(Qt::white));
    // On a palette coin Alt is a plain click.
    click(coin(1, 0), Qt::LeftButton, Qt::AltModifier);
    EXPECT_EQ(hex(settings->primary()), QStringLiteral("#000000"));

    // Hues from 0 to 315 in steps of 15 make 22 different colours, enough to fill both rows. Slot
    // 21 is then occupied, and a click on it applies its colour instead of saving.
    QList<QColor> full;
    for (int i = 0; i < 22; ++i)
        full.append(QColor::fromHsv(i * 15, 200, 200));
    settings->setCustomColors(full);
    click(slot(21));
    EXPECT_EQ(settings->customColors().size(), 22) << "no empty slot left";
    EXPECT_EQ(hex(settings->primary()), hex(full.last()));
}

// Shift outranks the button, the right button outranks the text tool, and the kind of object being
// edited, when set, outranks the tool. The last two cases show that last rule in both directions.
TEST_F(CoinBoardFixture, TheKeysAndTheButtonChooseTheColourSet)
{
    struct Case {
        const char *name;
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
        Tool tool;
        std::optional<Tool> editing;
        const char *which;  // "left", "right", "text"
    };
    const Case cases[] = {
        {"plain", Qt::LeftButton, {}, Tool::brush, std::nullopt, "left"},
        {"right", Qt::RightButton, {}, Tool::brush, std::nullopt, "right"},
        {"shift", Qt::LeftButton, Qt::ShiftModifier, Tool::brush, std::nullopt, "text"},
        {"shift and right", Qt::RightButton, Qt::ShiftModifier, Tool::brush, std::nullopt, "text"},
        {"plain with the text tool", Qt::LeftButton, {}, Tool::text, std::nullopt, "text"},
        {"right with the text tool", Qt::RightButton, {}, Tool::text, std::nullopt, "right"},
        {"a text edited under Move", Qt::LeftButton, {}, Tool::move, Tool::text, "text"},
        {"a shape edited under Text", Qt::LeftButton, {}, Tool::text, Tool::rectangle, "left"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        settings->setTool(c.tool);
        settings->setObjectKind(c.editing);
        // All three colours start white, so exactly one may turn into #2DBE6C, the colour of coin
        // (5, 1). A click that set two of them would fail.
        settings->setPrimary(Qt::white);
        settings->setSecondary(Qt::white);
        settings->setTextColor(Qt::white);
        click(coin(5, 1), c.button, c.modifiers);
        const QString which = QString::fromLatin1(c.which);
        EXPECT_EQ(hex(settings->primary()), which == QLatin1String("left") ? "#2DBE6C" : "#FFFFFF");
        EXPECT_EQ(hex(settings->secondary()), which == QLatin1String("right") ? "#2DBE6C" : "#FFFFFF");
        EXPECT_EQ(hex(settings->textColor()), which == QLatin1String("text") ? "#2DBE6C" : "#FFFFFF");
    }
    // The last case leaves a rectangle as the edited kind, so it is cleared again here.
    settings->setObjectKind(std::nullopt);
}

// A Ctrl-click changes the back fill and leaves the left colour alone. With the style at none the
// new fill would not show, so the style becomes rounded; box and oval stay as they were.
TEST_F(CoinBoardFixture, CtrlSetsTheBackFillAndTurnsItOnRounded)
{
    for (const auto &[before, after] : {std::pair{BackStyle::none, BackStyle::rounded}, std::pair{BackStyle::box, BackStyle::box},
                                        std::pair{BackStyle::oval, BackStyle::oval}}) {
        settings->setBackStyle(before);
        settings->setPrimary(Qt::white);
        click(coin(7, 1), Qt::LeftButton, Qt::ControlModifier);
        EXPECT_EQ(hex(settings->back()), QStringLiteral("#2F6FED"));
        EXPECT_EQ(settings->backStyle(), after);
        EXPECT_EQ(settings->primary(), QColor(Qt::white));
        EXPECT_EQ(stored("LMBackColor"), QStringLiteral("#2F6FED"));
    }
}

TEST_F(CoinBoardFixture, TheTransparentCoinSetsClearBlackAndShowsItsPattern)
{
    click(coin(0, 0));
    EXPECT_EQ(settings->primary(), QColor::fromRgbF(0, 0, 0, 0));
    EXPECT_EQ(settings->primary().alpha(), 0);
    EXPECT_EQ(board->toolTipAt(coin(0, 0)), QStringLiteral("Transparent. Every tool can paint see-through with it"));
    EXPECT_EQ(board->toolTipAt(coin(1, 1)),
              QStringLiteral("#3A3F47. Click: left (text with the Text tool), right-click: right, ⇧-click: text, Ctrl-click: back fill"));
    settings->setCustomColors({QColor(0xAB, 0xCD, 0xEF)});
    // A saved colour's tip also names Alt-click, which the palette coin's tip leaves out because
    // Alt removes nothing there.
    EXPECT_EQ(board->toolTipAt(slot(0)),
              QStringLiteral("#ABCDEF. Click: left, right-click: right, ⇧-click: text, Ctrl-click: back fill, Alt-click: remove"));
    EXPECT_EQ(board->toolTipAt(slot(1)), QStringLiteral("Empty slot. Click saves the left color, right-click saves the right color"));
    // y = 75 lies in the title strip, between the end of the palette at 68 and the first row of
    // slots.
    EXPECT_EQ(board->toolTipAt(QPointF(100, 75)), QString());
    // The click above made clear black the left colour. White replaces it, so this coin is no
    // longer the left colour's coin when its pixels are read.
    settings->setPrimary(Qt::white);
    for (const double ratio : {1.0, 2.0}) {
        const QImage image = WidgetGrab::render(*board, ratio);
        // Takes widget coordinates and scales them to image pixels, cutting off fractions: 10.5
        // becomes 10 at ratio 1 and 21 at ratio 2.
        auto at = [&](double x, double y) { return TestImages::pixel(image, int(x * ratio), int(y * ratio)); };
        EXPECT_NEAR(at(7, 7).red(), 184, 3) << ratio;  // the grey quarter
        EXPECT_NEAR(at(10.5, 5.5).red(), 255, 3) << ratio;  // a white one
        EXPECT_EQ(at(7, 7).alpha(), 255);
    }
}

// The share of points on a circle of radius 11 around a coin drawn in the accent colour.
double ringShare(const QImage &image, QPoint centre, QColor accent)
{
    // The image carries its own scale, so callers pass the centre in widget coordinates whatever
    // the ratio.
    const double ratio = image.devicePixelRatio();
    int hits = 0;
    // One sample per degree. Around coin(2, 1) at ratio 2, the sample at angle 0 reads pixel ((57
    // + 11) * 2, 35 * 2) = (136, 70).
    const int samples = 360;
    for (int i = 0; i < samples; ++i) {
        const double angle = 2 * std::numbers::pi * i / samples;
        const QColor c = TestImages::pixel(image, int((centre.x() + 11 * std::cos(angle)) * ratio),
                                           int((centre.y() + 11 * std::sin(angle)) * ratio));
        // The margin of 40 per channel lets slightly blended edge pixels count, while the alpha
        // test drops those that are mostly transparent.
        if (std::abs(c.red() - accent.red()) < 40 && std::abs(c.green() - accent.green()) < 40
            && std::abs(c.blue() - accent.blue()) < 40 && c.alpha() > 128)
            ++hits;
    }
    return double(hits) / samples;
}

// The share of accent pixels tells the rings apart: a solid one covers nearly the whole circle, a
// dashed one has gaps and so needs a bound on either side, and a coin with neither colour shows
// almost none. The three coins are at least two columns apart; with centres 44 or more from each
// other, circles of radius 11 cannot pick up a neighbour's ring.
TEST_F(CoinBoardFixture, TheLeftColoursCoinHasASolidRingTheRightOnesADashedOne)
{
    settings->setPrimary(QColor(0xE5, 0x38, 0x3B));
    settings->setSecondary(QColor(0x2F, 0x6F, 0xED));
    QApplication::processEvents();
    const QColor accent = Palette::accent.resolve(board->palette());
    for (const double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        const QImage image = WidgetGrab::render(*board, ratio);
        const double solid = ringShare(image, coin(2, 1), accent);
        const double dashed = ringShare(image, coin(7, 1), accent);
        const double none = ringShare(image, coin(4, 1), accent);
        EXPECT_GT(solid, 0.95);
        EXPECT_GT(dashed, 0.35);
        EXPECT_LT(dashed, 0.8);
        EXPECT_LT(none, 0.05);
    }
    // Both the same colour: the solid ring wins.
    settings->setSecondary(QColor(0xE5, 0x38, 0x3B));
    // A dashed ring would stay below 0.8, the upper bound used above, so this share can only come
    // from the solid one.
    EXPECT_GT(ringShare(WidgetGrab::render(*board, 1), coin(2, 1), accent), 0.95);
}

// The tip is the widget's own toolTip property and follows the mouse. Unless it were emptied over
// the title strip, the last coin's text would linger there.
TEST_F(CoinBoardFixture, MovingOffTheCoinsEmptiesTheToolTip)
{
    QTest::mouseMove(board, coin(3, 2));
    EXPECT_TRUE(board->toolTip().startsWith(QStringLiteral("#FDE1C4")));
    QTest::mouseMove(board, QPoint(120, 76));
    EXPECT_EQ(board->toolTip(), QString());
    QTest::mouseMove(board, slot(4));
    EXPECT_TRUE(board->toolTip().startsWith(QStringLiteral("Empty slot")));
}

// The board in a menu of a real menu bar, as the Colors menu holds it.
class CoinBoardInMenu : public ControlsFixture {
protected:
    void SetUp() override
    {
        ControlsFixture::SetUp();
        main = std::make_unique<QMainWindow>();
        // A native menu bar belongs to the system and not to the window's widgets, so test clicks
        // could not reach its items.
        main->menuBar()->setNativeMenuBar(false);
        colors = main->menuBar()->addMenu(QStringLiteral("Colors"));
        auto *action = new QWidgetAction(colors);
        board = new CoinBoard(*settings);
        // The action takes ownership of the board and the menu owns the action, so board is a
        // plain pointer that is valid only as long as main.
        action->setDefaultWidget(board);
        colors->addAction(action);
        main->resize(500, 300);
        main->move(100, 100);
        main->show();
        main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    }
    void TearDown() override
    {
        // Only one popup is active at a time, so the loop closes them one after another. A menu
        // left open would keep grabbing the mouse in the next test.
        while (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        // Destroying the window takes the menu and the board with it, before the base class clears
        // up.
        main.reset();
        ControlsFixture::TearDown();
    }
    void openMenu()
    {
        const QRect item = main->menuBar()->actionGeometry(colors->menuAction());
        QTest::mouseClick(main->menuBar(), Qt::LeftButton, {}, item.center());
        // Clicks sent to the board before the menu has opened would test nothing, so both must be
        // visible first.
        ASSERT_TRUE(waitUntil([&] { return colors->isVisible() && board->isVisible(); }));
    }

    std::unique_ptr<QMainWindow> main;
    QMenu *colors = nullptr;
    CoinBoard *board = nullptr;
};

// Press and release are sent apart to show which of them acts. Inside a menu the press must change
// nothing.
TEST_F(CoinBoardInMenu, AColourActsOnTheReleaseAndClosesTheMenus)
{
    openMenu();
    settings->setPrimary(Qt::white);
    QTest::mousePress(board, Qt::LeftButton, {}, coin(2, 0));
    EXPECT_EQ(settings->primary(), QColor(Qt::white)) << "nothing on the press inside a menu";
    EXPECT_TRUE(colors->isVisible());
    QTest::mouseRelease(board, Qt::LeftButton, {}, coin(2, 0));
    EXPECT_EQ(hex(settings->primary()), QStringLiteral("#9B1C20"));
    // The menu may close a little after the release, hence the wait instead of a direct check.
    ASSERT_TRUE(waitUntil([&] { return !colors->isVisible(); }));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

// Saving and removing edit the list of saved colours and apply none, so the user can go on; only
// applying a colour ends the visit to the menu.
TEST_F(CoinBoardInMenu, SavingAndRemovingLeaveTheMenuOpen)
{
    openMenu();
    QTest::mousePress(board, Qt::LeftButton, {}, slot(0));
    QTest::mouseRelease(board, Qt::LeftButton, {}, slot(0));
    EXPECT_EQ(settings->customColors().size(), 1);
    QTest::mousePress(board, Qt::LeftButton, Qt::AltModifier, slot(0));
    QTest::mouseRelease(board, Qt::LeftButton, Qt::AltModifier, slot(0));
    EXPECT_TRUE(settings->customColors().isEmpty());
    // Gives a close that was merely queued the chance to happen, so that the check below cannot
    // pass too early.
    QApplication::processEvents();
    EXPECT_TRUE(colors->isVisible());
    // A right-button release on a coin sets the right colour and closes.
    QTest::mousePress(board, Qt::RightButton, {}, coin(6, 2));
    QTest::mouseRelease(board, Qt::RightButton, {}, coin(6, 2));
    EXPECT_EQ(hex(settings->secondary()), QStringLiteral("#C2EFEC"));
    ASSERT_TRUE(waitUntil([&] { return !colors->isVisible(); }));
}

} // namespace
