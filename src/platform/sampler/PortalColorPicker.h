#pragma once

#include <QColor>

#include <functional>
#include <optional>

// The desktop portal's colour picker (org.freedesktop.portal.Screenshot, PickColor) over the
// session bus. The callback runs once on the main thread with the colour picked (none when
// the user cancelled) and whether a portal answered at all.
namespace PortalColorPicker {

void pick(std::function<void(std::optional<QColor> color, bool answered)> done);

} // namespace PortalColorPicker
