// MainEffect: its two tracks as the show evaluates them every millisecond, its
// span, and the normalised time that draw hands to render. render is taken over
// by a test subclass that records what it is given.
#include "demo/cue_tables.h"
#include "demo/main_effect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

class RecordingEffect : public MainEffect {
public:
    void render(float t) override { renderedT.push_back(t); }
    std::vector<float> renderedT;
};

// The music time at which the host ends the show.
const std::int32_t kShowEndMs = demo::kShowEndMs;

// One change of the active index: from `at` on, the track reports `index`.
using Change = std::pair<std::int32_t, std::int32_t>;

// The index every millisecond should show, from a list of changes in time order.
std::int32_t expectedAt(const std::vector<Change>& changes, std::int32_t t)
{
    std::int32_t index = 0;
    for (const Change& c : changes) {
        if (c.first > t)
            break;
        index = c.second;
    }
    return index;
}

// Walks the track over every millisecond of the show; returns the index seen at
// each millisecond and checks it against the changes.
void walkShow(PulseTrack track, const std::vector<Change>& changes, const char* name)
{
    std::int32_t mismatches = 0;
    for (std::int32_t t = 0; t <= kShowEndMs; ++t) {
        track.evaluate(t);
        const std::int32_t expected = expectedAt(changes, t);
        if (track.activeIndex() != expected && ++mismatches <= 10)
            ADD_FAILURE() << name << " at " << t << " ms: index " << track.activeIndex() << ", expected " << expected;
    }
    EXPECT_EQ(mismatches, 0) << name;
}

TEST(MainEffect, TracksHoldTheCueTablesInOrder)
{
    const RecordingEffect effect;
    struct Case {
        const char* name;
        const PulseTrack& track;
        const demo::CueSpan* rows;
        std::size_t count;
    };
    const Case cases[] = {
        {"introTrack", effect.introTrack, demo::kIntroCues.data(), demo::kIntroCues.size()},
        {"sceneTrack", effect.sceneTrack, demo::kSceneCues.data(), demo::kSceneCues.size()},
    };
    for (const Case& c : cases) {
        const std::vector<Pulse>& pulses = c.track.allPulses();
        ASSERT_EQ(pulses.size(), c.count) << c.name;
        for (std::size_t i = 0; i < c.count; ++i) {
            EXPECT_EQ(pulses[i].start, c.rows[i].start) << c.name << " row " << i;
            EXPECT_EQ(pulses[i].end, c.rows[i].end) << c.name << " row " << i;
        }
        EXPECT_EQ(c.track.activeIndex(), 0) << c.name;
    }
    EXPECT_EQ(demo::kIntroCues.size(), 20u);
    EXPECT_EQ(demo::kSceneCues.size(), 49u);
}

TEST(MainEffect, IntroTrackOverTheWholeShow)
{
    // 0 from the start, k from the start of cue k, then 19 to the end.
    std::vector<Change> changes;
    for (std::int32_t k = 1; k < static_cast<std::int32_t>(demo::kIntroCues.size()); ++k)
        changes.push_back({demo::kIntroCues[k].start, k});
    const RecordingEffect effect;
    walkShow(effect.introTrack, changes, "introTrack");
}

TEST(MainEffect, SceneTrackOverTheWholeShow)
{
    // 0 until cue 1 starts (also before cue 0 starts); then k from the start of
    // cue k for k = 1..46, with two steps back: to 1 at 28000 when cue 2 ends
    // inside cue 1, and to 16 at 63924 when cue 19 stops being live inside cue
    // 16. Cues 47 and 48 start after the show ends.
    std::vector<Change> changes;
    for (std::int32_t k = 1; k <= 46; ++k)
        changes.push_back({demo::kSceneCues[k].start, k});
    changes.push_back({28000, 1});
    changes.push_back({63924, 16});
    std::sort(changes.begin(), changes.end());
    ASSERT_GT(demo::kSceneCues[47].start, kShowEndMs);
    ASSERT_GT(demo::kSceneCues[48].start, kShowEndMs);
    const RecordingEffect effect;
    walkShow(effect.sceneTrack, changes, "sceneTrack");
}

TEST(MainEffect, SceneTrackStepsBackForExactlyTheReturnSpans)
{
    RecordingEffect effect;
    PulseTrack& track = effect.sceneTrack;
    struct Step {
        std::int32_t t;
        std::int32_t expected;
    };
    const Step steps[] = {
        {27999, 2},
        {28000, 1},
        {28149, 1},
        {28150, 3},
        {63923, 19},
        {63924, 16},
        {63937, 16},
        {63938, 20},
        {64100, 21},
        {60000, 21},                      // seek back into a gap: 21 holds
        {demo::kSceneCues[15].start, 15}, // until a cue is live again
        {kShowEndMs, 46},
    };
    for (const Step& s : steps) {
        track.evaluate(s.t);
        EXPECT_EQ(track.activeIndex(), s.expected) << "at " << s.t << " ms";
    }
}

TEST(MainEffect, InitStoresTheSpan)
{
    RecordingEffect effect;
    EXPECT_TRUE(effect.init(0, 138000));
    EXPECT_EQ(effect.start, 0u);
    EXPECT_EQ(effect.end, 138000u);
    EXPECT_TRUE(effect.init(250, 9000));
    EXPECT_EQ(effect.start, 250u);
    EXPECT_EQ(effect.end, 9000u);
    EXPECT_TRUE(effect.renderedT.empty());
}

TEST(MainEffect, DrawRendersOnceWithTheNormalisedTime)
{
    struct Case {
        float timeMs;
        double expectedT;
        double tolerance;
    };
    const Case cases[] = {
        {0.0f, 0.0, 0.0},
        {69000.0f, 0.5, 0.0},
        {13760.0f, 0.0997101, 1e-7},  // the end of the intro's last cue
        {137500.0f, 0.9963768, 1e-7}, // where the host ends the show
        {138000.0f, 1.0, 0.0},
    };
    for (const Case& c : cases) {
        RecordingEffect effect;
        effect.init(0, 138000);
        effect.time = c.timeMs;
        effect.draw();
        ASSERT_EQ(effect.renderedT.size(), 1u) << "time " << c.timeMs;
        EXPECT_NEAR(effect.renderedT[0], c.expectedT, c.tolerance) << "time " << c.timeMs;
    }
}

TEST(MainEffect, DrawWorksInDoubleSoALargeStartIsNotRoundedAway)
{
    // 16777217 has no float; time - start in single precision would give 2, not 1.
    RecordingEffect effect;
    effect.init(16777217u, 16777217u + 1000u);
    effect.time = 16777218.0f;
    effect.draw();
    ASSERT_EQ(effect.renderedT.size(), 1u);
    EXPECT_EQ(effect.renderedT[0], 0.001f);
}

} // namespace
