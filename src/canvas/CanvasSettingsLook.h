#pragma once

#include "objects/CropShape.h"
#include "objects/Tool.h"
#include "objects/ToolSettings.h"

// The tool settings a resting canvas draws from: the hovered tool's outline (its tool and size),
// the onion skin, the pixel grid and the crop frame's shape. A change of anything else, such as
// the paint colour an eyedropper drag picks at every event, leaves the drawn canvas as it is.
struct CanvasSettingsLook {
    Tool tool = Tool::pencil;
    double size = 0;
    bool onionSkin = false;
    bool showGrid = false;
    CropShape cropShape = CropShape::free;

    static CanvasSettingsLook of(const ToolSettings &settings)
    {
        return {settings.tool(), settings.size(), settings.onionSkin(), settings.showGrid(), settings.cropShape()};
    }

    bool operator==(const CanvasSettingsLook &) const = default;
};
