#pragma once

class QString;
class QWidget;

// The program's small single-instance windows (Credits, About, Settings): made once, kept for
// the life of the process, closing only hides them.
namespace KeptWindow {

// A top-level window titled `title` that can be closed and resized but not minimised.
void setUp(QWidget &window, const QString &title);
// Centres the window on the main screen's visible frame.
void centre(QWidget &window);
// Shows the window (again) in front and makes it the active one.
void bringForward(QWidget &window);

} // namespace KeptWindow
