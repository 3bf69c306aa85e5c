#pragma once

// Light and dark application palettes for tests of colours that follow the appearance.

#include <QPalette>

namespace TestPalettes {

// A light palette (dark text on a light window) and a dark one (light text on a dark window).
QPalette light();
QPalette dark();

// Sets the application palette and delivers the change to every widget at once.
void setAppPalette(const QPalette &palette);

// Sets the application palette for the lifetime of the object and puts the old one back.
class ScopedAppPalette {
public:
    explicit ScopedAppPalette(const QPalette &palette);
    ~ScopedAppPalette();
    ScopedAppPalette(const ScopedAppPalette &) = delete;
    ScopedAppPalette &operator=(const ScopedAppPalette &) = delete;

private:
    QPalette m_previous;
};

} // namespace TestPalettes
