#include "canvas/CanvasView.h"

#include "canvas/CanvasResizeOverlay.h"
#include "canvas/CanvasScrollView.h"
#include "canvas/CenteringClipView.h"
#include "canvas/EditorWindow.h"
#include "editor/status/EditorStatus.h"
#include "model/CanvasModel.h"
#include "objects/ObjectPictures.h"
#include "objects/ToolSettings.h"
#include "platform/Rounding.h"

#include <QMouseEvent>
#include <QTimer>

CanvasView::CanvasView(CanvasModel &model, EditorStatus &status)
    : QWidget(nullptr),
      m_model(model),
      m_status(status),
      m_settings(ToolSettings::shared()),
      m_pad(status.focused() ? 20 : 40),
      m_antsTimer(new QTimer(this)),
      m_sprayTimer(new QTimer(this)),
      m_playTimer(new QTimer(this)),
      m_resizeOverlay(new CanvasResizeOverlay(this))
{
    setFocusPolicy(Qt::ClickFocus);
    // Right presses stay mouse events: the right button paints with some tools.
    setContextMenuPolicy(Qt::PreventContextMenu);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAutoFillBackground(false);
    m_resizeOverlay->hide();

    m_antsTimer->setInterval(120);
    connect(m_antsTimer, &QTimer::timeout, this, &CanvasView::antsTick);
    m_sprayTimer->setInterval(25);
    m_sprayTimer->setTimerType(Qt::PreciseTimer);
    connect(m_sprayTimer, &QTimer::timeout, m_sprayTimer, [self = QPointer<CanvasView>(this)] { sprayTick(self); });
    m_playTimer->setSingleShot(true);
    m_playTimer->setTimerType(Qt::PreciseTimer);
    connect(m_playTimer, &QTimer::timeout, this, [this] { playFrame(m_nextFrame); });
    // A paint goes without a picture object's picture until its decode is in.
    connect(&ObjectPictures::shared(), &ObjectPictures::arrived, this, qOverload<>(&QWidget::update));

    updateFrameSize();
    installModelCallbacks();
    observe();
    selectionDidChange();
}

CanvasView::~CanvasView()
{
    // Text being typed is kept (a text being typed again is out of its layer meanwhile).
    commitText();
    m_antsTimer->stop();
    m_sprayTimer->stop();
    m_playTimer->stop();
    // Settings left showing this view's object would keep its tool as the active one.
    m_settings->endObjectEditing(this);
    delete m_resizeOverlay.data();
}

void CanvasView::installModelCallbacks()
{
    const QPointer<CanvasView> self(this);
    m_model.onDisplay = [self](std::optional<QRectF> rect) {
        if (!self)
            return;
        if (rect)
            self->redraw(self->dirtyRect(*rect));
        else
            self->redraw();
    };
    m_model.onSizeChange = [self] {
        if (!self)
            return;
        self->updateFrameSize();
        self->scheduleRefit();
        if (self->m_cropRect)
            self->resetCropRect();
    };
    m_model.onSelectionChange = [self] {
        if (self)
            self->selectionDidChange();
    };
    m_model.onSettle = settleText(false);
}

void CanvasView::observe()
{
    // Each change reaches the view one turn later, when the assignment is complete; every
    // assignment queues its own call, and a destroyed view gets none.
    connect(m_settings, &ToolSettings::toolChanged, this, &CanvasView::toolDidChange, Qt::QueuedConnection);
    connect(&m_status, &EditorStatus::focusedChanged, this, &CanvasView::focusDidChange, Qt::QueuedConnection);
    connect(m_settings, &ToolSettings::cropShapeChanged, this, &CanvasView::cropShapeDidChange,
            Qt::QueuedConnection);
    connect(m_settings, &ToolSettings::zoomToFitChanged, this, &CanvasView::scheduleRefit, Qt::QueuedConnection);
    connect(m_settings, &ToolSettings::shrinkToFitChanged, this, &CanvasView::scheduleRefit, Qt::QueuedConnection);
    connect(m_settings, &ToolSettings::changed, this, &CanvasView::settingsDidChange, Qt::QueuedConnection);
}

// ---- Where the view sits -----------------------------------------------------------------

CenteringClipView *CanvasView::clipView() const
{
    auto *clip = qobject_cast<CenteringClipView *>(parentWidget());
    return clip && clip->documentView() == this ? clip : nullptr;
}

CanvasScrollView *CanvasView::scrollView() const
{
    CenteringClipView *clip = clipView();
    return clip ? qobject_cast<CanvasScrollView *>(clip->parentWidget()) : nullptr;
}

bool CanvasView::isInWindow() const
{
    const QWidget *top = window();
    return top != this && top->isVisible();
}

QWidget *CanvasView::hostWindow() const
{
    return isInWindow() ? EditorWindow::of(this) : nullptr;
}

bool CanvasView::hasAttachedSheet() const
{
    return EditorWindow::hasAttachedSheet(hostWindow());
}

// ---- Redrawing -----------------------------------------------------------------------------

void CanvasView::redraw()
{
    update();
}

void CanvasView::redraw(const QRectF &viewRect)
{
    if (const std::optional<QRect> r = Rounding::integralRect(viewFlip().toWidget(viewRect)))
        update(*r);
    else
        update();
}

// ---- Wiring --------------------------------------------------------------------------------

void CanvasView::toolDidChange()
{
    commitText();
    if (m_settings->tool() != Tool::move)
        m_model.setSelectedObjectID(std::nullopt);
    updateCropRectForTool();
    updateCursor();
    redraw();
}

void CanvasView::focusDidChange(bool focused)
{
    m_pad = focused ? 20 : 40;
    updateFrameSize();
    scheduleRefit();
}

void CanvasView::cropShapeDidChange()
{
    const std::optional<double> aspect = cropAspect();
    if (!m_cropRect || !aspect)
        return;
    setCropRect(fittedRect(m_cropRect->center(), *aspect, QRectF(0, 0, m_model.width, m_model.height)));
}

void CanvasView::settingsDidChange()
{
    // Only a few settings show on the canvas; a drag's previews take the others (the paint
    // colour, say) when they are made at each of its events. A change of those others, like the
    // colour an eyedropper drag picks at every event, would only repaint the same picture.
    const CanvasSettingsLook look = CanvasSettingsLook::of(*m_settings);
    if (look != m_drawnLook) {
        m_drawnLook = look;
        redraw();
    }
    restyleSelectedObjects();
    styleTextEditor();
}

void CanvasView::restyleSelectedObjects()
{
    // Only when the settings show this view's object.
    const std::optional<MarkObject> selected = m_model.selectedObject();
    if (!selected || m_settings->objectOwner() != this)
        return;
    const MarkObject restyled = m_settings->restyle(*selected);
    if (m_shownObject && restyled == *m_shownObject)
        return;  // the change did not touch the object's style
    const MarkObject previous = m_shownObject.value_or(*selected);
    m_shownObject = restyled;
    const QList<MarkObject> current = m_model.selectedObjects();
    QList<MarkObject> edited;
    edited.reserve(current.size());
    for (const MarkObject &object : current)
        edited.append(object.id == selected->id ? restyled : object.applyingStyleChange(previous, restyled));
    if (edited == current)
        return;
    m_model.editObjects(edited);
    m_status.setSelectionSize(selectedObjectsBounds());
}

