#pragma once

#include <functional>

// The program's one beep. Everything that beeps (the canvas, the windows, the shell) goes
// through here, so a test can count beeps instead of hearing them.
void systemBeep();

// Replaces what systemBeep() does (an empty function puts back QApplication::beep()).
// Returns the function it replaced. Main thread only, like the beep itself.
std::function<void()> setSystemBeep(std::function<void()> beep);

// Counts the beeps while it lives and puts back the previous beep when it goes.
class ScopedBeepCounter
{
public:
    ScopedBeepCounter();
    ~ScopedBeepCounter();
    ScopedBeepCounter(const ScopedBeepCounter &) = delete;
    ScopedBeepCounter &operator=(const ScopedBeepCounter &) = delete;

    int count() const { return m_count; }

private:
    int m_count = 0;
    std::function<void()> m_previous;
};
