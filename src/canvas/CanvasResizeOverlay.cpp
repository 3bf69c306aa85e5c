/*
 * Sets up a widget without mouse input or system-painted background.
 */
#include "canvas/CanvasResizeOverlay.h"

CanvasResizeOverlay::CanvasResizeOverlay(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}
