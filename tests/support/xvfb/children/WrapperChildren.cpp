// The four ends a real-window test can come to, for the wrapper's own test to run under it: it
// is never registered as a test of its own.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

TEST(WrapperChildUnderX11, DiesOfSegv)
{
    // The sanitizers catch SIGSEGV and end the process otherwise: this one dies of it.
    std::signal(SIGSEGV, SIG_DFL);
    std::raise(SIGSEGV);
}

TEST(WrapperChildUnderX11, Aborts)
{
    std::abort();
}

TEST(WrapperChildUnderX11, Skips)
{
    GTEST_SKIP() << "no X server";
}

TEST(WrapperChildUnderX11, Passes)
{
    EXPECT_EQ(2 + 2, 4);
}
