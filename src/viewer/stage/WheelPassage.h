#pragma once

class QWheelEvent;
class QWidget;

// Hands a wheel event over the video to the canvas view: the canvas first and, while no one
// takes it, each widget it sits in up to its window, as a turn of the wheel over the canvas
// itself would go (Qt passes on only the events that come from the window system, not those
// sent on). The scroll view around the canvas turns it into zooming or, in viewer mode, into
// browsing to the next or previous file. Without a canvas the event is dropped.
namespace WheelPassage {

void pass(const QWheelEvent &event, QWidget *canvas);

} // namespace WheelPassage
