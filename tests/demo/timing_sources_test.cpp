// The beat clock and the level meter, driven frame by frame by a scripted engine
// that answers the music position, the frame time and the spectrum.
#include "demo/beat_clock.h"
#include "demo/spectrum_meter.h"
#include "demo/timing_sources.h"
#include "scripted_engine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using scripted::engine;

class TimingSources : public ::testing::Test {
protected:
    void SetUp() override { scripted::resetEngine(); }
};

// ---------------------------------------------------------------- beat clock

struct Frame {
    std::int32_t positionMs;
    std::int32_t expectedBeats;
    float expectedPhase;
};

float phaseOf(std::int32_t intoBeatMicros, std::int32_t period)
{
    return static_cast<float>(static_cast<double>(period - intoBeatMicros) / period);
}

const std::int32_t kPeriod = 444444; // 60,000,000 us / 135, truncated

void runFrames(BeatClock& clock, const std::vector<Frame>& frames, const char* name)
{
    for (const Frame& f : frames) {
        engine().positionMs = f.positionMs;
        const float phase = clock.advance();
        EXPECT_EQ(clock.beatCount(), f.expectedBeats) << name << " at " << f.positionMs << " ms";
        EXPECT_EQ(phase, f.expectedPhase) << name << " at " << f.positionMs << " ms";
    }
}

TEST_F(TimingSources, BeatClockAroundTheFirstBeatAndAcrossSeeks)
{
    struct Case {
        const char* name;
        std::vector<Frame> frames;
    };
    const Case cases[] = {
        {"start", {{0, 0, 1.0f}}},
        {"first beat",
         {
             {0, 0, 1.0f},
             {444, 0, phaseOf(444000, kPeriod)}, // 444/444444, about 0.001
             {445, 1, phaseOf(556, kPeriod)},    // wrapped to 556 us: 443888/444444
         }},
        {"standing still counts nothing",
         {
             {1000, 0, phaseOf(111112, kPeriod)},
             {1000, 0, phaseOf(111112, kPeriod)},
         }},
        // One second is 111112 us past two whole beats.
        {"back one second from late in a beat",
         {
             {2000, 0, phaseOf(222224, kPeriod)},
             {1000, 1, phaseOf(111112, kPeriod)},
         }},
        {"back one second from early in a beat",
         {
             {1800, 0, phaseOf(22224, kPeriod)},
             {800, 0, phaseOf(355556, kPeriod)},
         }},
        {"forward nine beats, landing later in the beat",
         {
             {1000, 0, phaseOf(111112, kPeriod)},
             {5000, 0, phaseOf(111116, kPeriod)},
         }},
        {"forward eight beats, landing earlier in the beat",
         {
             {1000, 0, phaseOf(111112, kPeriod)},
             {4900, 1, phaseOf(11116, kPeriod)},
         }},
        // 111111 ms is exactly 250 beats: same place in the beat, no beat.
        {"forward a whole number of beats",
         {
             {1000, 0, phaseOf(111112, kPeriod)},
             {112111, 0, phaseOf(111112, kPeriod)},
             {1000, 0, phaseOf(111112, kPeriod)},
         }},
    };
    for (const Case& c : cases) {
        BeatClock clock(135.0f, 0);
        runFrames(clock, c.frames, c.name);
    }
}

TEST_F(TimingSources, BeatClockCountsEveryBeatAtFrameRate)
{
    // 60 frames a second for ten seconds: every wrap is seen once, so the count
    // is the number of whole beats in 10,000,000 us.
    BeatClock clock(135.0f, 0);
    for (std::int32_t ms = 0; ms <= 10000; ms += 16) {
        engine().positionMs = ms;
        clock.advance();
        EXPECT_EQ(clock.beatCount(), ms * 1000 / kPeriod) << "at " << ms << " ms";
    }
}

TEST_F(TimingSources, BeatClockMissesBeatsBelowOneFramePerBeat)
{
    // Two frames a second: each frame lands 55556 us further into the beat
    // (500000 mod 444444), so only one wrap in eight frames is observed
    // although every frame is more than a beat after the previous one.
    BeatClock clock(135.0f, 0);
    const std::int32_t expected[] = {0, 0, 0, 0, 0, 0, 0, 0, 1};
    for (std::int32_t frame = 0; frame < 9; ++frame) {
        engine().positionMs = frame * 500;
        clock.advance();
        EXPECT_EQ(clock.beatCount(), expected[frame]) << "frame " << frame;
    }
}

TEST_F(TimingSources, BeatClockTruncatesThePeriodAndAddsTheOffset)
{
    {
        // 6e7 / 119.9998 = 500000.8: truncated to 500000, so 500 ms is a beat.
        BeatClock clock(119.9998f, 0);
        runFrames(clock, {{499, 0, phaseOf(499000, 500000)}, {500, 1, 1.0f}}, "truncated period");
    }
    {
        BeatClock clock(135.0f, 300000);
        runFrames(clock,
                  {
                      {0, 0, phaseOf(300000, kPeriod)},
                      {144, 0, phaseOf(444000, kPeriod)},
                      {145, 1, phaseOf(556, kPeriod)},
                  },
                  "offset");
    }
}

// ---------------------------------------------------------------- level meter

// Levels of successive frames with the scripted spectrum and frame time.
std::vector<float> levels(SpectrumMeter& meter, int frames)
{
    std::vector<float> out;
    for (int i = 0; i < frames; ++i)
        out.push_back(meter.level());
    return out;
}

TEST_F(TimingSources, LevelRampsUpOverEightFramesFromStartUp)
{
    // Every summed bin 1.0: a sum of 511 per frame. The history starts at zero,
    // so the average climbs by 511/8 per frame and then stays.
    scripted::setSpectrum(1.0f);
    engine().deltaTime = 1.0f / 60.0f;
    SpectrumMeter meter(kShowSpectrumHistory);
    const std::vector<float> got = levels(meter, 12);
    const float expected[] = {63.875f,  127.75f, 191.625f, 255.5f, 319.375f, 383.25f,
                              447.125f, 511.0f,  511.0f,   511.0f, 511.0f,   511.0f};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(got[i], expected[i]) << "frame " << i + 1;
    EXPECT_EQ(engine().spectrumCalls, 12);
    EXPECT_EQ(engine().lastSpectrumCount, 512);
}

TEST_F(TimingSources, LevelFallsAtTwoAndAHalfPerSecondWhateverTheFrameRate)
{
    struct Case {
        float deltaTime;
        int frames;
        float expected; // 511 - 2.5 * elapsed seconds
    };
    const Case cases[] = {
        {0.25f, 1, 510.375f}, {0.25f, 8, 506.0f}, {0.125f, 16, 506.0f}, {0.0625f, 32, 506.0f}, {0.25f, 400, 261.0f},
    };
    for (const Case& c : cases) {
        SpectrumMeter meter(kShowSpectrumHistory);
        scripted::setSpectrum(1.0f);
        engine().deltaTime = 0.0f;
        levels(meter, 8);            // history full of 511
        scripted::setSpectrum(0.0f); // silence from here on
        engine().deltaTime = c.deltaTime;
        EXPECT_EQ(levels(meter, c.frames).back(), c.expected) << c.frames << " frames of " << c.deltaTime << " s";
    }
}

TEST_F(TimingSources, LevelComesToRestAtTheAverage)
{
    struct Case {
        const char* name;
        float quietBin; // every summed bin after the loud start
        float rest;     // the quiet frames' average: 511 * quietBin
    };
    const Case cases[] = {
        {"silence", 0.0f, 0.0f},
        {"half as loud", 0.5f, 255.5f},
    };
    for (const Case& c : cases) {
        SpectrumMeter meter(kShowSpectrumHistory);
        scripted::setSpectrum(1.0f);
        levels(meter, 8);
        scripted::setSpectrum(c.quietBin);
        engine().deltaTime = 0.25f; // a fall of 0.625 per frame
        for (int k = 1; k <= 1000; ++k) {
            const float fallen = 511.0f - 0.625f * static_cast<float>(k);
            const float expected = fallen > c.rest ? fallen : c.rest;
            ASSERT_EQ(meter.level(), expected) << c.name << ", frame " << k;
        }
    }
}

TEST_F(TimingSources, LoudFrameRaisesTheLevelAtOnce)
{
    SpectrumMeter meter(kShowSpectrumHistory);
    scripted::setSpectrum(1.0f);
    levels(meter, 8); // steady at 511
    engine().deltaTime = 0.25f;
    scripted::setSpectrum(9.0f);       // one frame summing 4599
    EXPECT_EQ(meter.level(), 1022.0f); // (7 * 511 + 4599) / 8
    scripted::setSpectrum(1.0f);
    // The loud sum stays in the window for seven more frames and holds the level;
    // once it drops out the level falls from where it was.
    const std::vector<float> got = levels(meter, 10);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(got[i], 1022.0f) << "frame " << i + 1 << " after";
    EXPECT_EQ(got[7], 1021.375f);
    EXPECT_EQ(got[8], 1020.75f);
    EXPECT_EQ(got[9], 1020.125f);
}

TEST_F(TimingSources, LastSpectrumBinHasNoEffect)
{
    // The same varying music twice, once with a huge value in bin 511.
    auto run = [](float lastBin) {
        scripted::resetEngine();
        SpectrumMeter meter(kShowSpectrumHistory);
        std::vector<float> out;
        for (int frame = 0; frame < 40; ++frame) {
            scripted::setSpectrum(0.01f * static_cast<float>((frame * 7) % 13), lastBin);
            engine().deltaTime = 0.016f + 0.001f * static_cast<float>(frame % 3);
            out.push_back(meter.level());
        }
        return out;
    };
    const std::vector<float> quiet = run(0.0f);
    const std::vector<float> loud = run(1.0e6f);
    EXPECT_EQ(quiet, loud);
    EXPECT_GT(quiet.back(), 0.0f);
}

TEST_F(TimingSources, HistoryLengthSetsTheAveragingWindow)
{
    struct Case {
        std::int32_t historyLength;
        std::vector<float> expected; // levels of the first frames, sum 511 each
    };
    const Case cases[] = {
        {1, {511.0f, 511.0f}},
        {0, {511.0f, 511.0f}}, // taken as 1 rather than writing outside
        {2, {255.5f, 511.0f, 511.0f}},
        {4, {127.75f, 255.5f, 383.25f, 511.0f, 511.0f}},
    };
    for (const Case& c : cases) {
        scripted::resetEngine();
        scripted::setSpectrum(1.0f);
        SpectrumMeter meter(c.historyLength);
        EXPECT_EQ(levels(meter, static_cast<int>(c.expected.size())), c.expected) << "history " << c.historyLength;
    }
}

} // namespace
