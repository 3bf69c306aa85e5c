// The keys no menu took: video and browse keys first, then playback and the adjust card, then
// the canvas's own table (commit, step back, delete, Full View, the Space pan, nudges) and the
// character keys that choose tools, swap or reset the colours and change the tool size.
#include "canvas/CanvasView.h"

#include "editor/status/EditorStatus.h"
#include "model/CanvasModel.h"
#include "objects/ColorString.h"
#include "objects/ToolSettings.h"

#include <QFocusEvent>
#include <QKeyEvent>

namespace {

// Control, Alt and Meta make a key a command; Shift, the keypad flag and AltGr's group
// switch do not.
bool hasCommandModifier(Qt::KeyboardModifiers modifiers)
{
    return modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

bool isTab(int key)
{
    return key == Qt::Key_Tab || key == Qt::Key_Backtab;
}

} // namespace

void CanvasView::keyPressEvent(QKeyEvent *event)
{
    handleKeyDown(*event);
}

void CanvasView::keyReleaseEvent(QKeyEvent *event)
{
    handleKeyUp(*event);
}

bool CanvasView::focusNextPrevChild(bool)
{
    // Tab and Shift+Tab are the canvas's own keys (Full View), not a move of the focus.
    return false;
}

void CanvasView::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    // The Space release goes to whoever has the focus: without this the hand would stay on.
    if (m_spaceDown)
        setSpaceDown(false);
}

void CanvasView::setSpaceDown(bool down)
{
    m_spaceDown = down;
    updateCursor();
    redraw();
}

void CanvasView::closePeeksAnimated()
{
    m_status.closePeeks(Animation::easeIn(0.15));
}

void CanvasView::handleKeyDown(QKeyEvent &event)
{
    const int key = event.key();
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    const bool plain = !hasCommandModifier(modifiers);
    const bool plainNoShift = plain && !(modifiers & Qt::ShiftModifier);
    event.accept();

    if (m_status.video()) {
        if (plain && onVideoKey && onVideoKey(key))
            return;
        if (plainNoShift && browseKey(key))
            return;
        if (key == Qt::Key_Escape) {
            if (m_status.toolPeek || m_status.sidePeek)
                closePeeksAnimated();
            else if (onGoBack)
                onGoBack();
        } else if (isTab(key)) {
            m_status.setFocused(!m_status.focused());
        } else {
            event.ignore();
        }
        return;
    }

    if (plainNoShift && browseKey(key))
        return;
    // A picture still opening takes no key that edits it.
    if (m_model.layerPending()) {
        if (isTab(key))
            m_status.setFocused(!m_status.focused());
        else
            event.ignore();
        return;
    }
    if (m_status.playingFrame()) {
        stopPlaying();
        return;
    }
    if (m_status.adjusting())
        return;

    const double step = modifiers & Qt::ShiftModifier ? 10 : 1;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_cropRect)
            applyCrop();
        else
            m_model.dropSelection();
        return;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        m_status.setFocused(!m_status.focused());
        return;
    case Qt::Key_Space:
        if (!m_spaceDown)
            setSpaceDown(true);
        return;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        m_model.deleteSelection(QStringLiteral("Delete"));
        return;
    case Qt::Key_Escape:
        stepBack();
        return;
    case Qt::Key_Left:
        nudge(-step, 0);
        return;
    case Qt::Key_Right:
        nudge(step, 0);
        return;
    case Qt::Key_Down:
        nudge(0, -step);
        return;
    case Qt::Key_Up:
        nudge(0, step);
        return;
    default:
        break;
    }
    if (!characterKey(event))
        event.ignore();
}

void CanvasView::handleKeyUp(QKeyEvent &event)
{
    if (event.key() != Qt::Key_Space) {
        event.ignore();
        return;
    }
    // X11 repeats a held key as release and press pairs; only the real release ends the pan.
    if (!event.isAutoRepeat() && m_spaceDown)
        setSpaceDown(false);
}

void CanvasView::stepBack()
{
    if (m_status.toolPeek || m_status.sidePeek) {
        closePeeksAnimated();
    } else if (m_cropRect) {
        resetCropRect();
        redraw();
    } else if (m_model.selectedObjectID()) {
        m_model.setSelectedObjectID(std::nullopt);
    } else if (m_model.selection || m_model.floating) {
        m_model.deselect();
    } else if (!onGoBack || !onGoBack()) {
        m_model.deselect();
    }
}

bool CanvasView::characterKey(const QKeyEvent &event)
{
    if (hasCommandModifier(event.modifiers()))
        return false;
    const QString text = event.text().toLower();
    if (text.isEmpty())
        return false;
    const QChar c = text.front();
    ToolSettings &settings = *m_settings;
    if (c == u'x') {
        settings.swapColors();
    } else if (c == u'd') {
        settings.resetColors();
    } else if (c == u'0') {
        settings.setPrimary(transparentColor());
    } else if (c == u'[') {
        const double size = settings.size();
        settings.setSize(size - (size > 10 ? 2 : 1));
        redraw();
    } else if (c == u']') {
        const double size = settings.size();
        settings.setSize(size + (size >= 10 ? 2 : 1));
        redraw();
    } else {
        for (const Tool tool : allCases<Tool>()) {
            if (shortcut(tool) == QString(c)) {
                settings.setTool(tool);
                return true;
            }
        }
        return false;
    }
    return true;
}

void CanvasView::nudge(double dx, double dy)
{
    if (m_cropRect) {
        const QRectF moved = m_cropRect->translated(dx, dy);
        // Only a frame that stays wholly inside the picture moves.
        if (moved.left() >= 0 && moved.top() >= 0 && moved.right() <= m_model.width && moved.bottom() <= m_model.height
            && moved != *m_cropRect) {
            setCropRect(moved);
            redraw();
        }
        return;
    }
    const QList<MarkObject> selected = m_model.selectedObjects();
    if (!selected.isEmpty()) {
        QList<MarkObject> moved;
        moved.reserve(selected.size());
        for (const MarkObject &object : selected)
            moved.append(object.offsetBy(dx, dy));
        m_model.editObjects(moved);
        return;
    }
    if (!m_model.selection && !m_model.floating && m_settings->tool() != Tool::move)
        return;
    const CanvasSnapshot before = m_model.snapshot();
    if (!m_model.floating)
        m_model.liftSelection(false);
    if (!m_model.floating)
        return;  // nothing could be lifted (a hidden layer)
    m_model.floating->rect.translate(dx, dy);
    m_model.registerUndo(before, QStringLiteral("Nudge"), false);
    m_model.bumpLayersRevision();
    m_model.display();
    // Nudged past an edge, the part outside shows at once.
    updateOverhang();
}
