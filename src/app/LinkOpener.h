#pragma once

class QUrl;

// Opens a web link in the user's browser; when none can open it, an alert says so and shows
// the address, so it can be typed in elsewhere.
namespace LinkOpener {

// Whether a browser took the link.
bool open(const QUrl &url);

} // namespace LinkOpener
