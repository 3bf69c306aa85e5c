#pragma once

#include "editor/ColorTarget.h"

#include <QWidget>

class QColorDialog;
class ToolSettings;

// The colour picker that the Pick Color commands open over the canvas: a pop-up window that
// closes on a click outside it, holding a colour picker for one colour of the settings and
// writing every colour chosen in it through that colour's setter (which stores it). For now the
// picker is Qt's colour dialog shown as a widget, with alpha and without buttons.
//
// It belongs to its editor window (its parent), which can tell that one is open, and deletes
// itself when it closes.
class ColorPopover : public QWidget {
    Q_OBJECT

public:
    ColorPopover(ColorTarget target, ToolSettings &settings, QWidget *window);

    ColorTarget target() const { return m_target; }
    QColorDialog *picker() const { return m_picker; }

    // Shows the pop-up below a 1 × 1 rectangle at `anchor` (global coordinates), centred on it;
    // above it when the screen has no room below, and always on the anchor's screen.
    void popUp(QPoint anchor);

private:
    QColor current() const;
    void write(const QColor &color);

    ColorTarget m_target;
    ToolSettings &m_settings;
    QColorDialog *m_picker;
};
