// The progress line the capture tool prints: frames, speed and time left.
#include "capture/console.h"

#include <gtest/gtest.h>

#include <string>

using namespace capture;

TEST(Progress, TheBarTellsFramesSpeedAndTimeLeft)
{
    // 150 frames in 10 s is 15 fps, a quarter of 60, and the other 150 need 10 s more. Half of a
    // 20-wide bar is ten marks.
    const std::string half = progressText(150, 300, 10.0, 60, 20);
    EXPECT_NE(half.find("[##########----------]"), std::string::npos) << half;
    EXPECT_NE(half.find("150/300 frames"), std::string::npos) << half;
    EXPECT_NE(half.find("15.0 fps"), std::string::npos) << half;
    EXPECT_NE(half.find("0.25x real time"), std::string::npos) << half;
    EXPECT_NE(half.find("left 0:10"), std::string::npos) << half;

    // With no frames and no time there is no speed to estimate from, hence dashes.
    const std::string start = progressText(0, 47, 0.0, 0, 10, "states");
    EXPECT_NE(start.find("0/47 states"), std::string::npos) << start;
    EXPECT_NE(start.find("left --:--"), std::string::npos) << start;
}
