#pragma once

#include "canvas/CanvasScrollView.h"
#include "canvas/CanvasView.h"
#include "documents/EditorWindowControllerBase.h"
#include "controls/ColorTarget.h"
#include "documents/ImageDocument.h"
#include "editor/DocumentResponder.h"
#include "editor/EditorCommandResponder.h"
#include "editor/status/DrawerTab.h"
#include "objects/StampArt.h"
#include "objects/Tool.h"
#include "panels/EditorActions.h"
#include "panels/Workbench.h"
#include "platform/commands/WindowResponder.h"
#include "platform/codec/ExportOptions.h"
#include "platform/codec/MetadataItem.h"

#include <QHash>
#include <QImage>
#include <QSet>
#include <QUrl>
#include <QList>
#include <QMetaObject>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class EditorStatus;
class FolderBrowser;
class OpenPanel;
class Popover;
class QAction;
class QImage;
class QMenu;
class QMimeData;
class QMouseEvent;
class SavePanel;
class WindowFrame;
struct PictureFile;

// The controller of one editor window: it sizes and styles the window, puts the canvas view in
// its scroll view and the view tree (Workbench) around it, hands the tree the EditorActions
// closures and the canvas and model their callbacks, answers the window's messages, switches
// viewer mode off, and carries out the commands of the menus, each an action method taking its
// sender.
//
// The window is a plain widget (the tab page) that the window tabs host in a frame: the frame
// is the window for full screen, maximize and geometry; the tab page is the window for sheets
// and busy tests. The document owns the controller; the controller owns its status, its window
// and everything in it. Every closure and callback it hands out holds it weakly and does
// nothing once it is gone. Main thread only.
class EditorWindowController : public EditorWindowControllerBase {
    Q_OBJECT

public:
    // The only way to make one: for a document's window, from its current canvas model.
    explicit EditorWindowController(ImageDocument *document);
    ~EditorWindowController() override;

    // Makes image documents get their windows from this class. Returns the maker it replaces.
    static ImageDocument::WindowControllerMaker install();
    // What a paste's progress says while the clipboard's picture takes long to decode.
    static QString pasteProgressText();

    // The content size of a window for a canvas of W × H pixels on a visible area of the
    // screen: width min(max(W + 410, 1080), 0.9 × visible width), height min(max(H + 244, 720),
    // 0.9 × visible height), in whole points.
    static QSize contentSize(const QSizeF &canvas, const QSize &visible);
    static constexpr QSize minimumContentSize{1020, 560};

    // ---- Fields ------------------------------------------------------------------------------
    CanvasView *canvasView() const { return m_canvasView; }
    CanvasScrollView *scrollView() const { return m_scrollView; }
    EditorStatus &status() const { return *m_status; }
    bool didInitialFit() const { return m_didInitialFit; }
    FolderBrowser &browser() const { return *m_browser; }
    ImageDocument *imageDocument() const { return m_imageDocument; }
    std::optional<bool> windowMuted() const { return m_windowMuted; }
    std::optional<Tool> toolBeforeViewing() const { return m_toolBeforeViewing; }
    bool isClosed() const { return m_isClosed; }
    QPointF menuPoint() const { return m_menuPoint; }
    std::optional<QRect> frameBeforeMaximize() const { return m_frameBeforeMaximize; }

    // The view tree now in the window.
    Workbench *workbench() const { return m_workbench; }
    // The frame holding the window (none before it is first shown).
    WindowFrame *frame() const;

    // ---- What the document asks ----------------------------------------------------------------
    void stopPlaying() override;
    void setAdjusting(bool adjusting) override;
    bool isViewing() const override;
    void setNote(const QString &note) override;
    // Builds a new canvas view, scroll view and view tree for the document's canvas model,
    // replacing everything of the last call; the old canvas view stops at once.
    void setUpContent() override;
    // Fits the rebuilt canvas to the window under the fit settings.
    void refitAfterRebuild() override;
    void setViewerMode(bool viewing) override;

    // ---- The window --------------------------------------------------------------------------
    // Shows the window's frame with this tab current; the first time, also fits the picture a
    // turn later.
    void showWindow() override;
    void windowWillClose() override;
    void windowDidBecomeKey() override;
    void windowDidEnterFullScreen();
    void windowDidExitFullScreen();

    // The export sheet: nothing while the window shows a sheet. Stops the animation, commits
    // the pending metadata edit, drops the floating selection, then hands the proposed options
    // to the export hook.
    void presentExportSheet();
    // What the export command does with its proposal (empty: nothing). Returns the hook it
    // replaces.
    using ExportHook = std::function<void(EditorWindowController &controller, const ExportOptions &options)>;
    static ExportHook setExportHook(ExportHook hook);

    // While adjusting: previews (not final; none clears the preview), or ends adjusting
    // (final), applying the adjustment as one step when given.
    void endAdjusting(const std::optional<Adjustment> &adjustment, bool final);

    // ---- Viewer and edit modes (EditorWindowControllerViewer.cpp) ------------------------------
    // The document has a source and is not edited.
    bool canEnterViewer() const;
    // After an edit: out of viewer mode, with a note.
    void leaveViewerAfterEdit();
    // The tool watch: a drawing tool chosen on the welcome card starts editing.
    void toolDidChange(Tool tool);

    // ---- Browsing, going back and the context menu (EditorWindowControllerBrowsing.cpp) --------
    // In viewer mode: +1 next, -1 previous, the smallest int the first picture, the largest the
    // last, anything else that many places; a step that cannot move says why in a note.
    void browse(int step);
    // The folder browser's callbacks: a picture arrived, the target or list changed, the
    // folder or album may not be read.
    void showBrowsedPicture(const PictureFile &picture);
    void showBrowsedLook(const PictureLook &look);
    void browsedPictureFailed(const QUrl &url);
    // After the document's content was made anew: laid out and fitted before its first paint.
    void showNewContent();
    void updatePlace();
    void reportNoAccess();
    // Shows another picture in this window (opening into an untouched window).
    void showPicture(const PictureFile &picture);
    // In viewer mode, off the welcome card, with a source and an unedited document.
    bool canGoBack() const;
    // Closes the window and shows where the picture came from: its file in the file manager, or
    // the photo in the Photos Library; beeps when it cannot go back.
    void goBack(QAction *sender = nullptr);
    // The title of the Go Back item.
    QString goBackTitle() const;
    // The context menu for a canvas point (after selecting the object under it with the Move
    // tool); none until the shell gives one. The caller deletes it.
    QMenu *showContextMenu(QPointF canvasPoint);
    // The canvas's right button: the menu for the canvas point, popped up where the event was.
    void popUpContextMenu(const QMouseEvent &event, QPointF canvasPoint);
    void toggleViewer(QAction *sender);
    void toggleStartInViewer(QAction *sender);
    void toggleReverseBrowsing(QAction *sender);
    void nextPicture(QAction *sender);
    void previousPicture(QAction *sender);
    void firstPicture(QAction *sender);
    void lastPicture(QAction *sender);

    // ---- Video control (EditorWindowControllerVideo.cpp) ---------------------------------------
    // A playback exists and plays at any speed but 0 (backward and scanning speeds too).
    bool videoIsPlaying() const;
    // The canvas's keys while a playback exists: the right and left arrows and Space are the
    // video's (true whatever the state); any other key, and every key without a playback, is
    // left to the canvas (false).
    bool handleVideoKey(int key);
    void videoPlayPause(QAction *sender);
    void videoFaster(QAction *sender);
    void videoSlower(QAction *sender);
    void editThisFrame(QAction *sender);
    // Pauses, grabs the frame on screen and opens it as a new, edited picture named for the
    // video and the time.
    void editShownFrame();
    // The commands (selectors without their colon) that stay available while a video shows.
    static const QSet<QString> &videoAllowedActions();

    // ---- View commands (EditorWindowControllerView.cpp) ----------------------------------------
    void toggleSidePanel(QAction *sender);
    void toggleToolBar(QAction *sender);
    void toggleAutoHide(QAction *sender);
    void toggleFocus(QAction *sender);
    void toggleFullViewOnStart(QAction *sender);
    void choosePanelSide(QAction *sender);
    void toggleSnaps(QAction *sender);
    void toggleFullScreenFocus(QAction *sender);
    void toggleMaximize(QAction *sender);
    void zoomIn(QAction *sender);
    void zoomOut(QAction *sender);
    void actualSize(QAction *sender);
    void fitNow(QAction *sender);
    void toggleZoomToFit(QAction *sender);
    void toggleShrinkToFit(QAction *sender);
    void toggleGrid(QAction *sender);

    // The frame fills its screen's visible area (each edge within 3 points).
    bool isMaximized() const;
    // The zoom factors Zoom In and Zoom Out step through, in increasing order.
    static const std::array<double, 20> &zoomSteps();

    // ---- Drops (EditorWindowControllerDrops.cpp) -----------------------------------------------
    // The copy action while the data offers a type an editor window takes, else none.
    static Qt::DropAction acceptsDrop(const QMimeData *data);
    // Opens what is dropped as documents of their own on the next turn, once the drag is over:
    // its files, else its promised files, else its picture as a new untitled one. The window's
    // own picture never changes. False when nothing could be taken.
    bool performDrop(const QMimeData *data);

    // ---- Clipboard and selection commands (EditorWindowControllerClipboard.cpp) ----------------
    void copy(QAction *sender);
    void copyCombined(QAction *sender);
    void cut(QAction *sender);
    void paste(QAction *sender);
    void pasteAsNewLayer(QAction *sender);
    void pasteHere(QAction *sender);
    // At the point of the last context menu: the right colour picked there (Color Picker) or
    // filled there (Paint Bucket).
    void useRightColorHere(QAction *sender);
    // The "delete" command ("delete" is taken by the language).
    void deleteSelected(QAction *sender);
    void selectAll(QAction *sender);
    void deselect(QAction *sender);
    void invertSelection(QAction *sender);
    void startMoving(QAction *sender);

    // Copy and Copy Combined Layers: what is selected, else the active layer (or, combined,
    // the flattened picture), as PNG and TIFF; the clipboard stays as it was without an image.
    void copySelection(bool combined);
    // The three pastes: the clipboard's picture at the top-left of the visible part of the
    // canvas, or centred on `point`; a beep without one. A picture larger than the canvas with
    // nothing selected asks first.
    void pasteImage(bool asNewLayer, std::optional<QPointF> point, bool atVisibleTopLeft);
    // What the paste does with the picture read from the clipboard: a beep without one.
    void pastePicture(const std::optional<QImage> &image, bool asNewLayer, std::optional<QPointF> point,
                      bool atVisibleTopLeft);
    // Puts the picture down as a floating selection at its place; the tool becomes Move.
    void placePastedImage(const QImage &image, std::optional<QPointF> point, bool atVisibleTopLeft,
                          bool asNewLayer);
    // Asks whether to enlarge the canvas for the picture; the continuation places it unless the
    // answer was "Cancel" (or the canvas could not grow that far).
    void askToEnlargeCanvas(const QImage &image, const std::function<void()> &continuation);

    // ---- Picture commands (EditorWindowControllerPicture.cpp) ----------------------------------
    void fillWithPrimary(QAction *sender);
    void fillWithSecondary(QAction *sender);
    void cropToSelection(QAction *sender);
    // The Crop tool's frame, as the canvas applies it.
    void applyCrop(QAction *sender);
    void resizeImage(QAction *sender);
    void rescale(QAction *sender);
    void resizeCanvas(QAction *sender);
    void rotateCW(QAction *sender);
    void rotateCCW(QAction *sender);
    void rotate180(QAction *sender);
    void flipHorizontal(QAction *sender);
    void flipVertical(QAction *sender);
    void invertColors(QAction *sender);
    void grayscale(QAction *sender);
    void adjustColors(QAction *sender);
    void showFilter(QAction *sender);

    // A rotation (codes 0 to 2: clockwise, counter-clockwise, 180°) or flip (3 horizontal, 4
    // vertical) as one step of that name.
    void turnPicture(int code, const QString &actionName);

    enum class FillColor { left, right };
    // Fills the selection (the whole active layer without one) with the left or right colour,
    // after putting a floating selection down: one step "Fill".
    void fillWithColor(FillColor color);
    // Opens the adjust card on a kind, or only switches the kind of the open card.
    void beginAdjusting(Adjustment::Kind kind);
    // An undo or redo while the card is open closes it without applying.
    void undoWhileAdjusting();
    // The Resize Image and Resize Canvas sheets and what their "OK" does.
    void runResizeImageDialog();
    void runResizeCanvasDialog();
    void resizeImageDidEnd(int width, int height, int packed);
    void resizeCanvasDidEnd(int width, int height, int packed);
    // ---- Tool, colour, object and style commands (EditorWindowControllerTools.cpp) ------------
    void chooseTool(QAction *sender);
    void chooseSize(QAction *sender);
    void chooseShapeStyle(QAction *sender);
    void chooseLeftColor(QAction *sender);
    void chooseRightColor(QAction *sender);
    void pickLeftColor(QAction *sender);
    void pickRightColor(QAction *sender);
    void pickBackColor(QAction *sender);
    void swapColors(QAction *sender);
    void resetColors(QAction *sender);
    void saveLeftColor(QAction *sender);
    void selectAllObjects(QAction *sender);
    void alignObjects(QAction *sender);
    void spaceObjects(QAction *sender);
    void orderObjects(QAction *sender);
    void toggleShadow(QAction *sender);
    void chooseBackStyle(QAction *sender);
    void copyStyle(QAction *sender);
    void pasteStyle(QAction *sender);
    void chooseCropShape(QAction *sender);
    // The colour picker for one colour in a popover below the middle of the canvas scroll view;
    // nothing without a scroll view.
    void showColorPopover(ColorTarget target);
    // The colour popover open now; none when there is none.
    Popover *colorPopover() const;

    // ---- Stamps (EditorWindowControllerStamps.cpp) ---------------------------------------------
    void chooseStamp(QAction *sender);
    void saveStampShape(QAction *sender);
    void saveStampPicture(QAction *sender);
    void importStamp(QAction *sender);
    // The checks both Save as Stamp commands share: something must be selected and the art made;
    // each failure is a sheet on the window.
    void saveStamp(const std::optional<StampArt> &art, const QString &failureText);
    // Stores the stamp, notes "Saved to My Stamps" and makes it the current stamp unless a stamp
    // object is being edited; a write error is a sheet on the window.
    void addStamp(const StampArt &art);
    // The Import Stamp panel's answer: the chosen picture file as a picture stamp.
    void importStampFile(bool accepted, const OpenPanel &panel);

    // ---- Layer and frame commands (EditorWindowControllerLayers.cpp) --------------------------
    void newLayer(QAction *sender);
    void duplicateLayer(QAction *sender);
    void deleteLayer(QAction *sender);
    void combineDown(QAction *sender);
    void combineSelected(QAction *sender);
    void combineVisible(QAction *sender);
    void combineAll(QAction *sender);
    void combineEveryFrame(QAction *sender);
    void layerUp(QAction *sender);
    void layerDown(QAction *sender);
    void bakeObjects(QAction *sender);
    void toggleKeepObjects(QAction *sender);
    void togglePlay(QAction *sender);
    void newFrame(QAction *sender);
    void duplicateFrame(QAction *sender);
    void deleteFrame(QAction *sender);
    void toggleOnionSkin(QAction *sender);
    void nextFrame(QAction *sender);
    void previousFrame(QAction *sender);

    // ---- Metadata and file commands (EditorWindowControllerFiles.cpp) -------------------------
    void showMetadata(QAction *sender);
    void stripMetadata(QAction *sender);
    void stripLocation(QAction *sender);
    void toggleStripOnSave(QAction *sender);
    void savePackage(QAction *sender);
    void exportImage(QAction *sender);
    // Add to Photos and Share… (PictureSender).
    void addToPhotos(QAction *sender);
    void share(QAction *sender);
    // Brings a tab of the side panel forward: docked, the panel opens; hidden, the side peek
    // slides in on the panel's side.
    void showDrawerTab(DrawerTab tab);
    // Asks where to write an exported copy (the Desktop under a free name when no panel can be
    // shown) and writes it; the document stays as it was.
    void exportWithSavePanel(const ExportOptions &options);
    // The save panel's answer: the copy encoded and written off the main thread, an error shown
    // as a sheet on `window` (application-modal once it is gone).
    void writeExport(bool accepted, const SavePanel &panel, const ExportOptions &options, QWidget *window);
    // The name an export proposes: the display name's last path component without its
    // extension ("Untitled" for none), ".", the type's extension; one component of at most
    // 255 bytes (oneComponentName), the base cut where the whole would be longer.
    static QString exportFileName(const QString &displayName, const QString &type);

    // ---- Menu validation (EditorWindowControllerValidation.cpp) -------------------------------
    // Whether the item may be chosen now, with the title and tick it shows; `targeted` for an
    // item aimed at this window alone (a context menu's). Changes nothing else.
    bool validateMenu(const QAction &item, bool targeted, ItemUpdate &update) const;
    // The commands that stay available while the adjust card is open.
    static const QSet<QString> &adjustCardActions();
    // The window's first responder edits text: the canvas's inline editor, or a text field of
    // the window.
    bool isEditingText() const;
    // This controller in the command chain, for the items aimed at it.
    Responder &responder() { return m_commandResponder; }
    // Aims the menu's items (those of its submenus too) that have no target at this window, and
    // has them validated before the menu shows: the context menus.
    void targetAtThis(QMenu *menu);

    // ---- The commands by selector (EditorWindowControllerActions.cpp) --------------------------
    using Action = void (EditorWindowController::*)(QAction *sender);
    static const QHash<QString, Action> &actions();
    // Runs the command of the sender's selector (its objectName) or of `selector`; false when
    // there is no such command.
    bool perform(const QString &selector, QAction *sender = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend struct EditorWindowProbe;  // tests

    void wireUp();
    EditorActions makeActions();
    // The window's drag events: true when handled.
    bool dragEvent(QEvent *event);
    // The canvas follows the window size again and fits now, growing or shrinking it only as
    // the settings allow unless `bothWays`.
    void fit(bool bothWays);
    // Zooms about the visible centre; the zoom no longer follows the window.
    void zoomTo(double zoom);
    // The old view stops now and the old tree goes a turn later.
    void retireContent();
    void setSubtitle(const QString &subtitle);
    // The browser's callbacks (wireUp step 1).
    void wireBrowser();
    // The playback for the document's video, or none (the video issue's player plays it).
    void setUpVideo();
    // Ends the playback on show for good; none is left.
    void stopVideo();
    // Edit This Frame's end: the grabbed frame as a new picture, or a beep and a note.
    static void openGrabbedFrame(const QPointer<EditorWindowController> &controller, const std::optional<QImage> &image,
                                 double seconds, const QString &title, const std::optional<QUrl> &folder);

    // Fields, in the order the window's design gives them.
    QPointer<CanvasView> m_canvasView;              // 1
    QPointer<CanvasScrollView> m_scrollView;        // 2
    std::unique_ptr<EditorStatus> m_status;         // 3
    bool m_didInitialFit = false;                   // 4
    std::unique_ptr<FolderBrowser> m_browser;       // 5
    std::optional<QMetaObject::Connection> m_toolWatch;  // 6
    QPointer<ImageDocument> m_imageDocument;        // 7
    std::optional<bool> m_windowMuted;              // 8
    std::optional<Tool> m_toolBeforeViewing;        // 9
    bool m_isClosed = false;                        // 10
    QPointF m_menuPoint;                            // 11
    std::optional<QRect> m_frameBeforeMaximize;     // 12

    QPointer<Workbench> m_workbench;
    // The undo and redo watch of an open adjustment card.
    QList<QMetaObject::Connection> m_adjustingWatch;
    QPointer<Popover> m_colorPopover;
    // The window's links of the command chain: this controller, its document, its window.
    EditorCommandResponder m_commandResponder{*this};
    DocumentResponder m_documentResponder;
    WindowResponder m_windowResponder;
};
