// Seek plans (demo/seek_plan.h) against the capture's own frame clock: a
// seek must land on, and step through, exactly the frames a capture from 0
// at the same rate draws and skips.
#include "demo/cue_tables.h"
#include "demo/seek_plan.h"
#include "capture/frame_clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Both tests call planSeek with this show end. The first pins the chosen frame for a table of
// targets at the default rate, and the second compares the plan's times with those of a FrameClock
// started at 0, over several rates.
constexpr double kEnd = demo::kShowEndMs;

struct Case {
    const char* what;
    double targetMs;
    std::int64_t frame; // the frame the seek lands on
};

TEST(SeekPlan, LandsOnTheFirstGridFrameAtOrAfterTheTarget)
{
    // At 60 frames per second the frame is the target in ms times 0.06, rounded up: 1010 gives
    // 60.6, so 61. The exact time of frame 1 must not be pushed to 2 by floating-point error.
    // Targets outside the show are clamped, and NaN goes to frame 0.
    const Case cases[] = {
        {"the start", 0.0, 0},
        {"just after the start", 0.001, 1},
        {"on a frame", 1000.0, 60},
        {"a hair past a frame", 1000.0001, 61},
        {"between frames", 1010.0, 61},
        {"a frame's own time, 50/3 ms", 1000.0 / 60.0, 1},
        {"the first bar, 1777.78 ms", 4 * 60000.0 / 135.0, 107},
        {"before the start", -500.0, 0},
        {"past the show's end", 1e9, 8250},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) {
        const demo::SeekPlan plan = demo::planSeek(c.targetMs, kEnd);
        EXPECT_EQ(plan.target, c.frame) << c.what;
    }
}

TEST(SeekPlan, FrameTimesAreTheCapturesOwnAtAnyRate)
{
    const capture::FrameRate rates[] = {{60, 1}, {30, 1}, {30000, 1001}, {144, 1}};
    for (const capture::FrameRate& rate : rates) {
        const capture::FrameClock clock = capture::frameClockFor(0.0, rate);
        for (double t : {0.0, 333.3, 14000.0, 27706.0, 63500.0, 137400.0}) {
            const demo::SeekPlan plan = demo::planSeek(t, kEnd, rate.num, rate.den);
            SCOPED_TRACE(rate.text() + " at " + std::to_string(t));
            // Together with the check on the frame before, this proves the target is the first
            // frame not earlier than t.
            EXPECT_GE(plan.ms(plan.target), t);
            if (plan.target > 0) {
                EXPECT_LT(plan.ms(plan.target - 1), t);
            }
            // For t = 0 the target is 0, so target - 1 is negative and skipped.
            for (std::int64_t i : {std::int64_t{0}, plan.target / 2, plan.target - 1, plan.target}) {
                if (i < 0)
                    continue;
                // Exact equality is intended: a difference in the last bit would already mean the
                // two compute time differently.
                EXPECT_EQ(plan.ms(i), clock.ms(i));
                EXPECT_EQ(plan.position(i), clock.position(i));
            }
            EXPECT_EQ(plan.frameSeconds(), clock.frameSeconds());
        }
    }
}

} // namespace
