/*
 * Checks that a beep goes only to the innermost counter, and that the outer one then resumes.
 */
#include "platform/beep/SystemBeep.h"

#include <gtest/gtest.h>

TEST(SystemBeep, CountersNestAndPutBackTheOneBefore)
{
    ScopedBeepCounter outer;
    systemBeep();
    {
        ScopedBeepCounter inner;
        systemBeep();
        systemBeep();
        EXPECT_EQ(inner.count(), 2);
    }
    systemBeep();
    EXPECT_EQ(outer.count(), 2);
}
