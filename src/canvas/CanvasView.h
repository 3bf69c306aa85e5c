#pragma once

#include "canvas/CanvasDrag.h"
#include "canvas/CanvasOverhang.h"
#include "canvas/CanvasSettingsLook.h"
#include "canvas/ViewFlip.h"
#include "canvas/WheelRecord.h"
#include "model/BlurOnDemand.h"
#include "model/CanvasSnapshot.h"
#include "model/SnapGuides.h"
#include "objects/DrawSpec.h"
#include "objects/MarkObject.h"
#include "objects/Tool.h"
#include "viewer/wheel/WheelSteps.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QUuid>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <vector>

class CanvasModel;
class CanvasPainter;
class CanvasResizeOverlay;
class CanvasScrollView;
class CanvasTextView;
class CenteringClipView;
class EditorStatus;
class FlippedView;
struct FloatingSelection;
class Layer;
class QEnterEvent;
class QFocusEvent;
class QHideEvent;
class QKeyEvent;
class QNativeGestureEvent;
class QResizeEvent;
class QMouseEvent;
class QPaintEvent;
class QTimer;
class ToolSettings;
class QWheelEvent;

// The view that shows one canvas model inside the canvas scroll view (or inside the editing
// extension's view): it draws the picture with its previews and overlays and turns the pointer
// and keys into tool operations through one drag state machine.
//
// The view is y-up like the canvas: canvas (0, 0) is the picture's bottom-left corner and
// canvas point (x, y) shows at view point (pad + (overhang.left + x) × zoom,
// pad + (overhang.bottom + y) × zoom). The widget itself is y-down; viewFlip() is the one
// conversion between the two.
//
// It observes the settings and its window's status and acts on each change one event-loop turn
// later; every callback it installs holds it weakly. The owner destroys the view before the
// model and the status. Main thread only.
class CanvasView : public QWidget {
    Q_OBJECT

public:
    using Drag = CanvasDrag::State;
    using Overhang = CanvasOverhang;

    // The record kept while an existing text object is typed again.
    struct Retyping {
        int index = 0;
        MarkObject original;
        CanvasSnapshot before;
    };
    // The reduced composite drawn for large pictures seen zoomed out.
    struct ScreenCopy {
        std::vector<qint64> key;
        QImage image;
    };
    // The snap guide lines shown, in canvas coordinates.
    struct GuideLines {
        std::optional<double> x;
        std::optional<double> y;
        bool operator==(const GuideLines &) const = default;
    };

    // The dynamic property that marks the editor window among the canvas's ancestors (under
    // window tabs a tab page, not the frame around it). Without one the top-level widget is
    // the window.
    static constexpr const char *editorWindowProperty = "kolvaneEditorWindow";

    CanvasView(CanvasModel &model, EditorStatus &status);
    ~CanvasView() override;

    CanvasModel &model() const { return m_model; }
    EditorStatus &status() const { return m_status; }
    ToolSettings &settings() const { return *m_settings; }

    // ---- Callbacks the owner sets -------------------------------------------------------
    // Show the picture that many steps away (INT_MIN first, INT_MAX last).
    std::function<void(int)> onBrowse;
    // Go back; true when the window did.
    std::function<bool()> onGoBack;
    // Offers a key (a Qt key code) to the video controls; true when taken.
    std::function<bool(int)> onVideoKey;
    // Leave the welcome card.
    std::function<void()> onLeaveWelcome;
    // Shows the context menu for a right press (the event) at a canvas point.
    std::function<void(const QMouseEvent &, QPointF)> onContextMenu;

    // ---- State the window reads ---------------------------------------------------------
    double zoom() const { return m_zoom; }
    double pad() const { return m_pad; }
    const Overhang &overhang() const { return m_overhang; }
    const Drag &drag() const { return m_drag; }
    const std::optional<QRectF> &cropRect() const { return m_cropRect; }
    bool fitsBothWays() const { return m_fitsBothWays; }
    void setFitsBothWays(bool value) { m_fitsBothWays = value; }

    // ---- Geometry (CanvasViewGeometry.cpp) ------------------------------------------------
    QPointF viewPoint(QPointF canvasPoint) const;
    QPointF canvasPoint(QPointF viewPoint) const;
    // A canvas rect in view coordinates, corner by corner.
    QRectF viewRect(const QRectF &canvasRect) const;
    // The picture in view coordinates.
    QRectF pictureRect() const;
    // The view rect of a canvas rect grown by 3 points: every partial redraw of canvas content.
    QRectF dirtyRect(const QRectF &canvasRect) const;
    // The frame size in view points (a double; the widget is this rounded up).
    QSizeF frameSize() const { return m_frameSize; }
    // The one y-up ↔ y-down conversion for this widget.
    ViewFlip viewFlip() const { return ViewFlip(height()); }
    // A view point of this view as a point of the widget, and back.
    QPointF widgetPoint(QPointF viewPoint) const { return viewFlip().toWidget(viewPoint); }
    QPointF viewPointOfWidget(QPointF widgetPoint) const { return viewFlip().toView(widgetPoint); }

    void updateFrameSize();
    void updateOverhang();
    // Zooms to z (held to 0.02…64) keeping the canvas point under `anchor` (a view point) in
    // place; without one, the middle of the visible area.
    void setZoom(double z, std::optional<QPointF> anchor = std::nullopt);
    // Fits the picture to the scroll view; only the queued refit is automatic.
    void fitToWindow(bool automatic);
    void scheduleRefit();
    void refit();

    // ---- Redrawing -----------------------------------------------------------------------
    // The whole view.
    void redraw();
    // A rect in view coordinates, rounded outwards to whole pixels.
    void redraw(const QRectF &viewRect);

    // ---- Where the view sits -------------------------------------------------------------
    CanvasScrollView *scrollView() const;
    CenteringClipView *clipView() const;
    // The canvas belongs to a shown top-level widget other than itself.
    bool isInWindow() const;
    // The editor window the canvas is in (see editorWindowProperty); none outside a window.
    QWidget *hostWindow() const;
    // A window-modal dialog of the host window is showing.
    bool hasAttachedSheet() const;

    // ---- Wiring (CanvasView.cpp) ----------------------------------------------------------
    void toolDidChange();
    void focusDidChange(bool focused);
    void cropShapeDidChange();
    void settingsDidChange();
    bool isEditingText() const;

    // ---- Inline text editing (CanvasViewText.cpp) -----------------------------------------
    // Opens the editor for a new text anchored at a canvas point (its top-left corner); with a
    // width in canvas units its lines wrap there and are centred (a bubble's words).
    void openTextEditor(std::optional<double> width, QPointF canvasPoint);
    // Opens the editor on a text or speech bubble of the active layer (found by equality).
    void beginTextEditing(const MarkObject &object);
    // Ends the editor, keeping its text as a new, changed or erased text (cancel: dropping it);
    // nothing when none is open.
    void commitText(bool cancel = false);
    // The callback that ends the editor if the canvas still exists.
    std::function<void()> settleText(bool cancel);
    // The editor while one is open.
    CanvasTextView *textEditor() const;

    // ---- Crop frame and selection size (CanvasViewCrop.cpp) -------------------------------
    void updateCropRectForTool();
    void resetCropRect();
    // Width ÷ height imposed by the crop shape; none for the free shape.
    std::optional<double> cropAspect() const;
    void publishSelectionSize();
    // The union of the boxes of the selected objects; none when none is selected.
    std::optional<QRectF> selectedObjectsBox() const;
    std::optional<QSizeF> selectedObjectsBounds() const;
    // Moves (no handle) or resizes the crop frame of a `crop` drag from its rect at the press.
    void dragCropFrame(std::optional<int> handle, Qt::KeyboardModifiers modifiers, QPointF start,
                       const QRectF &original, QPointF current);
    // Crops the picture to the crop frame ("Crop"); nothing without one or with a whole-picture
    // frame. Afterwards the frame covers the whole new picture.
    void applyCrop();
    // A crop frame is set and differs from the whole picture.
    bool hasCrop() const;

    // ---- Objects and the shared settings (CanvasViewObjects.cpp) ---------------------------
    void syncObjectEditing();
    // Places a finished new object: painted into the active layer (one step named by its tool)
    // when it can stay editable and "Editable" is off, or a selection exists and it is no step
    // marker; otherwise added as an editable object.
    void placeObject(const MarkObject &object);
    // Paints a new object, shadow and backing included, into the active layer (on the tool's own
    // layer when adding on a new layer), through the selection by coverage, after turning into
    // pixels the objects it touches. No undo step.
    void bakeNewObject(const MarkObject &object);

    // ---- Playback, ants and the window's commands (CanvasViewPlayback.cpp) -----------------
    void playFrame(int n);
    void selectionDidChange();
    void antsTick();
    // Refits whenever `scrollView` is resized or moved, for as long as this view lives.
    void observeScrollFrame(CanvasScrollView *scrollView);
    void togglePlay();
    void stopPlaying();
    bool isBusy() const;
    void resetForNewPicture();
    // Stops the view at once, for an owner that replaces it and deletes it later: playback and
    // the timers stop, its observations are cut together with the calls they already queued,
    // and the settings stop showing its object. The model's callbacks pass to the next view
    // made on the model. A retired view stays hidden and does nothing more.
    void retire();

    // ---- Drawing (CanvasViewDrawing.cpp) ----------------------------------------------------
    // The reduced composite drawn instead of the layers for a large picture shown small, or
    // none (which also empties the cache).
    std::optional<QImage> screenCopy();
    // Device pixels per point for the reduced copy: the widget's in a window, else 2.
    double screenScale() const;

    // ---- Overlays and handles (CanvasViewOverlays.cpp) --------------------------------------
    // The eight canvas resize handles, in handle order, in view coordinates.
    std::array<QRectF, 8> canvasHandleRects() const;
    std::optional<int> canvasHandleAt(QPointF viewPoint) const;
    bool showsCanvasHandles() const;
    // The floating selection's eight handles in view coordinates; empty without one.
    QList<QRectF> floatingHandleRects() const;
    std::optional<int> floatingHandleAt(QPointF viewPoint) const;
    void clearHover();
    const QSet<int> &shownCanvasHandles() const { return m_shownCanvasHandles; }
    // The crop frame's size label: "W × H", with "  ↩ crops" when it is not the whole picture.
    QString cropLabel(const QRectF &crop) const;

    // ---- The mouse state machine (CanvasViewMouse.cpp) --------------------------------------
    // A press of the button that drags (the left one): acts at once or enters one drag state.
    // `secondary` paints with the right colour (Meta held at the press).
    void beginDrag(const QMouseEvent &event, bool secondary);
    // A move with the dragging button held: advances the state.
    void continueDrag(const QMouseEvent &event);
    // The release: commits the state with at most one undo step; the drag is None afterwards.
    void endDrag(const QMouseEvent &event);
    // Ends a drag whose release will not come (the grab was lost, the window went inactive or
    // hid, a move came without the button) as that release would, at the last drag point with
    // the last modifiers. Nothing when no drag runs.
    void endLostDrag();
    // 1 for a press, 2 for the second press of a double click.
    static int clickCount(const QMouseEvent &event);
    // The tool the present gesture runs with, and whether it paints with the right colour.
    Tool dragTool() const { return m_dragTool; }
    bool usesSecondary() const { return m_useSecondary; }

    // ---- The right button (CanvasViewMouse.cpp) ---------------------------------------------
    // Hands the held right press and its canvas point to onContextMenu; nothing without one.
    void requestContextMenu();
    // The context menu's command: the right colour picked (Color Picker) or filled at a canvas
    // point ("Fill").
    void useRightColorHere(QPointF canvasPoint);

    // ---- Keys (CanvasViewKeys.cpp) ------------------------------------------------------------
    void handleKeyDown(QKeyEvent &event);
    void handleKeyUp(QKeyEvent &event);
    // Moves the crop frame, the selected objects or the selection (lifting it first) by canvas
    // units; each move of the selection is its own "Nudge" step.
    void nudge(double dx, double dy);

    // ---- The wheel, the pinch and browsing (CanvasViewWheel.cpp) -------------------------------
    // Zooms or browses by a wheel event at a position of this widget; false leaves it to the
    // scroll view to scroll.
    bool handleWheelEvent(const QWheelEvent &event, QPointF widgetPosition);
    bool handleWheel(const WheelRecord &wheel);
    // The wheel and the browse keys step through the pictures now.
    bool browsesInViewer() const;
    // A viewer's browse key (a Qt key): true when it browsed.
    bool browseKey(int key);

    // ---- Snapping and the canvas resize handles (CanvasViewResize.cpp) -----------------------
    // The whole-unit offset that snaps `rect` to the guides of this drag (gathered on the first
    // call, leaving out `excluded`) within 6 / zoom canvas units; (0, 0) with snapping off or Ctrl
    // held. Keeps the matched guide lines.
    QPointF snapOffset(const QSet<QUuid> &excluded, Qt::KeyboardModifiers modifiers, const QRectF &rect);
    // The new picture rect, in the old picture's coordinates, of dragging canvas handle `handle`
    // from `start` to `current` (Shift on a corner keeps the ratio); sides whole, 1…20000.
    QRectF canvasResizeRect(int handle, bool keepRatio, QPointF start, QPointF current) const;
    // Shows the resize overlay over the scroll view for a canvas rect; none removes it.
    void showResizeOverlay(std::optional<QRectF> rect);
    // How many times this view gathered snap guides (for tests and benchmarks).
    int guideGatherings() const { return m_guideGatherings; }

    // ---- Painting operations (CanvasViewPainting.cpp) ---------------------------------------
    // The colour the gesture paints with, in sRGB.
    QColor paintColor() const;
    // The eyedropper: the visible picture's colour at a canvas point, stored as the right colour
    // when the gesture uses it, else as the left; none (and nothing stored) outside the picture.
    std::optional<QColor> pickColor(QPointF canvasPoint);
    // The Pencil's points: pixel centres at odd sizes, pixel corners at even ones.
    QPointF alignStrokePoint(double x, double y) const;
    // Rebuilds the stroke preview from its points (never empty) and redraws what changed.
    void updateStrokePreview(const QList<QPointF> &points);
    // The canvas rect a shape preview covers, its pending object's shadow included.
    QRectF shapePreviewRect(const DrawSpec &spec) const;
    // Paints the pending spec into the active layer and registers one step; nothing without one.
    void commitStroke(const CanvasSnapshot &before, const QString &actionName);
    void commitStroke(const StrokeBefore &before, const QString &actionName);
    bool paintPendingStroke();  // false when there was nothing to paint
    // Paints a spec into a layer through the selection (the blur brush: copies `blur` inside the
    // spec's area).
    void paintPending(Layer &layer, const std::optional<QImage> &blur, const DrawSpec &spec);
    // Makes the pending blur's pixels under `canvasRect` (canvas coordinates), where they are made on demand.
    void fillPendingBlur(const QRectF &canvasRect);
    // The eraser between two points (a click: one round dot); no undo step.
    void eraseSegment(QPointF from, QPointF to);
    // An airbrush dab for a tool size: its radius and how many dots it sprays.
    struct SprayShape {
        double radius = 2;
        int dots = 3;
    };
    static SprayShape sprayShape(double size);
    // One airbrush dab at the spray point; no undo step.
    void sprayDab();
    // The airbrush timer's tick: a dab when the canvas still exists.
    static void sprayTick(const QPointer<CanvasView> &canvas);
    // `count` 1 × 1 dots spread evenly over the disc; the painter is in canvas coordinates.
    void sprayDots(QPainter &painter, int count, double radius, QPointF centre);
    // Makes a layer's pixels transparent by the coverage of an object and its shadow, within the
    // selection.
    void eraseObjectShape(Layer &layer, const MarkObject &object);
    // What a spec can paint: its fill, its stroke outlined at max(width, 1), its head.
    static QList<QPainterPath> paintArea(const DrawSpec &spec);

    // ---- Hit testing, hover and cursors (CanvasViewHitTests.cpp) ----------------------------
    std::optional<int> selectionHandleAt(QPointF viewPoint) const;
    std::optional<int> objectHandleAt(QPointF viewPoint) const;
    // The index in the active layer of the topmost object under a canvas point; none on a
    // hidden layer. With `backingNeedsColor` a backing counts only when its colour reads (the
    // window's context menu asks so).
    std::optional<int> topmostObjectAt(QPointF canvasPoint, bool backingNeedsColor = false) const;
    Qt::CursorShape cursorAt(QPointF viewPoint) const;
    void trackPointer(std::optional<QPointF> viewPoint);
    std::optional<int> cropHandleAt(QPointF viewPoint) const;
    void updateCanvasHandleHover(std::optional<QPointF> viewPoint);
    // The pointer's current position as a view point of this view.
    QPointF pointerViewPoint() const;
    // Sets the cursor for the pointer's current position (in a window).
    void updateCursor();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    friend struct CanvasViewProbe;  // tests set the state fields that later gestures fill

    void installModelCallbacks();
    void observe();
    // The selected objects take the style the settings now show.
    void restyleSelectedObjects();
    // Sets the crop frame; a real change publishes the size and redraws.
    void setCropRect(std::optional<QRectF> rect);
    // Moves the clip's origin to `origin` through its constraint and tells the bars.
    void scrollClipTo(QPointF origin);

    // Drawing steps; `flipped` / `view` is the widget painter turned y-up, `dirty` in view
    // coordinates.
    void drawCanvas(CanvasPainter &flipped, const QRectF &dirty);
    void drawLayers(QPainter &view, const QRectF &dirty);
    void drawActiveLayer(QPainter &view, const QRectF &dirty, const QImage &image, double opacity);
    void drawPreview(QPainter &painter);
    void drawPlayingFrame(QPainter &view, const QRectF &dirty, int index);
    void drawOnionSkin(QPainter &view, const QRectF &dirty);
    void drawFloatingOutside(QPainter &view);
    // The floating selection as it shows: an adjustment's preview of it while one is previewed.
    const FloatingSelection *shownFloating() const;
    void drawPixelGrid(QPainter &view, const QRectF &dirty);
    QImage renderScreenCopy(const QImage *source, QSize target);
    // The canvas transform on a painter already in view coordinates.
    void applyCanvasTransform(QPainter &painter) const;
    // The part of the picture (canvas coordinates) inside a dirty view rect.
    QRectF canvasRectOf(const QRectF &viewRect) const;
    void drawOverlays(CanvasPainter &flipped);
    void drawGuideLines(QPainter &view);
    void drawCropFrame(CanvasPainter &flipped, const QRectF &crop);
    void mouseMoved(const QMouseEvent &event);
    // The press of the selection tools and the Move tool; its object part (false: go on with
    // the selection part) (CanvasViewSelecting.cpp).
    void startSelectionTool(const QMouseEvent &event, QPointF viewPoint, QPointF canvasPoint);
    bool startObjectGesture(const QMouseEvent &event, QPointF viewPoint, QPointF canvasPoint);
    void startSelectionGesture(Qt::KeyboardModifiers modifiers, QPointF canvasPoint);
    void startMovingFloating(QPointF canvasPoint, const CanvasSnapshot &before);
    // The drags and releases of the selection, object, redaction and canvas-handle states.
    void setPreviewOutline(std::optional<QPainterPath> outline);
    void releaseOutline();
    void advance(CanvasDrag::Marquee &state, QPointF p, Qt::KeyboardModifiers modifiers);
    void advance(CanvasDrag::Lasso &state, QPointF p);
    void advance(const CanvasDrag::MoveFloating &state, QPointF p, Qt::KeyboardModifiers modifiers);
    void advance(const CanvasDrag::ResizeFloating &state, QPointF p, Qt::KeyboardModifiers modifiers);
    void advance(const CanvasDrag::MoveObjects &state, QPointF p, Qt::KeyboardModifiers modifiers);
    void advance(const CanvasDrag::PickObjects &state, QPointF p);
    void advance(const CanvasDrag::ResizeObject &state, QPointF p, Qt::KeyboardModifiers modifiers);
    void advance(const CanvasDrag::Redact &state, QPointF p, Qt::KeyboardModifiers modifiers);
    void finish(const CanvasDrag::Marquee &state);
    void finish(const CanvasDrag::Lasso &state);
    void finishFloating(const CanvasSnapshot &before, const QRectF &startRect, const QString &actionName);
    void finish(const CanvasDrag::MoveObjects &state);
    void finish(const CanvasDrag::PickObjects &state);
    void finish(const CanvasDrag::ResizeObject &state);
    void finish(const CanvasDrag::Redact &state);
    void finish(const CanvasDrag::ResizeCanvas &state, const QMouseEvent &release);
    // The object tools (CanvasViewObjectTools.cpp): their presses, drags and releases.
    void startShape(QPointF canvasPoint);
    void placeMarker(QPointF canvasPoint);
    void startLoupe(QPointF canvasPoint);
    void advance(const CanvasDrag::Shape &state, QPointF p, Qt::KeyboardModifiers modifiers);
    void advance(const CanvasDrag::Stamp &state, QPointF p, Qt::KeyboardModifiers modifiers);
    void advance(const CanvasDrag::NewLoupe &state, QPointF p);
    void finish(const CanvasDrag::Shape &state);
    void finish(const CanvasDrag::Stamp &state);
    void finish(const CanvasDrag::NewLoupe &state);
    // The colour the gesture does not paint with.
    QColor otherColor() const;
    // The step marker's and the loupe's new object before its own fields.
    MarkObject defaultObject() const;
    // Turns the objects a new object covers into pixels, then draws it with its shadow.
    void paintNewObject(Layer &layer, const MarkObject &object);
    // The Text and Speech Bubble tools (CanvasViewText.cpp).
    void startText(QPointF canvasPoint);
    void startBubble(QPointF canvasPoint);
    void advance(const CanvasDrag::Bubble &state, QPointF p, Qt::KeyboardModifiers modifiers);
    void finish(const CanvasDrag::Bubble &state);
    // The open editor takes the settings' font at the zoom and the text colour.
    void styleTextEditor();
    // The text of a closed editor made into what it stands for.
    void keepText(const QString &text, std::optional<Retyping> retyping, bool cancel);
    // The Crop tool (CanvasViewCrop.cpp): its press, and its marquee held to the crop aspect.
    void startCrop(const QMouseEvent &event, QPointF viewPoint, QPointF canvasPoint);
    QRectF cropMarqueeRect(QPointF start, QPointF q, double aspect) const;
    void finishCropMarquee(const std::optional<QPainterPath> &outline);
    void windowActivationDidChange();
    // The press of the dragging button, and the tool's own start.
    void mouseDown(const QMouseEvent &event);
    void startTool(const QMouseEvent &event, QPointF viewPoint, QPointF canvasPoint);
    // Scrolls towards a view point outside the visible part by the distance outside.
    void autoscroll(QPointF viewPoint);
    // The window is watched for what swallows a release while a drag runs.
    void watchWindowForLostRelease(bool watch);
    // The right button's press, drags with it held, and release.
    void rightMouseDown(const QMouseEvent &event);
    void rightMouseDragged(const QMouseEvent &event);
    void rightMouseUp(const QMouseEvent &event);
    // Forgets a held right press whose gesture ended unseen.
    void dropRightPress();
    // Keys: the Space pan on or off, Escape's steps, the character keys (false: not used).
    void setSpaceDown(bool down);
    void closePeeksAnimated();
    void stepBack();
    bool characterKey(const QKeyEvent &event);
    // The wheel's browse steps; the pinch (false for other gestures).
    bool browseByWheel(const WheelRecord &wheel);
    bool magnify(const QNativeGestureEvent &event);
    // Turns into pixels the active layer's objects that a paint area touches.
    void bakeTouchedObjects(Layer &layer, const QList<QPainterPath> &area);

    // Fields, in the order the view's design gives them.
    CanvasModel &m_model;                       // 0
    EditorStatus &m_status;                     // 1
    ToolSettings *m_settings;                   // 2
    double m_zoom = 1;                          // 3
    double m_pad = 40;                          // 4
    Drag m_drag;                                // 5
    Tool m_dragTool = Tool::brush;              // 6
    std::optional<DrawSpec> m_pending;          // 7
    std::optional<MarkObject> m_pendingObject;  // 8
    std::optional<QImage> m_pendingBlur;        // 9
    std::optional<BlurOnDemand> m_blurMaker;    // makes 9's pixels where they are drawn or painted
    std::optional<QPainterPath> m_previewOutline;  // 10
    bool m_useSecondary = false;                // 11
    std::optional<QPointF> m_hoverView;         // 12
    bool m_spaceDown = false;                   // 13
    double m_antsPhase = 0;                     // 14
    QTimer *m_antsTimer;                        // 15, running exactly while ants are needed
    QTimer *m_sprayTimer;                       // 16
    QPointF m_sprayPoint;                       // 17
    QPointer<FlippedView> m_textHost;           // 18
    QPointer<CanvasTextView> m_textEditor;      // 19
    QPointF m_textOrigin;                       // 20
    QColor m_textColor = Qt::black;             // 21
    std::optional<Retyping> m_retyping;         // 22
    std::optional<MarkObject> m_shownObject;    // 23
    QPointer<QObject> m_scrollFrameWatcher;     // 24, with the queued connections made in observe()
    QTimer *m_playTimer;                        // 25
    Overhang m_overhang;                        // 26
    bool m_fitsBothWays = false;                // 27
    bool m_refitPending = false;                // 28
    WheelSteps m_wheelSteps;                    // 33
    std::optional<ScreenCopy> m_screenCopyCache;  // 34
    std::optional<SnapGuides> m_guides;         // 35
    GuideLines m_guideLines;                    // 36
    std::optional<QRectF> m_cropRect;           // 37
    QPointer<CanvasResizeOverlay> m_resizeOverlay;  // 38, made with the view
    QSet<int> m_shownCanvasHandles;             // 39
    std::unique_ptr<QMouseEvent> m_rightPress;  // 41
    std::optional<CanvasSettingsLook> m_drawnLook;  // the settings the canvas was last drawn with

    QSizeF m_frameSize;
    int m_nextFrame = 0;        // the frame the playback timer shows next
    int m_screenCopyRenders = 0;  // reduced copies composited from the layers (for tests)
    std::mt19937 m_sprayRandom;   // the airbrush's dots (tests seed it)
    int m_guideGatherings = 0;
    Qt::MouseButton m_dragButton = Qt::NoButton;    // the button whose release ends the drag
    std::unique_ptr<QMouseEvent> m_lastDragEvent;   // the press or the latest drag event
    QPointer<QWidget> m_watchedWindow;
    WheelConverter m_wheelConverter;  // a classic wheel's carried angle units
};
