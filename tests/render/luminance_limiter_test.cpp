// The reduced-flashing limiter's pure logic: a cell's rise and fall per frame
// are bounded, a slow change passes unchanged, a flashing cell can no
// longer flash twice a second, the cells of a frame are measured where
// they stand (each channel apart), and a limiter stepped over its memory alone ends where one
// stepped from the start does.
#include "render/luminance_limiter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using flashlimit::kFallPerSecond;
using flashlimit::kLimiterColumns;
using flashlimit::kLimiterRows;
using flashlimit::kMostGain;
using flashlimit::kRisePerSecond;
using flashlimit::LuminanceLimiter;

constexpr std::size_t kCells = flashlimit::kLimiterValues;
constexpr float kFrame = 1.0f / 60.0f;

std::vector<float> uniform(float value)
{
    return std::vector<float>(kCells, value);
}

TEST(LuminanceLimiter, TheFirstFramePassesUnchanged)
{
    LuminanceLimiter limiter;
    std::vector<float> gain;
    limiter.step(uniform(0.7f), kFrame, gain);
    ASSERT_EQ(gain.size(), kCells);
    for (float g : gain)
        EXPECT_FLOAT_EQ(g, 1.0f);
}

TEST(LuminanceLimiter, ARiseAndAFallAreBoundedPerFrame)
{
    const struct {
        float from, to;
        float shownAfterOneFrame;
    } cases[] = {
        {0.0f, 1.0f, kRisePerSecond * kFrame},        // a cut to white: one frame's rise
        {0.1f, 0.6f, 0.1f + kRisePerSecond * kFrame}, // a beat's brightening
        {0.5f, 0.5f + 0.5f * kRisePerSecond * kFrame, 0.5f + 0.5f * kRisePerSecond * kFrame}, // slow: unchanged
        {0.5f, 0.5f - 0.5f * kFallPerSecond * kFrame, 0.5f - 0.5f * kFallPerSecond * kFrame}, // slow: unchanged
        {0.8f, 0.4f, 0.8f - kFallPerSecond * kFrame}, // a fall: one frame's fall
        {0.8f, 0.1f, 0.8f - kFallPerSecond * kFrame}, // beyond the most gain: as far as it holds
        {0.3f, 0.3f, 0.3f},
    };
    for (const auto& c : cases) {
        LuminanceLimiter limiter;
        std::vector<float> gain;
        limiter.step(uniform(c.from), kFrame, gain);
        limiter.step(uniform(c.to), kFrame, gain);
        for (std::size_t i = 0; i < kCells; ++i) {
            EXPECT_NEAR(limiter.shown()[i], c.shownAfterOneFrame, 1e-6f) << c.from << " -> " << c.to;
            EXPECT_NEAR(gain[i] * c.to, std::min(c.shownAfterOneFrame, kMostGain * c.to), 1e-6f)
                << c.from << " -> " << c.to;
        }
    }
}

TEST(LuminanceLimiter, ASlowRampPassesUnchangedAndCellsAreApart)
{
    LuminanceLimiter limiter;
    std::vector<float> target = uniform(0.2f);
    std::vector<float> gain;
    limiter.step(target, kFrame, gain);
    for (int frame = 0; frame < 120; ++frame) {
        // Cell 0 rises at half the limit; cell 1 jumps to white on frame 10.
        target[0] += 0.5f * kRisePerSecond * kFrame;
        target[1] = frame >= 10 ? 1.0f : 0.2f;
        limiter.step(target, kFrame, gain);
        EXPECT_FLOAT_EQ(gain[0], 1.0f) << frame;
        EXPECT_FLOAT_EQ(gain[2], 1.0f) << frame;
        if (frame >= 10) {
            const float rise = kRisePerSecond * kFrame * static_cast<float>(frame - 9);
            EXPECT_NEAR(limiter.shown()[1], 0.2f + rise, 1e-5f) << frame;
        }
    }
}

// Flashes a second of a cell's luminance, counted as the flash check counts
// them: a transition is a swing of 0.1 from the last extreme, opposite to the
// last one; a flash is two.
double flashesPerSecond(const std::vector<float>& values)
{
    float extreme = values.empty() ? 0.0f : values[0];
    int direction = 0;
    int transitions = 0;
    for (float v : values) {
        const int d = v > extreme ? 1 : -1;
        if (std::fabs(v - extreme) >= 0.1f && d != direction) {
            ++transitions;
            direction = d;
            extreme = v;
        } else if (d == direction) {
            extreme = direction > 0 ? std::max(extreme, v) : std::min(extreme, v);
        }
    }
    return transitions / 2.0 / (static_cast<double>(values.size()) * kFrame);
}

TEST(LuminanceLimiter, FlashingCellsNoLongerFlashTwiceASecond)
{
    const struct {
        const char* name;
        float (*target)(int frame);
    } cases[] = {
        {"a strobe, black and white ten times a second", [](int f) { return (f / 3) % 2 == 0 ? 0.0f : 1.0f; }},
        {"a beat's brightening, 0.2 to 0.7 and back in a tenth of a second",
         [](int f) { return 0.2f + 0.5f * std::max(0.0f, 1.0f - static_cast<float>(f % 27) / 6.0f); }},
        {"white for a tenth of a second three times a second", [](int f) { return f % 20 < 6 ? 1.0f : 0.05f; }},
    };
    for (const auto& c : cases) {
        LuminanceLimiter limiter;
        std::vector<float> gain;
        std::vector<float> raw;
        std::vector<float> shown;
        for (int frame = 0; frame < 600; ++frame) {
            const float target = c.target(frame);
            limiter.step(std::vector<float>(1, target), kFrame, gain); // one cell: each is apart
            raw.push_back(target);
            shown.push_back(limiter.shown()[0]);
            EXPECT_LE(gain[0] * target, shown.back() + 1e-6f) << c.name;
            shown.back() = gain[0] * target; // what the frame shows
        }
        EXPECT_GE(flashesPerSecond(raw), 2.0) << c.name << ": the fixture does not flash";
        EXPECT_LT(flashesPerSecond(shown), 2.0) << c.name;
    }
}

TEST(LuminanceLimiter, AFreshLimiterOverItsMemoryEndsAsOneFromTheStart)
{
    // Every cell its own pseudo-random flicker, a few cuts to white.
    std::uint32_t seed = 12345u;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    const int memoryFrames = static_cast<int>(flashlimit::kMemorySeconds * 60.0);
    const int frames = memoryFrames + 200;
    std::vector<std::vector<float>> targets(static_cast<std::size_t>(frames), uniform(0.0f));
    for (int f = 0; f < frames; ++f)
        for (float& v : targets[static_cast<std::size_t>(f)])
            v = f % 97 == 0 ? 1.0f : next();

    LuminanceLimiter fromStart;
    LuminanceLimiter late;
    LuminanceLimiter tooLate;
    std::vector<float> gain;
    for (int f = 0; f < frames; ++f) {
        fromStart.step(targets[static_cast<std::size_t>(f)], kFrame, gain);
        if (f >= frames - memoryFrames)
            late.step(targets[static_cast<std::size_t>(f)], kFrame, gain);
        if (f >= frames - 30)
            tooLate.step(targets[static_cast<std::size_t>(f)], kFrame, gain);
    }
    EXPECT_TRUE(late == fromStart);
    EXPECT_FALSE(tooLate == fromStart) << "half a second is not enough: the test would show nothing";
}

TEST(LuminanceLimiter, CellsAreMeasuredWhereTheyStand)
{
    // 96 x 96 RGBA: black, with the last column of cells (two pixels wide)
    // white in the first row of cells, and mid grey in the cell beside it.
    const int w = 96;
    const int h = 96;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w * h * 4), 0);
    for (int y = 0; y < 2; ++y) {
        for (int x = w - 2; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                rgba[static_cast<std::size_t>((y * w + x) * 4 + c)] = 255;
        for (int x = w - 4; x < w - 2; ++x)
            for (int c = 0; c < 3; ++c)
                rgba[static_cast<std::size_t>((y * w + x) * 4 + c)] = 188; // about 0.5 linear
    }
    // And one red pixel of every four in the first cell.
    rgba[0] = 255;
    std::vector<float> cells;
    flashlimit::cellLight(rgba.data(), w, h, cells);
    ASSERT_EQ(cells.size(), kCells);
    const auto at = [&](int cell, int channel) { return cells[static_cast<std::size_t>(cell * 3 + channel)]; };
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(at(kLimiterColumns - 1, c), 1.0f, 1e-5f);
        EXPECT_NEAR(at(kLimiterColumns - 2, c), 0.5f, 0.01f);
        EXPECT_FLOAT_EQ(at(kLimiterColumns, c), 0.0f);
    }
    // Every second pixel of every second row is sampled: the first cell's
    // one sample is the red pixel.
    EXPECT_FLOAT_EQ(at(0, 0), 1.0f);
    EXPECT_FLOAT_EQ(at(0, 1), 0.0f);
    EXPECT_FLOAT_EQ(at(0, 2), 0.0f);
}

TEST(LuminanceLimiter, GainBytesFollowTheDisplayCurve)
{
    const struct {
        float gain;
        int darken, brighten;
    } cases[] = {
        {1.0f, 255, 0},                     // exactly no change in either blend
        {0.0f, 0, 0},       {0.5f, 186, 0}, // half the light: about 186 of 255 on a 2.2 curve
        {2.0f, 255, 94},                    // twice the light: 1.37 times the value
        {100.0f, 255, 224},                 // held at the most gain
    };
    for (const auto& c : cases) {
        const flashlimit::GainBytes b = flashlimit::gainBytes(c.gain);
        EXPECT_NEAR(b.darken, c.darken, 1) << c.gain;
        EXPECT_NEAR(b.brighten, c.brighten, 1) << c.gain;
    }
}

} // namespace
