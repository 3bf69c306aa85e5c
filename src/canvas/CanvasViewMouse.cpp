// The mouse: one state machine for every gesture. A press acts at once or enters one state of
// `drag`, moves with the button held advance it, and the release commits it and goes back to
// None, registering at most one undo step.
#include "canvas/CanvasView.h"

#include "canvas/CanvasScrollView.h"
#include "canvas/CenteringClipView.h"
#include "canvas/RectContains.h"
#include "platform/beep/SystemBeep.h"
#include "canvas/ZoomLadder.h"
#include "editor/status/EditorStatus.h"
#include "model/CanvasModel.h"
#include "model/Selection.h"
#include "objects/ToolSettings.h"
#include "platform/Rounding.h"

#include <QHideEvent>
#include <QNativeGestureEvent>
#include <QMouseEvent>
#include <QTimer>

#include <cmath>

namespace {

// Inherits the call operator of each lambda handed to it, so std::visit in endDrag can pick a
// handler by state type. An exact handler wins over the generic one, which means that a new drag
// state without its own handler still compiles and commits nothing.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
// Aggregate deduction is C++20, but clang implements it only from 17.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// The tolerance setting holds 0…255; the tools take it with the fraction dropped.
int wholeTolerance(const ToolSettings &settings)
{
    // NaN and the infinities give 0, because clamp lets NaN through and converting that to int is
    // undefined. Finite values are clamped first and then cut: 31.9 becomes 31, 300 becomes 255,
    // -4 becomes 0.
    const double t = settings.tolerance();
    return std::isfinite(t) ? int(std::clamp(t, 0.0, 255.0)) : 0;
}

} // namespace

// Relies on mouseDoubleClickEvent passing its event on unchanged: the type is what still tells the
// second press from a first one.
int CanvasView::clickCount(const QMouseEvent &event)
{
    return event.type() == QEvent::MouseButtonDblClick ? 2 : 1;
}

// ---- Events ---------------------------------------------------------------------------------

void CanvasView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        rightMouseDown(*event);
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    mouseDown(*event);
}

void CanvasView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press of a double click: a press like any other, with a click count of 2.
    mousePressEvent(event);
}

void CanvasView::mouseMoveEvent(QMouseEvent *event)
{
    // The button that began the drag is no longer held, so its release went elsewhere. The gesture
    // is committed first, and the same move then counts as hovering or as part of a right press.
    if (!CanvasDrag::isNone(m_drag) && !(event->buttons() & m_dragButton))
        endLostDrag();
    if (m_rightPress && !(event->buttons() & Qt::RightButton))
        dropRightPress();  // its release went elsewhere
    if (event->buttons() == Qt::NoButton) {
        // Tracking answers only while the window is the active one.
        if (isInWindow() && window()->isActiveWindow())
            mouseMoved(*event);
        return;
    }
    // With both buttons held the left one decides. A right drag already under way loses nothing,
    // since rightMouseDragged would pass it to continueDrag too.
    if (event->buttons() & Qt::LeftButton) {
        continueDrag(*event);
        return;
    }
    if (event->buttons() & Qt::RightButton) {
        rightMouseDragged(*event);
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void CanvasView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        rightMouseUp(*event);
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    endDrag(*event);
}

void CanvasView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A top-level canvas hears of activation here, one inside a window by event().
    if (event->type() == QEvent::ActivationChange)
        windowActivationDidChange();
}

bool CanvasView::event(QEvent *event)
{
    // Accepted, or Qt offers the pinch to the parents too.
    if (event->type() == QEvent::NativeGesture && magnify(static_cast<QNativeGestureEvent &>(*event))) {
        event->accept();
        return true;
    }
    const bool handled = QWidget::event(event);
    // One change of activation may be reported here and in changeEvent as well. The second call
    // finds no drag left, as endLostDrag returns early once the state is None.
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate)
        windowActivationDidChange();
    return handled;
}

void CanvasView::windowActivationDidChange()
{
    if (isActiveWindow())
        updateCursor();
    else
        endLostDrag();  // an inactive window gets no release
}

void CanvasView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A hidden widget gets no more mouse events, so the gesture is committed here, not left open
    // until the next press.
    endLostDrag();
}

bool CanvasView::eventFilter(QObject *watched, QEvent *event)
{
    // A modal window taking over the pointer drops the press's grab: no release follows.
    if (watched == m_watchedWindow.data() && event->type() == QEvent::WindowBlocked)
        endLostDrag();
    // The filter only watches: the base class returns false, so the window still gets its own
    // events.
    return QWidget::eventFilter(watched, event);
}

// The old filter is always removed before a new one goes in, so repeated calls leave one filter at
// most, and false simply takes it off. It has to stay on as long as a drag or a waiting right
// press exists.
void CanvasView::watchWindowForLostRelease(bool watch)
{
    if (m_watchedWindow) {
        m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = nullptr;
    }
    if (watch && isInWindow()) {
        m_watchedWindow = window();
        m_watchedWindow->installEventFilter(this);
    }
}

// Ends a gesture whose release will not come by making up that release at the last known drag
// position and sending it through endDrag. The work is therefore committed with its usual undo
// step, not thrown away. Calling it with nothing in progress does nothing, so every new press can
// start with it.
void CanvasView::endLostDrag()
{
    // A waiting right press is forgotten without opening the menu, even when no drag is running.
    dropRightPress();
    if (CanvasDrag::isNone(m_drag))
        return;
    // The current pointer position serves only when no drag event was kept; otherwise all three
    // positions and the modifiers come from that event, so Shift held at the last move still
    // counts at the release.
    QPointF local = widgetPoint(pointerViewPoint());
    QPointF scene = mapTo(window(), local);
    QPointF global = mapToGlobal(local);
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    if (m_lastDragEvent) {
        local = m_lastDragEvent->position();
        scene = m_lastDragEvent->scenePosition();
        global = m_lastDragEvent->globalPosition();
        modifiers = m_lastDragEvent->modifiers();
    }
    // The event holds copies of everything it needs, because endDrag clears m_dragButton and
    // m_lastDragEvent while it is still in use.
    const QMouseEvent release(QEvent::MouseButtonRelease, local, scene, global, m_dragButton, Qt::NoButton, modifiers);
    endDrag(release);
}

// ---- The right button -----------------------------------------------------------------------
// With the tools that paint or draw a right drag is a left one in the right colour, and a click
// without moving asks for the context menu at the release; the others ask for it at the press.

void CanvasView::rightMouseDown(const QMouseEvent &event)
{
    // Pressing the right button during a left drag commits that drag first, so there are never two
    // gestures at once.
    endLostDrag();
    if (isInWindow())
        setFocus(Qt::MouseFocusReason);
    stopPlaying();
    commitText();
    if (m_status.adjusting() || m_model.layerPending())
        return;
    // Qt's event lasts only as long as its handler, while this press is needed later, as the start
    // of a drag or as the place of the menu. A non-null m_rightPress means that neither has been
    // decided yet.
    m_rightPress.reset(event.clone());
    if (!usesRightDrag(m_settings->tool())) {
        requestContextMenu();
        return;
    }
    watchWindowForLostRelease(true);
}

void CanvasView::rightMouseDragged(const QMouseEvent &event)
{
    if (!m_rightPress) {
        continueDrag(event);
        return;
    }
    // Measured from the press, not from the previous move, so slow drifting adds up. An offset of
    // (2, 2) is about 2.8 and is still a click; (3, 1) is about 3.2 and starts the drag.
    const QPointF moved = event.scenePosition() - m_rightPress->scenePosition();
    if (std::hypot(moved.x(), moved.y()) <= 3)
        return;
    // Taking the press out marks the decision: later moves go straight to continueDrag, and the
    // release goes to endDrag, not to the menu.
    const std::unique_ptr<QMouseEvent> press = std::move(m_rightPress);
    // The drag begins at the original press point and then catches up with this move, so the first
    // few units of travel are not cut off the stroke.
    beginDrag(*press, true);
    // The gesture may have been refused, or the tool may have acted at once; either way no release
    // needs guarding.
    if (CanvasDrag::isNone(m_drag))
        watchWindowForLostRelease(false);
    continueDrag(event);
}

void CanvasView::rightMouseUp(const QMouseEvent &event)
{
    if (m_rightPress)
        requestContextMenu();
    else
        endDrag(event);
}

void CanvasView::dropRightPress()
{
    if (!m_rightPress)
        return;
    m_rightPress.reset();
    // A running drag still needs the window filter, so it comes off only when the canvas is idle.
    if (CanvasDrag::isNone(m_drag))
        watchWindowForLostRelease(false);
}

void CanvasView::requestContextMenu()
{
    if (!m_rightPress)
        return;
    // Taken first: the window's menu runs its own event loop inside the callback.
    const std::unique_ptr<QMouseEvent> press = std::move(m_rightPress);
    if (CanvasDrag::isNone(m_drag))
        watchWindowForLostRelease(false);
    if (!onContextMenu)
        return;
    // The menu belongs to the point where the button went down, even if the pointer has moved
    // slightly since.
    onContextMenu(*press, canvasPoint(viewPointOfWidget(press->position())));
}

void CanvasView::useRightColorHere(QPointF p)
{
    // Set before paintColor() is read below, since the fill has to use the right colour.
    m_useSecondary = true;  // until the next press
    if (m_settings->tool() == Tool::eyedropper) {
        pickColor(p);
        return;
    }
    m_model.dropSelection();
    m_settings->addRecentColor(m_settings->secondary());
    m_model.fill(paintColor(), wholeTolerance(*m_settings), m_settings->contiguous(), p);
}

// ---- The press ------------------------------------------------------------------------------

void CanvasView::mouseDown(const QMouseEvent &event)
{
    // A drag whose release never came ends before the next gesture starts.
    endLostDrag();
    if (isInWindow())
        setFocus(Qt::MouseFocusReason);
    // The press that leaves the welcome state is not used up by it and goes on into beginDrag.
    if (m_status.isWelcome() && onLeaveWelcome)
        onLeaveWelcome();
    beginDrag(event, event.modifiers() & Qt::MetaModifier);
}

// Turns a press into a drag state or an immediate action. The checks come in order: blocked,
// playing, typing, canvas handle, tool. Only a press that passes the first three changes
// m_useSecondary, and whatever state it leaves in m_drag is what continueDrag and endDrag work on.
void CanvasView::beginDrag(const QMouseEvent &event, bool secondary)
{
    // An open adjustment takes no gestures, nor does a picture still opening (what it shows is
    // a stand-in); a press during playback only stops it.
    if (m_status.adjusting() || m_model.layerPending())
        return;
    if (m_status.playingFrame()) {
        stopPlaying();
        return;
    }
    // A press while typing only ends the typing.
    if (isEditingText()) {
        commitText();
        return;
    }
    const QPointF v = viewPointOfWidget(event.position());
    const QPointF p = canvasPoint(v);
    m_useSecondary = secondary;

    // A canvas resize handle, whatever the tool (never in a secondary drag); the tool of the
    // last gesture stays.
    const std::optional<int> handle = secondary ? std::nullopt : canvasHandleAt(v);
    if (handle) {
        m_drag = CanvasDrag::ResizeCanvas{*handle, p};
        showResizeOverlay(QRectF(0, 0, m_model.width, m_model.height));
    } else {
        // Fixed for the whole gesture: letting go of Space or choosing another tool halfway does
        // not change what the drag does or the name of its undo step.
        m_dragTool = m_spaceDown ? Tool::hand : m_settings->tool();
        m_guides.reset();  // gathered afresh for each gesture
        // Only tools that lay down colour add to the recent colours; the eraser, eyedropper and
        // blur take a right drag but leave the list alone.
        if (usesRightDrag(m_dragTool) && m_dragTool != Tool::eraser && m_dragTool != Tool::eyedropper
            && m_dragTool != Tool::blur)
            m_settings->addRecentColor(paintColor());
        startTool(event, v, p);
    }

    // Tools that finish at the press, such as fill or zoom, leave the state at None and need
    // neither a kept event nor a watched window.
    if (!CanvasDrag::isNone(m_drag)) {
        m_dragButton = event.button();
        m_lastDragEvent.reset(event.clone());
        watchWindowForLostRelease(true);
    }
}

void CanvasView::startTool(const QMouseEvent &event, QPointF v, QPointF p)
{
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    switch (m_dragTool) {
    case Tool::pencil:
    case Tool::brush:
    case Tool::highlighter:
    case Tool::blur: {
        // Dropped before StrokeBefore is taken, so the stroke's undo step starts from the picture
        // without the selection. The eraser and the spray keep the same order.
        m_model.dropSelection();
        if (m_dragTool == Tool::blur) {
            m_blurMaker = m_model.blurredActiveLayerOnDemand(m_settings->blurStrength(), m_pendingBlur.emplace());
        } else {
            // Clears what an earlier blur stroke left behind, so the other brushes do not start
            // with it.
            m_pendingBlur.reset();
            m_blurMaker.reset();
        }
        const QPointF first = m_dragTool == Tool::pencil ? alignStrokePoint(p.x(), p.y()) : p;
        m_drag = CanvasDrag::Stroke{{first}, StrokeBefore(m_model)};
        updateStrokePreview({first});
        break;
    }
    case Tool::eraser:
        m_model.dropSelection();
        m_drag = CanvasDrag::Erase{p, StrokeBefore(m_model)};
        // A segment from the point to itself, so a click without moving still erases a spot.
        eraseSegment(p, p);
        break;
    case Tool::spray:
        m_model.dropSelection();
        m_drag = CanvasDrag::Spray{StrokeBefore(m_model)};
        // The point is set before the first dab. From then on continueDrag only moves it, while
        // the timer runs until endDrag stops it.
        m_sprayPoint = p;
        sprayDab();
        m_sprayTimer->start();
        break;
    case Tool::fill:
        m_model.dropSelection();
        m_model.fill(paintColor(), wholeTolerance(*m_settings), m_settings->contiguous(), p);
        break;
    case Tool::magicWand: {
        const int tolerance = wholeTolerance(*m_settings);
        const bool contiguous = m_settings->contiguous();
        const SelectionMode mode = CanvasDrag::selectionModeOf(modifiers);
        // A click outside the picture leaves before dropSelection, so the present selection stays
        // as it is.
        if (!rectContains(QRectF(0, 0, m_model.width, m_model.height), p))
            break;
        m_model.dropSelection();
        const std::optional<QImage> mask = magicWandMask(m_model.activeLayerBitmap(), tolerance, contiguous, p);
        if (!mask || mask->isNull())
            break;
        if (const std::optional<Selection> selection = Selection::fromMask(*mask))
            m_model.applySelection(*selection, mode, QStringLiteral("Magic Wand"));
        break;
    }
    case Tool::eyedropper:
        pickColor(p);
        m_drag = CanvasDrag::Pick{};
        break;
    case Tool::cutout:
        if (!m_model.removeBackground(wholeTolerance(*m_settings), m_settings->contiguous(), m_settings->antialias(), p))
            systemBeep();
        break;
    case Tool::zoom: {
        const bool out = modifiers & (Qt::AltModifier | Qt::MetaModifier);
        // At either end of the ladder there is no next step, and value_or keeps the present zoom.
        const std::optional<double> next = out ? ZoomLadder::stepOut(m_zoom) : ZoomLadder::stepIn(m_zoom);
        m_status.setFitsWindow(false);
        setZoom(next.value_or(m_zoom), v);
        break;
    }
    case Tool::rectSelect:
    case Tool::ellipseSelect:
    case Tool::lasso:
    case Tool::move:
        startSelectionTool(event, v, p);
        break;
    case Tool::redact:
        m_model.dropSelection();
        // The starting corner is put on whole pixels: a press at (10.4, 7.6) starts at (10, 8).
        m_drag = CanvasDrag::Redact{QPointF(Rounding::roundHalfAway(p.x()), Rounding::roundHalfAway(p.y()))};
        break;
    case Tool::line:
    case Tool::arrow:
    case Tool::rectangle:
    case Tool::roundedRect:
    case Tool::ellipse:
        startShape(p);
        break;
    case Tool::stamp:
        m_model.dropSelection();
        m_drag = CanvasDrag::Stamp{p};
        break;
    case Tool::marker:
        placeMarker(p);
        break;
    case Tool::loupe:
        startLoupe(p);
        break;
    case Tool::crop:
        startCrop(event, v, p);
        break;
    case Tool::text:
        startText(p);
        break;
    case Tool::bubble:
        startBubble(p);
        break;
    case Tool::hand:
        if (CenteringClipView *clip = scrollView() ? clipView() : nullptr) {
            // Keeps the press in window coordinates together with the clip's origin at that
            // moment; continueDrag works out each new origin from this pair, so rounding or
            // clamping on the way does not add up.
            m_drag = CanvasDrag::Pan{event.scenePosition(), clip->boundsOrigin()};
            setCursor(Qt::ClosedHandCursor);
        }
        break;
    }
}

// ---- Dragging -------------------------------------------------------------------------------

void CanvasView::autoscroll(QPointF v)
{
    CenteringClipView *clip = scrollView() ? clipView() : nullptr;
    if (!clip)
        return;
    const QRectF visible = clip->bounds();  // y-up: top() is the lowest y
    // The view scrolls by as much as the pointer overshoots the edge: with x visible from 0 to
    // 800, a pointer at 812 gives 12, one at -5 gives -5, and one inside gives 0.
    const double dx = v.x() < visible.left() ? v.x() - visible.left()
                      : v.x() > visible.right() ? v.x() - visible.right()
                                                 : 0;
    const double dy = v.y() < visible.top() ? v.y() - visible.top()
                      : v.y() > visible.bottom() ? v.y() - visible.bottom()
                                                  : 0;
    if (dx != 0 || dy != 0)
        scrollClipTo(clip->boundsOrigin() + QPointF(dx, dy));
}

void CanvasView::continueDrag(const QMouseEvent &event)
{
    const QPointF v = viewPointOfWidget(event.position());
    // Comes before the idle test, so the pointer is tracked even when the press started no drag.
    trackPointer(v);
    if (CanvasDrag::isNone(m_drag))
        return;
    // Stored before the state advances, because endLostDrag uses it as the place of the release if
    // none arrives.
    m_lastDragEvent.reset(event.clone());
    const QPointF p = canvasPoint(v);
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    if (const auto *resize = std::get_if<CanvasDrag::ResizeCanvas>(&m_drag)) {
        // The overlay follows; the view does not scroll.
        showResizeOverlay(canvasResizeRect(resize->handle, modifiers & Qt::ShiftModifier, resize->start, p));
        return;
    }
    autoscroll(v);

    if (auto *marquee = std::get_if<CanvasDrag::Marquee>(&m_drag)) {
        advance(*marquee, p, modifiers);
    } else if (auto *lasso = std::get_if<CanvasDrag::Lasso>(&m_drag)) {
        advance(*lasso, p);
    } else if (const auto *moveFloating = std::get_if<CanvasDrag::MoveFloating>(&m_drag)) {
        advance(*moveFloating, p, modifiers);
    } else if (const auto *resizeFloating = std::get_if<CanvasDrag::ResizeFloating>(&m_drag)) {
        advance(*resizeFloating, p, modifiers);
    } else if (const auto *moveObjects = std::get_if<CanvasDrag::MoveObjects>(&m_drag)) {
        advance(*moveObjects, p, modifiers);
    } else if (const auto *pickObjects = std::get_if<CanvasDrag::PickObjects>(&m_drag)) {
        advance(*pickObjects, p);
    } else if (const auto *resizeObject = std::get_if<CanvasDrag::ResizeObject>(&m_drag)) {
        advance(*resizeObject, p, modifiers);
    } else if (const auto *redact = std::get_if<CanvasDrag::Redact>(&m_drag)) {
        advance(*redact, p, modifiers);
    } else if (const auto *shape = std::get_if<CanvasDrag::Shape>(&m_drag)) {
        advance(*shape, p, modifiers);
    } else if (const auto *stamp = std::get_if<CanvasDrag::Stamp>(&m_drag)) {
        advance(*stamp, p, modifiers);
    } else if (const auto *bubble = std::get_if<CanvasDrag::Bubble>(&m_drag)) {
        advance(*bubble, p, modifiers);
    } else if (const auto *loupe = std::get_if<CanvasDrag::NewLoupe>(&m_drag)) {
        advance(*loupe, p);
    } else if (const auto *crop = std::get_if<CanvasDrag::Crop>(&m_drag)) {
        // Copied out of m_drag, so the values passed on stay valid even if the state is replaced
        // during the call.
        const CanvasDrag::Crop state = *crop;
        dragCropFrame(state.handle, modifiers, state.start, state.original, p);
    } else if (auto *stroke = std::get_if<CanvasDrag::Stroke>(&m_drag)) {
        const QPointF q = m_dragTool == Tool::pencil ? alignStrokePoint(p.x(), p.y()) : p;
        if (!stroke->points.isEmpty()) {
            // Points less than half a unit from the last kept one are skipped: a step of (0.3,
            // 0.3) is about 0.42 and is dropped, (0.4, 0.4) is about 0.57 and is kept. Skipped
            // steps are not lost, as the distance is always taken from the kept point.
            const QPointF last = stroke->points.last();
            if (std::hypot(q.x() - last.x(), q.y() - last.y()) < 0.5)
                return;
        }
        stroke->points.append(q);
        updateStrokePreview(stroke->points);
    } else if (auto *erase = std::get_if<CanvasDrag::Erase>(&m_drag)) {
        // Read before it is overwritten: each segment starts where the previous one ended, which
        // leaves no gaps in a fast drag.
        const QPointF last = erase->last;
        erase->last = p;
        eraseSegment(last, p);
    } else if (std::holds_alternative<CanvasDrag::Spray>(m_drag)) {
        m_sprayPoint = p;
    } else if (const auto *pan = std::get_if<CanvasDrag::Pan>(&m_drag)) {
        if (!scrollView() || !clipView())
            return;
        // Window coordinates run y-down, the clip's origin y-up: the vertical difference
        // changes sign. Measured in the window, the pan does not feed back as the clip moves.
        const QPointF d = event.scenePosition() - pan->start;
        // With the origin at (100, 200), dragging 30 right and 20 down gives (70, 220), so the
        // picture follows the hand.
        scrollClipTo(QPointF(pan->origin.x() - d.x(), pan->origin.y() + d.y()));
    } else if (std::holds_alternative<CanvasDrag::Pick>(m_drag)) {
        pickColor(p);
    }
}

// ---- The release ----------------------------------------------------------------------------

void CanvasView::endDrag(const QMouseEvent &event)
{
    // Everything below, and every callback it sets off, sees an idle canvas.
    const Drag state = std::exchange(m_drag, CanvasDrag::None{});
    m_dragButton = Qt::NoButton;
    m_lastDragEvent.reset();
    watchWindowForLostRelease(false);
    m_guides.reset();
    // The guide lines belong to the gesture and are gone before the commit; the bubble's early
    // return below would otherwise leave them on screen.
    if (m_guideLines.x || m_guideLines.y) {
        m_guideLines = {};
        redraw();
    }

    // A new bubble's editor takes over the cursor and the display: no common end.
    if (const auto *bubble = std::get_if<CanvasDrag::Bubble>(&state)) {
        finish(*bubble);
        return;
    }
    // Commits by state. None, Pick, Pan and Crop fall to the generic handler at the end: they have
    // nothing to commit here, and a crop frame waits until Return applies it.
    std::visit(Overloaded{
                   [&](const CanvasDrag::Marquee &marquee) { finish(marquee); },
                   [&](const CanvasDrag::Lasso &lasso) { finish(lasso); },
                   [&](const CanvasDrag::MoveFloating &move) {
                       finishFloating(move.before, move.startRect, QStringLiteral("Move Selection"));
                   },
                   [&](const CanvasDrag::ResizeFloating &resize) {
                       finishFloating(resize.before, resize.startRect, QStringLiteral("Scale Selection"));
                   },
                   [&](const CanvasDrag::MoveObjects &move) { finish(move); },
                   [&](const CanvasDrag::PickObjects &pick) { finish(pick); },
                   [&](const CanvasDrag::ResizeObject &resize) { finish(resize); },
                   [&](const CanvasDrag::Redact &redact) { finish(redact); },
                   [&](const CanvasDrag::ResizeCanvas &resize) { finish(resize, event); },
                   [&](const CanvasDrag::Stroke &stroke) { commitStroke(stroke.before, title(m_dragTool)); },
                   [&](const CanvasDrag::Shape &shape) { finish(shape); },
                   [&](const CanvasDrag::Stamp &stamp) { finish(stamp); },
                   [&](const CanvasDrag::NewLoupe &loupe) { finish(loupe); },
                   [&](const CanvasDrag::Erase &erase) {
                       // The segments were erased during the drag, so only the undo step and the
                       // refresh remain, unlike a brush stroke, which was just a preview until
                       // commitStroke.
                       m_model.registerUndo(erase.before.finish(m_model), QStringLiteral("Erase"), false);
                       m_model.refreshAfterEdit();
                   },
                   [&](const CanvasDrag::Spray &spray) {
                       // Stopped before the undo step is closed, so no later dab falls outside it.
                       m_sprayTimer->stop();
                       m_model.registerUndo(spray.before.finish(m_model), QStringLiteral("Airbrush"), false);
                       m_model.refreshAfterEdit();
                   },
                   [](const auto &) {},
               },
               state);

    // Also runs when the release ended no drag. It replaces the closed hand of a pan with the
    // cursor that fits the present tool.
    updateCursor();
    redraw();
    updateOverhang();
}
