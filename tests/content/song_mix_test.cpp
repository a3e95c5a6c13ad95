// The song's mix as the show plays it from data.pak: the lead's presence and
// a top end without hiss over the whole show, and breakdowns (no kick, no
// bass) clearly quieter than the drop that follows each of them.
#include "song_measures.h"

#include "demo/cue_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

using songmeasures::bandShare;
using songmeasures::loudnessLufs;
using songmeasures::powerSpectrum;
using songmeasures::song;

double cue(int i)
{
    return demo::kSceneCues[static_cast<std::size_t>(i)].start / 1000.0;
}
double showEnd()
{
    return demo::kShowEndMs / 1000.0;
}

// Power of [from, to) between lo and hi Hz, in dB (relative, per frame).
double bandDb(double from, double to, double lo, double hi)
{
    const std::vector<double> p = powerSpectrum(song(), from, to);
    const double binHz = static_cast<double>(song().rate) / 4096.0;
    double sum = 0.0;
    for (std::size_t k = 0; k < p.size(); ++k)
        if (k * binHz >= lo && k * binHz < hi)
            sum += p[k];
    const double frames = std::floor((to - from) * song().rate / 4096.0);
    return 10.0 * std::log10(sum / std::max(1.0, frames) + 1e-30);
}

TEST(SongMix, LeadHasPresenceAndTheTopEndIsNotHiss)
{
    ASSERT_FALSE(song().mono.empty()) << "song1.ogg did not decode";
    const std::vector<double> whole = powerSpectrum(song(), 0.0, showEnd());
    const double presence = bandShare(whole, song().rate, 2000.0, 6000.0, 20.0);
    const double top = bandShare(whole, song().rate, 12000.0, song().rate, 20.0);
    EXPECT_GE(presence, 0.08) << "2-6 kHz holds " << 100 * presence << " % of the power above 20 Hz";
    EXPECT_LE(top, 0.015) << "above 12 kHz: " << 100 * top << " % of the power above 20 Hz";
}

struct Breakdown {
    const char* name;
    int from, to;         // scene cues: the breakdown is [from, to)
    int dropFrom, dropTo; // the drop after it; -1: to the show's end
};

// The bridge ends at cue 36: its last half second (cues 36-37) is the tom
// fill that leads into the last drop.
const Breakdown kBreakdowns[] = {
    {"interlude", 13, 14, 21, 22},
    {"breakdown", 25, 26, 28, 29},
    {"bridge", 29, 36, 38, -1},
};

TEST(SongMix, EachBreakdownIsAtLeast6LuBelowTheDropAfterIt)
{
    ASSERT_FALSE(song().mono.empty());
    for (const Breakdown& b : kBreakdowns) {
        const double dropEnd = b.dropTo < 0 ? showEnd() - 0.1 : cue(b.dropTo);
        const double quiet = loudnessLufs(song(), cue(b.from), cue(b.to));
        const double drop = loudnessLufs(song(), cue(b.dropFrom), dropEnd);
        EXPECT_GE(drop - quiet, 6.0) << b.name << ": " << quiet << " LUFS, the drop after it " << drop << " LUFS";
        // Not so quiet that it falls out of the song.
        EXPECT_LE(drop - quiet, 10.0) << b.name << ": " << quiet << " LUFS, the drop after it " << drop << " LUFS";
    }
}

TEST(SongMix, BreakdownsHaveNoKickAndNoBass)
{
    // Below 100 Hz a breakdown keeps only the booms under its accents and
    // what the reverb leaves: far under the drop's kick and bass.
    ASSERT_FALSE(song().mono.empty());
    for (const Breakdown& b : kBreakdowns) {
        const double dropEnd = b.dropTo < 0 ? showEnd() - 0.1 : cue(b.dropTo);
        const double quiet = bandDb(cue(b.from), cue(b.to), 20.0, 100.0);
        const double drop = bandDb(cue(b.dropFrom), dropEnd, 20.0, 100.0);
        EXPECT_GE(drop - quiet, 10.0) << b.name << ": below 100 Hz " << quiet << " dB, the drop " << drop << " dB";
    }
}

TEST(SongMeasures, LoudnessOfAFullScaleSineIsItsKnownValue)
{
    // The standard's own check: a 997 Hz sine at full scale reads -3.01 LUFS
    // in one channel, so 0.0 in both.
    songmeasures::Pcm pcm;
    pcm.rate = 48000;
    const double pi = std::acos(-1.0);
    for (int i = 0; i < 48000 * 3; ++i) {
        const float v = static_cast<float>(std::sin(2 * pi * 997.0 * i / 48000.0));
        pcm.left.push_back(v);
        pcm.right.push_back(v);
        pcm.mono.push_back(v);
    }
    EXPECT_NEAR(loudnessLufs(pcm, 0.0, 3.0), 0.0, 0.1);
    // 20 dB down reads 20 LU lower; silence is -70.
    for (float& v : pcm.left)
        v *= 0.1f;
    for (float& v : pcm.right)
        v *= 0.1f;
    EXPECT_NEAR(loudnessLufs(pcm, 0.0, 3.0), -20.0, 0.1);
    std::fill(pcm.left.begin(), pcm.left.end(), 0.0f);
    std::fill(pcm.right.begin(), pcm.right.end(), 0.0f);
    EXPECT_EQ(loudnessLufs(pcm, 0.0, 3.0), -70.0);
}

TEST(SongMeasures, BandShareFindsATonesBand)
{
    // Two tones of equal power at 500 Hz and 4 kHz: each band holds half.
    songmeasures::Pcm pcm;
    pcm.rate = 44100;
    const double pi = std::acos(-1.0);
    for (int i = 0; i < 44100 * 2; ++i) {
        const float v = static_cast<float>(0.3 * std::sin(2 * pi * 500.0 * i / 44100.0) +
                                           0.3 * std::sin(2 * pi * 4000.0 * i / 44100.0));
        pcm.left.push_back(v);
        pcm.right.push_back(v);
        pcm.mono.push_back(v);
    }
    const std::vector<double> p = powerSpectrum(pcm, 0.0, 2.0);
    EXPECT_NEAR(bandShare(p, pcm.rate, 2000.0, 6000.0, 20.0), 0.5, 0.01);
    EXPECT_NEAR(bandShare(p, pcm.rate, 12000.0, 22050.0, 20.0), 0.0, 0.001);
    EXPECT_NEAR(bandShare(p, pcm.rate, 20.0, 1000.0, 20.0), 0.5, 0.01);
}

} // namespace
