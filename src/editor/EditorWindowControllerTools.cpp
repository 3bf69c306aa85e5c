// The Tools, Colors and Object menus' commands: tools, sizes and styles, the colours, the
// editable objects' selection, arrangement and look, and the crop shape.
#include "editor/EditorWindowController.h"

#include "canvas/CanvasScrollView.h"
#include "canvas/CanvasView.h"
#include "controls/LMColorPicker.h"
#include "controls/Popover.h"
#include "editor/ActionPayload.h"
#include "model/CanvasModel.h"
#include "objects/ColorString.h"
#include "objects/ToolSettings.h"

// ---- Tools and styles ------------------------------------------------------------------------

void EditorWindowController::chooseTool(QAction *sender)
{
    // The item's text is the raw value of a tool. A missing text or an unknown name leaves the
    // current tool; the shape style, crop shape and back style commands work the same way.
    if (const std::optional<QString> name = ActionPayload::text(sender))
        if (const std::optional<Tool> tool = fromRawValue<Tool>(*name))
            ToolSettings::shared()->setTool(*tool);
}

void EditorWindowController::chooseSize(QAction *sender)
{
    // The tag is the size itself, not an index into a list, and goes to the setter as it stands.
    if (const std::optional<int> size = ActionPayload::tag(sender))
        ToolSettings::shared()->setSize(*size);
}

void EditorWindowController::chooseShapeStyle(QAction *sender)
{
    if (const std::optional<QString> name = ActionPayload::text(sender))
        if (const std::optional<ShapeStyle> style = fromRawValue<ShapeStyle>(*name))
            ToolSettings::shared()->setStyle(*style);
}

void EditorWindowController::chooseCropShape(QAction *sender)
{
    if (const std::optional<QString> name = ActionPayload::text(sender))
        if (const std::optional<CropShape> shape = fromRawValue<CropShape>(*name))
            ToolSettings::shared()->setCropShape(*shape);
}

// ---- Colours ---------------------------------------------------------------------------------

void EditorWindowController::chooseLeftColor(QAction *sender)
{
    // The setter stores the colour under LMLeftColor.
    if (const std::optional<QString> text = ActionPayload::text(sender))
        if (const std::optional<QColor> color = colorFromHex(*text))
            ToolSettings::shared()->setPrimary(*color);
}

void EditorWindowController::chooseRightColor(QAction *sender)
{
    // Right is the secondary colour, as left is the primary. Text that does not parse as a colour
    // changes nothing.
    if (const std::optional<QString> text = ActionPayload::text(sender))
        if (const std::optional<QColor> color = colorFromHex(*text))
            ToolSettings::shared()->setSecondary(*color);
}

void EditorWindowController::pickLeftColor(QAction *)
{
    showColorPopover(ColorTarget::left);
}

void EditorWindowController::pickRightColor(QAction *)
{
    showColorPopover(ColorTarget::right);
}

void EditorWindowController::pickBackColor(QAction *)
{
    showColorPopover(ColorTarget::back);
}

void EditorWindowController::showColorPopover(ColorTarget target)
{
    CanvasScrollView *scroll = m_scrollView;
    // The popover is anchored to the scroll view, so without one there is nowhere to show it.
    if (!scroll)
        return;
    // The old popover is closed before its pointer is overwritten below. This keeps one colour
    // popover per window, also when another target is picked while one is open.
    if (Popover *open = m_colorPopover)
        open->close();
    ToolSettings *settings = ToolSettings::shared();
    // Below a 1 × 1 rectangle at the middle of the scroll view; the picker writes the colour.
    const QRect middle(scroll->width() / 2, scroll->height() / 2, 1, 1);
    // In a view of 800 × 600 the anchor is at 400, 300. The picker is built by the function passed
    // in, which copies the target and the settings pointer and so does not depend on this method's
    // locals.
    m_colorPopover = Popover::open(*scroll, middle, Popover::Side::bottom,
                                   [settings, target] { return new LMColorPicker(*settings, target); });
}

Popover *EditorWindowController::colorPopover() const
{
    // Gives what showColorPopover last stored, without opening anything.
    return m_colorPopover;
}

void EditorWindowController::swapColors(QAction *)
{
    ToolSettings::shared()->swapColors();
}

void EditorWindowController::resetColors(QAction *)
{
    ToolSettings::shared()->resetColors();
}

void EditorWindowController::saveLeftColor(QAction *)
{
    ToolSettings &settings = *ToolSettings::shared();
    // Adds the current primary colour to the custom ones; the primary colour itself does not
    // change.
    settings.addCustomColor(settings.primary());
}

// ---- Editable objects ------------------------------------------------------------------------

void EditorWindowController::selectAllObjects(QAction *)
{
    ImageDocument *document = m_imageDocument;
    if (!document)
        return;
    CanvasModel &model = *document->canvas();
    // Text still being typed has to become an object before the identifiers are collected, or it
    // would be left out of the selection.
    if (m_canvasView)
        m_canvasView->commitText();
    model.deselect();
    // The pixel selection is cleared and the Move tool chosen before the objects are selected, so
    // neither change can disturb the new selection.
    ToolSettings::shared()->setTool(Tool::move);
    QList<QUuid> ids;
    // Only the active layer is searched; objects on other layers stay unselected.
    for (const MarkObject &object : model.activeLayer().objects)
        ids.append(object.id);
    // On a layer without objects the selection stays cleared and the Move tool stays chosen.
    if (!ids.isEmpty())
        model.selectObjects(ids);
}

void EditorWindowController::alignObjects(QAction *sender)
{
    const std::optional<int> tag = ActionPayload::tag(sender);
    ImageDocument *document = m_imageDocument;
    if (!tag || !document)
        return;
    // A tag that stands for no alignment is ignored.
    if (const std::optional<ObjectAlignment> alignment = objectAlignmentFromRawValue(*tag))
        document->canvas()->alignObjects(*alignment);
}

void EditorWindowController::spaceObjects(QAction *sender)
{
    const std::optional<int> tag = ActionPayload::tag(sender);
    ImageDocument *document = m_imageDocument;
    if (!tag || !document)
        return;
    // 0 across; every other tag down.
    document->canvas()->spaceObjects(*tag == 0);
}

void EditorWindowController::orderObjects(QAction *sender)
{
    const std::optional<int> tag = ActionPayload::tag(sender);
    ImageDocument *document = m_imageDocument;
    // The cast below accepts any number, so the range is tested here: 0 to 3 go through, while -1
    // or 4 do nothing.
    if (!tag || !document || *tag < 0 || *tag > 3)
        return;
    document->canvas()->order(static_cast<CanvasModel::Order>(*tag));
}

void EditorWindowController::toggleShadow(QAction *)
{
    ToolSettings &settings = *ToolSettings::shared();
    // Flips the value through its setter alone, without flipSettingAndSave, which the other
    // toggles use.
    settings.setHasShadow(!settings.hasShadow());
}

void EditorWindowController::chooseBackStyle(QAction *sender)
{
    if (const std::optional<QString> name = ActionPayload::text(sender))
        if (const std::optional<BackStyle> style = fromRawValue<BackStyle>(*name))
            ToolSettings::shared()->setBackStyle(*style);
}

void EditorWindowController::copyStyle(QAction *)
{
    // With nothing selected the copied style empties, so Paste Style has nothing to paste.
    ImageDocument *document = m_imageDocument;
    // Without a document the style copied earlier is kept.
    if (document)
        ToolSettings::shared()->setCopiedStyle(document->canvas()->selectedObject());
}

void EditorWindowController::pasteStyle(QAction *)
{
    ImageDocument *document = m_imageDocument;
    // The style sits in the shared settings and not in the document, so one copied in one window
    // can be pasted in another.
    const std::optional<MarkObject> style = ToolSettings::shared()->copiedStyle();
    if (document && style)
        document->canvas()->pasteStyle(*style);
}
