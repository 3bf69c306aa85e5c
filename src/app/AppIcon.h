#pragma once

#include <QByteArray>
#include <QImage>

// The program's icon, drawn: alerts and windows show it while the desktop gives none, and the
// desktop entry names it as installed in the user's icon theme folder.
namespace AppIcon {

// Sets the drawn icon as the application's window icon unless one is set already.
void installIfNone();

// The icon's name in icon themes (the desktop entry's Icon=).
inline constexpr char themeName[] = "com.lowmarsh.kolvane";

// The icon at `size` × `size` pixels; any thread.
QImage picture(int size);
// The same drawing as a scalable SVG document, carrying `comment` as an XML comment first.
QByteArray svg(const QByteArray &comment);

} // namespace AppIcon
