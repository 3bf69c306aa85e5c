#pragma once

// Room kept beyond each side of the picture, in canvas pixels, so that a floating selection
// sticking out of the picture can still be seen and grabbed.
struct CanvasOverhang {
    double left = 0;
    double bottom = 0;
    double right = 0;
    double top = 0;

    bool operator==(const CanvasOverhang &) const = default;
};
