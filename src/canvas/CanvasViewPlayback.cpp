// Frame playback, the marching ants, selection changes and the window's canvas commands.
#include "canvas/CanvasView.h"

#include "canvas/CanvasScrollView.h"
#include "editor/status/EditorStatus.h"
#include "model/CanvasModel.h"
#include "objects/ToolSettings.h"
#include "platform/Rounding.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

namespace {

// Tells of every resize and move of the widget it watches.
class FrameChangeWatcher : public QObject {
public:
    FrameChangeWatcher(QObject *parent, std::function<void()> onChange)
        : QObject(parent), m_onChange(std::move(onChange))
    {
    }

protected:
    // Sees each event before the watched widget does, but only listens: the base call returns
    // false, so the widget still handles its own resize or move.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Move)
            m_onChange();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onChange;
};

} // namespace

// Shows one frame and arms the timer for the next. n may run one past the end, because m_nextFrame
// is stored without wrapping: with three frames, frame 2 leaves 3 behind, and 3 % 3 brings
// playback back to frame 0. The count is read anew on each call, so playback ends by itself once
// fewer than two frames are left.
void CanvasView::playFrame(int n)
{
    const int count = int(m_model.frames.size());
    if (count < 2) {
        stopPlaying();
        return;
    }
    const int i = n % count;
    m_status.setPlayingFrame(i);
    redraw();
    m_nextFrame = i + 1;
    // The timer is started again for each frame because delays can differ; it takes milliseconds,
    // so a delay of 0.25 becomes 250.
    m_playTimer->start(Rounding::roundToInt(m_model.frames[i].delay * 1000, 100));
}

void CanvasView::stopPlaying()
{
    m_playTimer->stop();
    // Redraws only if a frame was showing, so a call while nothing plays costs no repaint.
    if (m_status.playingFrame()) {
        m_status.setPlayingFrame(std::nullopt);
        redraw();
    }
}

void CanvasView::togglePlay()
{
    if (m_status.playingFrame()) {
        stopPlaying();
        return;
    }
    if (m_model.frames.size() < 2)
        return;
    // Comes after the count check, so a picture with a single frame keeps its selection.
    m_model.dropSelection();
    playFrame(m_model.activeFrame());
}

void CanvasView::selectionDidChange()
{
    if (!std::holds_alternative<CanvasDrag::MoveFloating>(m_drag)
        && !std::holds_alternative<CanvasDrag::ResizeFloating>(m_drag))
        updateOverhang();

    if (!m_model.floating && !m_model.selection && !m_previewOutline)
        m_antsTimer->stop();
    else if (!m_antsTimer->isActive())
        m_antsTimer->start();

    syncObjectEditing();

    if (m_model.floating)
        m_status.setSelectionSize(m_model.floating->rect.size());
    else if (const std::optional<QSizeF> objects = selectedObjectsBounds())
        m_status.setSelectionSize(objects);
    else if (m_model.selection)
        m_status.setSelectionSize(m_model.selection->bounds.size());
    else
        m_status.setSelectionSize(std::nullopt);
    redraw();
}

void CanvasView::antsTick()
{
    m_antsPhase = std::fmod(m_antsPhase + 1, 8);
    std::optional<QPainterPath> outline = m_previewOutline;
    if (!outline && m_model.floating)
        outline = m_model.floating->placedOutline();
    if (!outline && m_model.selection)
        outline = m_model.selection->outline;
    if (!outline)
        return;
    // Repaints just the area around the outline, as this runs on every tick.
    redraw(dirtyRect(outline->boundingRect()));
}

void CanvasView::observeScrollFrame(CanvasScrollView *scrollView)
{
    if (!scrollView)
        return;
    // Deleting the old watcher also takes it off the widget it was installed on, so a second call
    // doesn't schedule each refit twice. A null scroll view returns earlier and leaves the old
    // watcher in place.
    delete m_scrollFrameWatcher.data();
    const QPointer<CanvasView> self(this);
    auto *watcher = new FrameChangeWatcher(this, [self] {
        if (self)
            self->scheduleRefit();
    });
    scrollView->installEventFilter(watcher);
    m_scrollFrameWatcher = watcher;
}

bool CanvasView::isBusy() const
{
    return isEditingText() || m_status.adjusting() || hasAttachedSheet() || !CanvasDrag::isNone(m_drag);
}

void CanvasView::resetForNewPicture()
{
    m_previewOutline.reset();
    m_status.setFitsWindow(true);
    m_fitsBothWays = false;
    fitToWindow(false);
    redraw();
    if (m_model.frames.size() > 1)
        togglePlay();
}

void CanvasView::retire()
{
    // Goes first, while the model and the settings are still connected to this view.
    commitText();
    stopPlaying();
    m_antsTimer->stop();
    m_sprayTimer->stop();
    m_settings->disconnect(this);
    m_status.disconnect(this);
    m_model.disconnect(this);
    delete m_scrollFrameWatcher.data();
    // A settings change queued before now would still restyle this view's objects and register
    // a step on the shared undo history.
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
    m_refitPending = false;
    m_settings->endObjectEditing(this);
    hide();
}
