// The song's end: a last hit on the last cue that rings out by the show's
// end, as a struck chord does (its top dies first, so it darkens as it
// fades), not a held chord under a fade (which keeps its colour).
#include "song_measures.h"

#include "demo/cue_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

namespace {

double centroidHz(double from, double to)
{
    const songmeasures::Pcm& s = songmeasures::song();
    constexpr int kSize = 2048;
    const std::vector<double> p = songmeasures::powerSpectrum(s, from, to, kSize);
    double sum = 0.0, weighted = 0.0;
    for (std::size_t k = 1; k < p.size(); ++k) {
        sum += p[k];
        weighted += p[k] * static_cast<double>(k) * s.rate / kSize;
    }
    return sum > 0.0 ? weighted / sum : 0.0;
}

TEST(SongEnding, LastHitDarkensAsItRingsOut)
{
    ASSERT_FALSE(songmeasures::song().mono.empty()) << "song1.ogg did not decode";
    // The last cue the show reaches with time left to ring, and the end.
    const double hit = demo::kSceneCues[46].start / 1000.0;
    const double end = demo::kShowEndMs / 1000.0;
    ASSERT_GT(end - hit, 0.6);
    // Five windows of 0.2 s from just after the hit, 0.15 s apart.
    std::vector<double> c;
    std::ostringstream list;
    for (int i = 0; i < 5; ++i) {
        const double t = hit + 0.04 + 0.15 * i;
        c.push_back(centroidHz(t, t + 0.2));
        list << ' ' << std::lround(c.back());
    }
    const std::string all = list.str();
    for (std::size_t i = 1; i < c.size(); ++i)
        EXPECT_LT(c[i], c[i - 1]) << "centroids (Hz) after the last hit:" << all;
    EXPECT_LE(c.back(), 0.6 * c.front()) << "centroids (Hz) after the last hit:" << all;
}

} // namespace
