#pragma once

// Rendering a widget the way its window would show it at a given device pixel ratio.

#include <QImage>

class QWidget;

namespace WidgetGrab {

// The widget and its children painted into a fresh image of `ratio` device pixels per point,
// on transparency (no window background), so what a view paints and where it leaves the
// background alone both show.
QImage render(QWidget &widget, double ratio);

// The same with the widget's palette window colour behind it.
QImage renderOnWindow(QWidget &widget, double ratio);

// Saves the widget at 1x and 2x as NAME@1x.png and NAME@2x.png into the folder named by
// KOLVANE_SCREENSHOTS, on its window colour or, for a window with a shape of its own (a
// popover), on transparency; nothing when the variable is not set.
enum class Background { window, transparent };
void saveScreenshots(QWidget &widget, const QString &name, Background background = Background::window);

} // namespace WidgetGrab
