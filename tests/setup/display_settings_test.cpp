// The display-mode list on scripted enumerations: which modes are kept, their
// order, the grouping by resolution, and the size reads.
#include "setup/display_settings.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Answers the given modes in order, then fails; records the indices asked for.
struct ScriptedEnumeration {
    explicit ScriptedEnumeration(std::vector<DisplayMode> modes) : script(std::move(modes)) {}

    std::vector<DisplayMode> script;
    std::vector<int> asked;

    // The callable captures this object by pointer, so the object must stay alive and in place for
    // as long as the callable is used.
    DisplayModeEnumerator enumerator()
    {
        return [this](int index, DisplayMode& out) {
            // The index is recorded before the range check, so the one that fails is in the record
            // too: four scripted modes leave 0 to 4 in asked.
            asked.push_back(index);
            if (index < 0 || index >= static_cast<int>(script.size())) {
                return false;
            }
            out = script[static_cast<std::size_t>(index)];
            return true;
        };
    }
};

// The rate comes before the bits here so that the bits can default to 32; DisplayMode itself takes
// the bits first.
DisplayMode mode(std::uint32_t w, std::uint32_t h, std::uint32_t rate, std::uint32_t bits = 32)
{
    return DisplayMode{w, h, bits, rate};
}

struct Listed {
    std::uint32_t width, height, rate;
    // Comparing whole vectors with EXPECT_EQ needs this operator.
    bool operator==(const Listed&) const = default;
};

std::vector<Listed> listed(const DisplaySettings& s)
{
    std::vector<Listed> out;
    for (const DisplayMode& m : s.modes) {
        out.push_back({m.width, m.height, m.refreshRate});
    }
    return out;
}

std::ostream& operator<<(std::ostream& os, const Listed& l)
{
    return os << l.width << "x" << l.height << "@" << l.rate;
}

TEST(ModeList, FiltersSortsAndGroupsInEnumerationOrder)
{
    ScriptedEnumeration e({mode(800, 600, 75), mode(640, 480, 60), mode(800, 600, 60), mode(1024, 768, 60, 16)});
    const DisplaySettings s(e.enumerator());

    EXPECT_EQ(listed(s), (std::vector<Listed>{{640, 480, 60}, {800, 600, 60}, {800, 600, 75}}));
    // Each start is the index in modes of a resolution's first entry. 640x480 starts at 0 and
    // 800x600 at 1; the 75 Hz entry at 2 belongs to the same resolution and adds no start.
    EXPECT_EQ(s.resolutionStarts, (std::vector<std::int32_t>{0, 1}));
    // Asked for mode 0, 1, 2, ... until the first failure, and no further.
    EXPECT_EQ(e.asked, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(ModeList, SortsByWidthThenHeightThenRateAsUnsigned)
{
    // 3000000000 is negative as a signed 32-bit number: it must still sort last.
    ScriptedEnumeration e({mode(1280, 1024, 60), mode(3000000000u, 1200, 60), mode(1280, 720, 75), mode(1280, 720, 50),
                           mode(1920, 1080, 60)});
    const DisplaySettings s(e.enumerator());
    EXPECT_EQ(listed(s),
              (std::vector<Listed>{
                  {1280, 720, 50}, {1280, 720, 75}, {1280, 1024, 60}, {1920, 1080, 60}, {3000000000u, 1200, 60}}));
    // Equal width alone does not make a group: 1280x720 fills entries 0 and 1, and 1280x1024
    // starts its own at 2.
    EXPECT_EQ(s.resolutionStarts, (std::vector<std::int32_t>{0, 2, 3, 4}));
}

TEST(ModeList, KeepsDuplicatesAsEntriesOfOneResolution)
{
    ScriptedEnumeration e({mode(1024, 768, 60), mode(800, 600, 60), mode(1024, 768, 60), mode(1024, 768, 75)});
    const DisplaySettings s(e.enumerator());
    EXPECT_EQ(listed(s), (std::vector<Listed>{{800, 600, 60}, {1024, 768, 60}, {1024, 768, 60}, {1024, 768, 75}}));
    // The start at 1 covers entries 1 to 3, the repeated 60 Hz mode included.
    EXPECT_EQ(s.resolutionStarts, (std::vector<std::int32_t>{0, 1}));
}

TEST(ModeList, ListsOnly32BitModesAtLeast640Wide)
{
    // The 600x800 mode shows that height does not make up for a narrow width, and the 64-bit one
    // that the depth must equal 32, not merely reach it. The 640x480 mode at 72 Hz passes both
    // tests.
    ScriptedEnumeration e({mode(600, 800, 60), mode(639, 480, 60), mode(640, 480, 60, 16), mode(640, 480, 60, 24),
                           mode(1024, 768, 60, 24), mode(1920, 1080, 60, 16), mode(640, 480, 72),
                           mode(1024, 768, 60, 64)});
    const DisplaySettings s(e.enumerator());
    EXPECT_EQ(listed(s), (std::vector<Listed>{{640, 480, 72}}));
    EXPECT_EQ(s.resolutionStarts, (std::vector<std::int32_t>{0}));
}

TEST(ModeList, StopsAtTheFirstFailedEnumeration)
{
    std::vector<int> asked;
    const DisplaySettings s([&asked](int index, DisplayMode& out) {
        asked.push_back(index);
        if (index == 2) {
            return false; // a gap: what follows is never asked for
        }
        // Indices 3 and 4 would succeed with widths 1100 and 1200, so a reader that skipped the
        // gap at 2 would show up in both expectations below.
        out = mode(800 + 100 * static_cast<std::uint32_t>(index), 600, 60);
        return index < 5;
    });
    EXPECT_EQ(listed(s), (std::vector<Listed>{{800, 600, 60}, {900, 600, 60}}));
    EXPECT_EQ(asked, (std::vector<int>{0, 1, 2}));
}

TEST(ModeList, WidthAndHeightFollowTheSelectedResolution)
{
    ScriptedEnumeration e(
        {mode(1280, 720, 60), mode(640, 480, 60), mode(640, 480, 75), mode(1024, 768, 60), mode(1280, 1024, 60)});
    DisplaySettings s(e.enumerator());
    ASSERT_EQ(s.resolutionStarts, (std::vector<std::int32_t>{0, 2, 3, 4}));
    const std::pair<int, int> expected[] = {{640, 480}, {1024, 768}, {1280, 720}, {1280, 1024}};
    for (int k = 0; k < 4; ++k) {
        // The selection counts resolutions, not modes. With k = 1 the start is 2, which is
        // 1024x768; reading modes[1] directly would give 640x480 at 75 Hz.
        s.selectedResolution = k;
        EXPECT_EQ(s.width(), expected[k].first) << "resolution " << k;
        EXPECT_EQ(s.height(), expected[k].second) << "resolution " << k;
    }
}

TEST(ModeList, SizeReadsNeverLeaveTheListAndFallBackTo1024x768)
{
    // The first mode is too narrow and the second has the wrong depth, so the list ends up empty
    // although the enumeration succeeded twice.
    ScriptedEnumeration none({mode(600, 400, 60), mode(800, 600, 60, 16)});
    const DisplaySettings empty(none.enumerator());
    EXPECT_TRUE(empty.modes.empty());
    EXPECT_TRUE(empty.resolutionStarts.empty());
    EXPECT_EQ(empty.width(), 1024);
    EXPECT_EQ(empty.height(), 768);

    ScriptedEnumeration one({mode(800, 600, 60)});
    DisplaySettings s(one.enumerator());
    // With one resolution the valid index is 0; these lie below it, just past the end, and far
    // past it.
    for (const int outside : {-1, 1, 7}) {
        s.selectedResolution = outside;
        EXPECT_EQ(s.width(), 1024) << "index " << outside;
        EXPECT_EQ(s.height(), 768) << "index " << outside;
    }
}

} // namespace
