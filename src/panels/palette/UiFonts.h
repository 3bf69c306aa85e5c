#pragma once

#include <QFont>

// The fonts of the interface, by pixel size. The UI font is the application's font; it also
// stands for the rounded design, which the desktop has no separate face for. Weights are
// QFont's: medium is QFont::Medium, semibold QFont::DemiBold.
QFont uiFont(int pixels, QFont::Weight weight = QFont::Normal);

// Figures that keep their width as they change (counters, sizes). Qt has no switch for tabular
// figures, so this is the UI font, whose digits are tabular in the faces we ship with.
QFont monospacedDigitFont(int pixels, QFont::Weight weight = QFont::Normal);

// The desktop's fixed-width font.
QFont monospacedFont(int pixels, QFont::Weight weight = QFont::Normal);
