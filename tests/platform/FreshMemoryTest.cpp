// Clearing fresh memory: every byte of the block becomes zero, and none beside it changes, for
// blocks that start or end inside a page (pages shared with memory the block does not own, which
// the advice must leave as it is).
#include "platform/FreshMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace {

TEST(FreshMemoryTest, EveryByteOfTheBlockAndNoneBesideItIsZeroed)
{
    constexpr std::size_t mib = std::size_t(1) << 20;
    const struct {
        const char *name;
        std::size_t size;
        std::size_t offset;  // from a page start: blocks need not start on one
    } cases[] = {
        {"nothing", 0, 0},
        {"one byte", 1, 0},
        {"a small odd block", 4097, 3},
        {"just below whole pages", 16 * mib - 1, 0},
        {"whole pages", 16 * mib, 0},
        {"a 24 MP bitmap", std::size_t(6000) * 4000 * 4, 0},
        {"a block ending inside a page", 16 * mib + 4096 * 3 + 5, 0},
        {"a large block off a page start", 17 * mib + 123, 7},
    };
    constexpr std::size_t guard = 64;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> memory(guard + c.offset + c.size + guard, 0xa5);
        unsigned char *block = memory.data() + guard + c.offset;
        FreshMemory::zero(block, c.size);
        EXPECT_TRUE(std::all_of(block, block + c.size, [](unsigned char b) { return b == 0; }));
        EXPECT_TRUE(std::all_of(memory.data(), block, [](unsigned char b) { return b == 0xa5; })) << "before the block";
        EXPECT_TRUE(std::all_of(block + c.size, memory.data() + memory.size(), [](unsigned char b) { return b == 0xa5; }))
            << "after the block";
    }
}

} // namespace
