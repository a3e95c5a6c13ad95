// Driven mode: the caller sets the clock, nothing is played, and the spectrum
// follows the position set, computed from the decoded song exactly as the
// analyser does offline.
#include "engine/archive.h"
#include "engine/driven.h"
#include "engine/log.h"
#include "engine/song.h"
#include "engine/spectrum.h"
#include "engine/lumarack.h"
#include "ogg_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

using musictest::kRate;

namespace {

// Two seconds of a 1 kHz sine at 0.9, then a second of silence with a click
// at 2500 ms.
std::vector<float> testSong()
{
    std::vector<float> s = musictest::sine(1000.0, 0.9, 2.0);
    const std::vector<float> tail = musictest::clicks({2500.0 - 2000.0}, 1.0);
    s.insert(s.end(), tail.begin(), tail.end());
    return s;
}

class DrivenMusic : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = musictest::freshDirectory(::testing::UnitTest::GetInstance()->current_test_info()->name());
        lumarack::setLogSink(
            [](const char* text, void* user) { static_cast<DrivenMusic*>(user)->log_.push_back(text); }, this);
        lumarack::enableDrivenMode();
    }
    void TearDown() override
    {
        lrkShutDown();
        lumarack::setLogSink(nullptr, nullptr);
        lumarack::setArchiveOverride(nullptr);
    }
    void start()
    {
        lumarack::setArchiveOverride(dir_.c_str());
        ASSERT_TRUE(lrkInitEx(64, 64, 32, false, false, false, false, 0, 0, "data.pak", 60));
        log_.clear();
        lrkInitTimer();
        lrkPlaySong(1);
    }
    std::vector<float> spectrumAt(double ms)
    {
        lumarack::setDrivenClock(ms, 1.0f / 60.0f);
        lrkUpdateTimer();
        std::vector<float> bins(512, -1.0f);
        lrkGetSpectrum(bins.data(), 512);
        return bins;
    }
    static double energy(const std::vector<float>& bins) { return std::accumulate(bins.begin(), bins.end(), 0.0); }

    std::string dir_;
    std::vector<std::string> log_;
};

TEST_F(DrivenMusic, ClockIsWhatTheCallerSetsAndSeeksRunOnPastTheSong)
{
    musictest::writeFile(dir_ + "/song1.ogg", musictest::encodeOgg(testSong(), 1));
    start();
    EXPECT_TRUE(log_.empty()) << log_.front(); // nothing failed, nothing is played

    lumarack::setDrivenClock(1234.9, 0.02f);
    lrkUpdateTimer();
    EXPECT_EQ(lrkGetModulePosition(), 1234);
    EXPECT_FLOAT_EQ(lrkGetDeltaTime(), 0.02f);
    lrkUpdateTimer(); // the clock does not move by itself
    EXPECT_EQ(lrkGetModulePosition(), 1234);

    lrkAdjustTime(500.0f);
    lrkUpdateTimer();
    EXPECT_EQ(lrkGetModulePosition(), 1734);
    lrkAdjustTime(-1000000.0f);
    lrkUpdateTimer();
    EXPECT_EQ(lrkGetModulePosition(), 0);
    // Past the end of the 3 s song, a second at a time: the clock is not
    // held at the song's end, so a song shorter than the show still lets
    // the seek reach the show's end.
    lumarack::setDrivenClock(2500.0, 0.02f);
    lrkUpdateTimer();
    for (int expected : {3500, 4500, 5500}) {
        lrkAdjustTime(1000.0f);
        lrkUpdateTimer();
        EXPECT_EQ(lrkGetModulePosition(), expected);
    }
    lrkAdjustTime(1000000.0f);
    lrkUpdateTimer();
    EXPECT_EQ(lrkGetModulePosition(), 1005500);
}

TEST_F(DrivenMusic, SpectrumFollowsThePositionSet)
{
    const std::vector<unsigned char> ogg = musictest::encodeOgg(testSong(), 1);
    musictest::writeFile(dir_ + "/song1.ogg", ogg);
    start();

    // In the sine: its peak in bin 23 (1000 / (44100 / 1024)), near full
    // scale, the rest far below.
    const std::vector<float> sine = spectrumAt(1000.0);
    EXPECT_EQ(std::max_element(sine.begin(), sine.end()) - sine.begin(), 23);
    EXPECT_NEAR(sine[23], 0.9 * 0.97, 0.05);
    for (int k = 0; k < 512; ++k) {
        if (std::abs(k - 23) >= 3) {
            EXPECT_LT(sine[k], 0.02f) << "bin " << k;
        }
    }

    // The same numbers as the analyser gives offline on the decoded song.
    lumarack::Song song;
    std::string error;
    ASSERT_TRUE(lumarack::decodeSong(ogg.data(), ogg.size(), song, error));
    lumarack::SpectrumAnalyzer analyser;
    std::vector<float> offline(512);
    for (double ms : {1000.0, 1500.25, 2504.0}) {
        const std::vector<float> live = spectrumAt(ms);
        analyser.analyse(song.mono.data(), song.frames(), static_cast<std::int64_t>(std::floor(ms * 44.1)),
                         offline.data(), 512);
        EXPECT_EQ(live, offline) << ms;
    }

    // The click at 2500 ms: in the window just after it, gone once the
    // window (1024 samples, 23 ms) has passed it; silence before it.
    EXPECT_LT(energy(spectrumAt(2300.0)), 0.02);
    EXPECT_LT(energy(spectrumAt(2495.0)), 0.02);
    EXPECT_GT(energy(spectrumAt(2503.0)), 0.2);
    EXPECT_GT(energy(spectrumAt(2520.0)), 0.2);
    EXPECT_LT(energy(spectrumAt(2530.0)), 0.02);

    // Past the end, and before the start: zeros.
    for (double ms : {3000.0, 3001.0, 60000.0, -5.0}) {
        const std::vector<float> bins = spectrumAt(ms);
        EXPECT_EQ(*std::max_element(bins.begin(), bins.end()), 0.0f) << ms;
    }
}

TEST_F(DrivenMusic, WithoutSongTheSpectrumIsFlat)
{
    // An archive without song1.ogg (the engine refuses one without any file).
    musictest::writeFile(dir_ + "/raymarch.glsl", std::vector<unsigned char>{'x'});
    start();
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_NE(log_[0].find("song1.ogg is not in the archive"), std::string::npos) << log_[0];
    for (double ms : {0.0, 1000.0, 100000.0}) {
        const std::vector<float> bins = spectrumAt(ms);
        EXPECT_EQ(*std::max_element(bins.begin(), bins.end()), 0.0f);
        EXPECT_EQ(lrkGetModulePosition(), int(ms));
    }
}

} // namespace
