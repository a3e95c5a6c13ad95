// The change in memory over the show, from the samples taken during a capture.
#include "capture/memory_watch.h"

#include <gtest/gtest.h>

#include <vector>

using namespace capture;

TEST(MemoryChange, TheStretchRunsFromTheFirstSampleInsideToTheLastInside)
{
    const std::vector<MemorySample> samples = {
        {0.0, 100, 50}, {5.0, 180, 90}, {10.0, 200, 100}, {70.0, 205, 101}, {130.0, 210, 99}, {135.0, 400, 300},
    };
    const MemoryChange c = memoryChange(samples, 10.0, 130.0);
    ASSERT_TRUE(c.found);
    EXPECT_DOUBLE_EQ(c.from.seconds, 10.0);
    EXPECT_DOUBLE_EQ(c.to.seconds, 130.0);
    EXPECT_DOUBLE_EQ(c.residentPercent, 5.0);
    EXPECT_DOUBLE_EQ(c.heapPercent, -1.0);

    // A capture that starts late is judged from its first sample on.
    const MemoryChange late = memoryChange({{20.1, 300, 10}, {60.0, 330, 10}, {140.0, 999, 99}}, 10.0, 130.0);
    ASSERT_TRUE(late.found);
    EXPECT_DOUBLE_EQ(late.from.seconds, 20.1);
    EXPECT_DOUBLE_EQ(late.to.seconds, 60.0);
    EXPECT_DOUBLE_EQ(late.residentPercent, 10.0);
}

TEST(MemoryChange, FewerThanTwoSamplesInsideTellNoChange)
{
    EXPECT_FALSE(memoryChange({}, 10.0, 130.0).found);
    EXPECT_FALSE(memoryChange({{5.0, 1, 1}, {12.0, 2, 2}, {131.0, 3, 3}}, 10.0, 130.0).found);
}
