// The author's transport keys (demo/transport.h), as tables of presses.
#include "demo/cue_tables.h"
#include "demo/transport.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using namespace demo;

constexpr double kBeat = 60000.0 / 135.0;
constexpr double kBar = 4 * kBeat;

// One press on a fresh Transport at position nowMs; an empty seekMs means the press must ask for
// no seek.
struct SeekCase {
    const char* what;
    int key;
    bool shift;
    bool ctrl;
    double nowMs;
    std::optional<double> seekMs;
};

TEST(Transport, SeekKeysLandOnTheGridOfTheSong)
{
    // Backward keys treat a position just past a grid line as still on it: 16 ms after beat 22
    // Left gives 21, while 10000 ms, some 222 ms after it, gives 22. Without that margin, repeated
    // presses during playback would keep returning to the same beat. PageUp does the same with
    // state starts, 10 ms against 500 ms. The Ctrl steps ignore the grid and keep the fraction, so
    // 10000.5 becomes 11000.5.
    const SeekCase cases[] = {
        {"Right: the next beat", keys::kRight, false, false, 10000.0, 23 * kBeat},
        {"Right on a beat: the one after", keys::kRight, false, false, 22 * kBeat, 23 * kBeat},
        {"Right a frame after a beat: the next", keys::kRight, false, false, 22 * kBeat + 16.0, 23 * kBeat},
        {"Left: the beat before", keys::kLeft, false, false, 10000.0, 22 * kBeat},
        {"Left just after a beat: the one before it", keys::kLeft, false, false, 22 * kBeat + 16.0, 21 * kBeat},
        {"Left at the start stays there", keys::kLeft, false, false, 10.0, 0.0},
        {"Shift+Right: the next bar", keys::kRight, true, false, 10000.0, 6 * kBar},
        {"Shift+Left: the bar before", keys::kLeft, true, false, 10000.0, 5 * kBar},
        {"Shift+Left just after a bar", keys::kLeft, true, false, 5 * kBar + 10.0, 4 * kBar},
        {"Ctrl+Right: a second on", keys::kRight, false, true, 10000.5, 11000.5},
        {"Ctrl+Left: a second back", keys::kLeft, false, true, 10000.5, 9000.5},
        {"Ctrl+Left near the start: the start", keys::kLeft, false, true, 400.0, 0.0},
        {"Home", keys::kHome, false, false, 50000.0, 0.0},
        {"PageDown: the next state", keys::kPageDown, false, false, kSceneCues[3].start + 5.0,
         static_cast<double>(kSceneCues[4].start)},
        {"PageUp: the state's start", keys::kPageUp, false, false, kSceneCues[3].start + 500.0,
         static_cast<double>(kSceneCues[3].start)},
        {"PageUp just after a start: the state before", keys::kPageUp, false, false, kSceneCues[3].start + 10.0,
         static_cast<double>(kSceneCues[2].start)},
        {"PageDown after the last state: nothing", keys::kPageDown, false, false, kSceneCues.back().start + 1.0,
         std::nullopt},
        {"a key of no meaning", 'Q', false, false, 1000.0, std::nullopt},
    };
    for (const SeekCase& c : cases) {
        Transport t;
        const TransportAction a = pressKey(t, c.key, c.shift, c.ctrl, c.nowMs);
        // Fatal on a mismatch, because the comparison below dereferences both optionals.
        ASSERT_EQ(a.seekMs.has_value(), c.seekMs.has_value()) << c.what;
        if (c.seekMs) {
            // The tolerance absorbs rounding, since a beat has no exact value in a double.
            EXPECT_NEAR(*a.seekMs, *c.seekMs, 1e-6) << c.what;
        }
    }
}

TEST(Transport, DigitsThenEnterJumpToThatState)
{
    struct Typed {
        std::vector<int> keys;
        std::optional<double> seekMs;
    };
    const Typed cases[] = {
        {{'7', keys::kEnter}, kSceneCues[7].start},
        {{'2', '1', keys::kEnter}, kSceneCues[21].start},
        {{'0', keys::kEnter}, kSceneCues[0].start},
        {{'4', '9', keys::kEnter}, std::nullopt},           // no state 49
        {{'2', keys::kTab, keys::kEnter}, std::nullopt},    // another key drops the digits
        {{keys::kEnter}, std::nullopt},                     // nothing typed
        {{'1', '2', '3', '4', keys::kEnter}, std::nullopt}, // three digits at most: 123
    };
    for (const Typed& c : cases) {
        // One Transport takes the whole sequence, because typed digits must survive from press to
        // press. Only the action of the final key is kept and checked.
        Transport t;
        TransportAction last;
        for (int key : c.keys)
            last = pressKey(t, key, false, false, 5000.0);
        ASSERT_EQ(last.seekMs.has_value(), c.seekMs.has_value()) << c.keys.size();
        if (c.seekMs) {
            EXPECT_EQ(*last.seekMs, *c.seekMs);
        }
    }
}

TEST(Transport, SpeedHalvesAndDoublesBetweenAQuarterAndTwice)
{
    struct Step {
        int key;
        double speed;
        bool changed;
    };
    // The steps build on each other, starting from normal speed. A press at either limit leaves
    // the speed alone and must report no change. The speeds are powers of two, so exact comparison
    // holds.
    const Step steps[] = {
        {keys::kMinus, 0.5, true},  {keys::kMinus, 0.25, true}, {keys::kMinus, 0.25, false}, {keys::kEquals, 0.5, true},
        {keys::kEquals, 1.0, true}, {keys::kEquals, 2.0, true}, {keys::kEquals, 2.0, false}, {keys::kMinus, 1.0, true},
    };
    Transport t;
    for (const Step& s : steps) {
        const TransportAction a = pressKey(t, s.key, false, false, 0.0);
        EXPECT_EQ(t.speed, s.speed);
        EXPECT_EQ(a.speedChanged, s.changed);
    }
}

TEST(Transport, SpacePausesAndResumes)
{
    Transport t;
    EXPECT_TRUE(pressKey(t, keys::kSpace, false, false, 0.0).pauseChanged);
    EXPECT_TRUE(t.paused);
    EXPECT_TRUE(pressKey(t, keys::kSpace, false, false, 0.0).pauseChanged);
    EXPECT_FALSE(t.paused);
}

TEST(Transport, BracketsLoopWholeBarsUntilBackspace)
{
    Transport t;
    // The start snaps down to its bar line, from 5 bars and 300 ms to 5 bars. The end below snaps
    // up, from 6 bars and 100 ms to 7, so both bars touched are played whole. One bracket alone
    // does not loop.
    pressKey(t, keys::kOpenBracket, false, false, 5 * kBar + 300.0);
    EXPECT_FALSE(t.looping());
    pressKey(t, keys::kCloseBracket, false, false, 6 * kBar + 100.0);
    ASSERT_TRUE(t.looping());
    EXPECT_NEAR(*t.loopStartMs, 5 * kBar, 1e-6);
    EXPECT_NEAR(*t.loopEndMs, 7 * kBar, 1e-6);

    struct Wrap {
        double nowMs;
        bool back;
    };
    for (const Wrap w : {Wrap{5 * kBar, false}, Wrap{7 * kBar - 1.0, false}, Wrap{7 * kBar, true}, Wrap{9 * kBar, true},
                         Wrap{1000.0, false}}) {
        const std::optional<double> back = loopWrap(t, w.nowMs);
        EXPECT_EQ(back.has_value(), w.back) << w.nowMs;
        if (back) {
            EXPECT_NEAR(*back, 5 * kBar, 1e-6);
        }
    }

    // An end before the start loops nothing.
    pressKey(t, keys::kCloseBracket, false, false, 3 * kBar + 10.0);
    EXPECT_FALSE(t.looping());
    EXPECT_FALSE(loopWrap(t, 8 * kBar));

    // Only the end is set again. The start at 5 bars has outlived the reversed range, so the loop
    // works without a new opening bracket.
    pressKey(t, keys::kCloseBracket, false, false, 6 * kBar + 10.0);
    EXPECT_TRUE(t.looping());
    EXPECT_TRUE(pressKey(t, keys::kBackspace, false, false, 0.0).loopChanged);
    EXPECT_FALSE(t.looping());
    // 8 bars lies past the old end at 7, so a loop that was still set would send it back.
    EXPECT_FALSE(loopWrap(t, 8 * kBar));
}

TEST(Transport, BarAndBeatCountFromOne)
{
    struct Case {
        double ms;
        std::int64_t bar;
        int beat;
    };
    // A beat begins exactly on its line: half a millisecond before kBeat is still beat 1, and
    // kBeat is beat 2. Ten whole bars and two beats have passed in the last case, which gives bar
    // 11, beat 3.
    for (const Case c : {Case{0.0, 1, 1}, Case{kBeat - 0.5, 1, 1}, Case{kBeat, 1, 2}, Case{3 * kBeat + 1, 1, 4},
                         Case{kBar, 2, 1}, Case{10 * kBar + 2 * kBeat, 11, 3}}) {
        const BarBeat at = barBeatAt(c.ms);
        EXPECT_EQ(at.bar, c.bar) << c.ms;
        EXPECT_EQ(at.beat, c.beat) << c.ms;
    }
}

} // namespace
