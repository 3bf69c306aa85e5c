#pragma once

#include <functional>

namespace Filters {

// Work splitting for the kernels. Every kernel cuts its work into pieces whose boundaries depend
// only on the picture (never on the number of threads), so results are the same however many
// threads run them. The calls are synchronous: they return when every piece is done.
class FilterThreads {
public:
    // At most this many threads work on one call (the calling thread included). 0 restores the
    // default, the machine's ideal thread count. Meant for tests and benchmarks.
    static void setLimit(int threads);
    static int limit();

    // Runs body(i) for every i in [0, count) on the shared workers and returns when all have run.
    // Safe to call from a worker: the caller works through the pieces itself, so a busy pool only
    // slows it down and never deadlocks. A piece that throws (std::bad_alloc included) makes the
    // call return false once every piece still running has ended; pieces not started by then are
    // skipped. Kernels then give no result, so the pixels they were to change stay as they are.
    // maxThreads, when above 0, lowers the limit for this call (work that holds memory per piece).
    static bool forEach(int count, const std::function<void(int)> &body, int maxThreads = 0);

    // Pieces of `size` consecutive items over [0, total): the count forEach needs.
    static int pieces(int total, int size) { return total <= 0 ? 0 : (total + size - 1) / size; }
};

} // namespace Filters
