// Pulses and pulse tracks on their own: how long a pulse stays live, which pulse
// wins where they overlap, and what a track does when nothing is live.
#include "demo/pulse_track.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// A track whose pulse 0 is live across the whole test range and whose pulse 1 is
// the pulse under test: the active index is 1 exactly where the pulse under
// test is live, and falls back to 0 everywhere else.
struct Probe {
    explicit Probe(std::int32_t start, std::int32_t end)
    {
        track.addPulse(0, 1000000);
        track.addPulse(start, end);
    }
    bool liveAt(std::int32_t t)
    {
        track.evaluate(t);
        return track.activeIndex() == 1;
    }
    PulseTrack track;
};

TEST(PulseTrack, LastLiveOffsetOfEachCueLength)
{
    struct Case {
        std::int32_t length;
        std::int32_t lastLiveOffset;
        std::int32_t liveMilliseconds;
    };
    // Every length the show's cues use. For 200 and 1100 the last live offset
    // gives d = 0.99 exactly; it is live only because 1 - d is taken in double.
    const Case cases[] = {
        {62, 61, 62},    {150, 148, 149}, {200, 198, 199}, {250, 247, 248}, {350, 346, 347},    {450, 445, 446},
        {550, 544, 545}, {650, 643, 644}, {850, 841, 842}, {950, 940, 941}, {1060, 1049, 1050}, {1100, 1089, 1090},
    };
    const std::int32_t start = 40000;
    for (const Case& c : cases) {
        Probe probe(start, start + c.length);
        std::int32_t live = 0;
        std::int32_t first = -1;
        std::int32_t last = -1;
        for (std::int32_t t = start - 5; t <= start + c.length + 5; ++t) {
            if (!probe.liveAt(t))
                continue;
            ++live;
            if (first < 0)
                first = t - start;
            last = t - start;
        }
        EXPECT_EQ(first, 0) << "length " << c.length;
        EXPECT_EQ(last, c.lastLiveOffset) << "length " << c.length;
        EXPECT_EQ(live, c.liveMilliseconds) << "length " << c.length;
    }
}

TEST(Pulse, ValueFallsLinearlyOverItsSpan)
{
    const Pulse pulse{372, 522};
    struct Case {
        std::int32_t t;
        double expected;
    };
    const Case cases[] = {
        {-100000, 0.0},    {371, 0.0},         {372, 1.0}, {447, 0.5},
        {520, 1.0 / 75.0}, {521, 1.0 / 150.0}, {522, 0.0}, {100000, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(pulse.value(c.t), c.expected, 1e-15) << "t=" << c.t;
}

TEST(PulseTrack, IntroCueIsLiveFrom372To520)
{
    Probe probe(372, 522);
    EXPECT_FALSE(probe.liveAt(371));
    EXPECT_TRUE(probe.liveAt(372));
    EXPECT_TRUE(probe.liveAt(520));
    EXPECT_FALSE(probe.liveAt(521)); // value 1/150, below the threshold
}

TEST(PulseTrack, LaterAddedLivePulseWinsAndOverlapsCanStepBack)
{
    PulseTrack track;
    track.addPulse(0, 10);        // 0: long over before the overlap
    track.addPulse(27706, 28656); // 1
    track.addPulse(27938, 28000); // 2: short, inside 1
    track.addPulse(28150, 29000); // 3: starts while 1 is still live
    struct Step {
        std::int32_t t;
        std::int32_t expected;
    };
    const Step steps[] = {
        {27705, 0}, {27706, 1}, {27937, 1}, {27938, 2}, {27999, 2}, {28000, 1}, // 2 has ended, 1 is still live
        {28149, 1}, {28150, 3}, // 3 added after 1: wins although 1 is higher
        {28655, 3}, {28991, 3}, // 28991: the last live millisecond of 3
        {28992, 3}, {40000, 3}, // nothing live: 3 holds
    };
    for (const Step& s : steps) {
        track.evaluate(s.t);
        EXPECT_EQ(track.activeIndex(), s.expected) << "t=" << s.t;
    }
    const Pulse& three = track.allPulses()[3];
    EXPECT_GT(three.value(28991), PulseTrack::kLiveThreshold);
    EXPECT_LE(three.value(28992), PulseTrack::kLiveThreshold);
}

TEST(PulseTrack, HoldsItsIndexWhereNothingIsLiveEvenAfterASeekBack)
{
    PulseTrack track;
    track.addPulse(1000, 1150);
    track.addPulse(5000, 5150);
    track.addPulse(9000, 9150);
    struct Step {
        std::int32_t t;
        std::int32_t expected;
    };
    const Step steps[] = {
        {0, 0},                                      // before any pulse: the initial 0
        {5000, 1},  {7000, 1}, {9100, 2}, {3000, 2}, // jump back into a gap: the later pulse's index stays
        {1000, 0},                                   // until a pulse is live again
        {-5000, 0},
    };
    for (const Step& s : steps) {
        track.evaluate(s.t);
        EXPECT_EQ(track.activeIndex(), s.expected) << "t=" << s.t;
    }
}

TEST(PulseTrack, EmptyTrackStaysAtZero)
{
    PulseTrack track;
    for (std::int32_t t : {INT32_MIN, -1, 0, 372, 137500, INT32_MAX}) {
        track.evaluate(t);
        EXPECT_EQ(track.activeIndex(), 0) << "t=" << t;
    }
}

TEST(PulseTrack, PulseWithEndNotAfterStartIsNeverLive)
{
    PulseTrack track;
    track.addPulse(100, 200); // 0
    track.addPulse(300, 300); // 1: empty
    track.addPulse(500, 400); // 2: reversed
    track.addPulse(600, 700); // 3
    for (std::int32_t t = 0; t <= 1000; ++t) {
        track.evaluate(t);
        const std::int32_t index = track.activeIndex();
        EXPECT_TRUE(index == 0 || index == 3) << "t=" << t << " index " << index;
        for (std::int32_t i : {1, 2})
            EXPECT_EQ(track.allPulses()[i].value(t), 0.0) << "pulse " << i << " t=" << t;
    }
    track.evaluate(650);
    EXPECT_EQ(track.activeIndex(), 3);
    track.evaluate(300);
    EXPECT_EQ(track.activeIndex(), 3);
    track.evaluate(450);
    EXPECT_EQ(track.activeIndex(), 3);
}

TEST(PulseTrack, SpanWiderThan32BitsDoesNotOverflow)
{
    // A span wider than 32 bits can hold: the value is still linear in it.
    const Pulse wide{INT32_MIN, INT32_MAX};
    EXPECT_EQ(wide.value(INT32_MIN), 1.0);
    EXPECT_NEAR(wide.value(0), 0.5, 1e-9);
    EXPECT_EQ(wide.value(INT32_MAX), 0.0);
}

} // namespace
