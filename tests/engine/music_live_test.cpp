// The lrk music calls on real SDL audio drivers: "dummy" (no device: the wall
// clock) and "disk" (a real device thread and callback whose output lands in a
// file we read back). The engine opens a window, so these need a display.
#include "engine/archive.h"
#include "engine/log.h"
#include "engine/lumarack.h"
#include "ogg_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

using musictest::kRate;

namespace {

double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// What the disk driver's device had been handed, in frames of 16-bit stereo.
std::int64_t fileFrames(const std::string& path)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    return ec ? 0 : static_cast<std::int64_t>(size / 4);
}

std::vector<std::int16_t> readStereo(const std::string& path)
{
    const std::vector<unsigned char> bytes = musictest::readFile(path);
    std::vector<std::int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return samples;
}

// Frames (of a stereo file) where a loud burst begins after at least 100 ms of
// quiet, in order.
std::vector<std::int64_t> burstOnsets(const std::vector<std::int16_t>& stereo)
{
    std::vector<std::int64_t> onsets;
    std::int64_t quietSince = 0;
    for (std::int64_t f = 0; f < static_cast<std::int64_t>(stereo.size() / 2); ++f) {
        const int level = std::max(std::abs(int(stereo[2 * f])), std::abs(int(stereo[2 * f + 1])));
        if (level > 8000) {
            if (f - quietSince > kRate / 10)
                onsets.push_back(f);
            quietSince = f;
        }
    }
    return onsets;
}

// The engine's audio buffer, and where the clock stands, against the click's
// time, on the first frame by which the disk file shows a click two buffers
// back (see DiskDriverPlaysTheSongInStepWithTheClock): 0.5 to 2.5 buffers on,
// give or take a few ms of smoothing and of our 5 ms frame step.
constexpr double kBufferMs = 1024 * 1000.0 / kRate;
constexpr double kHeardCentreMs = 1.5 * kBufferMs;
constexpr double kHeardToleranceMs = kBufferMs + 8.0;

struct Sample {
    double wall;
    double position;     // lrkGetModulePosition
    float delta;         // lrkGetDeltaTime
    std::int64_t handed; // disk driver only: frames written so far
};

class LiveMusic : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = musictest::freshDirectory(::testing::UnitTest::GetInstance()->current_test_info()->name());
        lumarack::setLogSink([](const char* text, void* user) { static_cast<LiveMusic*>(user)->log_.push_back(text); },
                             this);
    }
    void TearDown() override
    {
        lrkShutDown();
        lumarack::setLogSink(nullptr, nullptr);
        lumarack::setArchiveOverride(nullptr);
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
    }

    void writeSong(const std::vector<float>& mono)
    {
        musictest::writeFile(dir_ + "/song1.ogg", musictest::encodeOgg(mono, 1));
    }
    // Starts the engine on our archive directory and plays song 1.
    void start(const char* driver)
    {
        setenv("SDL_AUDIODRIVER", driver, 1);
        diskFile_ = dir_ + "/out.raw";
        if (std::getenv("SDL_DISKAUDIOFILE") == nullptr)
            setenv("SDL_DISKAUDIOFILE", diskFile_.c_str(), 1);
        lumarack::setArchiveOverride(dir_.c_str());
        ASSERT_TRUE(lrkInitEx(160, 120, 32, false, false, false, false, 0, 0, "data.pak", 60));
        log_.clear();
        lrkInitTimer();
        lrkPlaySong(1);
    }
    Sample frame()
    {
        lrkUpdateTimer();
        return {wallSeconds(), double(lrkGetModulePosition()), lrkGetDeltaTime(), fileFrames(diskFile_)};
    }
    // Frames every `stepMs` for `seconds`, failing if the clock runs backwards.
    std::vector<Sample> run(double seconds, int stepMs = 5)
    {
        std::vector<Sample> samples{frame()};
        const double until = samples.front().wall + seconds;
        while (samples.back().wall < until) {
            sleepMs(stepMs);
            samples.push_back(frame());
            EXPECT_GE(samples.back().position, samples[samples.size() - 2].position) << "the clock ran backwards";
        }
        return samples;
    }
    std::vector<std::string> linesContaining(const std::string& text) const
    {
        std::vector<std::string> lines;
        for (const std::string& line : log_)
            if (line.find(text) != std::string::npos)
                lines.push_back(line);
        return lines;
    }

    std::string dir_;
    std::string diskFile_;
    std::vector<std::string> log_;
};

TEST_F(LiveMusic, DummyDriverRunsOnTheWallClockAndSeeksClampToTheSong)
{
    writeSong(musictest::sine(1000.0, 0.5, 8.0));
    start("dummy");
    EXPECT_EQ(linesContaining("lrkPlaySong()").size(), 1u);
    EXPECT_EQ(linesContaining("wall clock").size(), 1u);

    // Several seconds of frames: in step with the wall, never backwards.
    const std::vector<Sample> samples = run(3.0);
    const double wallMs = (samples.back().wall - samples.front().wall) * 1000.0;
    const double musicMs = samples.back().position - samples.front().position;
    EXPECT_NEAR(musicMs, wallMs, 3.0);
    for (std::size_t i = 1; i < samples.size(); ++i)
        EXPECT_NEAR(samples[i].delta, samples[i].wall - samples[i - 1].wall, 0.002);

    // A second on, and back to the start.
    const double before = frame().position;
    const double seekWall = wallSeconds();
    lrkAdjustTime(1000.0f);
    const Sample after = frame();
    EXPECT_NEAR(after.position, before + 1000.0 + (after.wall - seekWall) * 1000.0, 3.0);
    lrkAdjustTime(-1000000.0f);
    lrkUpdateTimer();
    EXPECT_EQ(lrkGetModulePosition(), 0);

    // Holding the seek key: a second per frame, on past the end of the 8 s
    // song (a song shorter than the show must not pin the seek there); the
    // clock then runs on in silence.
    double previous = 0.0;
    for (int i = 0; i < 20; ++i) {
        lrkSetVolume(0.0f);
        lrkAdjustTime(1000.0f);
        const Sample s = frame();
        EXPECT_GE(s.position, previous + 1000.0 - 20.0);
        previous = s.position;
        sleepMs(2);
    }
    EXPECT_GE(previous, 20000.0);
    lrkSetVolume(100.0f);
    sleepMs(50);
    EXPECT_GE(frame().position, previous + 40.0);
}

TEST_F(LiveMusic, DiskDriverPlaysTheSongInStepWithTheClock)
{
    const std::vector<double> clicksMs = {500.0, 1500.0, 2500.0};
    writeSong(musictest::clicks(clicksMs, 4.0));
    start("disk");
    ASSERT_TRUE(linesContaining("did not open").empty());
    ASSERT_TRUE(linesContaining("wall clock").empty()) << "the disk driver is a device";

    const std::vector<Sample> recorded = run(3.0);
    lrkShutDown(); // closes the device, so the file is complete
    const std::vector<std::int16_t> out = readStereo(diskFile_);

    // The song went out in order from its start, on both sides. SDL writes
    // whole buffers of silence while the device is still paused just after
    // opening; they come first in the file, so take them off.
    std::vector<std::int64_t> onsets = burstOnsets(out);
    ASSERT_EQ(onsets.size(), clicksMs.size());
    const std::int64_t lead = std::llround((onsets[0] - clicksMs[0] * kRate / 1000.0) / 1024.0) * 1024;
    EXPECT_GE(lead, 0);
    EXPECT_LE(lead, 3 * 1024);
    for (std::size_t i = 0; i < onsets.size(); ++i) {
        onsets[i] -= lead;
        EXPECT_NEAR(onsets[i] * 1000.0 / kRate, clicksMs[i], 3.0);
    }
    std::vector<Sample> samples = recorded;
    for (Sample& s : samples)
        s.handed -= lead;

    // The clock reads each click's time when the device plays it, by the
    // clock's model of the device: two buffers behind what it was handed.
    // Look at the first frame by which the file shows the click's frame two
    // buffers back. By then the device had been handed 0..1 buffer more than
    // that (hand-overs come whole), the file may lag the hand-over by one more
    // (SDL writes it through stdio), and the clock stands half a buffer into
    // its interpolation on average: so the clock reads the click's time plus
    // 0.5 to 2.5 buffers, 1.5 in the middle.
    for (std::size_t i = 0; i < onsets.size(); ++i) {
        const auto heard = std::find_if(samples.begin(), samples.end(),
                                        [&](const Sample& s) { return s.handed >= onsets[i] + 2 * 1024; });
        ASSERT_NE(heard, samples.end());
        EXPECT_NEAR(heard->position, clicksMs[i] + kHeardCentreMs, kHeardToleranceMs) << "click " << i;
    }
    // Throughout, the clock stays within a buffer of what the device was
    // handed (it runs on smoothly when a callback is late) and never falls
    // more than its latency and a buffer behind.
    for (std::size_t i = samples.size() / 6; i < samples.size(); ++i) {
        const double handedMs = samples[i].handed * 1000.0 / kRate;
        EXPECT_LE(samples[i].position, handedMs + kBufferMs) << "at " << i;
        EXPECT_GE(samples[i].position, handedMs - 3 * kBufferMs - 10.0) << "at " << i;
    }
    // And over the run the clock advanced with the samples handed over, not
    // with anything else: the offset between the two (a sawtooth of one
    // buffer, as the hand-overs come in whole buffers) is the same, by its
    // median, at the start and at the end of the run.
    auto medianOffset = [&](double fromS, double toS) {
        const double t0 = samples.front().wall;
        std::vector<double> offsets;
        for (const Sample& s : samples)
            if (s.wall - t0 >= fromS && s.wall - t0 < toS)
                offsets.push_back(s.position - s.handed * 1000.0 / kRate);
        std::sort(offsets.begin(), offsets.end());
        return offsets.empty() ? 1e9 : offsets[offsets.size() / 2];
    };
    EXPECT_NEAR(medianOffset(2.4, 3.0), medianOffset(0.5, 1.1), 15.0);
}

TEST_F(LiveMusic, DiskDriverSeeksMoveSoundAndClockTogether)
{
    // Clicks at 1 s and 5 s; play 300 ms, then seek 4 s on: the first click
    // is skipped, the second one comes 700 ms later in sound and clock alike.
    writeSong(musictest::clicks({1000.0, 5000.0}, 8.0));
    start("disk");
    std::vector<Sample> samples = run(0.3);
    const std::size_t seekIndex = samples.size() - 1;
    lrkAdjustTime(4000.0f);
    const double afterSeek = frame().position;
    EXPECT_NEAR(afterSeek, samples.back().position + 4000.0, 15.0);
    const std::vector<Sample> more = run(1.2);
    samples.insert(samples.end(), more.begin(), more.end());
    lrkShutDown();

    const std::vector<std::int64_t> onsets = burstOnsets(readStereo(diskFile_));
    ASSERT_EQ(onsets.size(), 1u) << "the click at 1 s was skipped";
    // In the file the new position follows what was handed over before the
    // seek: after the seek's short fade, and one buffer later when the file
    // still lagged the hand-over (see above) when it was looked at.
    const double handedAtSeekMs = samples[seekIndex].handed * 1000.0 / kRate;
    const double late = onsets[0] * 1000.0 / kRate - (handedAtSeekMs + (5000.0 - afterSeek));
    EXPECT_GE(late, 0.0);
    EXPECT_LE(late, kBufferMs + 6.0);
    const auto heard =
        std::find_if(samples.begin(), samples.end(), [&](const Sample& s) { return s.handed >= onsets[0] + 2 * 1024; });
    ASSERT_NE(heard, samples.end());
    EXPECT_NEAR(heard->position, 5000.0 + kHeardCentreMs, kHeardToleranceMs);
}

TEST_F(LiveMusic, DiskDriverVolumeAndSeeksNeverClick)
{
    // A 440 Hz sine at half scale: its steepest step between two samples is
    // about 1030; a cut, a jump or an unramped gain change is far steeper.
    writeSong(musictest::sine(440.0, 0.5, 20.0));
    start("disk");
    (void)run(0.2);
    lrkSetVolume(0.0f);
    (void)run(0.3);
    lrkSetVolume(0.5f);
    (void)run(0.2);
    lrkSetVolume(100.0f); // clamped to full
    (void)run(0.2);
    // Holding a seek key at full volume, both ways, a second per frame.
    for (int i = 0; i < 12; ++i) {
        lrkAdjustTime(1000.0f);
        (void)run(0.016, 4);
    }
    for (int i = 0; i < 12; ++i) {
        lrkAdjustTime(-1000.0f);
        (void)run(0.016, 4);
    }
    lrkAdjustTime(-1000000.0f);
    EXPECT_EQ(frame().position, 0.0);
    (void)run(0.1);
    lrkAdjustTime(1000000.0f); // to the end: silence follows
    EXPECT_GE(frame().position, 20000.0);
    (void)run(0.2);
    lrkSetVolume(-3.0f); // clamped to silence
    lrkSetVolume(std::nanf(""));
    (void)run(0.1);
    lrkShutDown();

    const std::vector<std::int16_t> out = readStereo(diskFile_);
    ASSERT_GT(out.size(), std::size_t(2 * kRate));
    int steepest = 0;
    for (std::size_t i = 2; i < out.size(); ++i)
        steepest = std::max(steepest, std::abs(int(out[i]) - int(out[i - 2])));
    EXPECT_LT(steepest, 1400);

    // Volume 0 is silence, 0.5 is half, 100 is full: look at the loudness of
    // consecutive 50 ms stretches.
    std::vector<int> peaks;
    const std::size_t stretch = 2 * kRate / 20;
    for (std::size_t at = 0; at + stretch <= out.size(); at += stretch) {
        int peak = 0;
        for (std::size_t i = at; i < at + stretch; ++i)
            peak = std::max(peak, std::abs(int(out[i])));
        peaks.push_back(peak);
    }
    auto has = [&](int low, int high, int stretches) { // a run of stretches with peaks in [low, high]
        int length = 0;
        for (int p : peaks) {
            length = (p >= low && p <= high) ? length + 1 : 0;
            if (length >= stretches)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(has(0, 0, 4)) << "silence at volume 0";
    EXPECT_TRUE(has(7800, 8600, 2)) << "half amplitude at volume 0.5";
    EXPECT_TRUE(has(16000, 16600, 2)) << "full amplitude at volume 100";
    EXPECT_EQ(peaks.back(), 0);
}

// Faults: each leaves a silent show on the wall clock and one log line that
// says why; nothing crashes. One case per test, so each runs in a process of
// its own with one engine start.
struct Fault {
    const char* name;
    const char* song; // "sine", "garbage" or "none"
    const char* driver;
    const char* diskFile; // null: inside the test directory
    const char* expected; // in the one line
    bool flatSpectrum;
};

class MusicFault : public LiveMusic, public ::testing::WithParamInterface<Fault> {};

TEST_P(MusicFault, LogsOneLineAndFallsBackToTheWallClock)
{
    const Fault& c = GetParam();
    if (std::string(c.song) == "sine")
        writeSong(musictest::sine(1000.0, 0.5, 5.0));
    if (std::string(c.song) == "garbage")
        musictest::writeFile(dir_ + "/song1.ogg",
                             {'O', 'g', 'g', 'S', 0, 2, 'n', 'o', 't', ' ', 'a', ' ', 's', 'o', 'n', 'g'});
    // Without the song the archive still holds a file: one without any is refused.
    if (std::string(c.song) == "none")
        musictest::writeFile(dir_ + "/raymarch.glsl", {'x'});
    if (c.diskFile != nullptr)
        setenv("SDL_DISKAUDIOFILE", c.diskFile, 1);
    start(c.driver);
    const std::vector<std::string> lines = linesContaining("lrkPlaySong()");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(c.expected), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("wall clock"), std::string::npos) << lines[0];

    const std::vector<Sample> samples = run(0.5);
    EXPECT_NEAR(samples.back().position - samples.front().position,
                (samples.back().wall - samples.front().wall) * 1000.0, 3.0);
    lrkAdjustTime(1000.0f);
    lrkUpdateTimer();
    std::vector<float> bins(512, -1.0f);
    lrkGetSpectrum(bins.data(), 512);
    const float loudest = *std::max_element(bins.begin(), bins.end());
    if (c.flatSpectrum) {
        EXPECT_EQ(loudest, 0.0f);
        EXPECT_GE(lrkGetModulePosition(), 1500); // no song: nothing to clamp to
    } else {
        // The song decoded: the show stays the same, only silent.
        EXPECT_GT(bins[23], 0.4f);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, MusicFault,
    ::testing::Values(Fault{"MissingSong", "none", "disk", nullptr, "song1.ogg is not in the archive", true},
                      Fault{"UndecodableSong", "garbage", "disk", nullptr, "song1.ogg does not decode", true},
                      Fault{"DeviceDoesNotOpen", "sine", "disk", "/nonexistent-m3917-dir/out.raw",
                            "did not open (Couldn't open /nonexistent-m3917-dir/out.raw)", false},
                      Fault{"NoSuchAudioDriver", "sine", "no-such-driver", nullptr, "did not open (Audio target",
                            false}),
    [](const ::testing::TestParamInfo<Fault>& info) { return std::string(info.param.name); });

} // namespace
