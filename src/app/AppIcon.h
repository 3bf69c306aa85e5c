#pragma once

// The program's icon, drawn: alerts and windows show it while the desktop gives none.
namespace AppIcon {

// Sets the drawn icon as the application's window icon unless one is set already.
void installIfNone();

} // namespace AppIcon
