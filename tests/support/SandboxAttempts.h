#pragma once

// What code a hostile file got running in a decoder helper would try (the test helpers' hooks
// of the same names), and the kinds of thread it tries them on: the main thread, one started
// before the filter went on, one started after. Each must end the whole helper.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

namespace SandboxAttempts {

using AttemptOnThread = std::tuple<const char *, const char *>;

inline auto everyAttemptOnEveryThread()
{
    return ::testing::Combine(::testing::Values("open", "openWrite", "connect", "connectUnix", "exec", "fork", "cloneParent",
                                                "unshare", "ptrace", "killOther", "setOwn", "setSig", "async", "affinityOther",
                                                "int80"),
                              ::testing::Values("main", "before", "after"));
}

inline std::string nameOf(const ::testing::TestParamInfo<AttemptOnThread> &info)
{
    return std::string(std::get<0>(info.param)) + "_on_" + std::get<1>(info.param);
}

} // namespace SandboxAttempts
