/*
 * Builds the program's menus as trees of QMenu and QAction, making new objects on each call.
 * mainMenu() calls the menu functions in bar order and slots in the menus of two installable
 * builders after Edit. Rows are made by item(), which names a command by a selector string; rows
 * that share a selector are told apart by a tag or by the action's data. Menus that take an owner
 * and a responder can be aimed at that responder, and then carry no shortcuts. newMenu() returns a
 * menu without a parent, which submenu() hands to its enclosing menu.
 */
#include "app/MainMenu.h"

#include "objects/BackStyle.h"
#include "platform/BundleInfo.h"
#include "platform/commands/CommandAction.h"
#include "platform/commands/CommandRouter.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QUrl>

namespace MainMenu {

namespace {

// Modifiers as the tables write them: Ctrl, Alt, Meta, Shift.
enum : int { plain = 0, ctrl = 1, alt = 2, meta = 4, shift = 8 };

// Where a command goes when a menu is built for one particular receiver. Only the responder
// decides whether a target is set; an owner without a responder counts as none, and item() then
// treats the row like an ordinary one.
struct Target {
    QObject *owner = nullptr;
    Responder *responder = nullptr;
    explicit operator bool() const { return responder != nullptr; }
};

// The slot lives inside the function, so it is built on first use and can be filled before this
// file's own globals are initialised. It stays empty until setToolsMenuBuilder() fills it, and
// mainMenu() skips an empty one.
MenuBuilder &toolsBuilder()
{
    static MenuBuilder builder;
    return builder;
}

MenuBuilder &colorsBuilder()
{
    static MenuBuilder builder;
    return builder;
}

// Turns a table character and a modifier mask into a key sequence. For example u'z' with ctrl |
// shift (1 | 8 = 9) becomes Key_Z with CTRL and SHIFT, that is Ctrl+Shift+Z. The mask values are
// this file's own bits, not Qt's, and have to be translated one by one.
QKeySequence keyFor(QChar key, int mask)
{
    int code = 0;
    // These three characters have no printable form that QKeySequence could parse, so they are
    // mapped by hand: 0x0008 to Backspace, 0xF700 and 0xF701 to the up and down arrows. Another
    // key of this kind needs its own case before a table can use it.
    switch (key.unicode()) {
    case 0x0008: code = Qt::Key_Backspace; break;
    case 0xF700: code = Qt::Key_Up; break;
    case 0xF701: code = Qt::Key_Down; break;
    // Letters stand in lower case in the tables and are upper-cased for parsing. Only the key of
    // the first parsed chord is taken, so the character must be one that parses to a key.
    default: code = QKeySequence::fromString(QString(key).toUpper(), QKeySequence::PortableText)[0].key(); break;
    }
    int modifiers = 0;
    if (mask & ctrl)
        modifiers |= Qt::CTRL;
    if (mask & alt)
        modifiers |= Qt::ALT;
    if (mask & meta)
        modifiers |= Qt::META;
    if (mask & shift)
        modifiers |= Qt::SHIFT;
    return QKeySequence(modifiers | code);
}

// The menu has no parent yet: until submenu() hangs it or the caller takes it over, nothing
// deletes it.
QMenu *newMenu(const QString &title)
{
    auto *menu = new QMenu;
    // Qt reads a single & as the mark of a mnemonic, so it is doubled to show as itself: "Layers &
    // Colors" is stored as "Layers && Colors".
    menu->setTitle(QString(title).replace(QLatin1Char('&'), QLatin1String("&&")));
    // QMenu does not show the tooltips of its actions by default, so without this the setToolTip()
    // texts below would not appear.
    menu->setToolTipsVisible(true);
    return menu;
}

// Makes one row and returns its action, so that callers can add a tag, data or a tooltip. A null
// key leaves the row without a shortcut.
QAction *item(QMenu *menu, const QString &title, const char *selector, QChar key = {}, int mask = plain, Target target = {})
{
    QAction *action = CommandAction::make(QString::fromLatin1(selector), menu);
    action->setText(QString(title).replace(QLatin1Char('&'), QLatin1String("&&")));
    // A row aimed at a target ignores its key. The same commands take that shortcut in the menus
    // built without a target, and in Qt a key bound to two enabled actions in one scope is
    // ambiguous and triggers neither.
    if (!key.isNull() && !target)
        action->setShortcut(keyFor(key, mask));
    if (target)
        CommandRouter::setTarget(action, target.owner, target.responder);
    menu->addAction(action);
    return action;
}

// Passes the action through, so that a call can wrap item() in one expression. The tag tells rows
// with the same selector apart.
QAction *tagged(QAction *action, int tag)
{
    CommandAction::setTag(action, tag);
    return action;
}

// Hangs the submenu in the menu (which then owns it) under its carrier item.
QAction *submenu(QMenu *menu, QMenu *child)
{
    // addMenu() does not take ownership, so the parent is set here. The window flags are passed
    // along because setParent() without them resets the flags, and the submenu would stop being a
    // popup window.
    child->setParent(menu, child->windowFlags());
    return menu->addMenu(child);
}

const QString ellipsis = QStringLiteral("\u2026");

} // namespace

QString appName()
{
    // Qt answers the application name when no display name was set.
    const QString name = QGuiApplication::applicationDisplayName();
    // Equality with the application name is how the fallback is recognised, so a display name set
    // to that same text also gives the built-in name.
    if (name.isEmpty() || name == QCoreApplication::applicationName())
        return QStringLiteral("Kolvane");
    return name;
}

QString websiteHost()
{
    return QUrl(BundleInfo::website()).host();
}

QString plainTitle(const QAction *action)
{
    // Undoes the doubling done by item(), giving the title as it reads on screen. A null action
    // gives an empty string.
    return action ? QString(action->text()).replace(QLatin1String("&&"), QLatin1String("&")) : QString();
}

// Returns the builder that was installed before, so a caller can put it back later. Menus that
// already exist are not changed; the next mainMenu() call uses the new builder.
MenuBuilder setToolsMenuBuilder(MenuBuilder builder)
{
    return std::exchange(toolsBuilder(), std::move(builder));
}

MenuBuilder setColorsMenuBuilder(MenuBuilder builder)
{
    return std::exchange(colorsBuilder(), std::move(builder));
}

// Returns parentless menus, which the caller has to own. Without the two installable builders
// there are nine; each builder that is set and returns a menu adds one between Edit and Image,
// tools before colors.
QList<QMenu *> mainMenu()
{
    QList<QMenu *> menus{appMenu(), fileMenu(), editMenu()};
    for (const MenuBuilder &builder : {toolsBuilder(), colorsBuilder()})
        if (builder)
            if (QMenu *menu = builder()) {
                // These menus come from outside and need not have gone through newMenu(), so the
                // tooltip setting is made here as well.
                menu->setToolTipsVisible(true);
                menus << menu;
            }
    menus << imageMenu() << layerMenu() << objectMenu() << viewMenu() << windowMenu() << helpMenu();
    return menus;
}

// MARK: application, File, Edit, Window, Help

QMenu *appMenu()
{
    const QString name = appName();
    QMenu *menu = newMenu(name);
    item(menu, QStringLiteral("About ") + name, "showAbout");
    item(menu, QStringLiteral("Check for Updates") + ellipsis, "checkForUpdates");
    menu->addSeparator();
    item(menu, QStringLiteral("Settings") + ellipsis, "showSettings", u',', ctrl);
    item(menu, QStringLiteral("File Types") + ellipsis, "fileTypes");
    item(menu, QStringLiteral("Open Another Kolvane"), "openAnother");
    item(menu, QStringLiteral("Allow Multiple Instances"), "toggleMultipleInstances")
        ->setToolTip(QStringLiteral("On: Kolvane can run more than once, and Settings \u25B8 Opening files can open file "
                                    "manager clicks in a separate copy. Off: there is one Kolvane. Where pictures open "
                                    "(same tab, new tab, new window) is in Settings \u25B8 Opening files."));
    menu->addSeparator();
    item(menu, QStringLiteral("Uninstall Kolvane") + ellipsis, "uninstall")
        ->setToolTip(QStringLiteral("Removes Kolvane's settings, stamps, recovery copies, caches, temporary files, "
                                    "desktop entries and file-type choices, then shows the app in the file manager to "
                                    "move to the trash."));
    menu->addSeparator();
    item(menu, QStringLiteral("Hide ") + name, "hide", u'h', ctrl);
    menu->addSeparator();
    item(menu, QStringLiteral("Quit ") + name, "terminate", u'q', ctrl);
    return menu;
}

QMenu *fileMenu()
{
    QMenu *menu = newMenu(QStringLiteral("File"));
    item(menu, QStringLiteral("New") + ellipsis, "newImage", u'n', ctrl);
    item(menu, QStringLiteral("New from Clipboard"), "newFromClipboard", u'n', ctrl | alt);
    QMenu *capture = newMenu(QStringLiteral("Capture Screen"));
    const QStringList captures{QStringLiteral("Area") + ellipsis, QStringLiteral("Window") + ellipsis,
                               QStringLiteral("Whole Screen")};
    // The loop index gives both the key and the tag: Area is Ctrl+Alt+4 with tag 0, Window
    // Ctrl+Alt+5 with tag 1, Whole Screen Ctrl+Alt+6 with tag 2. Reordering the titles changes
    // which tag goes with which text.
    for (int i = 0; i < captures.size(); ++i)
        tagged(item(capture, captures[i], "captureScreen", QChar(u'4' + i), ctrl | alt), i);
    submenu(menu, capture);
    item(menu, QStringLiteral("Open") + ellipsis, "openDocument", u'o', ctrl);
    item(menu, QStringLiteral("Open Photos Library") + ellipsis, "browsePhotos", u'l', ctrl | alt)
        ->setToolTip(QStringLiteral("Your albums and photos: open one, go through the album with the arrow keys, and "
                                    "save changes back into the same photo."));
    item(menu, QStringLiteral("Browse Folder") + ellipsis, "browseFolder", u'o', ctrl | shift);
    QMenu *recent = newMenu(QStringLiteral("Open Recent"));
    // The object name lets findChild() reach this menu. Just the clearing row is put in here; no
    // rows for documents are added.
    recent->setObjectName(QStringLiteral("openRecentMenu"));
    item(recent, QStringLiteral("Clear Menu"), "clearRecentDocuments");
    submenu(menu, recent);
    menu->addSeparator();
    item(menu, QStringLiteral("Save") + ellipsis, "saveDocument", u's', ctrl);
    item(menu, QStringLiteral("Save As") + ellipsis, "saveDocumentAs", u's', ctrl | shift);
    item(menu, QStringLiteral("Save Layer Package (.kvp)") + ellipsis, "savePackage");
    item(menu, QStringLiteral("Revert to Saved"), "revertDocumentToSaved");
    item(menu, QStringLiteral("Ask Before Overwriting Originals"), "toggleAskOverwrite")
        ->setToolTip(QStringLiteral("On: every Save over a file asks whether to overwrite it or save a new file."));
    menu->addSeparator();
    item(menu, QStringLiteral("Import from Photos") + ellipsis, "importFromPhotos", u'i', ctrl | alt | shift);
    item(menu, QStringLiteral("Add to Photos"), "addToPhotos");
    item(menu, QStringLiteral("Share") + ellipsis, "share");
    menu->addSeparator();
    item(menu, QStringLiteral("Export / Convert") + ellipsis, "exportImage", u's', ctrl | alt);
    item(menu, QStringLiteral("Batch Convert") + ellipsis, "batchConvert");
    QMenu *metadata = newMenu(QStringLiteral("Metadata"));
    item(metadata, QStringLiteral("Show Metadata"), "showMetadata", u'i', ctrl | meta);
    metadata->addSeparator();
    item(metadata, QStringLiteral("Strip Location"), "stripLocation");
    item(metadata, QStringLiteral("Strip All Metadata"), "stripMetadata");
    item(metadata, QStringLiteral("Strip Metadata When Saving"), "toggleStripOnSave");
    submenu(menu, metadata);
    menu->addSeparator();
    item(menu, QStringLiteral("Close"), "performClose", u'w', ctrl);
    return menu;
}

QMenu *editMenu()
{
    QMenu *menu = newMenu(QStringLiteral("Edit"));
    item(menu, QStringLiteral("Undo"), "undo", u'z', ctrl);
    item(menu, QStringLiteral("Redo"), "redo", u'z', ctrl | shift);
    menu->addSeparator();
    item(menu, QStringLiteral("Cut"), "cut", u'x', ctrl);
    item(menu, QStringLiteral("Copy"), "copy", u'c', ctrl);
    item(menu, QStringLiteral("Paste"), "paste", u'v', ctrl);
    item(menu, QStringLiteral("Delete"), "delete");
    menu->addSeparator();
    item(menu, QStringLiteral("Copy Combined Layers"), "copyCombined", u'c', ctrl | shift);
    item(menu, QStringLiteral("Paste as New Layer"), "pasteAsNewLayer", u'v', ctrl | shift);
    menu->addSeparator();
    item(menu, QStringLiteral("Select All"), "selectAll", u'a', ctrl);
    item(menu, QStringLiteral("Deselect"), "deselect", u'd', ctrl);
    item(menu, QStringLiteral("Invert Selection"), "invertSelection", u'i', ctrl | shift);
    menu->addSeparator();
    item(menu, QStringLiteral("Fill with Left Color"), "fillWithPrimary", QChar(0x0008), alt);
    item(menu, QStringLiteral("Fill with Right Color"), "fillWithSecondary", QChar(0x0008), ctrl);
    return menu;
}

QMenu *windowMenu()
{
    QMenu *menu = newMenu(QStringLiteral("Window"));
    menu->setObjectName(QStringLiteral("windowMenu"));
    item(menu, QStringLiteral("Minimize"), "performMiniaturize", u'm', ctrl);
    item(menu, QStringLiteral("Zoom"), "performZoom");
    menu->addSeparator();
    item(menu, QStringLiteral("Bring All to Front"), "arrangeInFront");
    return menu;
}

QMenu *helpMenu()
{
    QMenu *menu = newMenu(QStringLiteral("Help"));
    // setShortcuts() replaces the whole list, so the shortcut from item() is passed in again, and
    // first, because the first one is what the menu shows.
    QAction *help = item(menu, QStringLiteral("Kolvane Shortcuts"), "showHelp", u'?', ctrl);
    // F1 too, the help key of the desktop's other programs.
    help->setShortcuts({help->shortcut(), QKeySequence(Qt::Key_F1)});
    menu->addSeparator();
    item(menu, QStringLiteral("Kolvane Website (") + websiteHost() + QLatin1Char(')'), "openWebsite");
    item(menu, QStringLiteral("Credits, Disclaimer & Beta Notice"), "showCredits");
    return menu;
}

// MARK: Image, Layer, Object, View

QList<Adjustment::Kind> filterKinds()
{
    // A split by position: the first eleven kinds, in the order allCases() gives them, are
    // filters, and adjustmentKinds() takes the rest from index 11. The two numbers must stay
    // equal, or a kind shows in both menus or in neither. A kind inserted among the first eleven
    // pushes the last of them over to the adjustments.
    return allCases<Adjustment::Kind>().mid(0, 11);
}

QList<Adjustment::Kind> adjustmentKinds()
{
    return allCases<Adjustment::Kind>().mid(11);
}

QMenu *rotateFlipMenu(QObject *owner, Responder *target)
{
    // Without a responder the target is empty and the rows keep their shortcuts, such as Ctrl+R;
    // with one they lose them and go to that responder.
    const Target aim{owner, target};
    QMenu *menu = newMenu(QStringLiteral("Rotate & Flip"));
    item(menu, QStringLiteral("Rotate Right"), "rotateCW", u'r', ctrl, aim);
    item(menu, QStringLiteral("Rotate Left"), "rotateCCW", u'l', ctrl, aim);
    item(menu, QStringLiteral("Rotate 180\u00B0"), "rotate180", {}, plain, aim);
    menu->addSeparator();
    item(menu, QStringLiteral("Flip Horizontally"), "flipHorizontal", {}, plain, aim);
    item(menu, QStringLiteral("Flip Vertically"), "flipVertical", {}, plain, aim);
    return menu;
}

QMenu *adjustmentMenu(const QList<Adjustment::Kind> &kinds, const QString &title, QObject *owner, Responder *target)
{
    const Target aim{owner, target};
    QMenu *menu = newMenu(title);
    for (Adjustment::Kind kind : kinds) {
        // The global title() has to be qualified because the parameter of the same name hides it.
        const QString text = ::title(kind) + ellipsis;
        QAction *action = nullptr;
        switch (kind) {
        case Adjustment::Kind::invert: action = item(menu, text, "invertColors", u'i', ctrl, aim); break;
        case Adjustment::Kind::grayscale: action = item(menu, text, "grayscale", u'g', ctrl | shift, aim); break;
        case Adjustment::Kind::tone: action = item(menu, text, "adjustColors", u'a', ctrl | alt, aim); break;
        default: action = item(menu, text, "showFilter", {}, plain, aim); break;
        }
        // The raw value goes on every row. For those that share showFilter it is the only thing on
        // the action, apart from its text, that says which kind was chosen.
        action->setData(rawValue(kind));
    }
    return menu;
}

QMenu *imageMenu()
{
    QMenu *menu = newMenu(QStringLiteral("Image"));
    item(menu, QStringLiteral("Crop to Selection"), "cropToSelection", u'k', ctrl);
    item(menu, QStringLiteral("Resize Image") + ellipsis, "resizeImage", u'i', ctrl | alt);
    QMenu *rescale = newMenu(QStringLiteral("Rescale Image"));
    // The percentage itself is the tag, so 150 gives the row "150%" with tag 150, and a further
    // size needs only a number in this list.
    for (int percent : {25, 50, 75, 150, 200, 300, 400})
        tagged(item(rescale, QString::number(percent) + QLatin1Char('%'), "rescale"), percent);
    submenu(menu, rescale);
    item(menu, QStringLiteral("Resize Canvas") + ellipsis, "resizeCanvas", u'c', ctrl | alt);
    submenu(menu, rotateFlipMenu());
    menu->addSeparator();
    submenu(menu, adjustmentMenu(filterKinds(), QStringLiteral("Filters")));
    submenu(menu, adjustmentMenu(adjustmentKinds(), QStringLiteral("Adjustments")));
    menu->addSeparator();
    submenu(menu, animationMenu());
    return menu;
}

QMenu *animationMenu()
{
    QMenu *menu = newMenu(QStringLiteral("Animation"));
    item(menu, QStringLiteral("Play Animation"), "togglePlay", u'p', ctrl | alt);
    item(menu, QStringLiteral("Next Frame"), "nextFrame", u'.', ctrl | alt);
    item(menu, QStringLiteral("Previous Frame"), "previousFrame", u',', ctrl | alt);
    menu->addSeparator();
    item(menu, QStringLiteral("New Empty Frame"), "newFrame");
    item(menu, QStringLiteral("Duplicate Frame"), "duplicateFrame", u'd', ctrl | alt);
    item(menu, QStringLiteral("Delete Frame"), "deleteFrame");
    menu->addSeparator();
    item(menu, QStringLiteral("Combine Layers in Every Frame"), "combineEveryFrame");
    item(menu, QStringLiteral("Onion Skin"), "toggleOnionSkin");
    return menu;
}

QMenu *layerMenu()
{
    QMenu *menu = newMenu(QStringLiteral("Layer"));
    item(menu, QStringLiteral("New Layer"), "newLayer", u'n', ctrl | shift);
    item(menu, QStringLiteral("Add on a New Layer"), "toggleAddsOnNewLayer")
        ->setToolTip(QStringLiteral("New text, shapes, bubbles, markers, stamps and pastes each go on a layer of their "
                                    "own: one layer per tool, for as long as that tool stays chosen."));
    item(menu, QStringLiteral("Duplicate Layer"), "duplicateLayer", u'j', ctrl);
    item(menu, QStringLiteral("Delete Layer"), "deleteLayer");
    menu->addSeparator();
    item(menu, QStringLiteral("Move Layer Up"), "layerUp", u']', ctrl);
    item(menu, QStringLiteral("Move Layer Down"), "layerDown", u'[', ctrl);
    menu->addSeparator();
    item(menu, QStringLiteral("Combine Down"), "combineDown", u'e', ctrl);
    item(menu, QStringLiteral("Combine Selected"), "combineSelected", u'e', ctrl | meta);
    item(menu, QStringLiteral("Combine Visible"), "combineVisible", u'e', ctrl | alt);
    item(menu, QStringLiteral("Combine All"), "combineAll", u'e', ctrl | shift);
    return menu;
}

QMenu *alignMenu(QObject *owner, Responder *target)
{
    const Target aim{owner, target};
    QMenu *menu = newMenu(QStringLiteral("Align"));
    const QStringList titles{QStringLiteral("Left Edges"), QStringLiteral("Centers"), QStringLiteral("Right Edges"),
                             QStringLiteral("Top Edges"),  QStringLiteral("Middles"), QStringLiteral("Bottom Edges")};
    // The position in the list is the tag, 0 for Left Edges to 5 for Bottom Edges. The separator
    // before index 3 parts the three horizontal alignments from the three vertical ones and takes
    // no number.
    for (int i = 0; i < titles.size(); ++i) {
        if (i == 3)
            menu->addSeparator();
        tagged(item(menu, titles[i], "alignObjects", {}, plain, aim), i);
    }
    menu->addSeparator();
    // The tags start again at 0 because the selector differs: 0 is across, 1 is down.
    tagged(item(menu, QStringLiteral("Space Evenly Across"), "spaceObjects", {}, plain, aim), 0);
    tagged(item(menu, QStringLiteral("Space Evenly Down"), "spaceObjects", {}, plain, aim), 1);
    return menu;
}

QMenu *orderMenu(QObject *owner, Responder *target)
{
    const Target aim{owner, target};
    QMenu *menu = newMenu(QStringLiteral("Order"));
    // Tags run from 0, all the way to the front, to 3, all the way to the back. Alt goes with the
    // jump to either end, Meta with a single step, and the bracket gives the direction.
    tagged(item(menu, QStringLiteral("Bring to Front"), "orderObjects", u']', ctrl | alt, aim), 0);
    tagged(item(menu, QStringLiteral("Bring Forward"), "orderObjects", u']', ctrl | meta, aim), 1);
    tagged(item(menu, QStringLiteral("Send Backward"), "orderObjects", u'[', ctrl | meta, aim), 2);
    tagged(item(menu, QStringLiteral("Send to Back"), "orderObjects", u'[', ctrl | alt, aim), 3);
    return menu;
}

QMenu *backFillMenu(QObject *owner, Responder *target)
{
    const Target aim{owner, target};
    QMenu *menu = newMenu(QStringLiteral("Back Fill"));
    const QList<std::pair<QString, BackStyle>> styles{{QStringLiteral("No Back Fill"), BackStyle::none},
                                                      {QStringLiteral("Box"), BackStyle::box},
                                                      {QStringLiteral("Rounded Box"), BackStyle::rounded},
                                                      {QStringLiteral("Oval"), BackStyle::oval}};
    // The style travels as the action's data, not as a position, so the rows can be reordered
    // without changing what they mean.
    for (const auto &[title, style] : styles)
        item(menu, title, "chooseBackStyle", {}, plain, aim)->setData(rawValue(style));
    menu->addSeparator();
    item(menu, QStringLiteral("Back Fill Color") + ellipsis, "pickBackColor", {}, plain, aim);
    return menu;
}

QMenu *objectMenu()
{
    QMenu *menu = newMenu(QStringLiteral("Object"));
    item(menu, QStringLiteral("Select All Objects"), "selectAllObjects", u'a', ctrl | shift);
    submenu(menu, alignMenu());
    submenu(menu, orderMenu());
    menu->addSeparator();
    item(menu, QStringLiteral("Shadow"), "toggleShadow");
    submenu(menu, backFillMenu());
    item(menu, QStringLiteral("Copy Style"), "copyStyle", u'c', ctrl | meta);
    item(menu, QStringLiteral("Paste Style"), "pasteStyle", u'v', ctrl | meta);
    menu->addSeparator();
    item(menu, QStringLiteral("Save as Stamp (Shape)"), "saveStampShape");
    item(menu, QStringLiteral("Save as Stamp (Picture)"), "saveStampPicture");
    menu->addSeparator();
    item(menu, QStringLiteral("Turn Objects into Pixels"), "bakeObjects");
    item(menu, QStringLiteral("Keep New Text & Shapes Editable"), "toggleKeepObjects");
    return menu;
}

QMenu *viewMenu()
{
    QMenu *menu = newMenu(QStringLiteral("View"));
    item(menu, QStringLiteral("Enter Full Screen"), "toggleFullScreen", u'f', ctrl | meta);
    item(menu, QStringLiteral("Maximize (Fill Screen)"), "toggleMaximize", u'm', ctrl | meta);
    menu->addSeparator();
    item(menu, QStringLiteral("Viewer Mode"), "toggleViewer", u'y', ctrl | shift);
    QMenu *video = newMenu(QStringLiteral("Video"));
    // The keys in brackets in this submenu are label text; no shortcut is set for them here.
    // Ctrl+E in particular already belongs to Combine Down in layerMenu().
    item(video, QStringLiteral("Play (Space)"), "videoPlayPause");
    item(video, QStringLiteral("Fast Forward (\u2192)"), "videoFaster");
    item(video, QStringLiteral("Rewind (\u2190)"), "videoSlower");
    video->addSeparator();
    item(video, QStringLiteral("Edit This Frame (Ctrl+E)"), "editThisFrame");
    submenu(menu, video);
    item(menu, QStringLiteral("Go Back (Esc)"), "goBack")
        ->setToolTip(QStringLiteral("In viewer mode: close the picture and go back to the Photos Library or to its folder "
                                    "in the file manager."));
    QMenu *pictures = newMenu(QStringLiteral("Pictures in Folder"));
    // keyFor() turns 0xF701 and 0xF700 into the down and up arrows, so Next is Ctrl+Down and
    // Previous is Ctrl+Up.
    item(pictures, QStringLiteral("Next"), "nextPicture", QChar(0xF701), ctrl);
    item(pictures, QStringLiteral("Previous"), "previousPicture", QChar(0xF700), ctrl);
    item(pictures, QStringLiteral("First"), "firstPicture");
    item(pictures, QStringLiteral("Last"), "lastPicture");
    pictures->addSeparator();
    item(pictures, QStringLiteral("Reverse Direction of \u2191 \u2193 and Wheel"), "toggleReverseBrowsing");
    item(pictures, QStringLiteral("Start in Viewer Mode"), "toggleStartInViewer");
    submenu(menu, pictures);
    menu->addSeparator();
    item(menu, QStringLiteral("Full View (Tab)"), "toggleFocus", u'f', ctrl | alt);
    item(menu, QStringLiteral("Full View in Full Screen"), "toggleFullScreenFocus", u'f', ctrl | shift);
    item(menu, QStringLiteral("Use Full View on App Start"), "toggleFullViewOnStart");
    menu->addSeparator();
    item(menu, QStringLiteral("Zoom In"), "zoomIn", u'=', ctrl);
    item(menu, QStringLiteral("Zoom Out"), "zoomOut", u'-', ctrl);
    item(menu, QStringLiteral("Actual Size"), "actualSize", u'0', ctrl);
    item(menu, QStringLiteral("Fit Now"), "fitNow", u'9', ctrl);
    menu->addSeparator();
    item(menu, QStringLiteral("Zoom to Fit"), "toggleZoomToFit")
        ->setToolTip(QStringLiteral("Small pictures are enlarged until they fill the window."));
    item(menu, QStringLiteral("Shrink to Fit"), "toggleShrinkToFit")
        ->setToolTip(QStringLiteral("Large pictures are made smaller until all of them shows."));
    menu->addSeparator();
    item(menu, QStringLiteral("Auto-Hide Toolbars"), "toggleAutoHide")
        ->setToolTip(QStringLiteral("On: the tool bar, layers and colors hide and slide in from the window edge you "
                                    "touch. Off: they stay open. Full View always hides them."));
    item(menu, QStringLiteral("Hide Side Panel"), "toggleSidePanel", u'0', ctrl | alt);
    QMenu *side = newMenu(QStringLiteral("Layers & Colors"));
    tagged(item(side, QStringLiteral("Left Side"), "choosePanelSide"), 0);
    tagged(item(side, QStringLiteral("Right Side"), "choosePanelSide"), 1);
    // submenu() returns the carrier row in the View menu, and the tooltip belongs to that row, not
    // to the two inside.
    submenu(menu, side)->setToolTip(QStringLiteral(
        "Where the column is while it is locked open. Hidden, it slides in from the window edge you touch."));
    item(menu, QStringLiteral("Hide Tool Bar"), "toggleToolBar", u't', ctrl | alt);
    item(menu, QStringLiteral("Snap to Guides"), "toggleSnaps");
    item(menu, QStringLiteral("Show Pixel Grid"), "toggleGrid", u'\'', ctrl);
    return menu;
}

} // namespace MainMenu
