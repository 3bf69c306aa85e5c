// The menu bar against its tables: titles, order, separators, keys, tags, represented objects,
// tool tips and commands; the context-menu forms of the shared submenus; the name in titles.
#include "app/MainMenu.h"

#include "platform/commands/CommandAction.h"
#include "platform/commands/CommandRouter.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>

#include <memory>

namespace {

// One line per item: "title | command | key | #tag | =data", the empty fields left out; a
// separator is "-", a submenu's carrier "title >" followed by the submenu's lines indented.
QStringList rows(const QMenu *menu, const QString &indent = {})
{
    // Lines come out depth first in action order, so a nested menu's lines directly follow its
    // carrier and a line's index gives its place in the menu. Each level adds two spaces: the
    // first item of File's Capture Screen becomes "  Area… | captureScreen | Ctrl+Alt+4 | #0".
    QStringList out;
    for (QAction *action : menu->actions()) {
        // A separator has neither title nor command, so it is dealt with before anything reads
        // them; only its position and depth are compared.
        if (action->isSeparator()) {
            out << indent + QStringLiteral("-");
            continue;
        }
        // For a carrier only the title is printed. Its own command, key, tag and data never reach
        // the comparison.
        if (auto *sub = action->menu<QMenu *>()) {
            out << indent + MainMenu::plainTitle(action) + QStringLiteral(" >");
            // Streaming a list into a list appends its lines one by one, so the result stays flat
            // and only the indent keeps the nesting.
            out << rows(sub, indent + QStringLiteral("  "));
            continue;
        }
        // Title and command are written even when the command is empty, so an item always has at
        // least these two fields. normalised() counts on that when it starts at the third.
        QString row = indent + MainMenu::plainTitle(action) + QStringLiteral(" | ") + action->objectName();
        // The portable form spells keys as "Ctrl+N" on every platform, while the native form
        // follows the system's symbols and language and would not match the tables.
        if (!action->shortcut().isEmpty())
            row += QStringLiteral(" | ") + action->shortcut().toString(QKeySequence::PortableText);
        // The test is whether the property exists, not what it holds, because 0 is a real tag:
        // "Area…" must print "#0". It also guards the dereference of the tag in the next line.
        if (action->property(CommandAction::tagProperty).isValid())
            row += QStringLiteral(" | #") + QString::number(*CommandAction::tag(action));
        // An item without data holds an invalid QVariant and prints no field, so a table line
        // without "=" also demands that no data is set.
        if (action->data().isValid())
            row += QStringLiteral(" | =") + action->data().toString();
        out << row;
    }
    return out;
}

// The table's keys written as the menus show them, read back as Qt writes them.
QStringList normalised(QStringList lines)
{
    // The parameter is a copy, so its lines can be rewritten in place through the reference
    // without touching the caller's table.
    for (QString &line : lines) {
        QStringList fields = line.split(QStringLiteral(" | "));
        // Title and command, fields 0 and 1, are skipped: the View menu has the title "Edit This
        // Frame (Ctrl+E)", which must not be parsed as a key. From field 2 on, only a field
        // containing a modifier is rewritten. Qt has its own modifier order, so "Ctrl+Meta+F"
        // becomes "Meta+Ctrl+F", while "#0" and "=blur" pass through unchanged.
        for (qsizetype i = 2; i < fields.size(); ++i)
            if (QString &field = fields[i]; field.contains(QLatin1String("Ctrl+")) || field.contains(QLatin1String("Alt+")) ||
                field.contains(QLatin1String("Meta+")))
                field = QKeySequence::fromString(field.trimmed(), QKeySequence::PortableText).toString(QKeySequence::PortableText);
        // Joining with the same text that split the line restores whatever was not a key,
        // including the leading indent in field 0 and a bare "-".
        line = fields.join(QStringLiteral(" | "));
    }
    return lines;
}

// Checks one menu with all its submenus against a table. The comparison is of whole lists, so a
// missing, added, renamed or moved item fails just as a wrong key does. The menu is used up by the
// call: the caller must not touch or delete `made` afterwards.
void expectMenu(QMenu *made, const QString &title, const QStringList &table)
{
    // Ownership is taken before the first check, so the menu and the submenus parented to it are
    // freed on every way out.
    std::unique_ptr<QMenu> menu(made);
    // The checks sit in this shared helper, so without the trace a failure would not say which
    // menu it came from.
    SCOPED_TRACE(title.toStdString());
    // In Qt menu text "&&" stands for one visible ampersand, so it is folded back before
    // comparing. A single mnemonic "&" is left in and would fail against the plain title.
    EXPECT_EQ(menu->title().replace(QLatin1String("&&"), QLatin1String("&")), title);
    const QStringList shown = rows(menu.get()), wanted = normalised(table);
    EXPECT_EQ(shown, wanted);
    // The comparison above prints both lists in full; this loop points at the spot. value() yields
    // an empty string past the end, so a list that stops early is reported as an empty line
    // against the first extra one.
    for (int i = 0; i < std::max(shown.size(), wanted.size()); ++i)
        if (shown.value(i) != wanted.value(i)) {
            // One inserted line shifts all that follow, so only the first difference is worth
            // reporting.
            ADD_FAILURE() << "first difference at line " << i << ": " << shown.value(i).toStdString() << " vs "
                          << wanted.value(i).toStdString();
            break;
        }
    // Tool tips show only where a menu is told to show them.
    EXPECT_TRUE(menu->toolTipsVisible());
    // The search is recursive and goes by parentage, not by carriers, so it reaches submenus at
    // any depth below this menu.
    for (QMenu *sub : menu->findChildren<QMenu *>())
        EXPECT_TRUE(sub->toolTipsVisible()) << sub->title().toStdString();
}

// The single ellipsis character, not three dots. Being a QString it also makes the table
// expressions work: in "Open" + e + " | openDocument" each + has a QString on one side, where two
// plain literals could not be added.
const QString e = QStringLiteral("\u2026");

// The bar is built twice: nine menus without the two builders, eleven with them. Tools and Colors
// must then stand at indexes 3 and 4, directly after index 2, which is Edit's place in the shorter
// bar.
TEST(MainMenu, TheBarsMenusInOrderWithoutToolsAndColorsUntilTheirBuildersAreSet)
{
    const QList<QMenu *> menus = MainMenu::mainMenu();
    QStringList titles;
    for (QMenu *menu : menus)
        titles << menu->title();
    EXPECT_EQ(titles, QStringList({"Kolvane", "File", "Edit", "Image", "Layer", "Object", "View", "Window", "Help"}));
    // The menus belong to the caller, who deletes them; the next mainMenu() call builds a new set.
    qDeleteAll(menus);

    // A builder makes a new menu on each call, as the bar's menus are deleted after use. The
    // setters are static, so what is set here stays in force beyond this test until it is
    // replaced.
    MainMenu::setToolsMenuBuilder([] { auto *m = new QMenu; m->setTitle(QStringLiteral("Tools")); return m; });
    MainMenu::setColorsMenuBuilder([] { auto *m = new QMenu; m->setTitle(QStringLiteral("Colors")); return m; });
    const QList<QMenu *> full = MainMenu::mainMenu();
    // A fatal check, because the lines below index into the list.
    ASSERT_EQ(full.size(), 11);
    EXPECT_EQ(full[3]->title(), QStringLiteral("Tools"));
    EXPECT_EQ(full[4]->title(), QStringLiteral("Colors"));
    // The builder above does not turn tool tips on, so this shows that mainMenu() does it for
    // menus made elsewhere too.
    EXPECT_TRUE(full[3]->toolTipsVisible());
    qDeleteAll(full);
    // Empty builders bring back the nine-menu bar, which tests running later in the same process
    // would otherwise not get.
    MainMenu::setToolsMenuBuilder({});
    MainMenu::setColorsMenuBuilder({});
}

// The name is checked on both paths: the fallback when the display name is empty, and a set name
// carried into the menu title and an item's text.
TEST(MainMenu, WithoutADisplayNameTheApplicationMenuSaysKolvane)
{
    // The display name is global to the application, so it is kept here and put back on the last
    // line.
    const QString before = QGuiApplication::applicationDisplayName();
    QGuiApplication::setApplicationDisplayName(QString());
    EXPECT_EQ(MainMenu::appName(), QStringLiteral("Kolvane"));
    // The items naming the application are spelled out with the fallback name, so this table holds
    // only while the display name is empty.
    expectMenu(MainMenu::appMenu(), QStringLiteral("Kolvane"),
               {"About Kolvane | showAbout", "Check for Updates" + e + " | checkForUpdates", "-",
                "Settings" + e + " | showSettings | Ctrl+,", "File Types" + e + " | fileTypes",
                "Open Another Kolvane | openAnother", "Allow Multiple Instances | toggleMultipleInstances", "-",
                "Uninstall Kolvane" + e + " | uninstall", "-", "Hide Kolvane | hide | Ctrl+H", "-",
                "Quit Kolvane | terminate | Ctrl+Q"});
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Kolvane Beta"));
    EXPECT_EQ(MainMenu::appName(), QStringLiteral("Kolvane Beta"));
    // A second menu is built after the name has changed; the first one was already deleted by
    // expectMenu().
    std::unique_ptr<QMenu> named(MainMenu::appMenu());
    EXPECT_EQ(named->title(), QStringLiteral("Kolvane Beta"));
    // Quit is the last item of the table above, so last() picks it.
    EXPECT_EQ(MainMenu::plainTitle(named->actions().last()), QStringLiteral("Quit Kolvane Beta"));
    QGuiApplication::setApplicationDisplayName(before);
}

TEST(MainMenu, FileEditWindowAndHelp)
{
    // The three capture items share the command captureScreen and differ only in their tags 0 to
    // 2. Open Recent is expected to hold nothing but Clear Menu when built; a recent document
    // listed there would be an extra line and fail the comparison.
    expectMenu(MainMenu::fileMenu(), QStringLiteral("File"),
               {"New" + e + " | newImage | Ctrl+N",
                "New from Clipboard | newFromClipboard | Ctrl+Alt+N",
                "Capture Screen >",
                "  Area" + e + " | captureScreen | Ctrl+Alt+4 | #0",
                "  Window" + e + " | captureScreen | Ctrl+Alt+5 | #1",
                "  Whole Screen | captureScreen | Ctrl+Alt+6 | #2",
                "Open" + e + " | openDocument | Ctrl+O",
                "Open Photos Library" + e + " | browsePhotos | Ctrl+Alt+L",
                "Browse Folder" + e + " | browseFolder | Ctrl+Shift+O",
                "Open Recent >",
                "  Clear Menu | clearRecentDocuments",
                "-",
                "Save" + e + " | saveDocument | Ctrl+S",
                "Save As" + e + " | saveDocumentAs | Ctrl+Shift+S",
                "Save Layer Package (.kvp)" + e + " | savePackage",
                "Revert to Saved | revertDocumentToSaved",
                "Ask Before Overwriting Originals | toggleAskOverwrite",
                "-",
                "Import from Photos" + e + " | importFromPhotos | Ctrl+Alt+Shift+I",
                "Add to Photos | addToPhotos",
                "Share" + e + " | share",
                "-",
                "Export / Convert" + e + " | exportImage | Ctrl+Alt+S",
                "Batch Convert" + e + " | batchConvert",
                "Metadata >",
                "  Show Metadata | showMetadata | Ctrl+Meta+I",
                "  -",
                "  Strip Location | stripLocation",
                "  Strip All Metadata | stripMetadata",
                "  Strip Metadata When Saving | toggleStripOnSave",
                "-",
                "Close | performClose | Ctrl+W"});
    // A line with only two fields is a check as well: Delete must have no shortcut, because rows()
    // would print one if it were set.
    expectMenu(MainMenu::editMenu(), QStringLiteral("Edit"),
               {"Undo | undo | Ctrl+Z", "Redo | redo | Ctrl+Shift+Z", "-", "Cut | cut | Ctrl+X", "Copy | copy | Ctrl+C",
                "Paste | paste | Ctrl+V", "Delete | delete", "-", "Copy Combined Layers | copyCombined | Ctrl+Shift+C",
                "Paste as New Layer | pasteAsNewLayer | Ctrl+Shift+V", "-", "Select All | selectAll | Ctrl+A",
                "Deselect | deselect | Ctrl+D", "Invert Selection | invertSelection | Ctrl+Shift+I", "-",
                "Fill with Left Color | fillWithPrimary | Alt+Backspace",
                "Fill with Right Color | fillWithSecondary | Ctrl+Backspace"});
    expectMenu(MainMenu::windowMenu(), QStringLiteral("Window"),
               {"Minimize | performMiniaturize | Ctrl+M", "Zoom | performZoom", "-", "Bring All to Front | arrangeInFront"});
    // The host is asked from MainMenu, so this line checks where it stands in the title rather
    // than its spelling. The ampersand in the last title is single, as plainTitle() returns it.
    expectMenu(MainMenu::helpMenu(), QStringLiteral("Help"),
               {"Kolvane Shortcuts | showHelp | Ctrl+?", "-",
                "Kolvane Website (" + MainMenu::websiteHost() + ") | openWebsite",
                "Credits, Disclaimer & Beta Notice | showCredits"});
}

TEST(MainMenu, ImageLayerAndObject)
{
    // The Image table is put together in steps because its Rescale lines are generated; the order
    // of the appends is the order of the menu.
    QStringList image{"Crop to Selection | cropToSelection | Ctrl+K", "Resize Image" + e + " | resizeImage | Ctrl+Alt+I",
                      "Rescale Image >"};
    // arg() replaces every "%1" in the string, so 25 gives "  25% | rescale | #25": the title's
    // number and the tag always agree.
    for (int percent : {25, 50, 75, 150, 200, 300, 400})
        image << QStringLiteral("  %1% | rescale | #%1").arg(percent);
    // Most filters and adjustments share showFilter and are told apart by their data alone. Invert
    // Colors, Black & White and Brightness & Contrast have commands and keys of their own but
    // still carry data, so both fields are listed for them.
    image << "Resize Canvas" + e + " | resizeCanvas | Ctrl+Alt+C"
          << "Rotate & Flip >"
          << "  Rotate Right | rotateCW | Ctrl+R" << "  Rotate Left | rotateCCW | Ctrl+L"
          << QStringLiteral("  Rotate 180\u00B0 | rotate180") << "  -" << "  Flip Horizontally | flipHorizontal"
          << "  Flip Vertically | flipVertical" << "-" << "Filters >"
          << "  Blur" + e + " | showFilter | =blur" << "  Motion Blur" + e + " | showFilter | =motionBlur"
          << "  Pixelate" + e + " | showFilter | =pixelate" << "  Noise" + e + " | showFilter | =noise"
          << "  Sharpen" + e + " | showFilter | =sharpen" << "  Invert Colors" + e + " | invertColors | Ctrl+I | =invert"
          << "  Black & White" + e + " | grayscale | Ctrl+Shift+G | =grayscale" << "  Sepia" + e + " | showFilter | =sepia"
          << "  Threshold" + e + " | showFilter | =threshold" << "  Posterize" + e + " | showFilter | =posterize"
          << "  Vignette" + e + " | showFilter | =vignette" << "Adjustments >"
          << "  Brightness & Contrast" + e + " | adjustColors | Ctrl+Alt+A | =tone"
          << "  Levels" + e + " | showFilter | =levels" << "  Hue Shift" + e + " | showFilter | =hue"
          << "  Warmth & Tint" + e + " | showFilter | =warmth" << "  Exposure" + e + " | showFilter | =exposure"
          << "  Vibrance" + e + " | showFilter | =vibrance" << "  Auto Enhance" + e + " | showFilter | =enhance" << "-"
          << "Animation >" << "  Play Animation | togglePlay | Ctrl+Alt+P" << "  Next Frame | nextFrame | Ctrl+Alt+."
          << "  Previous Frame | previousFrame | Ctrl+Alt+," << "  -" << "  New Empty Frame | newFrame"
          << "  Duplicate Frame | duplicateFrame | Ctrl+Alt+D" << "  Delete Frame | deleteFrame" << "  -"
          << "  Combine Layers in Every Frame | combineEveryFrame" << "  Onion Skin | toggleOnionSkin";
    expectMenu(MainMenu::imageMenu(), QStringLiteral("Image"), image);
    // The four Combine items share the letter E and differ only in modifiers: Ctrl, Ctrl+Meta,
    // Ctrl+Alt and Ctrl+Shift. A change to one of these keys has to keep clear of the other three.
    expectMenu(MainMenu::layerMenu(), QStringLiteral("Layer"),
               {"New Layer | newLayer | Ctrl+Shift+N", "Add on a New Layer | toggleAddsOnNewLayer",
                "Duplicate Layer | duplicateLayer | Ctrl+J", "Delete Layer | deleteLayer", "-",
                "Move Layer Up | layerUp | Ctrl+]", "Move Layer Down | layerDown | Ctrl+[", "-",
                "Combine Down | combineDown | Ctrl+E", "Combine Selected | combineSelected | Ctrl+Meta+E",
                "Combine Visible | combineVisible | Ctrl+Alt+E", "Combine All | combineAll | Ctrl+Shift+E"});
    // A tag has meaning only together with its command: alignObjects runs from 0 to 5 across a
    // separator, then spaceObjects and orderObjects each start at 0 again. The back fill styles
    // use text data instead of tags.
    expectMenu(MainMenu::objectMenu(), QStringLiteral("Object"),
               {"Select All Objects | selectAllObjects | Ctrl+Shift+A", "Align >", "  Left Edges | alignObjects | #0",
                "  Centers | alignObjects | #1", "  Right Edges | alignObjects | #2", "  -", "  Top Edges | alignObjects | #3",
                "  Middles | alignObjects | #4", "  Bottom Edges | alignObjects | #5", "  -",
                "  Space Evenly Across | spaceObjects | #0", "  Space Evenly Down | spaceObjects | #1", "Order >",
                "  Bring to Front | orderObjects | Ctrl+Alt+] | #0", "  Bring Forward | orderObjects | Ctrl+Meta+] | #1",
                "  Send Backward | orderObjects | Ctrl+Meta+[ | #2", "  Send to Back | orderObjects | Ctrl+Alt+[ | #3", "-",
                "Shadow | toggleShadow", "Back Fill >", "  No Back Fill | chooseBackStyle | =none",
                "  Box | chooseBackStyle | =box", "  Rounded Box | chooseBackStyle | =rounded", "  Oval | chooseBackStyle | =oval",
                "  -", "  Back Fill Color" + e + " | pickBackColor", "Copy Style | copyStyle | Ctrl+Meta+C",
                "Paste Style | pasteStyle | Ctrl+Meta+V", "-", "Save as Stamp (Shape) | saveStampShape",
                "Save as Stamp (Picture) | saveStampPicture", "-", "Turn Objects into Pixels | bakeObjects",
                "Keep New Text & Shapes Editable | toggleKeepObjects"});
}

TEST(MainMenu, View)
{
    // Keys in parentheses are part of the title, not shortcuts. "Play (Space)" and "Go Back (Esc)"
    // have no key field, so a shortcut set on them would fail here. Ctrl+E in "Edit This Frame" is
    // also Combine Down's real shortcut in the Layer menu. Full View has both: Tab in its title
    // and Ctrl+Alt+F as its key.
    expectMenu(MainMenu::viewMenu(), QStringLiteral("View"),
               {"Enter Full Screen | toggleFullScreen | Ctrl+Meta+F", "Maximize (Fill Screen) | toggleMaximize | Ctrl+Meta+M",
                "-", "Viewer Mode | toggleViewer | Ctrl+Shift+Y", "Video >", "  Play (Space) | videoPlayPause",
                QStringLiteral("  Fast Forward (\u2192) | videoFaster"), QStringLiteral("  Rewind (\u2190) | videoSlower"), "  -",
                "  Edit This Frame (Ctrl+E) | editThisFrame", "Go Back (Esc) | goBack", "Pictures in Folder >",
                "  Next | nextPicture | Ctrl+Down", "  Previous | previousPicture | Ctrl+Up", "  First | firstPicture",
                "  Last | lastPicture", "  -", QStringLiteral("  Reverse Direction of \u2191 \u2193 and Wheel | toggleReverseBrowsing"),
                "  Start in Viewer Mode | toggleStartInViewer", "-", "Full View (Tab) | toggleFocus | Ctrl+Alt+F",
                "Full View in Full Screen | toggleFullScreenFocus | Ctrl+Shift+F",
                "Use Full View on App Start | toggleFullViewOnStart", "-", "Zoom In | zoomIn | Ctrl+=",
                "Zoom Out | zoomOut | Ctrl+-", "Actual Size | actualSize | Ctrl+0", "Fit Now | fitNow | Ctrl+9", "-",
                "Zoom to Fit | toggleZoomToFit", "Shrink to Fit | toggleShrinkToFit", "-", "Auto-Hide Toolbars | toggleAutoHide",
                "Hide Side Panel | toggleSidePanel | Ctrl+Alt+0", "Layers & Colors >", "  Left Side | choosePanelSide | #0",
                "  Right Side | choosePanelSide | #1", "Hide Tool Bar | toggleToolBar | Ctrl+Alt+T",
                "Snap to Guides | toggleSnaps", "Show Pixel Grid | toggleGrid | Ctrl+'"});
}

// The tool tips by command (or by carrier title), with the file manager for the Finder.
TEST(MainMenu, ToolTips)
{
    const QList<QMenu *> menus = MainMenu::mainMenu();
    QHash<QString, QString> tips;
    // The lambda calls itself for submenus, which needs a named std::function captured by
    // reference.
    std::function<void(QMenu *)> collect = [&](QMenu *menu) {
        for (QAction *action : menu->actions()) {
            if (auto *sub = action->menu<QMenu *>()) {
                // An action without a tip of its own returns its text as the tip, so only a tip
                // differing from the plain title counts as written on purpose. Carriers are keyed
                // by title, as in "Layers & Colors".
                if (action->toolTip() != MainMenu::plainTitle(action))
                    tips.insert(MainMenu::plainTitle(action), action->toolTip());
                collect(sub);
            } else if (!action->isSeparator() && action->toolTip() != MainMenu::plainTitle(action)) {
                // Items sharing a command share a key in the hash, and a later insert replaces the
                // earlier one, so at most one tip per command is compared.
                tips.insert(action->objectName(), action->toolTip());
            }
        }
    };
    for (QMenu *menu : menus)
        collect(menu);
    // The hash holds its own strings, so the menus can go before the comparison.
    qDeleteAll(menus);
    const QHash<QString, QString> wanted{
        {"toggleMultipleInstances",
         QStringLiteral("On: Kolvane can run more than once, and Settings \u25B8 Opening files can open file manager clicks "
                        "in a separate copy. Off: there is one Kolvane. Where pictures open (same tab, new tab, new window) "
                        "is in Settings \u25B8 Opening files.")},
        {"browsePhotos", "Your albums and photos: open one, go through the album with the arrow keys, and save changes back "
                         "into the same photo."},
        {"uninstall", "Removes Kolvane's settings, stamps, recovery copies, caches, temporary files, desktop entries and "
                      "file-type choices, then shows the app in the file manager to move to the trash."},
        {"toggleAskOverwrite", "On: every Save over a file asks whether to overwrite it or save a new file."},
        {"toggleAddsOnNewLayer", "New text, shapes, bubbles, markers, stamps and pastes each go on a layer of their own: one "
                                 "layer per tool, for as long as that tool stays chosen."},
        {"goBack", "In viewer mode: close the picture and go back to the Photos Library or to its folder in the file manager."},
        {"toggleZoomToFit", "Small pictures are enlarged until they fill the window."},
        {"toggleShrinkToFit", "Large pictures are made smaller until all of them shows."},
        {"toggleAutoHide", "On: the tool bar, layers and colors hide and slide in from the window edge you touch. Off: they "
                           "stay open. Full View always hides them."},
        {"Layers & Colors",
         "Where the column is while it is locked open. Hidden, it slides in from the window edge you touch."},
    };
    // Equality works both ways: a lost or reworded tip fails, and so does a new one until it is
    // added to the table.
    EXPECT_EQ(tips, wanted);
}

TEST(MainMenu, TheTargetedFormsHaveNoKeysAndAimAtTheirTarget)
{
    // Owner and target are declared before the menus and outlive them. The menus are deleted by
    // hand further down; Qt takes a deleted child off its parent, so a parent does not delete it
    // again.
    QObject owner;
    // A target that claims every command, enables every item and does nothing. No item is
    // triggered here, so it only has to exist for the menus to aim at.
    struct Null : Responder {
        bool implements(const QString &) const override { return true; }
        bool validate(const QAction &, bool, ItemUpdate &) override { return true; }
        void perform(const QString &, QAction *) override {}
    } target;
    const QList<QMenu *> menus{MainMenu::rotateFlipMenu(&owner, &target),
                               MainMenu::adjustmentMenu(allCases<Adjustment::Kind>(), QStringLiteral("Adjust"), &owner, &target),
                               MainMenu::alignMenu(&owner, &target), MainMenu::orderMenu(&owner, &target),
                               MainMenu::backFillMenu(&owner, &target)};
    // Counted because the checks in the loop would also pass for menus that came out empty.
    int items = 0;
    for (QMenu *menu : menus)
        for (QAction *action : menu->actions()) {
            if (action->isSeparator())
                continue;
            ++items;
            // In the bar these commands can have keys, such as Ctrl+R for Rotate Right. Two active
            // actions with the same key in one window make the shortcut ambiguous in Qt, so the
            // shared forms must leave it out.
            EXPECT_TRUE(action->shortcut().isEmpty()) << action->objectName().toStdString();
            EXPECT_TRUE(CommandRouter::hasTarget(action)) << action->objectName().toStdString();
        }
    // One number per menu, in the order of the list: 3 rotations and 2 flips; 18 kinds, being the
    // Image menu's 11 filters and 7 adjustments; 6 alignments and 2 spacings; 4 orders; 4 back
    // fill styles and the color item. Separators are not counted.
    EXPECT_EQ(items, 5 + 18 + 8 + 4 + 5);
    // An empty list of kinds still gives a valid menu, just one without actions. It is made
    // without owner or target, and the unique_ptr deletes it.
    std::unique_ptr<QMenu> empty(MainMenu::adjustmentMenu({}, QStringLiteral("Nothing")));
    EXPECT_TRUE(empty->actions().isEmpty());
    qDeleteAll(menus);

    // The main menu's items have no target: they travel the chain.
    const QList<QMenu *> bar = MainMenu::mainMenu();
    // Walks the bar at every depth. A carrier is only descended into; the check is made on the
    // items that can be triggered.
    std::function<void(QMenu *)> check = [&](QMenu *menu) {
        for (QAction *action : menu->actions()) {
            if (auto *sub = action->menu<QMenu *>()) {
                check(sub);
            } else if (!action->isSeparator()) {
                EXPECT_FALSE(CommandRouter::hasTarget(action)) << action->objectName().toStdString();
            }
        }
    };
    for (QMenu *menu : bar)
        check(menu);
    qDeleteAll(bar);
}

} // namespace
