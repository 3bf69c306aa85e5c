// The Layer menu's commands and the Animation submenu's frame commands.
#include "editor/EditorWindowController.h"

#include "canvas/CanvasView.h"
#include "editor/SettingToggles.h"
#include "editor/status/EditorStatus.h"
#include "model/CanvasModel.h"
#include "objects/ToolSettings.h"

// ---- Layers ----------------------------------------------------------------------------------

void EditorWindowController::newLayer(QAction *)
{
    // Without a document the command does nothing. The pointer is read once into a local, so the
    // test and the call use the same document.
    if (ImageDocument *document = m_imageDocument)
        document->canvas()->newLayer();
}

void EditorWindowController::duplicateLayer(QAction *)
{
    if (ImageDocument *document = m_imageDocument)
        document->canvas()->duplicateLayer();
}

// Asks nothing before deleting and sets no rule about a last layer; what happens then is up to the
// model.
void EditorWindowController::deleteLayer(QAction *)
{
    if (ImageDocument *document = m_imageDocument)
        document->canvas()->deleteLayer();
}

void EditorWindowController::combineDown(QAction *sender)
{
    // While a video shows, the item is Edit This Frame.
    if (m_status->video()) {
        // The command is passed on under its other name with the same sender. The return after it
        // keeps one click from also combining layers.
        perform(QStringLiteral("editThisFrame"), sender);
        return;
    }
    // The model is asked first, so a shortcut pressed when nothing can be combined does nothing.
    if (ImageDocument *document = m_imageDocument; document && document->canvas()->canCombineDown())
        document->canvas()->combineDown();
}

void EditorWindowController::combineSelected(QAction *)
{
    if (ImageDocument *document = m_imageDocument) {
        CanvasModel &model = *document->canvas();
        // The checked layers decide what is combined, not the active one. The string is the name
        // given to the action.
        model.combineLayers(model.checkedLayerIndices(), QStringLiteral("Combine Selected"));
    }
}

void EditorWindowController::combineVisible(QAction *)
{
    if (ImageDocument *document = m_imageDocument)
        document->canvas()->combineVisible();
}

void EditorWindowController::combineAll(QAction *)
{
    if (ImageDocument *document = m_imageDocument)
        document->canvas()->combineAll();
}

void EditorWindowController::combineEveryFrame(QAction *)
{
    if (ImageDocument *document = m_imageDocument)
        document->canvas()->combineEveryFrame();
}

void EditorWindowController::layerUp(QAction *)
{
    // The flag is the direction: true moves the layer up, false in layerDown moves it down.
    if (ImageDocument *document = m_imageDocument)
        document->canvas()->moveLayer(true);
}

void EditorWindowController::layerDown(QAction *)
{
    if (ImageDocument *document = m_imageDocument)
        document->canvas()->moveLayer(false);
}

void EditorWindowController::bakeObjects(QAction *)
{
    // The document is tested before the text is touched, so without one the text being typed stays
    // uncommitted.
    ImageDocument *document = m_imageDocument;
    if (!document)
        return;
    // The text being typed becomes an object first, so it is baked too.
    if (m_canvasView)
        m_canvasView->commitText();
    document->canvas()->turnObjectsIntoPixels();
}

void EditorWindowController::toggleKeepObjects(QAction *)
{
    // The getter and setter go in as a pair, so the new value is worked out from the current one;
    // the string is the key it is saved under.
    flipSettingAndSave(*ToolSettings::shared(), {&ToolSettings::keepsObjects, &ToolSettings::setKeepsObjects},
                       QStringLiteral("LMKeepsObjects"));
}

// ---- Frames ----------------------------------------------------------------------------------

void EditorWindowController::togglePlay(QAction *)
{
    // Playing belongs to the canvas view and not to the model, so this command needs the view and
    // does not look at the document.
    if (m_canvasView)
        m_canvasView->togglePlay();
}

void EditorWindowController::newFrame(QAction *)
{
    ImageDocument *document = m_imageDocument;
    if (!document)
        return;
    // This flag is the one difference between the two commands that add a frame: false here, true
    // in duplicateFrame.
    document->canvas()->addFrame(false);
    // Brings the new frame into sight: showDrawerTab opens the side panel, or makes it peek while
    // the panels are hidden. It comes after the document test, so the panel does not open for a
    // command that did nothing.
    showDrawerTab(DrawerTab::frames);
}

void EditorWindowController::duplicateFrame(QAction *)
{
    ImageDocument *document = m_imageDocument;
    if (!document)
        return;
    document->canvas()->addFrame(true);
    showDrawerTab(DrawerTab::frames);
}

void EditorWindowController::deleteFrame(QAction *)
{
    // Unlike adding a frame, deleting one leaves the side panel as it is.
    if (ImageDocument *document = m_imageDocument)
        document->canvas()->deleteFrame();
}

void EditorWindowController::toggleOnionSkin(QAction *)
{
    // A setting shared through ToolSettings, not a property of the document, so it can be flipped
    // with no document open.
    flipSettingAndSave(*ToolSettings::shared(), {&ToolSettings::onionSkin, &ToolSettings::setOnionSkin},
                       QStringLiteral("LMOnionSkin"));
}

// Both wrap around and register no step.
void EditorWindowController::nextFrame(QAction *)
{
    if (ImageDocument *document = m_imageDocument)
        document->canvas()->selectNextFrame();
}

void EditorWindowController::previousFrame(QAction *)
{
    if (ImageDocument *document = m_imageDocument)
        document->canvas()->selectPreviousFrame();
}
