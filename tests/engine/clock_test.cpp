// The music clock's arithmetic, fed by a simulated device (no SDL).
#include "engine/clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

using lumarack::PlaybackClock;

namespace {

constexpr double kRate = 44100.0;
constexpr int kBuffer = 1024;
constexpr double kBufferSeconds = kBuffer / kRate;

PlaybackClock::Params deviceParams(double latencySeconds = 2 * kBufferSeconds)
{
    PlaybackClock::Params p;
    p.sampleRate = kRate;
    p.latencySeconds = latencySeconds;
    return p;
}

// A small deterministic generator for timing jitter.
struct Jitter {
    std::uint32_t state = 12345;
    double next(double amplitude)
    { // uniform in [-amplitude, amplitude]
        state = state * 1664525u + 1013904223u;
        return amplitude * ((state >> 8) / double(1 << 24) * 2.0 - 1.0);
    }
};

// A device that plays `speed` times the nominal rate and calls back once per
// buffer, each callback late by up to `callbackJitter` seconds; the show
// samples at ~60 Hz with its own jitter. Records what the clock answered
// against what the device had really played by then.
struct Trace {
    std::vector<double> wall, position, heard;
};

Trace simulate(PlaybackClock& clock, double seconds, double speed, double callbackJitter)
{
    Jitter jitter;
    Trace run;
    clock.seek(0.0, 0.0);
    std::int64_t handed = 0;
    double nextCallback = 0.0; // nominal time of the next callback
    double frameTime = 0.0;
    while (frameTime < seconds) {
        frameTime += 1.0 / 60.0 + jitter.next(0.002);
        // Deliver every callback that has happened by this frame.
        while (nextCallback <= frameTime) {
            const double late = std::abs(jitter.next(callbackJitter));
            const double at = std::min(nextCallback + late, frameTime);
            handed += kBuffer;
            clock.report(handed, at);
            nextCallback += kBufferSeconds / speed;
        }
        run.wall.push_back(frameTime);
        run.position.push_back(clock.sample(frameTime));
        // The device consumes speed * rate frames a second, each callback
        // handing over one buffer ahead, and its hardware still holds one
        // buffer: what is heard is that much behind what it consumed.
        const double consumed = frameTime * speed * kRate;
        run.heard.push_back(std::max(0.0, (consumed - kBuffer) * 1000.0 / kRate));
    }
    return run;
}

} // namespace

TEST(PlaybackClock, WithoutDeviceIsTheWallClockFromTheLastSeek)
{
    PlaybackClock::Params p;
    p.deviceClock = false;
    PlaybackClock clock(p);
    clock.seek(0.0, 10.0);
    EXPECT_DOUBLE_EQ(clock.sample(10.0), 0.0);
    EXPECT_NEAR(clock.sample(12.5), 2500.0, 1e-6);
    clock.seek(7000.0, 13.0);
    EXPECT_NEAR(clock.sample(13.25), 7250.0, 1e-6);
    EXPECT_NEAR(clock.peek(14.0), 8000.0, 1e-6);
}

TEST(PlaybackClock, ReportIsLessLatencyAndInterpolatedUpToTheFramesHandedOver)
{
    PlaybackClock clock(deviceParams(0.050));
    clock.seek(0.0, 0.0);
    clock.report(44100, 1.0); // one second handed over at t = 1 s
    EXPECT_NEAR(clock.rawPosition(1.0), 950.0, 1e-6);
    EXPECT_NEAR(clock.rawPosition(1.020), 970.0, 1e-6);
    // Past the latency the device has nothing more to play: it stops there.
    EXPECT_NEAR(clock.rawPosition(1.080), 1000.0, 1e-6);
    EXPECT_NEAR(clock.rawPosition(3.0), 1000.0, 1e-6);
    // Before the latency has passed at the start of play, nothing is heard.
    clock.seek(0.0, 5.0);
    clock.report(1024, 5.0);
    EXPECT_DOUBLE_EQ(clock.rawPosition(5.0), 0.0);
}

TEST(PlaybackClock, TracksTheSamplesPlayedWithoutStepsOrDrift)
{
    struct Case {
        const char* name;
        double speed;          // device rate against nominal
        double callbackJitter; // seconds
    };
    const Case cases[] = {
        {"steady device", 1.0, 0.0005},
        {"late callbacks", 1.0, 0.010},
        // A sound card whose crystal runs fast: the clock follows the samples,
        // not the wall.
        {"fast device", 1.005, 0.003},
        {"slow device", 0.995, 0.003},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaybackClock clock(deviceParams());
        const Trace run = simulate(clock, 60.0, c.speed, c.callbackJitter);
        double worstStep = 0.0;
        double worstError = 0.0;
        double worstStartError = 0.0;
        for (std::size_t i = 1; i < run.position.size(); ++i) {
            ASSERT_GE(run.position[i], run.position[i - 1]) << "backwards at " << run.wall[i];
            if (run.wall[i] < 2.0) {
                // The start of play: waits for the first samples to be heard,
                // then follows them; never far ahead of the sound.
                worstStartError = std::max(worstStartError, run.position[i] - run.heard[i]);
                continue;
            }
            const double wallMs = (run.wall[i] - run.wall[i - 1]) * 1000.0;
            const double stepMs = run.position[i] - run.position[i - 1];
            worstStep = std::max(worstStep, std::abs(stepMs - wallMs) / wallMs);
            worstError = std::max(worstError, std::abs(run.position[i] - run.heard[i]));
        }
        // Never faster or slower than the slew limit: no buffer-sized steps.
        EXPECT_LE(worstStep, 0.05 + 1e-9);
        // Within a few ms of what was heard, after a full minute.
        EXPECT_LT(worstError, 8.0);
        EXPECT_LT(worstStartError, 8.0);
        EXPECT_NEAR(run.position.back(), run.heard.back(), 5.0);
    }
}

TEST(PlaybackClock, SeekTakesEffectAtOnceAndLaterReportsContinueFromIt)
{
    PlaybackClock clock(deviceParams());
    (void)simulate(clock, 3.0, 1.0, 0.001);
    const double t = 3.0;
    clock.seek(60000.0, t);
    EXPECT_DOUBLE_EQ(clock.sample(t), 60000.0);
    // The callback then plays from 60 s on.
    const std::int64_t seekFrame = static_cast<std::int64_t>(60.0 * kRate);
    double previous = 60000.0;
    std::int64_t handed = seekFrame;
    for (int i = 1; i <= 120; ++i) {
        const double now = t + i * kBufferSeconds;
        handed += kBuffer;
        clock.report(handed, now);
        const double p = clock.sample(now);
        EXPECT_GE(p, previous);
        previous = p;
    }
    const double heard = (handed * 1000.0 / kRate) - 2 * kBufferSeconds * 1000.0;
    EXPECT_NEAR(previous, heard, 5.0);
    // A seek backwards is the one way the clock goes back.
    clock.seek(0.0, 10.0);
    EXPECT_DOUBLE_EQ(clock.sample(10.0), 0.0);
}

TEST(PlaybackClock, StalledDeviceNeitherFreezesTheShowNorJumpsBackWhenItResumes)
{
    PlaybackClock clock(deviceParams());
    (void)simulate(clock, 2.0, 1.0, 0.001);
    const double before = clock.sample(2.0);
    // No callback for a second: the clock goes on, frame by frame.
    double during = before;
    for (double t = 2.0 + 1.0 / 60.0; t <= 3.0; t += 1.0 / 60.0) {
        const double p = clock.sample(t);
        ASSERT_GE(p, during);
        during = p;
    }
    EXPECT_GT(during, before + 700.0);
    // The device resumes where it stopped: the clock waits, never goes back.
    clock.report(static_cast<std::int64_t>(2.1 * kRate), 3.01);
    const double after = clock.sample(3.02);
    EXPECT_GE(after, during);
    EXPECT_LT(after, during + 20.0);
}

TEST(SeekTarget, ClampsToTheSong)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double from, delta, length, expected;
    };
    const Case cases[] = {
        {5000.0, 1000.0, 138000.0, 6000.0},
        {5000.0, -1000.0, 138000.0, 4000.0},
        {5000.0, -1000000.0, 138000.0, 0.0},
        {137500.0, 1000.0, 138000.0, 138000.0},
        {5000.0, nan, 138000.0, 5000.0},
        {5000.0, inf, 138000.0, 138000.0},
        // No song: only the start and the 32-bit millisecond range bound it.
        {5000.0, 1000.0, -1.0, 6000.0},
        {5000.0, -inf, -1.0, 0.0},
        {5000.0, inf, -1.0, 2147483647.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(lumarack::seekTarget(c.from, c.delta, c.length), c.expected)
            << c.from << " + " << c.delta << " in " << c.length;
}
