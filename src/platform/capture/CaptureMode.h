#pragma once

// What a screen capture takes; the value is the menu item's tag.
enum class CaptureMode { area = 0, window = 1, wholeScreen = 2 };

// Tag 1 a window, tag 2 the whole screen, any other tag an area.
constexpr CaptureMode captureModeForTag(int tag)
{
    return tag == 1 ? CaptureMode::window : tag == 2 ? CaptureMode::wholeScreen : CaptureMode::area;
}
