// The song as the show loads it from data.pak (decoded with stb_vorbis like
// the engine): its format and length, the accents on the cues of the show's
// own tables, the beat's tempo and where it enters, stereo, the closing decay,
// and (when ffmpeg is there) its loudness and true peak.
#include "onsets.h"
#include "pak.h"

#include "demo/cue_tables.h"

#include <gtest/gtest.h>

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr double kBeat = 60.0 / demo::kBeatsPerMinute;

struct Song {
    int rate = 0;
    int channels = 0;
    std::vector<float> left, right, mono;
    double seconds() const { return rate ? static_cast<double>(left.size()) / rate : 0.0; }
};

const Song& song()
{
    static const Song s = [] {
        Song out;
        const std::vector<unsigned char> bytes = pak::read("song1.ogg");
        short* pcm = nullptr;
        const int frames = bytes.empty() ? -1
                                         : stb_vorbis_decode_memory(bytes.data(), static_cast<int>(bytes.size()),
                                                                    &out.channels, &out.rate, &pcm);
        if (frames <= 0 || out.channels < 1)
            return out;
        out.left.resize(static_cast<std::size_t>(frames));
        out.right.resize(static_cast<std::size_t>(frames));
        out.mono.resize(static_cast<std::size_t>(frames));
        for (int i = 0; i < frames; ++i) {
            const float l = pcm[i * out.channels] / 32768.0f;
            const float r = pcm[i * out.channels + (out.channels > 1 ? 1 : 0)] / 32768.0f;
            out.left[static_cast<std::size_t>(i)] = l;
            out.right[static_cast<std::size_t>(i)] = r;
            out.mono[static_cast<std::size_t>(i)] = 0.5f * (l + r);
        }
        std::free(pcm);
        return out;
    }();
    return s;
}

const std::vector<double>& detectedOnsets()
{
    static const std::vector<double> o = onsets::detect(song().mono, song().rate);
    return o;
}

std::vector<double> introCues()
{
    std::vector<double> t;
    for (const auto& c : demo::kIntroCues)
        t.push_back(c.start / 1000.0);
    return t;
}

// The scene cues that start while the show runs (it ends at 137.5 s).
std::vector<double> shownSceneCues()
{
    std::vector<double> t;
    for (const auto& c : demo::kSceneCues)
        if (c.start < demo::kShowEndMs)
            t.push_back(c.start / 1000.0);
    return t;
}

double rmsDb(const std::vector<float>& x, int rate, double from, double to)
{
    const std::size_t a = static_cast<std::size_t>(from * rate);
    const std::size_t b = std::min(x.size(), static_cast<std::size_t>(to * rate));
    double e = 0.0;
    for (std::size_t i = a; i < b; ++i)
        e += static_cast<double>(x[i]) * x[i];
    return 10.0 * std::log10(e / std::max<std::size_t>(1, b - a) + 1e-20);
}

TEST(Song, IsStereo44100HzAndLongerThanTheShow)
{
    const Song& s = song();
    ASSERT_FALSE(s.left.empty()) << "song1.ogg did not decode";
    EXPECT_EQ(s.rate, 44100);
    EXPECT_EQ(s.channels, 2);
    EXPECT_GE(s.seconds(), 138.0);
    EXPECT_LE(s.seconds(), 145.0);
}

TEST(Song, HasAnAccentOnEveryIntroCue)
{
    ASSERT_FALSE(song().left.empty());
    const std::vector<double> cues = introCues();
    for (std::size_t i = 0; i < cues.size(); ++i)
        EXPECT_EQ(onsets::matched(detectedOnsets(), {cues[i]}, 0.015), 1) << "intro cue " << i << " at " << cues[i];
}

TEST(Song, HasAccentsOnTheSceneCues)
{
    ASSERT_FALSE(song().left.empty());
    const std::vector<double> cues = shownSceneCues();
    std::string missed;
    for (std::size_t i = 0; i < cues.size(); ++i)
        if (onsets::matched(detectedOnsets(), {cues[i]}, 0.015) == 0)
            missed += " " + std::to_string(i);
    // At least 90 % of all cue starts, counting the two that come after the
    // show's end (never shown, left silent) as misses.
    const int all = static_cast<int>(demo::kIntroCues.size() + demo::kSceneCues.size());
    const int hit =
        onsets::matched(detectedOnsets(), introCues(), 0.015) + onsets::matched(detectedOnsets(), cues, 0.015);
    EXPECT_GE(hit, static_cast<int>(std::ceil(0.9 * all))) << "missed scene cues:" << missed;
    EXPECT_TRUE(missed.empty()) << "missed scene cues:" << missed;
}

TEST(Song, AccentsAreOnTheCuesNotEverywhere)
{
    // The same cue times moved by a fraction of a beat find far fewer
    // onsets: the matches above are the accents, not a dense texture.
    ASSERT_FALSE(song().left.empty());
    std::vector<double> cues = introCues();
    const std::vector<double> scene = shownSceneCues();
    cues.insert(cues.end(), scene.begin(), scene.end());
    const int onCue = onsets::matched(detectedOnsets(), cues, 0.015);
    for (double shift : {-0.17, -0.06, 0.06, 0.17}) {
        std::vector<double> moved = cues;
        for (double& t : moved)
            t += shift;
        EXPECT_LT(onsets::matched(detectedOnsets(), moved, 0.015), onCue * 0.6) << "shift " << shift;
    }
}

TEST(Song, OnsetDetectorFindsClicksWhereTheyAre)
{
    // The detector itself, on a known signal: clicks at odd times over
    // steady noise are found within 3 ms, and nothing else is.
    constexpr int rate = 44100;
    std::vector<float> x(static_cast<std::size_t>(rate * 4));
    std::uint32_t seed = 12345;
    for (float& v : x) {
        seed = seed * 1664525u + 1013904223u;
        v = ((seed >> 8) / 16777216.0f - 0.5f) * 0.02f;
    }
    const std::vector<double> clicks = {0.3127, 0.9011, 1.4503, 2.2222, 3.0071};
    for (double c : clicks)
        for (int i = 0; i < rate / 5; ++i)
            x[static_cast<std::size_t>(c * rate) + static_cast<std::size_t>(i)] +=
                0.5f * std::exp(-i / (0.01f * rate)) * std::sin(i * 0.3f);
    const std::vector<double> found = onsets::detect(x, rate);
    std::string all;
    for (double f : found)
        all += " " + std::to_string(f);
    ASSERT_EQ(found.size(), clicks.size()) << all;
    for (std::size_t i = 0; i < clicks.size(); ++i)
        EXPECT_NEAR(found[i], clicks[i], 0.003);
}

TEST(Song, KeepsTheShowsTempo)
{
    ASSERT_FALSE(song().left.empty());
    const std::vector<float> s = onsets::strength(song().mono, song().rate);
    EXPECT_NEAR(onsets::tempo(s, song().rate, 14.2, demo::kBeatsPerMinute), demo::kBeatsPerMinute, 0.5);
}

TEST(Song, KickEntersWithTheBeatAndNotBefore)
{
    // The band below 120 Hz: on the grid's beats after the beat enters it
    // jumps to the kick's level; before 13.5 s nothing comes near that level.
    const Song& s = song();
    ASSERT_FALSE(s.left.empty());
    const std::vector<float> low = onsets::lowBandDb(s.mono, s.rate, 120.0);
    const double fps = static_cast<double>(s.rate) / onsets::kHop;
    auto frame = [&](double t) { return std::min(low.size() - 1, static_cast<std::size_t>(t * fps)); };
    auto maxIn = [&](double a, double b) {
        float v = -200.0f;
        for (std::size_t f = frame(a); f <= frame(b); ++f)
            v = std::max(v, low[f]);
        return v;
    };
    auto minIn = [&](double a, double b) {
        float v = 200.0f;
        for (std::size_t f = frame(a); f <= frame(b); ++f)
            v = std::min(v, low[f]);
        return v;
    };
    // The groove's beats 32 to 61 (14.2 to 27.6 s).
    std::vector<float> levels;
    int jumps = 0;
    for (int b = 32; b < 62; ++b) {
        const double t = b * kBeat;
        const float hit = maxIn(t, t + 0.03);
        levels.push_back(hit);
        if (hit - minIn(t - 0.06, t) > 6.0f)
            ++jumps;
    }
    EXPECT_GE(jumps, 27) << "of 30 beats";
    std::sort(levels.begin(), levels.end());
    const float kickLevel = levels[levels.size() / 2];
    const float intro = maxIn(0.0, 13.5);
    EXPECT_LT(intro, kickLevel - 8.0f) << "the intro's low end reaches " << intro << " dB, kicks " << kickLevel;
}

TEST(Song, IsStereo)
{
    const Song& s = song();
    ASSERT_FALSE(s.left.empty());
    std::vector<float> side(s.left.size());
    for (std::size_t i = 0; i < side.size(); ++i)
        side[i] = 0.5f * (s.left[i] - s.right[i]);
    const double mid = rmsDb(s.mono, s.rate, 14.0, 137.0);
    const double sides = rmsDb(side, s.rate, 14.0, 137.0);
    EXPECT_GT(sides, mid - 20.0) << "side " << sides << " dB, mid " << mid << " dB";
    EXPECT_LT(sides, mid - 3.0) << "side " << sides << " dB, mid " << mid << " dB";
}

TEST(Song, HasDecayedToSilenceWhenTheShowEnds)
{
    const Song& s = song();
    ASSERT_FALSE(s.left.empty());
    EXPECT_LT(rmsDb(s.mono, s.rate, 137.5, s.seconds()), -60.0);
    // ... and it is still playing just before the closing fade.
    EXPECT_GT(rmsDb(s.mono, s.rate, 136.6, 136.9), -30.0);
}

// Wide parts (pads, arpeggios, lead) are placed apart, the low end mono: the
// channels must differ enough that the mix is not near-mono.
TEST(Song, LeftAndRightAreCorrelatedAtMost08)
{
    const Song& s = song();
    ASSERT_FALSE(s.left.empty());
    double lr = 0.0, ll = 0.0, rr = 0.0;
    for (std::size_t i = 0; i < s.left.size(); ++i) {
        lr += static_cast<double>(s.left[i]) * s.right[i];
        ll += static_cast<double>(s.left[i]) * s.left[i];
        rr += static_cast<double>(s.right[i]) * s.right[i];
    }
    const double correlation = lr / std::sqrt(ll * rr + 1e-30);
    EXPECT_LE(correlation, 0.8);
    EXPECT_GT(correlation, 0.3) << "the channels have drifted apart: mono playback would lose the song";
}

// The ending is a tail, not a cut: over the last half second before the show
// ends, the level falls in steps of at most 6 dB per 50 ms to -40 dB or less.
TEST(Song, EndsInASmoothTailBeforeTheShowEnds)
{
    const Song& s = song();
    ASSERT_FALSE(s.left.empty());
    std::vector<float> loudest(s.left.size());
    for (std::size_t i = 0; i < loudest.size(); ++i)
        loudest[i] = std::max(std::fabs(s.left[i]), std::fabs(s.right[i]));
    double previous = rmsDb(loudest, s.rate, 136.95, 137.0);
    for (double from = 137.0; from < 137.45; from += 0.05) {
        const double level = rmsDb(loudest, s.rate, from, from + 0.05);
        EXPECT_LE(std::fabs(level - previous), 6.0) << "a step of " << level - previous << " dB at " << from << " s";
        previous = level;
    }
    EXPECT_LE(previous, -40.0) << "the last 50 ms before 137.5 s";
}

// Runs ffmpeg with an argument vector (no shell) and returns what it wrote
// to standard error; empty when it cannot be started.
std::string runFfmpeg(const std::vector<std::string>& args)
{
    int pipeFd[2];
    if (pipe(pipeFd) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFd[1], 2);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 0, 0);
    posix_spawn_file_actions_addclose(&actions, pipeFd[0]);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "ffmpeg", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFd[1]);
    std::string out;
    if (rc == 0) {
        char buf[4096];
        ssize_t n;
        while ((n = read(pipeFd[0], buf, sizeof buf)) > 0)
            out.append(buf, static_cast<std::size_t>(n));
        int status = 0;
        waitpid(pid, &status, 0);
    }
    close(pipeFd[0]);
    return out;
}

TEST(Song, LoudnessIsMinus14LufsAndTruePeakBelowMinus1Dbtp)
{
    const std::vector<unsigned char> bytes = pak::read("song1.ogg");
    ASSERT_FALSE(bytes.empty());
    const char* tmp = std::getenv("M3917_TEST_TMP");
    const std::string dir = tmp ? tmp : "/tmp";
    std::filesystem::create_directories(dir);
    const std::string file = dir + "/song1-" + std::to_string(getpid()) + ".ogg";
    {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    const std::string log =
        runFfmpeg({"ffmpeg", "-nostats", "-hide_banner", "-i", file, "-af", "ebur128=peak=true", "-f", "null", "-"});
    std::remove(file.c_str());
    if (log.empty())
        GTEST_SKIP() << "ffmpeg is not available";
    const std::size_t summary = log.rfind("Summary:");
    ASSERT_NE(summary, std::string::npos) << log;
    const std::string tail = log.substr(summary);
    // "I:         -14.0 LUFS" and "Peak:       -1.7 dBFS" in the summary.
    auto number = [&](const char* label) {
        const std::size_t at = tail.find(label);
        return at == std::string::npos ? std::nan("") : std::strtod(tail.c_str() + at + std::strlen(label), nullptr);
    };
    const double lufs = number("I:");
    const double peak = number("Peak:");
    ASSERT_FALSE(std::isnan(lufs)) << tail;
    ASSERT_FALSE(std::isnan(peak)) << tail;
    EXPECT_NEAR(lufs, -14.0, 1.0);
    EXPECT_LE(peak, -1.0);
}

} // namespace
