/*
 * Waits by spinning Qt's event loop in QTest::qWait; the condition is tested before each 5 ms
 * slice.
 */
#include "support/Waiting.h"

#include <QElapsedTimer>
#include <QTest>

void waitFor(int milliseconds)
{
    QTest::qWait(milliseconds);
}

bool waitUntil(const std::function<bool()> &done, int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > milliseconds)
            return false;
        QTest::qWait(5);
    }
    return true;
}
