#pragma once

#include "panels/EditorActions.h"

#include <memory>

class CanvasModel;
class EditorStatus;
class MetadataStore;
class QWidget;
class ToolSettings;
class VideoPlayback;

// The places of the workbench that other views fill. Each maker returns the view to put in its
// place, or null while that view does not exist yet (the place then stays empty). The
// workbench owns what a maker returns and deletes it when the place goes away.

// The docked tool deck and the one in the top peek, on the shared settings.
QWidget *makeToolDeck(ToolSettings &settings);

// The Info tab's page of the side panel, made when the tab is chosen.
QWidget *makeInfoTab(MetadataStore &metadata, ToolSettings &settings);

// The strip atop the canvas column (shown unless in Full View).
QWidget *makeStatusStrip(ToolSettings &settings, CanvasModel &model, EditorStatus &status, const EditorActions &actions);

// The stage of the video on show, centred over the canvas while the status holds a playback.
QWidget *makeVideoStage(const std::shared_ptr<VideoPlayback> &playback, const EditorActions &actions, QWidget *canvas);
