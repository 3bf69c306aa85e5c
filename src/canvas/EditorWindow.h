#pragma once

class QWidget;

// Which widget is a widget's editor window, and whether a sheet is attached to it. Under
// window tabs the editor window is the tab page marked with CanvasView::editorWindowProperty,
// not the frame around it; without a mark it is the top-level widget.
namespace EditorWindow {

// The nearest marked ancestor of `widget` (not the widget itself), else its top-level widget.
QWidget *of(const QWidget *widget);

// A window-modal dialog of `window` is showing.
bool hasAttachedSheet(const QWidget *window);

} // namespace EditorWindow
