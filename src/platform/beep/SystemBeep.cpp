/*
 * Routes beeps through one replaceable function, falling back to the application beep when it is
 * empty.
 */
#include "platform/beep/SystemBeep.h"

#include <QApplication>

#include <utility>

namespace {

std::function<void()> &installedBeep()
{
    static std::function<void()> beep;
    return beep;
}

} // namespace

void systemBeep()
{
    if (const auto &beep = installedBeep())
        beep();
    else
        QApplication::beep();
}

std::function<void()> setSystemBeep(std::function<void()> beep)
{
    return std::exchange(installedBeep(), std::move(beep));
}

// Nested counters must end in reverse order, as each puts back the function it found.
ScopedBeepCounter::ScopedBeepCounter()
    : m_previous(setSystemBeep([this] { ++m_count; }))
{
}

ScopedBeepCounter::~ScopedBeepCounter()
{
    setSystemBeep(std::move(m_previous));
}
