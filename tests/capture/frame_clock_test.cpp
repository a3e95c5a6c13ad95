// The capture's frame times (the pre-roll to a start, the frames of a range,
// the stop with the show) and the contact sheet's choice of frames.
#include "demo/cue_tables.h"
#include "demo/main_effect.h"
#include "host/show_frame.h"
#include "capture/frame_clock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

using namespace capture;

TEST(FrameClock, AStartOnTheGridGivesTheSameTimesAsARangeFromZero)
{
    // The pre-roll promise rests on this: frame N reached from 0 and frame N
    // started at directly get bit for bit the same music time.
    for (int fps : {4, 24, 25, 30, 60}) {
        const FrameClock fromZero = frameClockFor(0.0, fps);
        for (int n : {1, 7, 150, 3810, 8249}) {
            const double seconds = static_cast<double>(n) / fps;
            if (seconds > 137.5)
                continue;
            const FrameClock direct = frameClockFor(seconds, fps);
            EXPECT_EQ(direct.firstIndex, n) << fps << " " << n;
            EXPECT_EQ(direct.stepStart, 0);
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(direct.ms(direct.firstIndex + i), fromZero.ms(n + i)) << fps << " " << n;
        }
    }
    const FrameClock c = frameClockFor(63.5, 60);
    EXPECT_EQ(c.ms(c.firstIndex), 63500.0);
    EXPECT_EQ(c.position(c.firstIndex), 63500);
    EXPECT_FLOAT_EQ(c.frameSeconds(), 1.0f / 60.0f);
}

TEST(FrameClock, AStartOffTheGridIsSteppedBackToZeroInWholeFrames)
{
    for (double start : {0.01, 1.005, 63.51, 100.0 / 3.0 + 0.001}) {
        const FrameClock c = frameClockFor(start, 60);
        EXPECT_EQ(c.firstIndex, 0);
        EXPECT_DOUBLE_EQ(c.ms(0), start * 1000.0);
        EXPECT_GE(c.ms(c.stepStart), 0.0) << start;
        EXPECT_LT(c.ms(c.stepStart - 1), 0.0) << start;
        EXPECT_NEAR(c.ms(1) - c.ms(0), 1000.0 / 60.0, 1e-9);
    }
}

TEST(FrameClock, ARangeHoldsItsFramesAndStopsWithTheShow)
{
    EXPECT_EQ(framesInRange(frameClockFor(0.0, 60), 5.0, kShowEndMs), 300);
    EXPECT_EQ(framesInRange(frameClockFor(14.0, 30), 14.5, kShowEndMs), 15);
    EXPECT_EQ(framesInRange(frameClockFor(1.0, 4), 1.1, kShowEndMs), 1);

    // Without an end, the last frame is the first past the show's end, as
    // the live loop draws it; an end beyond the show changes nothing.
    for (int fps : {24, 60}) {
        const FrameClock c = frameClockFor(130.0, fps);
        const std::int64_t n = framesInRange(c, std::nullopt, kShowEndMs);
        EXPECT_GT(c.position(c.firstIndex + n - 1), kShowEndMs);
        EXPECT_LE(c.position(c.firstIndex + n - 2), kShowEndMs);
        EXPECT_EQ(framesInRange(c, 200.0, kShowEndMs), n);
    }
    EXPECT_EQ(framesInRange(frameClockFor(137.5, 60), std::nullopt, kShowEndMs), 2);
}

// --- the contact sheet's frames -----------------------------------------

TEST(SheetPlan, EveryStateTheShowReachesGetsAFrameWhereItShows)
{
    const MainEffect effect;
    const PulseTrack& track = effect.sceneTrack;
    for (int fps : {30, 60}) {
        const FrameClock clock = frameClockFor(0.0, fps);
        const std::vector<SheetShot> shots = planSheet(track, clock, kShowEndMs, 5, 1000);

        // States whose pulse starts after the show's end are never reached;
        // all the others are, each once, in order.
        std::vector<std::int32_t> expected;
        for (std::size_t i = 0; i < demo::kSceneCues.size(); ++i)
            if (demo::kSceneCues[i].start <= kShowEndMs)
                expected.push_back(static_cast<std::int32_t>(i));
        std::vector<std::int32_t> got;
        for (const SheetShot& s : shots)
            got.push_back(s.state);
        EXPECT_EQ(got, expected) << fps;

        for (const SheetShot& s : shots) {
            // Walking the frames as the show does lands on that state there.
            PulseTrack walk = track;
            for (std::int64_t i = clock.stepStart; i <= s.frameIndex; ++i)
                walk.evaluate(clock.position(i));
            EXPECT_EQ(walk.activeIndex(), s.state) << fps;
            EXPECT_EQ(clock.position(s.frameIndex), s.position);
            EXPECT_GE(s.position, 1000) << "state " << s.state << " is shot during the fade-in";
            const std::int32_t start = s.state == 0 ? 0 : demo::kSceneCues[static_cast<std::size_t>(s.state)].start;
            EXPECT_GE(s.position, start + 5) << "state " << s.state;
            // ...and it is the first such frame: the one before is too early
            // or shows another state.
            PulseTrack before = track;
            for (std::int64_t i = clock.stepStart; i < s.frameIndex; ++i)
                before.evaluate(clock.position(i));
            const std::int32_t p = clock.position(s.frameIndex - 1);
            EXPECT_TRUE(before.activeIndex() != s.state || p < start + 5 || p < 1000) << "state " << s.state;
        }
    }
}

// --- ratio frame rates --------------------------------------------------

TEST(FrameClock, ARatioRateGivesExactFrameTimesWithNoDrift)
{
    // Frame i at i * 1000 * den / num ms: the table's times are exact
    // fractions worked out by hand; whole milliseconds go towards zero.
    struct Case {
        FrameRate rate;
        std::int64_t index;
        double ms;
        std::int32_t position;
    };
    const Case cases[] = {
        {FrameRate(30000, 1001), 1, 1001.0 / 30.0, 33},
        {FrameRate(30000, 1001), 3, 100.1, 100},
        {FrameRate(30000, 1001), 30000, 1001000.0, 1001000}, // 1001 s: whole again
        {FrameRate(30000, 1001), 29999, 1001000.0 - 1001.0 / 30.0, 1000966},
        {FrameRate(60000, 1001), 60, 1001.0, 1001},
        {FrameRate(60000, 1001), 8241, 8249241.0 / 60.0, 137487}, // 137487.35
        {FrameRate(60000, 1001), 8242, 8250242.0 / 60.0, 137504}, // 137504.03
        {FrameRate(24000, 1001), 24, 1001.0, 1001},               // 1000 / 23.976... as a double is 1000.9999
        {FrameRate(24000, 1001), 48, 2002.0, 2002},
        {FrameRate(24000, 1001), 24000, 1001000.0, 1001000},
        {60, 8250, 137500.0, 137500},
    };
    for (const Case& c : cases) {
        const FrameClock clock = frameClockFor(0.0, c.rate);
        EXPECT_DOUBLE_EQ(clock.ms(c.index), c.ms) << c.rate.text() << " frame " << c.index;
        EXPECT_EQ(clock.position(c.index), c.position) << c.rate.text() << " frame " << c.index;
    }
    // Adding a step per frame drifts (at 60000/1001 frame 60 would already
    // read 1000 ms), and so does dividing by the rate as a double; the clock
    // does neither. Every frame of a whole show is exactly its index times
    // den / num, towards zero.
    for (const FrameRate rate : {FrameRate(24000, 1001), FrameRate(30000, 1001), FrameRate(60000, 1001)}) {
        const FrameClock clock = frameClockFor(0.0, rate);
        for (std::int64_t i = 0; i <= 8300; ++i)
            ASSERT_EQ(clock.position(i), static_cast<std::int32_t>(i * 1000 * rate.den / rate.num))
                << rate.text() << " frame " << i;
    }
    EXPECT_FLOAT_EQ(frameClockFor(0.0, FrameRate(60000, 1001)).frameSeconds(), 1001.0f / 60000.0f);
}

TEST(FrameClock, ARatioRateHasItsGridAndItsRange)
{
    // 1001 s is frame 30000 of 30000/1001 (on the grid); 1 s is not.
    const FrameClock onGrid = frameClockFor(1.001, FrameRate(30000, 1001));
    EXPECT_EQ(onGrid.firstIndex, 30);
    EXPECT_EQ(onGrid.baseMs, 0.0);
    EXPECT_EQ(onGrid.position(onGrid.firstIndex), 1001);
    const FrameClock off = frameClockFor(14.0, FrameRate(30000, 1001));
    EXPECT_EQ(off.firstIndex, 0);
    EXPECT_DOUBLE_EQ(off.ms(0), 14000.0);
    EXPECT_GE(off.ms(off.stepStart), 0.0);
    EXPECT_LT(off.ms(off.stepStart - 1), 0.0);
    // 14 s to 15 s: frames at 14000 + i * 33.37 ms below 15000, i = 0..29.
    EXPECT_EQ(framesInRange(off, 15.0, kShowEndMs), 30);
    // 0 to 1.001 s at 30000/1001: exactly 30, the 31st starts at 1.001 s.
    EXPECT_EQ(framesInRange(frameClockFor(0.0, FrameRate(30000, 1001)), 1.001, kShowEndMs), 30);
}
