#include "panels/PanelSlots.h"

#include "canvas/CanvasScrollView.h"
#include "canvas/CanvasView.h"
#include "panels/CanvasHost.h"
#include "viewer/stage/VideoStage.h"

QWidget *makeVideoStage(const std::shared_ptr<VideoPlayback> &playback, const EditorActions &actions, QWidget *canvas)
{
    if (!playback)
        return nullptr;
    // Wheel events go to the canvas view itself, which browses in viewer mode.
    QWidget *view = nullptr;
    if (auto *host = qobject_cast<CanvasHost *>(canvas); host && host->scrollView())
        view = host->scrollView()->documentView();
    return new VideoStage(playback, actions.editFrame, view, actions.videoMenu);
}
