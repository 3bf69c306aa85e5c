#pragma once

#include <QColor>
#include <QPalette>

// The text colours of labels, from the palette they are drawn in: the primary one is the
// window text; secondary and tertiary are the same colour fainter, so they follow a light or
// dark palette without a table of their own.
QColor primaryLabel(const QPalette &palette);
QColor secondaryLabel(const QPalette &palette);  // 50 % of the primary
QColor tertiaryLabel(const QPalette &palette);   // 26 % of the primary
