// The heads-up line's text and its frame-time figures, from tables.
#include "demo/hud_frame_times.h"
#include "demo/hud_line.h"
#include "demo/frame_values.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using demo::FrameTimeWindow;

struct LineCase {
    const char* label;
    demo::HudValues values;
    std::string expected;
};

// The figures of an even run at 60 fps. Median and percentile carry more digits than the line
// prints, so the table also checks rounding: 16.6667 shows as 16.7 and 17.04 as 17.0.
demo::FrameTimeSummary steady()
{
    demo::FrameTimeSummary t;
    t.frames = 120;
    t.fps = 60.0;
    t.medianMs = 16.6667;
    t.p99Ms = 17.04;
    t.late = 2;
    return t;
}

// The values of one line; the rest as a plain show has them.
demo::HudValues at(double ms, int state, demo::FrameTimeSummary times = steady())
{
    demo::HudValues v;
    v.musicMs = ms;
    v.state = state;
    v.times = times;
    return v;
}

// v is a copy, so the caller's values stay as they were. An empty optional means that end of the
// loop is not set.
demo::HudValues withTransport(demo::HudValues v, bool paused, double speed, std::optional<double> loopStart,
                              std::optional<double> loopEnd)
{
    v.paused = paused;
    v.speed = speed;
    v.loopStartMs = loopStart;
    v.loopEndMs = loopEnd;
    return v;
}

// Bars and beats count from 1: 61000.4 ms is 137 whole beats, or 34 bars and one beat, shown as
// 35:2. The loop ends at 7111.1 ms, where bar 4 ends, so the second bar named is the last one
// inside the loop and not the one after it. A speed of 1 is left out of the line.
TEST(HudLine, SaysTimePlaceStateProgramAndFrameFigures)
{
    // A beat is 60000 / 135 ms = 444.44 ms, a bar four of them.
    const std::vector<LineCase> cases = {
        {"the start", at(0.0, 0), "0 ms  bar 1:1  state 0 raymarch  60.0 fps  median 16.7 ms  p99 17.0 ms  late 2"},
        {"second beat of the second bar", at(1777.78 + 444.45, 0),
         "2222 ms  bar 2:2  state 0 raymarch  60.0 fps  median 16.7 ms  p99 17.0 ms  late 2"},
        {"a state drawn by another program", at(61000.4, 21),
         "61000 ms  bar 35:2  state 21 raymarch6  60.0 fps  median 16.7 ms  p99 17.0 ms  late 2"},
        {"paused at half speed in a loop over bars 3 and 4",
         withTransport(at(4000.0, 0), true, 0.5, 2 * 1777.7778, 4 * 1777.7778),
         "4000 ms  bar 3:2  state 0 raymarch  loop 3-4  0.50x  paused  60.0 fps  median 16.7 ms  p99 17.0 ms  late 2"},
        {"a loop with only its start set is not shown", withTransport(at(4000.0, 0), false, 1.0, 3555.6, std::nullopt),
         "4000 ms  bar 3:2  state 0 raymarch  60.0 fps  median 16.7 ms  p99 17.0 ms  late 2"},
        {"no frames yet", at(10.0, 0, demo::FrameTimeSummary{}),
         "10 ms  bar 1:1  state 0 raymarch  0.0 fps  median 0.0 ms  p99 0.0 ms  late 0"},
    };
    for (const LineCase& c : cases)
        EXPECT_EQ(demo::hudLine(c.values), c.expected) << c.label;
}

TEST(HudLine, NamesTheProgramTheStateDraws)
{
    // Scene cues 47 and 48 start after the show ends, so 0 to 46 are the states it can reach.
    for (int state = 0; state < 47; ++state) {
        const std::string line = demo::hudLine(at(20000.0, state));
        // The two closing spaces are part of the match: without them "raymarch" would also be
        // found in "raymarch6".
        const std::string named = "state " + std::to_string(state) + " " + programNames[shaderIdForState(state)] + "  ";
        EXPECT_NE(line.find(named), std::string::npos) << line;
    }
}

// Breaks fall only at double spaces, which are dropped there, while the single spaces inside a
// field hold it together. At 40 columns the first three fields take 38 and the next would make it
// 48, so it starts a new line. A width of 0 means no wrapping.
TEST(HudLine, WrapsAtItsGapsWhenTooLong)
{
    const std::string line = "61000 ms  bar 35:2  state 14 raymarch4  60.0 fps  median 16.7 ms";
    struct Case {
        int columns;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {0, {line}},
        {200, {line}},
        {static_cast<int>(line.size()), {line}},
        {40, {"61000 ms  bar 35:2  state 14 raymarch4", "60.0 fps  median 16.7 ms"}},
        {20, {"61000 ms  bar 35:2", "state 14 raymarch4", "60.0 fps", "median 16.7 ms"}},
        // A field longer than the width stays whole.
        {5, {"61000 ms", "bar 35:2", "state 14 raymarch4", "60.0 fps", "median 16.7 ms"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(demo::wrapAtGaps(line, c.columns), c.expected) << c.columns << " columns";
}

// The rate is frames over their summed time: four frames in 0.1 s give 40 fps. The percentile
// takes the nearest rank, so with four frames it is the largest, 40 ms, and with 100 it is the
// 99th smallest.
TEST(HudFrameTimes, MedianPercentileAndRateOfTheSpan)
{
    struct Case {
        const char* label;
        std::vector<double> seconds;
        int frames;
        double fps, medianMs, p99Ms;
        long late;
    };
    const std::vector<Case> cases = {
        {"nothing", {}, 0, 0.0, 0.0, 0.0, 0},
        {"one frame", {0.02}, 1, 50.0, 20.0, 20.0, 0},
        {"an even count takes the middle two", {0.010, 0.020, 0.030, 0.040}, 4, 40.0, 25.0, 40.0, 2},
        // 99 frames of 10 ms and one of 40 ms: the 99th percentile by nearest
        // rank is the 99th smallest, still 10 ms; a second slow one shows.
        {"one slow frame in a hundred",
         [] {
             std::vector<double> v(99, 0.010);
             v.push_back(0.040);
             return v;
         }(),
         100, 100.0 / 1.030, 10.0, 10.0, 1},
        {"two slow frames in a hundred",
         [] {
             std::vector<double> v(98, 0.010);
             v.insert(v.end(), {0.040, 0.030});
             return v;
         }(),
         100, 100.0 / 1.050, 10.0, 30.0, 2},
        {"times that are not frames are left out", {0.0, -1.0, 0.016, 1.0 / 0.0}, 1, 62.5, 16.0, 16.0, 0},
    };
    for (const Case& c : cases) {
        // Built with the default budget, under which the table has 20 ms on time and 30 ms late.
        FrameTimeWindow window;
        for (double s : c.seconds)
            window.add(s);
        const demo::FrameTimeSummary got = window.summary();
        EXPECT_EQ(got.frames, c.frames) << c.label;
        EXPECT_NEAR(got.fps, c.fps, 1e-9) << c.label;
        EXPECT_NEAR(got.medianMs, c.medianMs, 1e-9) << c.label;
        EXPECT_NEAR(got.p99Ms, c.p99Ms, 1e-9) << c.label;
        EXPECT_EQ(got.late, c.late) << c.label;
    }
}

// The late count is not tied to the span, so it stays at 30 after the slow frames have dropped
// out. The 200 fast frames last 2.0 s, which is just what the span holds.
TEST(HudFrameTimes, KeepsOnlyTheLastTwoSeconds)
{
    FrameTimeWindow window;
    // Three seconds of slow frames, then two seconds of fast ones: only the
    // fast ones are left, but the slow ones still count as late.
    for (int i = 0; i < 30; ++i)
        window.add(0.100);
    for (int i = 0; i < 200; ++i)
        window.add(0.010);
    const demo::FrameTimeSummary got = window.summary();
    EXPECT_EQ(got.frames, 200);
    EXPECT_NEAR(got.medianMs, 10.0, 1e-9);
    EXPECT_NEAR(got.p99Ms, 10.0, 1e-9);
    EXPECT_NEAR(got.fps, 100.0, 1e-6);
    EXPECT_EQ(got.late, 30);
}

// The newest frame is kept even when it alone exceeds the two seconds; otherwise the summary after
// a long stall would be empty.
TEST(HudFrameTimes, AFrameLongerThanTheSpanStaysAlone)
{
    FrameTimeWindow window;
    window.add(0.016);
    window.add(3.0);
    const demo::FrameTimeSummary got = window.summary();
    EXPECT_EQ(got.frames, 1);
    EXPECT_NEAR(got.medianMs, 3000.0, 1e-9);
}

TEST(HudFrameTimes, LateIsAgainstTheBudgetGiven)
{
    // 20 ms is late on a 120 Hz screen (8.3 ms), not on a 50 Hz one.
    FrameTimeWindow fast(1.0 / 120.0);
    FrameTimeWindow slow(1.0 / 50.0);
    for (FrameTimeWindow* w : {&fast, &slow})
        for (int i = 0; i < 5; ++i)
            w->add(0.020);
    EXPECT_EQ(fast.summary().late, 5);
    EXPECT_EQ(slow.summary().late, 0);
    // reset() also clears the late count, which would otherwise outlive its frames.
    fast.reset();
    EXPECT_EQ(fast.summary().late, 0);
    EXPECT_EQ(fast.summary().frames, 0);
}

} // namespace
