// Typing on the canvas: the inline editor opened for a new text or on an existing text or
// speech bubble, what its text becomes when it closes, and the Text and Speech Bubble tools.
#include "canvas/CanvasView.h"

#include "canvas/CanvasTextView.h"
#include "canvas/DragGeometry.h"
#include "canvas/FlippedView.h"
#include "editor/status/EditorStatus.h"
#include "model/CanvasModel.h"
#include "objects/ColorString.h"
#include "objects/TextEngine.h"
#include "objects/ToolSettings.h"
#include "platform/Rounding.h"

#include <QResizeEvent>

#include <algorithm>
#include <cmath>

using DragGeometry::rectFrom;
using DragGeometry::rounded;
using DragGeometry::squared;

namespace {

// An object's hit region: its area grown by `margin`, with its backing.
QPainterPath hitRegion(const MarkObject &object, double margin)
{
    QPainterPath region = object.area(margin);
    if (const std::optional<QPainterPath> backing = object.backingPath())
        region.addPath(*backing);
    region.setFillRule(Qt::WindingFill);
    return region;
}

int indexOf(const QList<MarkObject> &objects, const QUuid &id)
{
    for (int i = 0; i < objects.size(); ++i)
        if (objects[i].id == id)
            return i;
    return -1;
}

} // namespace

bool CanvasView::isEditingText() const
{
    return m_textEditor != nullptr;
}

CanvasTextView *CanvasView::textEditor() const
{
    return m_textEditor.data();
}

std::function<void()> CanvasView::settleText(bool cancel)
{
    return [self = QPointer<CanvasView>(this), cancel] {
        if (self)
            self->commitText(cancel);
    };
}

void CanvasView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_textHost)
        m_textHost->setGeometry(rect());
}

// ---- Opening --------------------------------------------------------------------------------

void CanvasView::openTextEditor(std::optional<double> width, QPointF p)
{
    auto *host = new FlippedView(this);
    host->setGeometry(rect());
    m_textOrigin = rounded(p);
    auto *editor = new CanvasTextView(host);
    // Placed on whole pixels; the fraction left over moves the text inside it.
    const QPointF at = widgetPoint(viewPoint(m_textOrigin));
    const QPointF corner(std::floor(at.x()), std::floor(at.y()));
    editor->move(int(corner.x()), int(corner.y()));
    editor->setZoom(m_zoom, at - corner);
    editor->setWrapWidth(width);
    m_textHost = host;
    m_textEditor = editor;
    styleTextEditor();
    editor->onCommit = settleText(false);
    editor->onCancel = settleText(true);
    host->show();
    editor->show();
    editor->setFocus(Qt::OtherFocusReason);
}

void CanvasView::styleTextEditor()
{
    if (!m_textEditor)
        return;
    m_textColor = m_useSecondary ? m_settings->secondary() : m_settings->textColor();
    const FontSpec font = m_settings->font();
    // The widget's font is the text's size on screen (points at the widget's resolution); the
    // text itself is laid out in canvas units.
    const double onScreen = font.size * m_zoom * 72.0 / std::max(logicalDpiY(), 1);
    m_textEditor->setTextFont(TextEngine::familyFont(font.family, font.size, font.bold, font.italic),
                              TextEngine::familyFont(font.family, onScreen, font.bold, font.italic));
    // A fully transparent colour (which erases) is typed in grey.
    m_textEditor->setTextColor(m_textColor.alphaF() == 0 ? QColor(128, 128, 128) : m_textColor);
}

void CanvasView::beginTextEditing(const MarkObject &object)
{
    Layer &layer = m_model.activeLayer();
    const int index = int(layer.objects.indexOf(object));
    if (index < 0)
        return;
    const CanvasSnapshot before = m_model.snapshot();
    // The settings take the object's font, colours and styles, and stay bound to nothing.
    m_settings->beginObjectEditing(object, 1, this);
    m_settings->endObjectEditing(this);
    m_model.setSelectedObjectID(std::nullopt);
    m_useSecondary = false;
    if (object.tool == Tool::bubble) {
        // The bubble stays drawn, without its words, while they are typed.
        layer.objects[index].text.clear();
        layer.objectsDidChange();
        const QRectF words = object.bubbleTextRect();
        openTextEditor(words.width(), QPointF(words.left(), words.bottom()));
    } else {
        layer.objects.removeAt(index);
        layer.objectsDidChange();
        openTextEditor(std::nullopt, object.a);
    }
    m_retyping = Retyping{index, object, before};
    m_textEditor->setText(object.text);
    m_textEditor->selectAll();
    redraw();
}

// ---- Closing --------------------------------------------------------------------------------

void CanvasView::commitText(bool cancel)
{
    if (!m_textEditor)
        return;
    const QString text = m_textEditor->text();
    // Gone before anything else runs, so a settle further down finds no editor. The key or press
    // that ends the editing may still be in their event handlers: they are deleted later.
    m_textEditor->onCommit = nullptr;
    m_textEditor->onCancel = nullptr;
    QPointer<FlippedView> host = std::exchange(m_textHost, nullptr);
    m_textEditor = nullptr;
    if (isInWindow())
        setFocus(Qt::OtherFocusReason);
    if (host) {
        host->hide();
        host->deleteLater();
    }
    scheduleRefit();
    keepText(text, std::exchange(m_retyping, std::nullopt), cancel);
}

void CanvasView::keepText(const QString &text, std::optional<Retyping> retyping, bool cancel)
{
    const bool empty = text.trimmed().isEmpty();  // the only place the text is trimmed
    MarkObject typed;
    typed.tool = Tool::text;
    typed.a = typed.b = m_textOrigin;
    typed.left = hexString(m_textColor);
    typed.right = hexString(m_settings->secondary());
    typed.size = 1;
    typed.style = ShapeStyle::outline;
    typed.dashed = false;
    typed.antialias = m_settings->antialias();
    typed.text = text;
    typed.font = m_settings->font();
    typed.number = 1;
    typed.ink = hexString(m_textColor);
    typed = m_settings->styleNewObject(typed);
    Layer &layer = m_model.activeLayer();

    if (retyping && retyping->original.tool == Tool::bubble) {
        const int index = indexOf(layer.objects, retyping->original.id);
        if (index < 0)
            return;
        MarkObject bubble = retyping->original;
        if (!cancel) {
            bubble.text = empty ? QString() : text;
            bubble.font = m_settings->font();
            if (m_textColor.alphaF() > 0)
                bubble.ink = hexString(m_textColor);
            bubble = bubble.fittingBubbleText();
            // Grown below the picture: up by the overflow, as far as the room above allows.
            const QRectF box = bubble.rect();
            const double shift = std::min(m_model.height - box.bottom(), -box.top());
            if (shift > 0) {
                bubble.a.ry() += shift;
                bubble.b.ry() += shift;
            }
        }
        layer.objects[index] = bubble;
        layer.objectsDidChange();
        m_model.display();
        if (bubble != retyping->original) {
            m_model.registerUndo(retyping->before, QStringLiteral("Edit Speech Bubble"), false);
            m_model.refreshAfterEdit();
        }
        return;
    }

    if (retyping) {
        typed.id = retyping->original.id;
        typed.right = retyping->original.right;
        if (m_textColor.alphaF() == 0) {
            // The text keeps its own colour.
            typed.left = retyping->original.left;
            typed.ink = retyping->original.ink;
        }
        const qsizetype at = std::min<qsizetype>(retyping->index, layer.objects.size());
        if (cancel || typed == retyping->original) {
            layer.objects.insert(at, retyping->original);
            layer.objectsDidChange();
            m_model.display();
            return;
        }
        if (!empty) {
            layer.objects.insert(at, typed);
            layer.objectsDidChange();
        }
        m_model.registerUndo(retyping->before, QStringLiteral("Edit Text"), false);
        m_model.refreshAfterEdit();
        return;
    }

    if (cancel || empty)
        return;
    if (!(m_textColor.alphaF() > 0)) {
        // A fully transparent colour erases the text's shape.
        typed.left = QStringLiteral("#000000");
        typed.ink = QStringLiteral("#000000");
        const CanvasSnapshot before = m_model.snapshot();
        layer.bakeObjectsTouching(hitRegion(typed, 0));
        eraseObjectShape(layer, typed);
        layer.pixelsDidChange();
        m_model.registerUndo(before, QStringLiteral("Text"), false);
        m_model.refreshAfterEdit();
        return;
    }
    placeObject(typed);
}

// ---- The Text and Speech Bubble tools --------------------------------------------------------

void CanvasView::startText(QPointF p)
{
    m_model.dropSelection();
    const double margin = std::max(5 / m_zoom, 2.0);
    const Layer &layer = m_model.activeLayer();
    if (layer.visible)
        for (qsizetype i = layer.objects.size() - 1; i >= 0; --i) {
            const MarkObject &object = layer.objects[i];
            if (object.tool == Tool::text && hitRegion(object, margin).contains(p)) {
                beginTextEditing(MarkObject(object));
                return;
            }
        }
    openTextEditor(std::nullopt, p);
}

void CanvasView::startBubble(QPointF p)
{
    m_model.dropSelection();
    const Layer &layer = m_model.activeLayer();
    if (layer.visible)
        for (qsizetype i = layer.objects.size() - 1; i >= 0; --i) {
            const MarkObject &object = layer.objects[i];
            if (object.tool != Tool::bubble)
                continue;
            QPainterPath area = object.area(0);  // no margin: bubbles take no backing
            area.setFillRule(Qt::WindingFill);
            if (area.contains(p)) {
                beginTextEditing(MarkObject(object));
                return;
            }
        }
    m_drag = CanvasDrag::Bubble{rounded(p)};
}

void CanvasView::advance(const CanvasDrag::Bubble &state, QPointF p, Qt::KeyboardModifiers modifiers)
{
    QPointF d = rounded(p) - state.start;
    if (modifiers & Qt::ShiftModifier)
        d = squared(d);
    const QRectF r = rectFrom(state.start, d);  // free of the picture's edges
    QPainterPath outline;
    outline.addRect(r);
    setPreviewOutline(outline);
    m_status.setSelectionSize(r.size());
}

void CanvasView::finish(const CanvasDrag::Bubble &state)
{
    QRectF rect = m_previewOutline ? m_previewOutline->boundingRect() : QRectF();
    releaseOutline();
    if (rect.isNull() || rect.width() < 12 || rect.height() < 12) {
        // A click: the font's default bubble hangs from the click point.
        const double size = m_settings->fontSize();
        const double width = Rounding::roundHalfAway(8 * size);
        const double height = Rounding::roundHalfAway(3 * size);
        rect = QRectF(state.start.x(), state.start.y() - height, width, height);
    }
    const MarkObject bubble = m_settings->makeBubble(paintColor(), otherColor(), rect);
    placeObject(bubble);
    beginTextEditing(bubble);
    updateOverhang();
}
