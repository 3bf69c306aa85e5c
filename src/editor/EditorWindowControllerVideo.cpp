// Video control in the editor window.
#include "editor/EditorWindowController.h"

void EditorWindowController::setUpVideo() {}

void EditorWindowController::stopVideo() {}
