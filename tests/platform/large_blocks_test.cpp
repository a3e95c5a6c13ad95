// giveBackLargeBlocks (platform/process_memory.h): once a large block was
// freed, a smaller one that is still well over 128 kB is given back to the
// system when it is freed too, instead of staying in the heap (the C
// library's default raises its threshold to the largest block freed).
#include "platform/process_memory.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Allocates `bytes`, touches every page, and frees it; the resident memory
// in kB while it was held.
long holdAndFree(std::size_t bytes)
{
    char* block = static_cast<char*>(std::malloc(bytes));
    if (block == nullptr)
        return -1;
    for (std::size_t at = 0; at < bytes; at += 4096)
        static_cast<volatile char*>(block)[at] = 1;
    const long held = platform::residentKilobytes();
    std::free(block);
    return held;
}

TEST(LargeBlocks, AreGivenBackWhenFreedAfterALargerOne)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator keeps freed blocks in quarantine";
#endif
    platform::giveBackLargeBlocks();
    // A decoded image's size, then a smaller one, as the start-up frees them.
    ASSERT_GT(holdAndFree(24u << 20), 0);
    const long held = holdAndFree(12u << 20);
    ASSERT_GT(held, 0);
    const long after = platform::residentKilobytes();
    EXPECT_GT(held - after, 10 * 1024) << "held " << held << " kB, " << after << " kB once freed";
}

} // namespace
