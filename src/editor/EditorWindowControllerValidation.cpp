// Menu validation: which of the window's items may be chosen now, and the titles and ticks they
// show. It reads the window's state and changes nothing.
#include "editor/EditorWindowController.h"

#include "canvas/CanvasView.h"
#include "editor/ActionPayload.h"
#include "editor/PendingLayerCommands.h"
#include "editor/status/EditorStatus.h"
#include "files/MetadataStore.h"
#include "model/CanvasModel.h"
#include "objects/ColorString.h"
#include "objects/ToolSettings.h"
#include "platform/codec/MetadataOps.h"
#include "platform/commands/ClipboardFormats.h"
#include "platform/commands/CommandRouter.h"
#include "platform/commands/TextResponder.h"
#include "platform/windows/WindowFrame.h"
#include "viewer/VideoPlayback.h"

#include <QAction>
#include <QMenu>

namespace {

// What one item's rule reads.
struct Context {
    // Rules ask the controller for what the model, settings and status don't give them: the window
    // frame, the canvas view, the document's metadata, the way back and whether the viewer can be
    // entered.
    const EditorWindowController &controller;
    const QAction &item;
    // Handed on unchanged from validateMenu; of the rules below, just the one for "copy" reads it.
    bool targeted;
    // Read by the two fill rules, which turn their items off while text is being typed in the
    // window.
    bool editingText;
    // The reference isn't const, but validation must leave the picture as it is, so a rule should
    // do no more than query it.
    CanvasModel &model;
    ToolSettings &settings;
    const EditorStatus &status;

    // A floating selection counts as much as a marked one, so cut, deselect and the "Selection"
    // titles treat the two alike.
    bool hasSelection() const { return model.selection || model.floating; }
    bool hasSelectedObject() const { return model.selectedObject().has_value(); }
    // Goes by the list of selected objects, where hasSelectedObject asks for the single one. The
    // two stamp-saving rules use this wider test.
    bool hasAnythingSelected() const { return hasSelection() || !model.selectedObjects().isEmpty(); }
    int frameCount() const { return int(model.frames.size()); }
    // Compares the text stored with the item to a setting's current value. This is how items that
    // share one action name, such as the tools, find out which of them gets the tick.
    bool text(const QString &expected) const { return ActionPayload::text(&item) == expected; }
};

using Rule = bool (*)(const Context &c, ItemUpdate &update);

// "Selection" while a selection or a floating selection exists, else "Image".
QString subject(const Context &c)
{
    // The word goes into the middle of the rotate and flip titles: "Rotate " + "Selection" + "
    // Right" gives "Rotate Selection Right", and without a selection "Rotate Image Right".
    return c.hasSelection() ? QStringLiteral("Selection") : QStringLiteral("Image");
}

// True while the viewer shows a picture that has another after it. The index counts from 1: place
// 3 of 5 allows going forward, place 5 of 5 doesn't.
bool placeAllowsForward(const Context &c)
{
    // The place is optional; when there is none, both forward items are off.
    const std::optional<EditorStatus::Place> place = c.status.place();
    return c.status.viewing() && place && place->index < place->count;
}

// Mirror of placeAllowsForward. With an index that counts from 1, place 1 has nothing before it
// and place 2 is the first that can go back.
bool placeAllowsBackward(const Context &c)
{
    const std::optional<EditorStatus::Place> place = c.status.place();
    return c.status.viewing() && place && place->index >= 2;
}

// The item's tick (the rule's item is enabled).
bool ticked(ItemUpdate &update, bool on)
{
    // The argument decides the tick alone. The result is true either way, so an unticked item can
    // still be chosen.
    update.checked = on;
    return true;
}

// The item's title (the rule's item is enabled).
bool titled(ItemUpdate &update, const QString &title)
{
    update.title = title;
    return true;
}

// A window without a frame counts as not full screen, so callers need no null check of their own
// before asking.
bool isFullScreen(const Context &c)
{
    const WindowFrame *frame = c.controller.frame();
    return frame && frame->isFullScreen();
}

// Without a canvas view there is no crop to apply, and the item is off.
bool hasCrop(const Context &c)
{
    const CanvasView *canvas = c.controller.canvasView();
    return canvas && canvas->hasCrop();
}

// Maps an action name, the item's objectName, to the function that decides it. A rule returns
// whether the item is enabled and may write a title or tick into the update. Names that aren't in
// the table are enabled by validateMenu, so an entry is needed just for commands that can be off
// or that change their looks.
const QHash<QString, Rule> &rules()
{
    // Built at the first call and kept for later ones. The lambdas capture nothing, which is what
    // lets them convert to the plain function pointer type Rule; whatever a rule needs has to come
    // in through Context.
    static const QHash<QString, Rule> table{
        // ---- Clipboard, selection and picture
        {QStringLiteral("fillWithPrimary"), [](const Context &c, ItemUpdate &) { return !c.editingText; }},
        {QStringLiteral("fillWithSecondary"), [](const Context &c, ItemUpdate &) { return !c.editingText; }},
        {QStringLiteral("cut"), [](const Context &c, ItemUpdate &) { return c.hasSelection() || c.hasSelectedObject(); }},
        {QStringLiteral("delete"), [](const Context &c, ItemUpdate &) { return c.hasSelection() || c.hasSelectedObject(); }},
        {QStringLiteral("deselect"), [](const Context &c, ItemUpdate &) { return c.hasSelection(); }},
        {QStringLiteral("cropToSelection"), [](const Context &c, ItemUpdate &) { return c.hasSelection(); }},
        {QStringLiteral("paste"), [](const Context &, ItemUpdate &) { return ClipboardFormats::shared().hasImage(); }},
        {QStringLiteral("pasteHere"), [](const Context &, ItemUpdate &) { return ClipboardFormats::shared().hasImage(); }},
        {QStringLiteral("pasteAsNewLayer"),
         [](const Context &, ItemUpdate &) { return ClipboardFormats::shared().hasImage(); }},
        {QStringLiteral("applyCrop"), [](const Context &c, ItemUpdate &) { return hasCrop(c); }},
        {QStringLiteral("copy"),
         [](const Context &c, ItemUpdate &u) {
             // Only the context menu's Copy says what it copies; the main menu's stays "Copy".
             if (c.targeted)
                 u.title = c.hasSelection() || c.hasSelectedObject() ? QStringLiteral("Copy") : QStringLiteral("Copy Layer");
             // Copy stays enabled with nothing selected, since the layer itself is then what the
             // targeted title offers to copy.
             return true;
         }},
        {QStringLiteral("startMoving"),
         [](const Context &c, ItemUpdate &u) {
             // Selected objects don't affect this title: with an object selected but no selection
             // area it still reads "Move Layer".
             u.title = c.hasSelection() ? QStringLiteral("Move Selection") : QStringLiteral("Move Layer");
             return true;
         }},
        {QStringLiteral("rotateCW"),
         [](const Context &c, ItemUpdate &u) { return titled(u, QStringLiteral("Rotate ") + subject(c) + QStringLiteral(" Right")); }},
        {QStringLiteral("rotateCCW"),
         [](const Context &c, ItemUpdate &u) { return titled(u, QStringLiteral("Rotate ") + subject(c) + QStringLiteral(" Left")); }},
        {QStringLiteral("rotate180"),
         [](const Context &c, ItemUpdate &u) { return titled(u, QStringLiteral("Rotate ") + subject(c) + QStringLiteral(" 180°")); }},
        {QStringLiteral("flipHorizontal"),
         [](const Context &c, ItemUpdate &u) { return titled(u, QStringLiteral("Flip ") + subject(c) + QStringLiteral(" Horizontally")); }},
        {QStringLiteral("flipVertical"),
         [](const Context &c, ItemUpdate &u) { return titled(u, QStringLiteral("Flip ") + subject(c) + QStringLiteral(" Vertically")); }},

        // ---- Layers and frames
        {QStringLiteral("combineDown"), [](const Context &c, ItemUpdate &) { return c.model.canCombineDown(); }},
        {QStringLiteral("combineSelected"),
         [](const Context &c, ItemUpdate &) { return c.model.checkedLayerIndices().size() >= 2; }},
        {QStringLiteral("layerDown"), [](const Context &c, ItemUpdate &) { return c.model.activeIndex() > 0; }},
        {QStringLiteral("layerUp"),
         [](const Context &c, ItemUpdate &) { return c.model.activeIndex() < int(c.model.layers.size()) - 1; }},
        {QStringLiteral("deleteLayer"), [](const Context &c, ItemUpdate &) { return c.model.layers.size() > 1; }},
        {QStringLiteral("combineAll"), [](const Context &c, ItemUpdate &) { return c.model.layers.size() > 1; }},
        {QStringLiteral("combineVisible"), [](const Context &c, ItemUpdate &) { return c.model.visibleLayerCount() > 1; }},
        {QStringLiteral("combineEveryFrame"),
         [](const Context &c, ItemUpdate &) { return c.frameCount() >= 2 && c.model.hasSeveralLayers(); }},
        {QStringLiteral("bakeObjects"), [](const Context &c, ItemUpdate &) { return !c.model.activeLayer().objects.isEmpty(); }},
        {QStringLiteral("toggleKeepObjects"), [](const Context &c, ItemUpdate &u) { return ticked(u, c.settings.keepsObjects()); }},
        {QStringLiteral("togglePlay"),
         [](const Context &c, ItemUpdate &u) {
             // The title is written before the frame count is tested, so it is also right on an
             // item that comes out disabled. One frame gives a disabled item, two are enough to
             // play.
             u.title = c.status.playingFrame() ? QStringLiteral("Stop Animation") : QStringLiteral("Play Animation");
             return c.frameCount() >= 2;
         }},
        {QStringLiteral("nextFrame"), [](const Context &c, ItemUpdate &) { return c.frameCount() >= 2; }},
        {QStringLiteral("previousFrame"), [](const Context &c, ItemUpdate &) { return c.frameCount() >= 2; }},
        {QStringLiteral("deleteFrame"), [](const Context &c, ItemUpdate &) { return c.frameCount() >= 2; }},
        {QStringLiteral("toggleOnionSkin"),
         [](const Context &c, ItemUpdate &u) {
             // The tick shows the stored setting even when the picture has a single frame and the
             // item is off.
             u.checked = c.settings.onionSkin();
             return c.frameCount() >= 2;
         }},

        // ---- Metadata
        {QStringLiteral("stripMetadata"),
         [](const Context &c, ItemUpdate &) {
             // Needs a document whose metadata holds a value; the && keeps a null document from
             // being dereferenced.
             const ImageDocument *document = c.controller.imageDocument();
             return document && document->metadata()->value().has_value();
         }},
        {QStringLiteral("stripLocation"),
         [](const Context &c, ItemUpdate &) {
             // Stricter than stripMetadata: the value must exist and its items must include a
             // location. The items are asked for last, once the value is known to be there.
             const ImageDocument *document = c.controller.imageDocument();
             return document && document->metadata()->value() &&
                    hasLocationMetadata(document->metadata()->items());
         }},
        {QStringLiteral("toggleStripOnSave"), [](const Context &c, ItemUpdate &u) { return ticked(u, c.settings.stripOnSave()); }},

        // ---- Tools, colours, objects and stamps
        {QStringLiteral("chooseTool"),
         [](const Context &c, ItemUpdate &u) { return ticked(u, c.text(rawValue(c.settings.tool()))); }},
        {QStringLiteral("chooseSize"),
         [](const Context &c, ItemUpdate &u) {
             // A tool without a size turns the whole group off and clears its ticks. With a sized
             // tool and size 8, the item tagged 8 is ticked, the one tagged 12 is not, and both
             // stay enabled.
             const bool sized = hasSize(c.settings.activeTool());
             const std::optional<int> tag = ActionPayload::tag(&c.item);
             // The order of the && matters: the tag is optional and is read after the test that it
             // exists. An item without a tag gets no tick.
             u.checked = sized && tag && *tag == static_cast<long long>(c.settings.size());
             return sized;
         }},
        {QStringLiteral("chooseShapeStyle"),
         [](const Context &c, ItemUpdate &u) {
             // Unlike the sizes, the tick is kept when the active tool takes no shape style; the
             // items are then disabled but still show the current choice.
             u.checked = c.text(rawValue(c.settings.style()));
             return takesShapeStyle(c.settings.activeTool());
         }},
        {QStringLiteral("chooseLeftColor"),
         [](const Context &c, ItemUpdate &u) { return ticked(u, c.text(hexString(c.settings.primary()))); }},
        {QStringLiteral("chooseRightColor"),
         [](const Context &c, ItemUpdate &u) { return ticked(u, c.text(hexString(c.settings.secondary()))); }},
        {QStringLiteral("chooseBackStyle"),
         [](const Context &c, ItemUpdate &u) { return ticked(u, c.text(rawValue(c.settings.backStyle()))); }},
        {QStringLiteral("chooseCropShape"),
         [](const Context &c, ItemUpdate &u) { return ticked(u, c.text(rawValue(c.settings.cropShape()))); }},
        {QStringLiteral("chooseStamp"),
         [](const Context &c, ItemUpdate &u) { return ticked(u, ActionPayload::stamp(&c.item) == c.settings.stamp()); }},
        {QStringLiteral("toggleShadow"), [](const Context &c, ItemUpdate &u) { return ticked(u, c.settings.hasShadow()); }},
        {QStringLiteral("selectAllObjects"),
         [](const Context &c, ItemUpdate &) {
             // Objects on a hidden layer can't be selected this way, so the active layer must be
             // visible as well as hold objects.
             const Layer &layer = c.model.activeLayer();
             return layer.visible && !layer.objects.isEmpty();
         }},
        {QStringLiteral("alignObjects"), [](const Context &c, ItemUpdate &) { return !c.model.selectedObjects().isEmpty(); }},
        {QStringLiteral("spaceObjects"), [](const Context &c, ItemUpdate &) { return c.model.selectedObjects().size() >= 3; }},
        {QStringLiteral("orderObjects"),
         [](const Context &c, ItemUpdate &) {
             // The tag picks the kind of move. It is checked to lie in 0 to 3 before the cast, so
             // a missing tag or one such as 4 disables the item instead of reaching canOrder as an
             // Order value.
             const std::optional<int> tag = ActionPayload::tag(&c.item);
             return tag && *tag >= 0 && *tag <= 3 && c.model.canOrder(static_cast<CanvasModel::Order>(*tag));
         }},
        {QStringLiteral("saveStampShape"), [](const Context &c, ItemUpdate &) { return c.hasAnythingSelected(); }},
        {QStringLiteral("saveStampPicture"), [](const Context &c, ItemUpdate &) { return c.hasAnythingSelected(); }},
        {QStringLiteral("copyStyle"), [](const Context &c, ItemUpdate &) { return c.hasSelectedObject(); }},
        {QStringLiteral("pasteStyle"),
         [](const Context &c, ItemUpdate &) {
             // Needs both ends of the operation: a style copied earlier and at least one object to
             // receive it.
             return c.settings.copiedStyle().has_value() && !c.model.selectedObjects().isEmpty();
         }},

        // ---- Viewer mode and browsing
        {QStringLiteral("goBack"), [](const Context &c, ItemUpdate &) { return c.controller.canGoBack(); }},
        {QStringLiteral("toggleViewer"),
         [](const Context &c, ItemUpdate &u) {
             // While viewing, the item needs no leave from canEnterViewer, so the way out stays
             // open; that test guards just the way in. A document with a video, or no document,
             // turns the item off in both directions.
             u.checked = c.status.viewing();
             const ImageDocument *document = c.controller.imageDocument();
             return (c.status.viewing() || c.controller.canEnterViewer()) && document && !document->video;
         }},
        {QStringLiteral("nextPicture"), [](const Context &c, ItemUpdate &) { return placeAllowsForward(c); }},
        {QStringLiteral("lastPicture"), [](const Context &c, ItemUpdate &) { return placeAllowsForward(c); }},
        {QStringLiteral("previousPicture"), [](const Context &c, ItemUpdate &) { return placeAllowsBackward(c); }},
        {QStringLiteral("firstPicture"), [](const Context &c, ItemUpdate &) { return placeAllowsBackward(c); }},
        {QStringLiteral("toggleStartInViewer"),
         [](const Context &c, ItemUpdate &u) { return ticked(u, c.settings.startInViewer()); }},
        {QStringLiteral("toggleReverseBrowsing"),
         [](const Context &c, ItemUpdate &u) { return ticked(u, c.settings.reverseBrowsing()); }},

        // ---- View
        {QStringLiteral("toggleSidePanel"),
         [](const Context &c, ItemUpdate &u) {
             // Visibility has two sources. While the panels are hidden the peek decides, otherwise
             // the open state does. With an open side panel, hidden panels and no peek, the result
             // is false and the title offers "Show Side Panel".
             const bool shows = c.status.panelsHidden() ? c.status.sidePeek : c.status.sideOpen();
             u.title = shows ? QStringLiteral("Hide Side Panel") : QStringLiteral("Show Side Panel");
             return true;
         }},
        {QStringLiteral("toggleToolBar"),
         [](const Context &c, ItemUpdate &u) {
             // Same choice of source as for the side panel. It mirrors toggleToolBar, which flips
             // toolPeek while panels are hidden and the open state otherwise; if the two tests
             // differed, the title would promise the wrong action.
             const bool shows = c.status.panelsHidden() ? c.status.toolPeek : c.status.toolbarOpen();
             u.title = shows ? QStringLiteral("Hide Tool Bar") : QStringLiteral("Show Tool Bar");
             return true;
         }},
        {QStringLiteral("toggleFullScreenFocus"),
         [](const Context &c, ItemUpdate &u) {
             // The && binds before the ?:, so the "Leave" title needs Full View and full screen
             // together. In full screen without Full View, toggleFullScreenFocus turns Full View
             // on, and the other title fits that.
             u.title = c.status.focused() && isFullScreen(c) ? QStringLiteral("Leave Full View and Full Screen")
                                                             : QStringLiteral("Full View in Full Screen");
             return true;
         }},
        {QStringLiteral("toggleMaximize"),
         [](const Context &c, ItemUpdate &u) {
             // The title follows the window's measured size through isMaximized. The item is off
             // without a frame or in full screen, two of the cases in which toggleMaximize does
             // nothing.
             u.title = c.controller.isMaximized() ? QStringLiteral("Restore Window Size")
                                                  : QStringLiteral("Maximize (Fill Screen)");
             return c.controller.frame() && !isFullScreen(c);
         }},
        {QStringLiteral("choosePanelSide"),
         [](const Context &c, ItemUpdate &u) {
             // Tag 1 stands for the right side and any other tag for the left. With the panel on
             // the left, tag 0 gives false == false, a tick, and tag 1 gives true == false, none.
             // An item without a tag is never ticked.
             const std::optional<int> tag = ActionPayload::tag(&c.item);
             return ticked(u, tag && (*tag == 1) == c.settings.panelOnRight());
         }},
        {QStringLiteral("toggleAutoHide"), [](const Context &c, ItemUpdate &u) { return ticked(u, c.settings.autoHide()); }},
        {QStringLiteral("toggleFocus"), [](const Context &c, ItemUpdate &u) { return ticked(u, c.status.focused()); }},
        {QStringLiteral("toggleFullViewOnStart"),
         [](const Context &c, ItemUpdate &u) { return ticked(u, c.settings.fullViewOnStart()); }},
        {QStringLiteral("toggleSnaps"), [](const Context &c, ItemUpdate &u) { return ticked(u, c.settings.snaps()); }},
        {QStringLiteral("toggleZoomToFit"), [](const Context &c, ItemUpdate &u) { return ticked(u, c.settings.zoomToFit()); }},
        {QStringLiteral("toggleShrinkToFit"),
         [](const Context &c, ItemUpdate &u) { return ticked(u, c.settings.shrinkToFit()); }},
        {QStringLiteral("toggleGrid"), [](const Context &c, ItemUpdate &u) { return ticked(u, c.settings.showGrid()); }},
    };
    return table;
}

// Must match the items' objectName exactly, because validateMenu compares the two as strings.
const QString videoPlayPauseSelector = QStringLiteral("videoPlayPause");
const QString combineDownSelector = QStringLiteral("combineDown");

} // namespace

// The commands that stay enabled while the adjust card is up. validateMenu answers from this set
// alone at that point, so the rules for entries such as toggleZoomToFit aren't run and their ticks
// aren't renewed.
const QSet<QString> &EditorWindowController::adjustCardActions()
{
    static const QSet<QString> actions{
        QStringLiteral("showFilter"),    QStringLiteral("invertColors"),    QStringLiteral("grayscale"),
        QStringLiteral("adjustColors"),  QStringLiteral("zoomIn"),          QStringLiteral("zoomOut"),
        QStringLiteral("actualSize"),    QStringLiteral("fitNow"),          QStringLiteral("toggleZoomToFit"),
        QStringLiteral("toggleShrinkToFit"), QStringLiteral("toggleMaximize"),
    };
    return actions;
}

// Points a context menu and its nested submenus at this window. It calls itself for each submenu,
// so the depth doesn't matter.
void EditorWindowController::targetAtThis(QMenu *menu)
{
    if (!menu)
        return;
    // The context menu's items are this window's alone; each is validated before the menu shows.
    for (QAction *item : menu->actions()) {
        // An item that opens a submenu gets no target of its own; its children are handled
        // instead. Items without an action name are left alone, and a target that was set earlier
        // is kept.
        if (QMenu *submenu = item->menu())
            targetAtThis(submenu);
        else if (!item->objectName().isEmpty() && !CommandRouter::hasTarget(item))
            CommandRouter::setTarget(item, this, &m_commandResponder);
    }
    // Runs once per menu level, after the items of that level have their targets. Submenus are
    // attached by their own call, before the menu that holds them.
    CommandRouter::shared().attach(menu);
}

// Text can be typed in two places: in the canvas, which tracks its own editing, or in an ordinary
// input widget of the window.
bool EditorWindowController::isEditingText() const
{
    if (m_canvasView && m_canvasView->isEditingText())
        return true;
    // Qt's focusWidget on a window names the child that holds the focus or would get it when the
    // window is activated, so the answer also works while another window is active. It can be
    // null.
    const QWidget *focus = window()->focusWidget();
    return focus && TextResponder::isTextInput(focus);
}

// Runs through a fixed series of tests, and the first one that settles the matter returns. The
// result says whether the item is enabled; titles and ticks go into the update, which may have
// been written even when the result is false. The order matters: video, a pending layer and the
// adjust card must have their say before a command's own rule could enable it.
bool EditorWindowController::validateMenu(const QAction &item, bool targeted, ItemUpdate &update) const
{
    // 1. An item without an action.
    const QString action = item.objectName();
    // This comes before the document test, so an unnamed item stays enabled even in a window
    // without a document.
    if (action.isEmpty())
        return true;
    // With no document, each named item is off. The later tests and the rules' Context rely on
    // this pointer being set.
    ImageDocument *document = m_imageDocument;
    if (!document)
        return false;
    const EditorStatus &status = *m_status;

    // 2–4. A video on show.
    const VideoPlayback *video = status.video().get();
    const bool showsVideo = video != nullptr;
    // A video can be on show before it is ready. Until then, commands that act on its frames stay
    // off while others on the video list can still be chosen.
    const bool ready = video && video->ready();
    // These four need a video that is on show and ready, so they are also off for a plain picture.
    // combineDown isn't among them because it has a meaning without a video too.
    static const QSet<QString> needReadyVideo{videoPlayPauseSelector, QStringLiteral("videoFaster"),
                                              QStringLiteral("videoSlower"), QStringLiteral("editThisFrame")};
    if (needReadyVideo.contains(action) && !(showsVideo && ready))
        return false;
    // One item serves two purposes. The title is set in both cases, so "Combine Down" returns once
    // the video is gone. With a video the answer is its readiness; without one the item goes on to
    // its rule, canCombineDown.
    if (action == combineDownSelector) {
        update.title = showsVideo ? QStringLiteral("Edit This Frame") : QStringLiteral("Combine Down");
        if (showsVideo)
            return ready;
    }
    if (showsVideo) {
        // The list can only turn items off here. One that passes still faces the remaining tests:
        // goBack is allowed with a video, yet its rule disables it when there is nothing to go
        // back to.
        if (!videoAllowedActions().contains(action))
            return false;
        // The video is known to be ready by now, because this action is in needReadyVideo.
        if (action == videoPlayPauseSelector)
            update.title = video->isPlaying() ? QStringLiteral("Pause (Space)") : QStringLiteral("Play (Space)");
    }

    // A picture still opening shows a stand-in: nothing that reads or changes the picture.
    if (document->hasPendingLayer() && !PendingLayerCommands::allowed().contains(action)
        && !(document->showsLook() && PendingLayerCommands::steps().contains(action)))
        return false;

    // 5. Text being typed in the window.
    const bool editingText = isEditingText();

    // 6. The adjust card leaves only its own commands, and no title or tick changes.
    if (status.adjusting())
        return adjustCardActions().contains(action);

    // 7. The command's own rule; 8. every other command is enabled.
    const auto rule = rules().constFind(action);
    // Commands such as zoomIn or invertColors have no entry and end here as enabled. A key that
    // doesn't match its item's name exactly would have the same effect.
    if (rule == rules().constEnd())
        return true;
    // The values follow the order of Context's members. The two bools stand side by side, so
    // swapping them would compile and quietly change the copy and fill rules.
    const Context context{*this, item, targeted, editingText, *document->canvas(), *ToolSettings::shared(), status};
    // The iterator gives a function pointer, hence the star before the call.
    return (*rule)(context, update);
}
