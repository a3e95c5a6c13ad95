// The frame time (lrkGetDeltaTime) around a message box, without a window:
// while a box is open the show waits on it, and the frame after must not count
// that wait as its own time (an exit fade asked for while the box was open
// would otherwise end on that one frame).
#include "engine/lumarack.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

void sleepSeconds(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// A box that stays open a while, as one waits for its OK.
void slowBox(const char*, const char*, platform::BoxIcon, void*)
{
    sleepSeconds(0.6);
}

class FrameTimeOverBox : public ::testing::Test {
protected:
    void SetUp() override { platform::setMessageBoxSink(slowBox, nullptr); }
    void TearDown() override
    {
        platform::setMessageBoxSink(nullptr, nullptr);
        lrkShutDown();
    }
};

TEST_F(FrameTimeOverBox, TheFrameAfterABoxKeepsTheLastFramesTimeAndTheNextCountsAgain)
{
    lrkUpdateTimer();
    sleepSeconds(0.01);
    lrkUpdateTimer();
    const float frame = lrkGetDeltaTime();
    ASSERT_GT(frame, 0.0f);

    platform::messageBox(nullptr, "state", "", platform::BoxIcon::None);
    const double boxedFrom = lrkGetModulePosition();
    lrkUpdateTimer();
    EXPECT_EQ(lrkGetDeltaTime(), frame) << "the box's 0.6 s wait was counted as the frame's time";
    // The music clock itself is not held up: the box's wait is music time.
    EXPECT_GE(lrkGetModulePosition() - boxedFrom, 500.0);

    sleepSeconds(0.01);
    lrkUpdateTimer();
    EXPECT_GT(lrkGetDeltaTime(), 0.0f);
    EXPECT_LT(lrkGetDeltaTime(), 0.5f) << "the frame after the next one counts its own time";
}

} // namespace
