// How many --jobs processes the free memory allows: the estimate of one
// process, the cap, and MemAvailable read from /proc/meminfo's text.
#include "capture/capture_split.h"

#include <gtest/gtest.h>

namespace {

constexpr std::int64_t kGB = 1000LL * 1000 * 1000;

TEST(CaptureJobsMemory, AProcessAndTheEncoderAt4KAreAboutWhatWasMeasured)
{
    const std::int64_t uhd = capture::processBytesFor(3840, 2160);
    EXPECT_GT(uhd, kGB);
    EXPECT_LT(uhd, 15 * kGB / 10);
    // The encoder at 4K holds about two of them.
    EXPECT_GT(capture::encoderBytesFor(3840, 2160), 2 * kGB);
    EXPECT_LT(capture::encoderBytesFor(3840, 2160), 3 * kGB);
    EXPECT_LT(capture::encoderBytesFor(96, 54), capture::processBytesFor(96, 54));
    // Smaller pictures cost less, but never nothing.
    EXPECT_LT(capture::processBytesFor(1920, 1080), uhd / 2);
    EXPECT_GT(capture::processBytesFor(96, 54), 200LL << 20);
}

TEST(CaptureJobsMemory, JobsAreCappedByWhatFits)
{
    struct Case {
        int jobs;
        std::int64_t available, perProcess;
        int expected;
    };
    const Case cases[] = {
        {15, 17 * kGB, kGB, 15},   // room for all
        {15, 8 * kGB + 1, kGB, 8}, // only eight fit
        {4, kGB / 2, kGB, 1},      // not even one: one anyway
        {4, 0, kGB, 1},            // nothing free
        {2, 2 * kGB, kGB, 2},      // exactly two
        {2, 2 * kGB - 1, kGB, 1},  // a byte short of two
        {6, -1, kGB, 6},           // unknown: as asked
        {0, 5 * kGB, kGB, 1},      // no jobs asked: one
    };
    for (const Case& c : cases)
        EXPECT_EQ(capture::jobsThatFit(c.jobs, c.available, c.perProcess), c.expected)
            << c.jobs << " jobs, " << c.available << " bytes free, " << c.perProcess << " each";
}

TEST(CaptureJobsMemory, MemAvailableIsReadFromMeminfo)
{
    struct Case {
        const char* text;
        std::int64_t expected;
    };
    const Case cases[] = {
        {"MemTotal:       24000000 kB\nMemFree:        12000000 kB\nMemAvailable:   17000000 kB\n", 17000000LL * 1024},
        {"MemAvailable: 0 kB\n", 0},
        {"MemTotal:       24000000 kB\nMemFree:        12000000 kB\n", -1}, // an old kernel
        {"MemAvailable:   garbage kB\n", -1},
        {"MemAvailable:   -5 kB\n", -1},
        {"", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(capture::memAvailableBytes(c.text), c.expected) << c.text;
}

} // namespace
