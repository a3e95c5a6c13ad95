// Choices against the mode list (what --play plays, what the command line may
// ask), the window fit, the shared option values, and the dialog's tab order.
#include "common/option_values.h"
#include "platform/dialog.h"
#include "setup/display_settings.h"
#include "setup/setup_choices.h"
#include "setup/setup_dialog.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The enumerator keeps its own copy of the list, so the settings do not depend on the caller's
// vector staying alive. An index outside the list answers false and leaves `out` untouched.
DisplaySettings display(std::vector<DisplayMode> modes)
{
    return DisplaySettings([modes](int index, DisplayMode& out) {
        if (index < 0 || index >= static_cast<int>(modes.size())) {
            return false;
        }
        out = modes[static_cast<std::size_t>(index)];
        return true;
    });
}

// Two shapes, 4:3 and 16:9, with rates that only partly overlap: 75 Hz exists only at 1024x768, 50
// and 144 Hz only at 1920x1080, and 60 Hz at both. The rate checks below depend on that split.
std::vector<DisplayMode> desktopModes()
{
    return {
        {1024, 768, 32, 60}, {1024, 768, 32, 75}, {1920, 1080, 32, 50}, {1920, 1080, 32, 60}, {1920, 1080, 32, 144}};
}

TEST(SetupChoices, PlayingWithoutTheDialogTakesTheChoicesOrTheDialogsDefaults)
{
    {
        DisplaySettings s = display(desktopModes());
        applyPlan(s, planSetup(s, SetupChoices{}));
        EXPECT_TRUE(s.startRequested);
        // With nothing chosen the plan takes 1024x768 at 75 Hz, the higher of its two rates,
        // although 60 Hz is listed first.
        EXPECT_EQ(s.width(), 1024);
        EXPECT_EQ(s.refreshRate, 75);
        EXPECT_EQ(s.aspectRatioIndex, 0);
        EXPECT_TRUE(s.fullscreen);
        EXPECT_TRUE(s.alwaysOnTop);
        EXPECT_FALSE(s.lowResRenderTargets);
    }
    {
        DisplaySettings s = display(desktopModes());
        SetupChoices c;
        c.width = 1920;
        c.height = 1080;
        c.refreshRate = 60;
        c.fullscreen = false;
        c.lowRes = true;
        applyPlan(s, planSetup(s, c));
        EXPECT_EQ(s.width(), 1920);
        EXPECT_EQ(s.height(), 1080);
        EXPECT_EQ(s.refreshRate, 60);
        // No aspect was chosen, so it follows the size: 1920x1080 is 16:9, index 2 in the order
        // 4:3, 16:10, 16:9.
        EXPECT_EQ(s.aspectRatioIndex, 2);
        EXPECT_FALSE(s.fullscreen);
        EXPECT_TRUE(s.lowResRenderTargets);
    }
    {
        // No usable mode: the fallback window, whatever was asked.
        DisplaySettings s = display({{1024, 768, 16, 60}});
        // The one mode listed has 16 bits per pixel and does not count as usable. Fullscreen is
        // asked for so that the false below shows the fallback overriding the request.
        SetupChoices c;
        c.fullscreen = true;
        applyPlan(s, planSetup(s, c));
        EXPECT_EQ(s.width(), DisplaySettings::kFallbackWidth);
        EXPECT_EQ(s.refreshRate, DisplaySettings::kFallbackRefreshRate);
        EXPECT_FALSE(s.fullscreen);
        EXPECT_EQ(s.aspectRatioIndex, 0);
    }
}

TEST(SetupChoices, TheCommandLineMayAskOnlyForWhatTheDisplayHas)
{
    const DisplaySettings s = display(desktopModes());
    SetupChoices c;
    // An empty string means the choices are acceptable, and choosing nothing is.
    EXPECT_EQ(checkChoices(s, c), "");
    c.width = 1920;
    c.height = 1080;
    c.refreshRate = 144;
    EXPECT_EQ(checkChoices(s, c), "");

    // The size is still 1920x1080 from above. The display does have 75 Hz, but only at 1024x768,
    // so a rate has to be matched within its own resolution.
    c.refreshRate = 75;
    EXPECT_EQ(checkChoices(s, c), "the display has no 75 Hz at 1920x1080; it has 50, 60, 144 Hz");
    c.width = 1280;
    c.height = 720;
    // With the rate cleared only the size can be at fault. The message names each resolution once,
    // though the list holds five modes.
    c.refreshRate.reset();
    EXPECT_EQ(checkChoices(s, c), "the display has no 1280x720 mode; it has 1024x768, 1920x1080");
    // A rate alone is checked against the resolution the dialog would open with.
    SetupChoices rate;
    // The dialog would open with 1024x768, which has 60 and 75 Hz; 144 Hz belongs to 1920x1080 and
    // is refused.
    rate.refreshRate = 144;
    EXPECT_NE(checkChoices(s, rate), "");
    rate.refreshRate = 75;
    EXPECT_EQ(checkChoices(s, rate), "");

    const DisplaySettings none = display({});
    EXPECT_NE(checkChoices(none, c), "");
}

TEST(SetupChoices, TheCommandLinesChoicesGoOverTheRemembered)
{
    SetupChoices remembered;
    remembered.width = 1024;
    remembered.height = 768;
    remembered.refreshRate = 60;
    remembered.fullscreen = true;
    remembered.lowRes = true;
    SetupChoices given;
    given.width = 1920;
    given.height = 1080;
    given.fullscreen = false;
    // The overlay works field by field: a field set in `given` wins, and one left unset there
    // keeps the remembered value, such as the 60 Hz.
    const SetupChoices both = overlayChoices(remembered, given);
    EXPECT_EQ(both.width, 1920);
    EXPECT_EQ(both.height, 1080);
    EXPECT_EQ(both.refreshRate, 60);
    // A given false replaces a remembered true: what counts is whether the field is set, not its
    // value.
    EXPECT_EQ(both.fullscreen, false);
    EXPECT_EQ(both.lowRes, true);
    EXPECT_FALSE(both.aspectIndex);
}

TEST(WindowFit, ShrinksKeepingTheShapeOnlyWhenTheFrameWouldReachPastTheArea)
{
    struct Case {
        int width, height, areaWidth, areaHeight, frameWidth, frameHeight;
        int wantWidth, wantHeight;
    };
    // In the first row a 20 pixel frame leaves 1060 of 1080 rows, and 1060 * 1920 / 1080 = 1884.4
    // is cut to 1884. In the fourth the width decides: 1000 - 10 = 990, and 990 * 768 / 1024 =
    // 742.5 is cut to 742.
    const Case cases[] = {
        {1920, 1080, 1920, 1080, 0, 20, 1884, 1060},    {1920, 1080, 1920, 1080, 0, 0, 1920, 1080},
        {1280, 720, 1920, 1080, 4, 26, 1280, 720},      {1024, 768, 1000, 2000, 10, 10, 990, 742}, // width limits
        {1920, 1080, 0, 0, 0, 20, 1920, 1080},                                                     // area unknown
        {1920, 1080, 1920, 1080, 1920, 20, 1920, 1080}, // nonsense frame: left alone
    };
    for (const Case& c : cases) {
        int w = c.width;
        int h = c.height;
        fitWindowInside(w, h, c.areaWidth, c.areaHeight, c.frameWidth, c.frameHeight);
        EXPECT_EQ(w, c.wantWidth) << c.width << "x" << c.height << " in " << c.areaWidth << "x" << c.areaHeight;
        EXPECT_EQ(h, c.wantHeight) << c.width << "x" << c.height << " in " << c.areaWidth << "x" << c.areaHeight;
        // Only a shrunken window has to fit. The rows with an unknown area or a nonsense frame
        // keep their size and would fail these checks.
        if (w != c.width) {
            EXPECT_LE(w + c.frameWidth, c.areaWidth);
            EXPECT_LE(h + c.frameHeight, c.areaHeight);
        }
    }
}

TEST(OptionValues, AspectsByNameAndNearest)
{
    EXPECT_EQ(options::parseAspect("4:3"), 0);
    EXPECT_EQ(options::parseAspect("16:10"), 1);
    EXPECT_EQ(options::parseAspect("16:9"), 2);
    // The whole text has to match; one trailing space is enough for -1.
    EXPECT_EQ(options::parseAspect("16:9 "), -1);
    EXPECT_EQ(options::aspectName(3), nullptr);
    // 1280 / 1024 is 1.25, narrower than any aspect on offer, so the narrowest, 4:3, is nearest.
    EXPECT_EQ(options::nearestAspectIndex(1280, 1024), 0);
    EXPECT_EQ(options::nearestAspectIndex(1440, 900), 1);
    EXPECT_EQ(options::nearestAspectIndex(1366, 768), 2);
    EXPECT_EQ(options::nearestAspectIndex(2560, 1080), 2); // wider than any: the widest
    // A size of zero has no ratio to compare and answers index 0.
    EXPECT_EQ(options::nearestAspectIndex(0, 0), 0);
    // The 7 is a marker: a refused size must leave the caller's width as it was.
    int w = 7;
    int h = 7;
    EXPECT_FALSE(options::parseSize("99999999999x1", 1, 100, w, h));
    EXPECT_EQ(w, 7);
}

TEST(SetupDialogTemplate, TabGoesThroughTheControlsInTheOrderTheyStand)
{
    const platform::DialogTemplate& t = setupDialogTemplate();
    std::vector<int> ids;
    // tabOrder answers positions in t.controls, not control ids, so each one is looked up.
    for (const std::size_t index : platform::tabOrder(t)) {
        ids.push_back(t.controls[index].id);
    }
    // Play stands first in the template's list yet eighth here, so the tab order cannot simply be
    // the order of listing.
    EXPECT_EQ(ids,
              (std::vector<int>{kResolutionList, kRefreshList, kAspectRatioList, kFullscreenCheck, kAlwaysOnTopCheck,
                                kLowResCheck, kReducedFlashingCheck, kPlayButton, kQuitButton}));
    // Play is still the first tab stop listed: the focus starts there.
    EXPECT_EQ(t.controls[0].id, kPlayButton);
    EXPECT_TRUE(t.controls[0].tabStop);
}

} // namespace
