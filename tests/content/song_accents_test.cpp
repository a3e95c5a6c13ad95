// The cue accents that fall off the song's 16th-note grid: the groove makes
// room around each, so no grid hit lands a few tens of milliseconds from it
// (which sounds like a flam, a sloppy double hit, rather than a push).
#include "onsets.h"
#include "song_measures.h"

#include "demo/cue_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

namespace {

constexpr double kBeat = 60.0 / demo::kBeatsPerMinute;

double offGridSeconds(double t)
{
    const double q = t / (kBeat / 4.0);
    return std::fabs(q - std::round(q)) * kBeat / 4.0;
}

TEST(SongAccents, OffGridAccentsHaveNoFlamingNeighbour)
{
    const songmeasures::Pcm& s = songmeasures::song();
    ASSERT_FALSE(s.mono.empty()) << "song1.ogg did not decode";
    const std::vector<double> found = onsets::detect(s.mono, s.rate);
    const std::vector<float> strength = onsets::strength(s.mono, s.rate);
    // The onset strength around a time (the detector places an onset most
    // of a window before the frame where it peaks).
    auto strengthAt = [&](double t) {
        const long f = std::lround((t * s.rate + 256 * 0.875) / onsets::kHop) - 1;
        float best = 0.0f;
        for (long g = std::max(0L, f - 2); g <= f + 2 && g < static_cast<long>(strength.size()); ++g)
            best = std::max(best, strength[static_cast<std::size_t>(g)]);
        return best;
    };
    int offGrid = 0;
    std::ostringstream flams;
    for (std::size_t i = 0; i < demo::kSceneCues.size(); ++i) {
        const double t = demo::kSceneCues[i].start / 1000.0;
        // From the beat's entry to the last hit. Cues closer than a 16th
        // (111 ms) are a stutter: there each hit's own tail sits next to
        // the other, and two within 25 ms are one accent between them.
        if (t < 14.0 || t >= 136.5 || offGridSeconds(t) <= 0.015)
            continue;
        bool stutter = false;
        for (const auto& c : demo::kSceneCues)
            if (c.start != demo::kSceneCues[i].start && std::fabs(c.start / 1000.0 - t) < 0.12)
                stutter = true;
        if (stutter)
            continue;
        ++offGrid;
        // A flam: another onset 25-75 ms before or after the accent, at
        // least half as strong (weaker ones are the texture: reverb flutter,
        // a riser's noise).
        const float accent = strengthAt(t);
        for (double o : found) {
            const double d = std::fabs(o - t);
            if (d >= 0.025 && d <= 0.075 && strengthAt(o) >= 0.5f * accent) {
                flams << " cue " << i << " (" << std::lround((o - t) * 1000) << " ms, " << strengthAt(o) << " of "
                      << accent << ")";
                break;
            }
        }
    }
    EXPECT_GE(offGrid, 15) << "the cue table has fewer off-grid accents than this test was written for";
    EXPECT_TRUE(flams.str().empty()) << "onsets next to " << offGrid << " off-grid accents:" << flams.str();
}

} // namespace
