// The author's transport in the music module (engine/music.h): a held clock,
// a clock at another speed, absolute seeks, on SDL's "disk" driver (a real
// device thread whose output lands in a file we read back) and on "dummy"
// (the wall clock). Holding fades the sound out and keeps it silent; going
// back to 1x plays on from where the clock stands, faded in; nothing clicks.
#include "engine/archive.h"
#include "engine/log.h"
#include "engine/music.h"
#include "engine/lumarack.h"
#include "ogg_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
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

std::vector<std::int16_t> readStereo(const std::string& path)
{
    const std::vector<unsigned char> bytes = musictest::readFile(path);
    std::vector<std::int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return samples;
}

class MusicTransport : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = musictest::freshDirectory(::testing::UnitTest::GetInstance()->current_test_info()->name());
        lumarack::setLogSink([](const char*, void*) {}, nullptr);
    }
    void TearDown() override
    {
        lrkShutDown();
        lumarack::setLogSink(nullptr, nullptr);
        lumarack::setArchiveOverride(nullptr);
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
    }
    void start(const char* driver, const std::vector<float>& mono)
    {
        musictest::writeFile(dir_ + "/song1.ogg", musictest::encodeOgg(mono, 1));
        setenv("SDL_AUDIODRIVER", driver, 1);
        diskFile_ = dir_ + "/out.raw";
        setenv("SDL_DISKAUDIOFILE", diskFile_.c_str(), 1);
        lumarack::setArchiveOverride(dir_.c_str());
        ASSERT_TRUE(lrkInitEx(160, 120, 32, false, false, false, false, 0, 0, "data.pak", 60));
        lrkInitTimer();
        lrkPlaySong(1);
    }
    // Frames every 5 ms for `seconds`; the last frame's position.
    double run(double seconds)
    {
        const double until = wallSeconds() + seconds;
        double position = 0.0;
        do {
            lrkUpdateTimer();
            position = lumarack::framePositionMs();
            sleepMs(5);
        } while (wallSeconds() < until);
        return position;
    }

    std::string dir_;
    std::string diskFile_;
};

TEST_F(MusicTransport, AHeldClockStandsStillAndResumesWhereItStood)
{
    start("dummy", musictest::sine(440.0, 0.5, 10.0));
    const double before = run(0.3);
    lumarack::setMusicRate(0.0, before);
    const double held1 = run(0.3);
    const double held2 = run(0.3);
    EXPECT_EQ(held1, before);
    EXPECT_EQ(held2, before);
    EXPECT_GT(lrkGetDeltaTime(), 0.0f) << "frames keep their wall time (the exit fade runs)";

    lumarack::setMusicRate(1.0, held2);
    const double resumed = run(0.3);
    EXPECT_NEAR(resumed - held2, 300.0, 60.0) << "on from where it stood, at wall speed";
}

TEST_F(MusicTransport, OtherSpeedsRunTheClockAtThatSpeed)
{
    start("dummy", musictest::sine(440.0, 0.5, 10.0));
    const struct {
        double rate;
    } rates[] = {{0.25}, {0.5}, {2.0}};
    for (const auto& r : rates) {
        const double from = run(0.05);
        lumarack::setMusicRate(r.rate, from);
        const double t0 = wallSeconds();
        const double to = run(0.5);
        const double wall = (wallSeconds() - t0) * 1000.0;
        EXPECT_NEAR((to - from) / wall, r.rate, 0.1 * r.rate + 0.03) << r.rate;
        lumarack::setMusicRate(1.0, to);
    }
}

TEST_F(MusicTransport, AnAbsoluteSeekMovesTheClockAtAnySpeed)
{
    start("dummy", musictest::sine(440.0, 0.5, 10.0));
    (void)run(0.1);
    lumarack::seekMusic(5000.0);
    EXPECT_NEAR(run(0.02), 5000.0, 40.0);
    lumarack::setMusicRate(0.0, 5000.0);
    lumarack::seekMusic(2500.0);
    EXPECT_EQ(run(0.1), 2500.0) << "held, at the new place";
    lumarack::seekMusic(-100.0);
    EXPECT_EQ(run(0.02), 0.0);
}

TEST_F(MusicTransport, HoldingFadesTheSoundToSilenceAndBackWithoutAClick)
{
    // A 440 Hz sine at half scale: its steepest step between two samples is
    // about 1030; a cut or a jump is far steeper.
    start("disk", musictest::sine(440.0, 0.5, 20.0));
    const double before = run(0.4);
    lumarack::setMusicRate(0.0, before);
    (void)run(0.4);
    lumarack::setMusicRate(1.0, before);
    (void)run(0.4);
    lumarack::setMusicRate(0.5, before + 400.0); // muted at half speed
    (void)run(0.3);
    lumarack::setMusicRate(1.0, before + 550.0);
    (void)run(0.3);
    lrkShutDown();

    const std::vector<std::int16_t> out = readStereo(diskFile_);
    ASSERT_GT(out.size(), std::size_t(2 * kRate));
    int steepest = 0;
    for (std::size_t i = 2; i < out.size(); ++i)
        steepest = std::max(steepest, std::abs(int(out[i]) - int(out[i - 2])));
    EXPECT_LT(steepest, 1400);

    // Loudness of consecutive 50 ms stretches: sound, silence while held,
    // sound, silence while at half speed, sound.
    std::vector<int> peaks;
    const std::size_t stretch = 2 * kRate / 20;
    for (std::size_t at = 0; at + stretch <= out.size(); at += stretch) {
        int peak = 0;
        for (std::size_t i = at; i < at + stretch; ++i)
            peak = std::max(peak, std::abs(int(out[i])));
        peaks.push_back(peak);
    }
    std::vector<bool> loud;
    for (int p : peaks)
        if (loud.empty() || loud.back() != (p > 15000))
            if (p > 15000 || p == 0)
                loud.push_back(p > 15000);
    const std::vector<bool> expected = {true, false, true, false, true};
    EXPECT_EQ(loud, expected) << "sound and silence as the clock was held and let go";
}

} // namespace
