// Viewer and edit modes.
#include "editor/EditorWindowController.h"

#include "canvas/CanvasView.h"
#include "platform/beep/SystemBeep.h"
#include "editor/status/EditorStatus.h"
#include "objects/ToolSettings.h"
#include "panels/LastOpened.h"
#include "viewer/FolderBrowser.h"

namespace {

const QString videoNote = QStringLiteral("Videos are for watching \u00B7 \u2191 \u2193 go to the other files");

bool isHandOrSelection(Tool tool)
{
    return tool == Tool::hand || isSelection(tool);
}

} // namespace

// Without a source URL there is nothing for the browser to open, and unsaved edits also keep the
// window out. setViewerMode(true) answers a refusal with a beep, before any state has changed.
bool EditorWindowController::canEnterViewer() const
{
    const ImageDocument *document = m_imageDocument;
    return document && document->sourceURL() && !document->isDocumentEdited();
}

void EditorWindowController::setViewerMode(bool viewing)
{
    ImageDocument *document = m_imageDocument;
    if (!document)
        return;
    ToolSettings &settings = *ToolSettings::shared();
    if (viewing) {
        const std::optional<QUrl> source = document->sourceURL();
        if (!canEnterViewer() || !source) {
            systemBeep();
            return;
        }
        m_status->setViewing(true);
        // Entering again keeps the tool from before the first time.
        if (settings.tool() != Tool::hand) {
            m_toolBeforeViewing = settings.tool();
            settings.setTool(Tool::hand);
        }
        m_browser->open(*source);
        rememberLastOpened(*source);
        if (m_canvasView)
            m_canvasView->setFocus();
        return;
    }

    if (document->video) {
        // A video has no edit mode.
        systemBeep();
        m_status->setNote(videoNote);
        return;
    }
    // A step's picture still opening goes with the browser that reads it.
    if (document->showsLook()) {
        document->abandonLook();
        showNewContent();
    }
    // Read before the flag is cleared below, since both tool choices further down depend on it.
    const bool wasWelcome = m_status->isWelcome();
    m_status->setViewing(false);
    m_status->setIsWelcome(false);
    m_status->setPlace(std::nullopt);
    setSubtitle(QString());
    m_browser->stop();
    // The remembered tool is used up even when it isn't restored, so a later exit can't bring back
    // a stale one. A brush held before viewing returns if the hand is still chosen; a tool picked
    // meanwhile stays.
    if (const std::optional<Tool> before = std::exchange(m_toolBeforeViewing, std::nullopt))
        if (settings.tool() == Tool::hand && !wasWelcome)
            settings.setTool(*before);
    // From the welcome state a hand or selection tool gives way to the brush, while a drawing tool
    // already picked stays.
    if (wasWelcome && isHandOrSelection(settings.tool()))
        settings.setTool(Tool::brush);
    if (m_canvasView)
        m_canvasView->setFocus();
}

// Does nothing once viewing is off, so further edits don't repeat the note.
void EditorWindowController::leaveViewerAfterEdit()
{
    if (!m_status->viewing())
        return;
    setViewerMode(false);
    m_status->setNote(ImageDocument::editModeNote());
}

void EditorWindowController::toolDidChange(Tool tool)
{
    if (m_isClosed || !m_status->isWelcome() || isHandOrSelection(tool))
        return;
    // The welcome flag is cleared in there before a tool is set, so a call back from that change
    // stops at the guard above.
    setViewerMode(false);
}
