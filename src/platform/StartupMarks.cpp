#include "platform/StartupMarks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <unistd.h>

namespace StartupMarks {
namespace {

// Milliseconds since boot at which this process began, from /proc/self/stat (field 22, in
// clock ticks), or the time of the first mark where that can't be read.
double processStartMs()
{
    std::ifstream stat("/proc/self/stat");
    std::string line;
    std::getline(stat, line);
    // The name in field 2 may hold spaces; the fields after it follow its closing parenthesis.
    const std::size_t close = line.rfind(')');
    if (close != std::string::npos) {
        const char *at = line.c_str() + close + 2;
        for (int field = 3; field < 22 && at; ++field) {
            at = std::strchr(at, ' ');
            if (at)
                ++at;
        }
        if (at)
            return std::strtod(at, nullptr) * 1000.0 / double(sysconf(_SC_CLK_TCK));
    }
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

} // namespace

bool enabled()
{
    static const bool on = [] {
        const char *value = std::getenv("KOLVANE_STARTUP_MARKS");
        return value && *value;
    }();
    return on;
}

void mark(const char *what)
{
    if (!enabled())
        return;
    static const double start = processStartMs();
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double ms = double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6 - start;
    std::fprintf(stderr, "kolvane start %8.1f ms  %s\n", ms, what);
}

} // namespace StartupMarks
