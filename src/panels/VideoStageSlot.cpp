#include "panels/PanelSlots.h"

QWidget *makeVideoStage(const std::shared_ptr<VideoPlayback> &, const EditorActions &, QWidget *)
{
    return nullptr;
}
