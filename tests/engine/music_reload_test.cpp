// The song saved while the show plays (lumarack::reloadSong and
// takeReloadedSong, engine/music.h) on SDL's disk audio driver, whose output
// lands in a file read back: the new song's samples play on from the clock's
// position and the clock does not jump; a song that does not decode, or has
// another rate, leaves the old one playing. The engine opens a window, so
// these need a display.
#include "engine/archive.h"
#include "engine/log.h"
#include "engine/lumarack.h"
#include "engine/music.h"
#include "ogg_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using musictest::kRate;

namespace {

constexpr double kBufferMs = 1024 * 1000.0 / kRate;

double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::vector<std::int16_t> readStereo(const std::string& path)
{
    const std::vector<unsigned char> bytes = musictest::readFile(path);
    std::vector<std::int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return samples;
}

// Frames (of a stereo file) where a loud burst begins after at least 100 ms
// of quiet, in order.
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

class SongReload : public ::testing::Test {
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
    void start(const std::vector<float>& mono)
    {
        musictest::writeFile(dir_ + "/song1.ogg", musictest::encodeOgg(mono, 1));
        setenv("SDL_AUDIODRIVER", "disk", 1);
        diskFile_ = dir_ + "/out.raw";
        setenv("SDL_DISKAUDIOFILE", diskFile_.c_str(), 1);
        lumarack::setArchiveOverride(dir_.c_str());
        ASSERT_TRUE(lrkInitEx(160, 120, 32, false, false, false, false, 0, 0, "data.pak", 60));
        lrkInitTimer();
        lrkPlaySong(1);
    }
    // Frames every 5 ms until the wall is `seconds` past `from`, failing if
    // the clock runs backwards or jumps by more than two buffers a frame.
    // Each frame takes a reloaded song; returns the last take's result.
    int run(double from, double seconds, std::string& problem)
    {
        int taken = 0;
        double last = lrkGetModulePosition();
        while (wallSeconds() < from + seconds) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const int take = lumarack::takeReloadedSong(problem);
            if (take != 0)
                taken = take;
            lrkUpdateTimer();
            const double position = lrkGetModulePosition();
            EXPECT_GE(position, last) << "the clock ran backwards";
            EXPECT_LE(position - last, 2 * kBufferMs + 10.0) << "the clock jumped at " << last << " ms";
            last = position;
        }
        return taken;
    }

    std::string dir_;
    std::string diskFile_;
};

TEST_F(SongReload, TheNewSongPlaysOnFromTheClocksPosition)
{
    // The old song clicks at 500 ms only, the new one at 1700 and 2600 ms:
    // switched at about 1 s, the file holds all three, 1200 and 2100 ms
    // after the first (a switch to the new song's start would put them
    // 1700 ms or more after the switch).
    start(musictest::clicks({500.0}, 4.0));
    const double t0 = wallSeconds();
    std::string problem;
    EXPECT_EQ(run(t0, 1.0, problem), 0);
    lumarack::reloadSong(musictest::encodeOgg(musictest::clicks({1700.0, 2600.0}, 4.0), 1));
    EXPECT_EQ(run(t0, 3.0, problem), 1) << problem;
    lrkShutDown();
    const std::vector<std::int64_t> onsets = burstOnsets(readStereo(diskFile_));
    ASSERT_EQ(onsets.size(), 3u);
    EXPECT_NEAR((onsets[1] - onsets[0]) * 1000.0 / kRate, 1200.0, 3.0);
    EXPECT_NEAR((onsets[2] - onsets[0]) * 1000.0 / kRate, 2100.0, 3.0);
}

TEST_F(SongReload, ASongThatDoesNotDecodeOrHasAnotherRateKeepsTheOldOne)
{
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
    };
    const std::vector<Case> cases = {
        {"not Vorbis", std::vector<unsigned char>(4096, 0x5a)},
        {"empty", {}},
        {"another rate", musictest::encodeOgg(musictest::clicks({300.0}, 1.0, 22050), 1, 22050)},
    };
    start(musictest::clicks({500.0, 2000.0}, 4.0));
    const double t0 = wallSeconds();
    std::string problem;
    run(t0, 0.2, problem);
    for (const Case& c : cases) {
        problem.clear();
        lumarack::reloadSong(c.bytes);
        EXPECT_EQ(run(wallSeconds(), 0.3, problem), -1) << c.what;
        EXPECT_FALSE(problem.empty()) << c.what;
    }
    run(t0, 2.5, problem);
    lrkShutDown();
    // The old song's two clicks, 1500 ms apart: it played on throughout.
    const std::vector<std::int64_t> onsets = burstOnsets(readStereo(diskFile_));
    ASSERT_EQ(onsets.size(), 2u);
    EXPECT_NEAR((onsets[1] - onsets[0]) * 1000.0 / kRate, 1500.0, 3.0);
}

} // namespace
