/*
 * Checks the Tools and Colors menus: their items, what the items send, and what changes when a
 * menu opens. An action carries its command in its object name, with a string, a stamp or a number
 * as payload, and the helpers flatten a menu into text lines so that it can be compared as a
 * whole. Commands are triggered through the shared router, which the menus must be attached to
 * first, and land in a recording responder. One test puts the Colors menu into a real menu bar to
 * see which clicks on its coin board close it.
 */
#include "controls/ToolMenus.h"

#include "ControlsFixture.h"
#include "RecordingResponder.h"
#include "controls/CoinBoard.h"
#include "controls/ToolDeck.h"
#include "objects/ColorString.h"
#include "objects/PresetStamp.h"
#include "objects/StampStore.h"
#include "support/TestImages.h"
#include "support/TestPalettes.h"
#include "support/Waiting.h"
#include "support/WidgetGrab.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QTest>
#include <QWidgetAction>

namespace {

// A single ampersand in an action's text marks a mnemonic, so a literal one is stored doubled:
// "Select && Crop" reads back as "Select & Crop".
QString plain(const QAction *action)
{
    return action->text().replace(QStringLiteral("&&"), QStringLiteral("&"));
}

// The menu as lines: "-" for a separator, "title >" for a submenu, else "title selector payload".
QStringList lines(const QMenu *menu)
{
    QStringList out;
    for (const QAction *action : menu->actions()) {
        if (action->isSeparator()) {
            out << QStringLiteral("-");
            continue;
        }
        if (action->menu()) {
            out << plain(action) + QStringLiteral(" >");
            continue;
        }
        QString line = plain(action);
        // The object name is the selector of the command; an item without one, such as the coin
        // board, shows its title alone.
        if (!action->objectName().isEmpty())
            line += u' ' + action->objectName();
        // Strings are spelled out, as in "White chooseLeftColor #FFFFFF". Other valid payloads get
        // one fixed marker, so a test that cares about the art must read the data itself.
        if (action->data().metaType() == QMetaType::fromType<QString>())
            line += u' ' + action->data().toString();
        else if (action->data().isValid())
            line += QStringLiteral(" <art>");
        if (const auto tag = CommandAction::tag(action); tag && *tag != 0)
            line += QStringLiteral(" #") + QString::number(*tag);
        out << line;
    }
    return out;
}

// Looks at direct children only and returns the first match. A miss is recorded with ADD_FAILURE
// because the ASSERT macros return without a value and would not compile here.
QMenu *sub(const QMenu *menu, const QString &title)
{
    for (const QAction *action : menu->actions())
        if (action->menu() && plain(action) == title)
            return action->menu();
    ADD_FAILURE() << "no submenu " << title.toStdString();
    return nullptr;
}

QAction *itemTitled(const QMenu *menu, const QString &title)
{
    for (QAction *action : menu->actions())
        if (plain(action) == title)
            return action;
    ADD_FAILURE() << "no item " << title.toStdString();
    return nullptr;
}

// Every action of the menu and its submenus.
QList<QAction *> allActions(const QMenu *menu)
{
    // Depth first: a submenu's own action comes right before its items. Separators are in the list
    // too, so callers have to allow for them.
    QList<QAction *> all;
    for (QAction *action : menu->actions()) {
        all << action;
        if (action->menu())
            all << allActions(action->menu());
    }
    return all;
}

// Supplies the stamp store the Tools menu is built on. Tests keep their menus in local pointers,
// so these are destroyed before TearDown drops the store; MenuBarFixture, which holds a menu
// itself, drops it before calling TearDown here.
class MenusFixture : public ControlsFixture {
protected:
    void SetUp() override
    {
        ControlsFixture::SetUp();
        stamps = std::make_unique<StampStore>(TestImages::freshFolder(QStringLiteral("menu-stamps")));
    }
    void TearDown() override
    {
        ControlsFixture::TearDown();
        stamps.reset();
    }
    // Shows the menu for a moment, as an opening does, and closes it.
    static void open(QMenu *menu)
    {
        // popup returns at once, where exec would wait for the menu to close; the events handled
        // in between let the showing finish.
        menu->popup(QPoint(100, 100));
        QCoreApplication::processEvents();
        menu->close();
    }
    // Starts again at the first preset on every call, and count must not exceed the number of
    // presets because the index does not wrap. Three stamps get aspects 1.5, 1.6 and 1.7.
    void addStamps(int count)
    {
        for (int i = 0; i < count; ++i) {
            StampArt a = art(allCases<PresetStamp>()[i]);
            a.aspect = 1.5 + i / 10.0;
            ASSERT_TRUE(stamps->add(a));
        }
    }

    std::unique_ptr<StampStore> stamps;
};

TEST_F(MenusFixture, TheToolsMenuFollowsItsTable)
{
    std::unique_ptr<QMenu> menu(makeToolsMenu(*settings, *stamps));
    EXPECT_EQ(plain(menu->menuAction()), QStringLiteral("Tools"));
    EXPECT_EQ(lines(menu.get()), (QStringList{"Select & Crop >", "Brushes >", "Shapes >", "Text & Markup >", "-",
                                              "Color Picker (I) chooseTool eyedropper", "Zoom (Z) chooseTool zoom",
                                              "Hand (H) chooseTool hand", "-", "Size >", "Stamps >", "Shape Style >"}));
    const struct {
        const char *title;
        const char *symbol;
        QStringList items;
    } groups[] = {
        {"Select & Crop", "rectangle.dashed",
         {"Rectangle Select (M) chooseTool rectSelect", "Ellipse Select (Q) chooseTool ellipseSelect",
          "Lasso Select (L) chooseTool lasso", "Magic Wand (W) chooseTool magicWand", "Move (V) chooseTool move",
          "Crop (J) chooseTool crop"}},
        {"Brushes", "paintbrush",
         {"Pencil (P) chooseTool pencil", "Brush (B) chooseTool brush", "Highlighter (K) chooseTool highlighter",
          "Airbrush (A) chooseTool spray", "Paint Bucket (G) chooseTool fill", "Eraser (E) chooseTool eraser",
          "Blur (5) chooseTool blur", "Remove Background (3) chooseTool cutout"}},
        {"Shapes", "square.on.circle",
         {"Line (N) chooseTool line", "Arrow (R) chooseTool arrow", "Rectangle (U) chooseTool rectangle",
          "Rounded Rectangle (F) chooseTool roundedRect", "Ellipse (C) chooseTool ellipse"}},
        {"Text & Markup", "textformat",
         {"Text (T) chooseTool text", "Speech Bubble (Y) chooseTool bubble", "Step Marker (S) chooseTool marker",
          "Stamp (4) chooseTool stamp", "Magnifier (2) chooseTool loupe", "Redact (O) chooseTool redact"}},
    };
    for (const auto &group : groups) {
        QMenu *g = sub(menu.get(), QString::fromLatin1(group.title));
        ASSERT_TRUE(g);
        EXPECT_EQ(lines(g), group.items) << group.title;
        EXPECT_EQ(g->menuAction()->icon().name(), QString::fromLatin1(group.symbol));
        EXPECT_TRUE(g->menuAction()->objectName().isEmpty());
        // The payload is turned back into a tool, so the icon is held against that tool's own
        // symbol and no second table is needed.
        for (const QAction *item : g->actions())
            EXPECT_EQ(item->icon().name(), symbol(*fromRawValue<Tool>(item->data().toString())));
    }
    // Sizes travel as the number tag rather than as a string, hence "24 px chooseSize #24".
    QStringList sizes;
    for (int size : {1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64, 100, 140, 200})
        sizes << QString::number(size) + QStringLiteral(" px chooseSize #") + QString::number(size);
    EXPECT_EQ(lines(sub(menu.get(), QStringLiteral("Size"))), sizes);
    EXPECT_EQ(lines(sub(menu.get(), QStringLiteral("Shape Style"))),
              (QStringList{"Outline chooseShapeStyle outline", "Fill chooseShapeStyle fill",
                           "Outline + Fill chooseShapeStyle both"}));
    // The key in a title is plain text; no action may hold a real shortcut. As no window was
    // passed to makeToolsMenu, no action may have a target either, unlike in the context menu
    // test.
    for (const QAction *action : allActions(menu.get())) {
        EXPECT_TRUE(action->shortcut().isEmpty()) << plain(action).toStdString();
        EXPECT_FALSE(CommandRouter::hasTarget(action)) << plain(action).toStdString();
    }
}

TEST_F(MenusFixture, TheColorsMenuFollowsItsTable)
{
    std::unique_ptr<QMenu> menu(makeColorsMenu(*settings));
    EXPECT_EQ(plain(menu->menuAction()), QStringLiteral("Colors"));
    EXPECT_EQ(lines(menu.get()), (QStringList{"Color Coins", "-", "Left Color >", "Right Color >", "-",
                                              "Swap Left and Right (X) swapColors", "Black and White (D) resetColors",
                                              "Save Left Color to My Colors saveLeftColor"}));
    auto *coins = qobject_cast<QWidgetAction *>(menu->actions().first());
    ASSERT_TRUE(coins);
    QWidget *holder = coins->defaultWidget();
    // The board keeps 14 free on the left and right and 4 above and below, so a board of 246 by
    // 132 makes a holder of 274 by 140.
    EXPECT_EQ(holder->size(), CoinBoard::boardSize() + QSize(28, 8));
    EXPECT_EQ(holder->size(), QSize(274, 140));
    auto *board = holder->findChild<CoinBoard *>();
    ASSERT_TRUE(board);
    EXPECT_EQ(board->geometry(), QRect(QPoint(14, 4), CoinBoard::boardSize()));

    // Names and hexes run in parallel, so an index means the same colour in both lists. Only the
    // transparent entry is written with eight digits.
    const QStringList names = {"Transparent", "White", "Light Gray", "Black", "Dark Gray", "Gray", "Red", "Orange",
                               "Yellow", "Green", "Teal", "Blue", "Violet", "Magenta", "Brown"};
    const QStringList hexes = {"#00000000", "#FFFFFF", "#B9BEC6", "#000000", "#3A3F47", "#7A808A", "#E5383B", "#F28C28",
                               "#FFD60A", "#2DBE6C", "#14B8B0", "#2F6FED", "#7B4FD6", "#E0449B", "#8A5A3C"};
    for (const auto &[title, choose, pick] : {std::tuple{"Left Color", "chooseLeftColor", "pickLeftColor"},
                                              std::tuple{"Right Color", "chooseRightColor", "pickRightColor"}}) {
        // The left menu starts with "Transparent chooseLeftColor #00000000" and ends with the item
        // that sends pickLeftColor and has no payload.
        QStringList expected;
        for (int i = 0; i < 15; ++i)
            expected << names[i] + u' ' + QString::fromLatin1(choose) + u' ' + hexes[i];
        expected << QStringLiteral("-") << QStringLiteral("Choose ") + QString::fromLatin1(title) + QStringLiteral("… ") +
                                               QString::fromLatin1(pick);
        EXPECT_EQ(lines(sub(menu.get(), QString::fromLatin1(title))), expected);
    }
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(menuColors()[i].hex, hexString(menuColors()[i].color));
    for (const QAction *action : allActions(menu.get()))
        EXPECT_TRUE(action->shortcut().isEmpty()) << plain(action).toStdString();
}

TEST_F(MenusFixture, AContextMenusCopiesAimEveryItemAtTheirWindow)
{
    RecordingResponder window({});
    QObject owner;
    std::unique_ptr<QMenu> tools(makeToolsMenu(*settings, *stamps, &owner, &window));
    std::unique_ptr<QMenu> colors(makeColorsMenu(*settings, &owner, &window));
    for (QMenu *menu : {tools.get(), colors.get()})
        for (const QAction *action : allActions(menu)) {
            // The comparison works both ways: each named item must have a target, while
            // separators, submenus and the unnamed coin board must have none.
            const bool command = !action->isSeparator() && !action->menu() && !action->objectName().isEmpty();
            EXPECT_EQ(CommandRouter::hasTarget(action), command) << plain(action).toStdString();
        }
    // The menu bar's and a context menu's Colors menus each hold a board of their own, and a
    // context menu's copy goes with it.
    std::unique_ptr<QMenu> bar(makeColorsMenu(*settings));
    // Becomes null when the board is destroyed, which shows below that deleting the menu takes its
    // board along.
    QPointer<CoinBoard> contextBoard = colors->findChild<CoinBoard *>();
    ASSERT_TRUE(contextBoard && bar->findChild<CoinBoard *>());
    EXPECT_NE(bar->findChild<CoinBoard *>(), contextBoard.data());
    colors.reset();
    EXPECT_FALSE(contextBoard);
}

TEST_F(MenusFixture, ItemsSendTheirCommandsWithTheirPayloads)
{
    // Lists every selector triggered below; chooseSize is used twice, so seven selectors give
    // eight commands.
    RecordingResponder window({QStringLiteral("chooseSize"), QStringLiteral("chooseLeftColor"),
                               QStringLiteral("chooseRightColor"), QStringLiteral("pickRightColor"),
                               QStringLiteral("chooseTool"), QStringLiteral("chooseStamp"), QStringLiteral("importStamp")});
    std::unique_ptr<QMenu> tools(makeToolsMenu(*settings, *stamps));
    std::unique_ptr<QMenu> colors(makeColorsMenu(*settings));
    // These menus were built without a window, so their items have no target and rely on the
    // router to reach the responder.
    CommandRouter::shared().attach(tools.get());
    CommandRouter::shared().attach(colors.get());
    QMenu *sizes = sub(tools.get(), QStringLiteral("Size"));
    itemTitled(sizes, QStringLiteral("100 px"))->trigger();
    itemTitled(sizes, QStringLiteral("1 px"))->trigger();
    itemTitled(sub(colors.get(), QStringLiteral("Left Color")), QStringLiteral("Transparent"))->trigger();
    QMenu *right = sub(colors.get(), QStringLiteral("Right Color"));
    itemTitled(right, QStringLiteral("Choose Right Color…"))->trigger();
    itemTitled(right, QStringLiteral("Teal"))->trigger();
    itemTitled(sub(tools.get(), QStringLiteral("Brushes")), QStringLiteral("Blur (5)"))->trigger();
    QMenu *stampMenu = sub(tools.get(), QStringLiteral("Stamps"));
    itemTitled(stampMenu, title(PresetStamp::heart))->trigger();
    itemTitled(stampMenu, QStringLiteral("Stamp from File…"))->trigger();
    ASSERT_EQ(window.received.size(), 8u);
    const auto &r = window.received;
    EXPECT_EQ(r[0].selector, QStringLiteral("chooseSize"));
    EXPECT_EQ(r[0].tag, 100);
    EXPECT_EQ(r[1].tag, 1);
    EXPECT_EQ(r[2].selector, QStringLiteral("chooseLeftColor"));
    EXPECT_EQ(r[2].data, QVariant(QStringLiteral("#00000000")));
    EXPECT_EQ(r[3].selector, QStringLiteral("pickRightColor"));
    EXPECT_EQ(r[4].selector, QStringLiteral("chooseRightColor"));
    EXPECT_EQ(r[4].data, QVariant(QStringLiteral("#14B8B0")));
    EXPECT_EQ(r[5].selector, QStringLiteral("chooseTool"));
    EXPECT_EQ(r[5].data, QVariant(QStringLiteral("blur")));
    EXPECT_EQ(r[6].selector, QStringLiteral("chooseStamp"));
    // Checked first, since value() on a variant of another type could quietly give a default-made
    // stamp.
    ASSERT_EQ(r[6].data.metaType(), QMetaType::fromType<StampArt>());
    EXPECT_EQ(r[6].data.value<StampArt>(), art(PresetStamp::heart));
    EXPECT_EQ(r[7].selector, QStringLiteral("importStamp"));
}

TEST_F(MenusFixture, OpeningTheToolsMenuTicksTheGroupOfTheCurrentToolAlone)
{
    std::unique_ptr<QMenu> menu(makeToolsMenu(*settings, *stamps));
    // Reads only the submenu entries and only their present state, so the menu has to be opened
    // after each change of tool for the ticks to catch up.
    const auto ticked = [&] {
        QStringList out;
        for (const QAction *action : menu->actions())
            if (action->menu() && action->isChecked())
                out << plain(action);
        return out;
    };
    settings->setTool(Tool::brush);
    open(menu.get());
    EXPECT_EQ(ticked(), QStringList{"Brushes"});
    for (const char *group : {"Select & Crop", "Brushes", "Shapes", "Text & Markup"})
        EXPECT_TRUE(sub(menu.get(), QString::fromLatin1(group))->menuAction()->isCheckable());
    // The Size, Stamps and Shape Style items are left alone.
    for (const char *other : {"Size", "Stamps", "Shape Style"})
        EXPECT_FALSE(sub(menu.get(), QString::fromLatin1(other))->menuAction()->isCheckable());
    // Hand belongs to no group, so the tick left on Brushes has to go.
    settings->setTool(Tool::hand);
    open(menu.get());
    EXPECT_TRUE(ticked().isEmpty());
    // The current tool, not the kind of an object being edited.
    settings->setTool(Tool::move);
    settings->setObjectKind(Tool::rectangle);
    open(menu.get());
    EXPECT_EQ(ticked(), QStringList{"Select & Crop"});
}

TEST_F(MenusFixture, StampsListsYourStampsThenThePresetsAndIsRefilledOnEachOpening)
{
    std::unique_ptr<QMenu> menu(makeToolsMenu(*settings, *stamps));
    QMenu *stampMenu = sub(menu.get(), QStringLiteral("Stamps"));
    QStringList presets;
    for (PresetStamp preset : allCases<PresetStamp>())
        presets << title(preset) + QStringLiteral(" chooseStamp <art>");
    ASSERT_EQ(presets.size(), 36);
    const QString import = QStringLiteral("Stamp from File… importStamp");
    // Already filled before the first opening; with no stamps of your own there is no leading
    // section and no separator for it.
    EXPECT_EQ(lines(stampMenu), presets + QStringList({"-", import}));

    addStamps(3);
    // The stamps came after the menu was built and have to appear by the time it opens.
    open(stampMenu);
    EXPECT_EQ(lines(stampMenu), QStringList({"My Stamp 1 chooseStamp <art>", "My Stamp 2 chooseStamp <art>",
                                             "My Stamp 3 chooseStamp <art>", "-"}) +
                                    presets + QStringList({"-", import}));
    // Index 2 is the third stamp of your own. With a separator at 3, index 4 below is the first
    // preset.
    EXPECT_EQ(stampMenu->actions()[2]->data().value<StampArt>(), stamps->customs()[2].art);
    const QIcon icon = stampMenu->actions()[4]->icon();
    EXPECT_FALSE(icon.isNull());
    EXPECT_FALSE(icon.pixmap(16, 16).isNull());
}

TEST_F(MenusFixture, StampsIsRefilledBeforeTheWindowValidatesItsItems)
{
    RecordingResponder window({QStringLiteral("chooseStamp"), QStringLiteral("importStamp")});
    // Both answers are the opposite of a new action's defaults, enabled and unticked, so an item
    // created after validation would stand out.
    window.enables = false;
    window.ticks = true;
    std::unique_ptr<QMenu> menu(makeToolsMenu(*settings, *stamps));
    CommandRouter::shared().attach(menu.get());
    QMenu *stampMenu = sub(menu.get(), QStringLiteral("Stamps"));
    addStamps(1);
    open(stampMenu);
    // Without this the loop could pass on the old items alone.
    ASSERT_EQ(plain(stampMenu->actions().first()), QStringLiteral("My Stamp 1"));
    for (const QAction *item : stampMenu->actions()) {
        if (item->isSeparator())
            continue;
        EXPECT_FALSE(item->isEnabled()) << plain(item).toStdString();
        EXPECT_TRUE(item->isChecked()) << plain(item).toStdString();
    }
}

TEST_F(MenusFixture, TheTransparentSwatchIsADashedRingWithNothingInside)
{
    TestPalettes::ScopedAppPalette palette(TestPalettes::light());
    // 14 points at a ratio of 4 give 56 pixels, which puts the centre at 28 and the ring at radius
    // 5.5 * 4 = 22.
    const QImage clear = swatchIcon(transparentColor()).pixmap(QSize(14, 14), 4).toImage();
    const QImage red = swatchIcon(QColor(229, 56, 59)).pixmap(QSize(14, 14), 4).toImage();
    ASSERT_EQ(clear.size(), QSize(56, 56));
    // Inside: the colour, or nothing at all.
    EXPECT_EQ(clear.pixelColor(28, 28).alpha(), 0);
    EXPECT_EQ(red.pixelColor(28, 28), QColor(229, 56, 59));
    // Round the ring (radius 5.5 points): inked and clear stretches alternate on the dashed one.
    int inked = 0, gaps = 0, redInked = 0;
    // Steps of 3 degrees make 120 samples, so the red ring must be inked at all of them, while the
    // dashed one needs more than 30 of each kind.
    for (int degree = 0; degree < 360; degree += 3) {
        const double a = degree * 3.14159265 / 180;
        const QPoint p(int(28 + 22 * std::cos(a)), int(28 + 22 * std::sin(a)));
        (clear.pixelColor(p).alpha() > 100 ? inked : gaps)++;
        redInked += red.pixelColor(p).alpha() > 100;
    }
    EXPECT_GT(inked, 30);
    EXPECT_GT(gaps, 30);
    EXPECT_EQ(redInked, 120);
    // Nothing outside the inset circle.
    EXPECT_EQ(clear.pixelColor(1, 1).alpha(), 0);
    EXPECT_EQ(red.pixelColor(1, 1).alpha(), 0);
}

// Hosts the Colors menu in the menu bar of a shown window, for behaviour that needs real popups
// and an active bar item. colors and board are borrowed: they live and die with the window.
class MenuBarFixture : public MenusFixture {
protected:
    void SetUp() override
    {
        MenusFixture::SetUp();
        main = std::make_unique<QMainWindow>();
        // Keeps the bar inside the window on platforms that would move it to the system's own menu
        // bar, since openMenu clicks on the widget.
        main->menuBar()->setNativeMenuBar(false);
        colors = makeColorsMenu(*settings);
        // Reparenting without flags would clear the popup flag and make the menu a plain child
        // widget. addMenu does not take ownership, so this also ties the menu's life to the
        // window.
        colors->setParent(main.get(), colors->windowFlags());
        main->menuBar()->addMenu(colors);
        main->resize(500, 300);
        main->move(100, 100);
        main->show();
        main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
        board = colors->findChild<CoinBoard *>();
    }
    void TearDown() override
    {
        // Closing the top popup makes the one below it active, so the loop goes on until none is
        // left, even after a failed test.
        while (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        main.reset();
        MenusFixture::TearDown();
    }
    void openMenu()
    {
        // Goes through a real click on the bar item, because popup() alone would not make the item
        // active in the bar, which the test checks.
        const QRect item = main->menuBar()->actionGeometry(colors->menuAction());
        QTest::mouseClick(main->menuBar(), Qt::LeftButton, {}, item.center());
        ASSERT_TRUE(waitUntil([&] { return colors->isVisible() && board->isVisible(); }));
    }
    void clickBoard(QPoint at, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mousePress(board, Qt::LeftButton, modifiers, at);
        QTest::mouseRelease(board, Qt::LeftButton, modifiers, at);
    }

    std::unique_ptr<QMainWindow> main;
    QMenu *colors = nullptr;
    CoinBoard *board = nullptr;
};

TEST_F(MenuBarFixture, ACoinClosesTheMenuAndTheBarAnEmptySlotOrAnAltClickLeavesItOpen)
{
    settings->setCustomColors({});
    openMenu();
    const QPoint firstSlot(13, 97);
    // A value unlike any of the fifteen menu colours, so that a colour set by the coin click below
    // shows up as a change.
    settings->setPrimary(QColor(0x12, 0x34, 0x56));
    // A click on an empty slot saves the colour there; an Alt-click takes it out again.
    clickBoard(firstSlot);
    // Gives a close that is still queued the chance to run, so the menu is seen to stay open for
    // good.
    QCoreApplication::processEvents();
    EXPECT_EQ(settings->customColors().size(), 1);
    EXPECT_TRUE(colors->isVisible());
    clickBoard(firstSlot, Qt::AltModifier);
    QCoreApplication::processEvents();
    EXPECT_TRUE(settings->customColors().isEmpty());
    EXPECT_TRUE(colors->isVisible());
    EXPECT_EQ(main->menuBar()->activeAction(), colors->menuAction());
    // Six steps of 22 from the first column give x = 145, in the top row.
    clickBoard(QPoint(22 * 6 + 13, 13));
    EXPECT_NE(settings->primary(), QColor(0x12, 0x34, 0x56));
    // Closing may take a few turns of the event loop, so it is waited for; afterwards neither a
    // popup nor an active bar item may remain.
    ASSERT_TRUE(waitUntil([&] { return !colors->isVisible(); }));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(main->menuBar()->activeAction(), nullptr);
}

// The Tools menu with its ticks and icons and its Stamps, and the Colors menu, light and dark.
TEST_F(MenusFixture, OnScreen)
{
    if (qEnvironmentVariableIsEmpty("KOLVANE_SCREENSHOTS"))
        GTEST_SKIP() << "screenshots only";
    addStamps(2);
    for (const bool dark : {false, true}) {
        TestPalettes::ScopedAppPalette palette(dark ? TestPalettes::dark() : TestPalettes::light());
        const QString suffix = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        settings->setTool(Tool::brush);
        std::unique_ptr<QMenu> tools(makeToolsMenu(*settings, *stamps));
        // Ticks as validation would give them for the brush.
        tools->popup(QPoint(40, 40));
        QCoreApplication::processEvents();
        QMenu *brushes = sub(tools.get(), QStringLiteral("Brushes"));
        // Nothing is attached to a router in this test, so the ticks are set by hand before the
        // submenu is shown.
        for (QAction *item : brushes->actions()) {
            item->setCheckable(true);
            item->setChecked(item->data().toString() == QStringLiteral("brush"));
        }
        WidgetGrab::saveScreenshots(*tools, QStringLiteral("tools-menu") + suffix, WidgetGrab::Background::transparent);
        brushes->popup(QPoint(300, 40));
        QCoreApplication::processEvents();
        WidgetGrab::saveScreenshots(*brushes, QStringLiteral("tools-menu-brushes") + suffix,
                                    WidgetGrab::Background::transparent);
        brushes->close();
        QMenu *stampMenu = sub(tools.get(), QStringLiteral("Stamps"));
        stampMenu->popup(QPoint(300, 40));
        QCoreApplication::processEvents();
        WidgetGrab::saveScreenshots(*stampMenu, QStringLiteral("stamps-menu") + suffix, WidgetGrab::Background::transparent);
        stampMenu->close();
        tools->close();
        std::unique_ptr<QMenu> colors(makeColorsMenu(*settings));
        colors->popup(QPoint(40, 40));
        QCoreApplication::processEvents();
        WidgetGrab::saveScreenshots(*colors, QStringLiteral("colors-menu") + suffix, WidgetGrab::Background::transparent);
        QMenu *left = sub(colors.get(), QStringLiteral("Left Color"));
        left->popup(QPoint(340, 40));
        QCoreApplication::processEvents();
        WidgetGrab::saveScreenshots(*left, QStringLiteral("colors-menu-left") + suffix, WidgetGrab::Background::transparent);
        left->close();
        colors->close();
    }
}

} // namespace
