// An aspect ratio that only followed the resolution is not remembered as a
// choice: the next run's follows that run's resolution. One the viewer chose
// (on the command line, in the dialog, or remembered from a choice) is kept.
#include "setup/display_settings.h"
#include "setup/settings_file.h"
#include "setup/setup_choices.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

DisplaySettings display(std::vector<DisplayMode> modes)
{
    return DisplaySettings([modes](int index, DisplayMode& out) {
        if (index < 0 || index >= static_cast<int>(modes.size()))
            return false;
        out = modes[static_cast<std::size_t>(index)];
        return true;
    });
}

const std::vector<DisplayMode> kWide = {{1024, 768, 32, 60}, {1920, 1080, 32, 60}};
const std::vector<DisplayMode> kSquare = {{800, 600, 32, 60}, {1024, 768, 32, 60}};

// A --play run on `modes` with `given` on the command line over what the file
// remembers, and what it leaves in the file for the next run.
std::string playAndRemember(const std::vector<DisplayMode>& modes, const std::string& file, const SetupChoices& given)
{
    DisplaySettings s = display(modes);
    applyPlan(s, planSetup(s, overlayChoices(settings_file::parse(file), given)));
    return settings_file::format(choicesOf(s));
}

struct AspectCase {
    const char* name;
    std::optional<int> given; // --aspect
    int expectedNext;         // the aspect the next run on the 4:3 display plays
};

const AspectCase kCases[] = {
    {"NotGivenFollowsTheNextResolution", std::nullopt, 0},
    {"GivenIsKept", 1, 1},
    {"GivenAsTheNearestIsStillKept", 2, 2},
};

void PrintTo(const AspectCase& c, std::ostream* os)
{
    *os << c.name;
}

class UnchosenAspect : public ::testing::TestWithParam<AspectCase> {};

TEST_P(UnchosenAspect, IsNotRemembered)
{
    // First run: 1920 x 1080, its nearest aspect 16:9, --aspect or not.
    SetupChoices first;
    first.width = 1920;
    first.height = 1080;
    first.aspectIndex = GetParam().given;
    const std::string file = playAndRemember(kWide, "", first);
    EXPECT_EQ(file.find("aspect=") != std::string::npos, GetParam().given.has_value()) << file;

    // Next run on a display without 1920 x 1080: 1024 x 768 is played.
    DisplaySettings next = display(kSquare);
    applyPlan(next, planSetup(next, settings_file::parse(file)));
    EXPECT_EQ(next.width(), 1024);
    EXPECT_EQ(next.aspectRatioIndex, GetParam().expectedNext) << file;
}

INSTANTIATE_TEST_SUITE_P(Runs, UnchosenAspect, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UnchosenAspectFile, ARememberedChoiceStaysAChoice)
{
    // Remembered from an earlier choice: still chosen when saved again.
    const std::string file = playAndRemember(kWide, "[display]\naspect=16:10\n", SetupChoices{});
    EXPECT_NE(file.find("aspect=16:10"), std::string::npos) << file;
}

} // namespace
