// A check of the show's cue timings from outside the effect: the two cue tables
// copied here by hand, row by row, into tracks of our own, walked millisecond by
// millisecond, and compared against how the show is meant to move between
// scenes. The shipped tables must equal these copies.
#include "demo/cue_tables.h"
#include "demo/pulse_track.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace {

struct Row {
    std::int32_t start;
    std::int32_t end;
};

const std::vector<Row> kIntroCopy = {
    {372, 522},     {837, 987},     {1489, 1639},   {2682, 2832},   {3287, 3437},   {3822, 3972},   {4574, 4724},
    {5086, 5236},   {6174, 6324},   {6849, 6999},   {7431, 7581},   {8020, 8170},   {8633, 8783},   {9727, 9877},
    {10378, 10528}, {10914, 11064}, {11519, 11669}, {12101, 12251}, {12964, 13114}, {13610, 13760},
};

const std::vector<Row> kSceneCopy = {
    {13592, 14542},   {27706, 28656},   {27938, 28000},   {28150, 29000},   {40856, 41206},   {41648, 42498},
    {42673, 43223},   {43441, 44391},   {44465, 45415},   {45233, 46183},   {46257, 46907},   {46978, 47228},
    {48002, 48352},   {48744, 49194},   {57028, 57178},   {62262, 63212},   {63060, 64010},   {63543, 63693},
    {63683, 63833},   {63775, 63925},   {63938, 64088},   {64077, 64227},   {77689, 77839},   {77851, 78001},
    {77968, 78118},   {78131, 78281},   {91421, 92371},   {92468, 93418},   {106720, 107670}, {119165, 119315},
    {119270, 119420}, {119491, 119641}, {119941, 120091}, {120221, 120371}, {120407, 120557}, {120775, 120925},
    {123793, 123943}, {124051, 124201}, {124272, 124422}, {135519, 135869}, {135728, 136078}, {135857, 136207},
    {136043, 136393}, {136206, 136556}, {136358, 137308}, {136418, 137478}, {136578, 137678}, {137650, 137850},
    {138150, 138350},
};

const std::int32_t kShowEndMs = demo::kShowEndMs;

using Change = std::pair<std::int32_t, std::int32_t>; // (ms, new index)

PulseTrack buildTrack(const std::vector<Row>& rows)
{
    PulseTrack track;
    for (const Row& r : rows)
        track.addPulse(r.start, r.end);
    return track;
}

// Every change of the active index seen when the track is evaluated at each
// millisecond from 0 to the end of the show; `seen` gets the index of each ms.
std::vector<Change> walk(PulseTrack track, std::vector<std::int32_t>& seen)
{
    std::vector<Change> changes;
    std::int32_t previous = track.activeIndex();
    for (std::int32_t t = 0; t <= kShowEndMs; ++t) {
        track.evaluate(t);
        seen.push_back(track.activeIndex());
        if (track.activeIndex() != previous)
            changes.push_back({t, track.activeIndex()});
        previous = track.activeIndex();
    }
    return changes;
}

TEST(CueWalk, ShippedTablesEqualTheHandCopies)
{
    ASSERT_EQ(demo::kIntroCues.size(), kIntroCopy.size());
    for (std::size_t i = 0; i < kIntroCopy.size(); ++i) {
        EXPECT_EQ(demo::kIntroCues[i].start, kIntroCopy[i].start) << "intro row " << i;
        EXPECT_EQ(demo::kIntroCues[i].end, kIntroCopy[i].end) << "intro row " << i;
    }
    ASSERT_EQ(demo::kSceneCues.size(), kSceneCopy.size());
    for (std::size_t i = 0; i < kSceneCopy.size(); ++i) {
        EXPECT_EQ(demo::kSceneCues[i].start, kSceneCopy[i].start) << "scene row " << i;
        EXPECT_EQ(demo::kSceneCues[i].end, kSceneCopy[i].end) << "scene row " << i;
    }
}

TEST(CueWalk, IntroChangesAtEachCueStartAndEndsOnNineteen)
{
    std::vector<std::int32_t> seen;
    const std::vector<Change> changes = walk(buildTrack(kIntroCopy), seen);
    std::vector<Change> expected;
    for (std::int32_t k = 1; k < 20; ++k)
        expected.push_back({kIntroCopy[k].start, k});
    EXPECT_EQ(changes, expected);
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), 19);
}

TEST(CueWalk, SceneChangesAtEachCueStartWithExactlyTwoReturns)
{
    std::vector<std::int32_t> seen;
    const std::vector<Change> changes = walk(buildTrack(kSceneCopy), seen);

    // Pulse k takes over at its start for k = 1..46, in start order; the only
    // other changes are the returns to 1 at 28000 and to 16 at 63924.
    std::vector<Change> expected;
    for (std::int32_t k = 1; k <= 46; ++k) {
        expected.push_back({kSceneCopy[k].start, k});
        if (k == 2)
            expected.push_back({28000, 1});
        if (k == 19)
            expected.push_back({63924, 16});
    }
    EXPECT_EQ(changes, expected);

    std::int32_t returns = 0;
    for (std::size_t i = 1; i < changes.size(); ++i)
        returns += changes[i].second < changes[i - 1].second ? 1 : 0;
    EXPECT_EQ(returns, 2);

    struct Hold {
        std::int32_t from, to, index;
    };
    const Hold holds[] = {
        {0, 27705, 0},      // including the time before pulse 0 starts at 13592
        {63924, 63937, 16}, // the 14-ms return
        {64077, 77688, 21}, {78131, 91420, 25}, {92468, 106719, 27}, {124272, 135518, 38}, {136578, kShowEndMs, 46},
    };
    for (const Hold& h : holds)
        for (std::int32_t t = h.from; t <= h.to; ++t)
            ASSERT_EQ(seen[t], h.index) << "at " << t << " ms";
}

} // namespace
