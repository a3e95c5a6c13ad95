// The setup dialog's handler driven message by message against a recorded
// control state: what it shows on opening, how picking a resolution refills the
// rates, what Play stores, and that Quit, the close box and destruction store
// nothing.
#include "engine/log.h"
#include "fake_dialog.h"
#include "setup/display_settings.h"
#include "setup/setup_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::kButtonClicked;
using platform::kComboSelChange;
using platform::kDialogClose;
using platform::kDialogCommand;
using platform::kDialogDestroy;

// The modes are captured by value, so the enumerator does not depend on the caller's list.
DisplayModeEnumerator scripted(std::vector<DisplayMode> modes)
{
    return [modes](int index, DisplayMode& out) {
        if (index < 0 || index >= static_cast<int>(modes.size())) {
            return false;
        }
        out = modes[static_cast<std::size_t>(index)];
        return true;
    };
}

DisplayMode mode(std::uint32_t w, std::uint32_t h, std::uint32_t rate, std::uint32_t bits = 32)
{
    return DisplayMode{w, h, bits, rate};
}

// A display with 1024 x 768 among others, enumerated out of order.
std::vector<DisplayMode> typicalDisplay()
{
    // Sorted and grouped, this becomes resolution 0, 640x480 at 60 Hz; 1, 800x600 at 60 and 75; 2,
    // 1024x768 at 60, 70 and 75; 3, 1280x1024 at 60 and 85. The picks in the tests below use these
    // indices.
    return {mode(1024, 768, 70), mode(640, 480, 60), mode(1280, 1024, 60), mode(800, 600, 75),
            mode(1024, 768, 60), mode(800, 600, 60), mode(1024, 768, 75),  mode(1280, 1024, 85)};
}

std::vector<std::string> texts(std::initializer_list<const char*> list)
{
    return std::vector<std::string>(list.begin(), list.end());
}

TEST(SetupDialog, OpensWith1024x768AndItsHighestRateAndTheDefaults)
{
    DisplaySettings s(scripted(typicalDisplay()));
    FakeDialog d;
    // Opening sends the init message with the address of the settings. The handler works on that
    // same object from then on, so it has to outlive the dialog's messages.
    d.open(&s);

    EXPECT_EQ(d.entries(kResolutionList), texts({"640 x 480", "800 x 600", "1024 x 768", "1280 x 1024"}));
    EXPECT_EQ(d.selectedText(kResolutionList), "1024 x 768");
    EXPECT_EQ(s.selectedResolution, 2);
    EXPECT_EQ(d.entries(kRefreshList), texts({"60 hz", "70 hz", "75 hz"}));
    EXPECT_EQ(d.selectedText(kRefreshList), "75 hz");
    EXPECT_EQ(d.entries(kAspectRatioList), texts({"4:3", "16:10", "16:9"}));
    EXPECT_EQ(d.selectedText(kAspectRatioList), "4:3");

    EXPECT_TRUE(d.controls[kFullscreenCheck].checked);
    EXPECT_TRUE(d.controls[kAlwaysOnTopCheck].checked);
    // Checked and disabled at once: the box is greyed because fullscreen is on, but its mark still
    // counts when Play reads it.
    EXPECT_FALSE(d.controls[kAlwaysOnTopCheck].enabled);
    EXPECT_FALSE(d.controls[kLowResCheck].checked);
    EXPECT_TRUE(d.shown);
    // The fake records a size only when it is given pixels, so this also shows that the icon data
    // was not null.
    EXPECT_EQ(d.iconWidth, 32);
    EXPECT_EQ(d.iconHeight, 32);
    EXPECT_FALSE(d.ended);
    EXPECT_FALSE(s.startRequested);

    // Play without touching anything passes the defaults on.
    d.command(kPlayButton);
    EXPECT_TRUE(d.ended);
    EXPECT_EQ(d.result, 0);
    // Play and Quit both end the dialog with result 0, so this flag is what tells the caller
    // whether to start.
    EXPECT_TRUE(s.startRequested);
    EXPECT_EQ(s.width(), 1024);
    EXPECT_EQ(s.height(), 768);
    EXPECT_EQ(s.refreshRate, 75);
    EXPECT_TRUE(s.fullscreen);
    EXPECT_TRUE(s.alwaysOnTop);
    EXPECT_FALSE(s.lowResRenderTargets);
    EXPECT_EQ(s.aspectRatioIndex, 0);
    EXPECT_EQ(s.bitsPerPixel, 32);
}

TEST(SetupDialog, CentresOnTheDesktopWithTruncatingHalves)
{
    struct Case {
        platform::Rect desktop;
        platform::Rect window;
        int x, y;
    };
    // Each half is cut to a whole number before subtracting. In the first case 960 - 162 = 798 and
    // 540 - 115 = 425. The second tells the two ways of rounding apart: 683 - 162 is 521, while
    // halving the difference, 1041 / 2, would give 520.
    const Case cases[] = {
        {{0, 0, 1920, 1080}, {0, 0, 324, 231}, 798, 425},
        {{0, 0, 1366, 767}, {0, 0, 325, 231}, 521, 268}, // 683 - 162, 383 - 115
        {{0, 0, 301, 201}, {0, 0, 325, 231}, -12, -15},  // larger than the desktop: 150 - 162, 100 - 115
    };
    for (const Case& c : cases) {
        DisplaySettings s(scripted(typicalDisplay()));
        FakeDialog d;
        d.desktop = c.desktop;
        d.window = c.window;
        d.open(&s);
        EXPECT_TRUE(d.topmost);
        EXPECT_EQ(d.window.left, c.x) << "desktop " << c.desktop.right << "x" << c.desktop.bottom;
        EXPECT_EQ(d.window.top, c.y) << "desktop " << c.desktop.right << "x" << c.desktop.bottom;
        // Centring must move the window without resizing it.
        EXPECT_EQ(d.window.right - d.window.left, c.window.right - c.window.left);
    }

    // No desktop: left where it is, and everything else still happens.
    DisplaySettings s(scripted(typicalDisplay()));
    FakeDialog d;
    // With this off the fake reports no desktop rectangle and leaves the output untouched, so the
    // handler has nothing to centre on.
    d.hasDesktop = false;
    d.open(&s);
    EXPECT_FALSE(d.moved);
    EXPECT_TRUE(d.shown);
    EXPECT_EQ(d.selectedText(kResolutionList), "1024 x 768");
}

TEST(SetupDialog, Without1024x768SelectsTheSmallestWithItsRatesAndItsAspect)
{
    // Resolution 0 is 800x600 with 60 and 75 Hz, and resolution 1 is 1280x720 with 50 and 60 Hz.
    // The larger size is enumerated first, so taking the first mode reported would be caught.
    DisplaySettings s(scripted({mode(1280, 720, 60), mode(800, 600, 75), mode(800, 600, 60), mode(1280, 720, 50)}));
    FakeDialog d;
    d.open(&s);
    EXPECT_EQ(d.selectedText(kResolutionList), "800 x 600");
    EXPECT_EQ(s.selectedResolution, 0);
    // The selected resolution's rates, the highest selected: never an empty list.
    EXPECT_EQ(d.entries(kRefreshList), texts({"60 hz", "75 hz"}));
    EXPECT_EQ(d.selectedText(kRefreshList), "75 hz");

    d.command(kPlayButton);
    EXPECT_TRUE(s.startRequested);
    EXPECT_EQ(s.width(), 800);
    EXPECT_EQ(s.height(), 600);
    EXPECT_EQ(s.refreshRate, 75);
    EXPECT_EQ(s.aspectRatioIndex, 0);
}

TEST(SetupDialog, OnADisplayOfOneModeItsRateIsListed)
{
    // As Xvfb reports itself: one mode, the rate unknown (read as 60).
    DisplaySettings s(scripted({mode(1920, 1080, 60)}));
    FakeDialog d;
    d.open(&s);
    EXPECT_EQ(d.selectedText(kResolutionList), "1920 x 1080");
    EXPECT_EQ(d.entries(kRefreshList), texts({"60 hz"}));
    EXPECT_EQ(d.selectedText(kRefreshList), "60 hz");
    // The aspect is worked out from the selected size on opening as well; it is not simply left at
    // 4:3.
    EXPECT_EQ(d.selectedText(kAspectRatioList), "16:9");
}

TEST(SetupDialog, TheAspectFollowsTheResolutionUntilTheViewerPicksOne)
{
    DisplaySettings s(
        scripted({mode(1024, 768, 60), mode(1280, 1024, 60), mode(1680, 1050, 60), mode(1920, 1080, 60)}));
    FakeDialog d;
    d.open(&s);
    EXPECT_EQ(d.selectedText(kAspectRatioList), "4:3");
    const struct {
        int resolution;
        const char* aspect;
    } steps[] = {{3, "16:9"}, {2, "16:10"}, {1, "4:3"}}; // 5:4 is nearest 4:3
    // These picks change the resolution list alone. The handler sets the aspect list itself, which
    // must not count as the viewer's own choice, or the later steps would stay at 16:9.
    for (const auto& step : steps) {
        d.pick(kResolutionList, step.resolution);
        EXPECT_EQ(d.selectedText(kAspectRatioList), step.aspect) << step.resolution;
    }
    // Chosen by the viewer: kept through later resolutions, and passed on.
    d.pick(kAspectRatioList, 1);
    // 1920x1080 would suggest 16:9, so a 16:10 that survives this pick shows that the suggestion
    // has stopped.
    d.pick(kResolutionList, 3);
    EXPECT_EQ(d.selectedText(kAspectRatioList), "16:10");
    d.command(kPlayButton);
    EXPECT_EQ(s.width(), 1920);
    EXPECT_EQ(s.aspectRatioIndex, 1);
}

TEST(SetupDialog, OpensWithTheInitialChoicesTheDisplayStillHas)
{
    {
        DisplaySettings s(scripted(typicalDisplay()));
        // The initial choices are set before opening, because the init message is what turns them
        // into control states.
        s.initialChoices.width = 1280;
        s.initialChoices.height = 1024;
        // 60 is the lower of this size's two rates; the default would have been 85.
        s.initialChoices.refreshRate = 60;
        s.initialChoices.aspectIndex = 2;
        s.initialChoices.fullscreen = false;
        s.initialChoices.alwaysOnTop = false;
        s.initialChoices.lowRes = true;
        FakeDialog d;
        d.open(&s);
        EXPECT_EQ(d.selectedText(kResolutionList), "1280 x 1024");
        EXPECT_EQ(d.selectedText(kRefreshList), "60 hz");
        EXPECT_EQ(d.selectedText(kAspectRatioList), "16:9");
        EXPECT_FALSE(d.controls[kFullscreenCheck].checked);
        EXPECT_FALSE(d.controls[kAlwaysOnTopCheck].checked);
        // Always-on-top can be changed here because the dialog opens windowed.
        EXPECT_TRUE(d.controls[kAlwaysOnTopCheck].enabled);
        EXPECT_TRUE(d.controls[kLowResCheck].checked);
        // A remembered aspect counts as chosen.
        d.pick(kResolutionList, 2);
        // The nearest aspect for 1024x768 is 4:3, so 16:9 shows the remembered one being kept.
        EXPECT_EQ(d.selectedText(kAspectRatioList), "16:9");
        d.pick(kResolutionList, 3);
        d.command(kPlayButton);
        // The show is windowed, but 1280x1024 fits the fake's default 1920x1080 work area with no
        // frame, so the size is not reduced.
        EXPECT_EQ(s.width(), 1280);
        // Going to another resolution and back selects the highest rate again; the remembered 60
        // Hz applies on opening alone.
        EXPECT_EQ(s.refreshRate, 85);
        EXPECT_FALSE(s.fullscreen);
        EXPECT_FALSE(s.alwaysOnTop);
        EXPECT_TRUE(s.lowResRenderTargets);
    }
    {
        // Gone from the display: a size and a rate are passed over.
        DisplaySettings s(scripted(typicalDisplay()));
        // The display has neither this size nor any 144 Hz mode, so opening falls back to the
        // defaults for both and still succeeds.
        s.initialChoices.width = 1920;
        s.initialChoices.height = 1200;
        s.initialChoices.refreshRate = 144;
        FakeDialog d;
        d.open(&s);
        EXPECT_EQ(d.selectedText(kResolutionList), "1024 x 768");
        EXPECT_EQ(d.selectedText(kRefreshList), "75 hz");
        EXPECT_EQ(d.selectedText(kAspectRatioList), "4:3");
        EXPECT_TRUE(d.controls[kFullscreenCheck].checked);
    }
}

TEST(SetupDialog, AWindowedShowIsKeptInsideTheDesktopWithItsFrame)
{
    struct Case {
        platform::Rect work;
        platform::Rect frame;
        bool fullscreen;
        int width, height; // what the show opens
    };
    // The frame's height counts twice, to keep the centred window clear on both sides. First case:
    // 1080 - 2 * 20 = 1040, and 1920 * 1040 / 1080 = 1848.9 is cut to 1848. Second case: the area
    // is 1080 - 30 = 1050 high, less 2 * (24 + 2) leaves 998, and 1920 * 998 / 1080 = 1774.2 is
    // cut to 1774.
    const Case cases[] = {
        // A 20-pixel title bar on a 1920 x 1080 desktop: shorter, same shape,
        // with room for the frame above and below, as the window is centred.
        {{0, 0, 1920, 1080}, {0, 20, 0, 0}, false, 1848, 1040},
        // Panels and a frame all round.
        {{0, 30, 1920, 1080}, {2, 24, 2, 2}, false, 1774, 998},
        // No window manager: it fits as it is.
        {{0, 0, 1920, 1080}, {0, 0, 0, 0}, false, 1920, 1080},
        // Fullscreen covers the screen whatever the frame.
        {{0, 0, 1920, 1080}, {0, 20, 0, 0}, true, 1920, 1080},
    };
    for (const Case& c : cases) {
        DisplaySettings s(scripted({mode(1024, 768, 60), mode(1920, 1080, 60)}));
        FakeDialog d;
        d.work = c.work;
        d.frame = c.frame;
        d.open(&s);
        d.pick(kResolutionList, 1);
        if (!c.fullscreen) {
            // The box opens checked, so one click makes the show windowed.
            d.click(kFullscreenCheck);
        }
        d.command(kPlayButton);
        EXPECT_EQ(s.width(), c.width) << c.frame.top;
        EXPECT_EQ(s.height(), c.height) << c.frame.top;
        // Shrinking leaves the aspect at 16:9, the one that belongs to the chosen mode.
        EXPECT_EQ(s.aspectRatioIndex, 2);
        // The choice itself stays the mode: it is what is remembered.
        EXPECT_EQ(choicesOf(s).width, 1920);
        // choicesOf must report the selected mode and not the reduced size. If 1848x1040 were
        // remembered, the next run would find no such mode in the list.
        EXPECT_EQ(choicesOf(s).height, 1080);
    }
}

TEST(SetupDialog, PickingAResolutionListsItsRatesAndSelectsTheHighest)
{
    DisplaySettings s(scripted({mode(1280, 720, 60), mode(800, 600, 75), mode(800, 600, 60), mode(1280, 720, 50)}));
    FakeDialog d;
    d.open(&s);
    // The pick has to replace the old rates, not add to them: the list held 60 and 75 Hz, and must
    // now hold 50 and 60.
    d.pick(kResolutionList, 1);
    EXPECT_EQ(s.selectedResolution, 1);
    EXPECT_EQ(d.entries(kRefreshList), texts({"50 hz", "60 hz"}));
    EXPECT_EQ(d.selectedText(kRefreshList), "60 hz");

    d.pick(kResolutionList, 0);
    EXPECT_EQ(d.entries(kRefreshList), texts({"60 hz", "75 hz"}));
    EXPECT_EQ(d.selectedText(kRefreshList), "75 hz");
}

TEST(SetupDialog, APickedRateIsPassedOnAndDiscardedByAnotherResolution)
{
    {
        DisplaySettings s(scripted(typicalDisplay()));
        FakeDialog d;
        d.open(&s);
        d.pick(kRefreshList, 0); // the list's own change notification is ignored
        EXPECT_EQ(d.entries(kRefreshList), texts({"60 hz", "70 hz", "75 hz"}));
        d.command(kPlayButton);
        // Entry 0 is 60 Hz, below the default of 75, so the stored rate can only come from the
        // viewer's pick.
        EXPECT_EQ(s.width(), 1024);
        EXPECT_EQ(s.refreshRate, 60);
    }
    {
        DisplaySettings s(scripted(typicalDisplay()));
        FakeDialog d;
        d.open(&s);
        d.pick(kRefreshList, 0);
        // Leaving 1024x768 and coming back refills the rate list twice, and the earlier pick of 60
        // Hz must not return.
        d.pick(kResolutionList, 3);
        d.pick(kResolutionList, 2);
        EXPECT_EQ(d.selectedText(kRefreshList), "75 hz");
        d.command(kPlayButton);
        EXPECT_EQ(s.width(), 1024);
        EXPECT_EQ(s.height(), 768);
        EXPECT_EQ(s.refreshRate, 75);
    }
    {
        DisplaySettings s(scripted(typicalDisplay()));
        FakeDialog d;
        d.open(&s);
        d.pick(kResolutionList, 3);
        // Picked after the resolution, the rate holds: entry 0 of 1280x1024 is 60 Hz, where the
        // default would be 85.
        d.pick(kRefreshList, 0);
        d.command(kPlayButton);
        EXPECT_EQ(s.width(), 1280);
        EXPECT_EQ(s.height(), 1024);
        EXPECT_EQ(s.refreshRate, 60);
    }
}

TEST(SetupDialog, RatesReportedTwiceAppearTwiceAndCountFromTheResolutionsFirstMode)
{
    DisplaySettings s(scripted(
        {mode(800, 600, 60), mode(1024, 768, 60), mode(1024, 768, 60), mode(1024, 768, 75), mode(1280, 1024, 60)}));
    FakeDialog d;
    d.open(&s);
    EXPECT_EQ(d.entries(kRefreshList), texts({"60 hz", "60 hz", "75 hz"}));
    // The sorted modes put 1024x768 at indices 1 to 3, so entry 2 of the rate list is mode 1 + 2 =
    // 3, at 75 Hz. Taking the entry as an index into the whole list would give mode 2, at 60 Hz.
    d.pick(kRefreshList, 2);
    d.command(kPlayButton);
    EXPECT_EQ(s.refreshRate, 75);
}

TEST(SetupDialog, OnlyASelectionChangeOfTheResolutionListRefillsTheRates)
{
    DisplaySettings s(scripted(typicalDisplay()));
    FakeDialog d;
    d.open(&s);
    // The list's other notifications (focus, drop-down, close-up) leave it alone.
    d.setCurSel(kResolutionList, 0);
    for (const int notification : {3, 4, 7, 8}) {
        d.command(kResolutionList, notification);
    }
    EXPECT_EQ(s.selectedResolution, 2);
    EXPECT_EQ(d.entries(kRefreshList), texts({"60 hz", "70 hz", "75 hz"}));

    // Another aspect ratio changes neither list, and Play passes it on.
    d.pick(kResolutionList, 2);
    d.pick(kAspectRatioList, 2);
    EXPECT_EQ(d.selectedText(kResolutionList), "1024 x 768");
    EXPECT_EQ(d.entries(kRefreshList), texts({"60 hz", "70 hz", "75 hz"}));
    d.command(kPlayButton);
    EXPECT_EQ(s.aspectRatioIndex, 2);
    EXPECT_EQ(s.width(), 1024);
}

TEST(SetupDialog, FullscreenEnablesAlwaysOnTopOnlyWhileUnchecked)
{
    DisplaySettings s(scripted(typicalDisplay()));
    FakeDialog d;
    d.open(&s);
    // A click flips the mark first and then notifies, so the handler reads the new state.
    d.click(kFullscreenCheck); // off
    EXPECT_TRUE(d.controls[kAlwaysOnTopCheck].enabled);
    EXPECT_TRUE(d.controls[kAlwaysOnTopCheck].checked);
    d.click(kFullscreenCheck); // on again: disabled, mark kept
    EXPECT_FALSE(d.controls[kAlwaysOnTopCheck].enabled);
    EXPECT_TRUE(d.controls[kAlwaysOnTopCheck].checked);

    // Any notification from the box re-reads it, not only a click.
    d.controls[kFullscreenCheck].checked = false;
    // The mark was changed directly and this notification is not a click, so the enabled state
    // below can only come from reading the box again.
    d.command(kFullscreenCheck, 6);
    EXPECT_TRUE(d.controls[kAlwaysOnTopCheck].enabled);
    d.controls[kFullscreenCheck].checked = true;
    d.command(kFullscreenCheck, 5);
    EXPECT_FALSE(d.controls[kAlwaysOnTopCheck].enabled);

    // A checked but disabled box is passed on as checked.
    d.command(kPlayButton);
    EXPECT_TRUE(s.fullscreen);
    EXPECT_TRUE(s.alwaysOnTop);
}

TEST(SetupDialog, PlayStoresTheBoxesAsTheyStand)
{
    DisplaySettings s(scripted(typicalDisplay()));
    FakeDialog d;
    d.open(&s);
    d.click(kFullscreenCheck);
    // Fullscreen goes off first because that is what enables this box for a viewer. The fake
    // itself does not refuse a click on a disabled control.
    d.click(kAlwaysOnTopCheck);
    d.click(kLowResCheck);
    d.command(kPlayButton);
    EXPECT_FALSE(s.fullscreen);
    EXPECT_FALSE(s.alwaysOnTop);
    EXPECT_TRUE(s.lowResRenderTargets);
    EXPECT_TRUE(s.startRequested);
}

TEST(SetupDialog, QuitCloseAndDestroyStoreNothingAndLeaveStartRequestedFalse)
{
    enum class Way { Quit, CloseBox, Destroy };
    for (const Way way : {Way::Quit, Way::CloseBox, Way::Destroy}) {
        DisplaySettings s(scripted(typicalDisplay()));
        FakeDialog d;
        d.open(&s);
        // Controls are changed before leaving so that a handler that stored them anyway would be
        // noticed.
        d.click(kLowResCheck);
        d.pick(kResolutionList, 1);
        switch (way) {
        case Way::Quit:
            d.command(kQuitButton);
            // The fake's sent list holds what the handler sends itself. Quit ends the dialog by
            // way of the close message, so both buttons and the close box share one path.
            EXPECT_EQ(d.sent, (std::vector<std::uint32_t>{kDialogClose}));
            break;
        case Way::CloseBox: d.deliver(kDialogClose); break;
        case Way::Destroy:
            d.deliver(kDialogDestroy);
            // Destruction goes through the close message too. A message delivered from outside is
            // not recorded, so the list holds the close and not the destroy.
            EXPECT_EQ(d.sent, (std::vector<std::uint32_t>{kDialogClose}));
            break;
        }
        EXPECT_TRUE(d.ended);
        EXPECT_EQ(d.result, 0);
        EXPECT_FALSE(s.startRequested);
        // These are the values the settings had before opening, not the boxes' states: the
        // fullscreen box is checked and the low-resolution box was just clicked, yet both fields
        // stay false.
        EXPECT_FALSE(s.fullscreen);
        EXPECT_FALSE(s.lowResRenderTargets);
        EXPECT_EQ(s.refreshRate, 0);
    }
}

TEST(SetupDialog, OtherCommandsAreIgnoredAndEveryMessageIsReportedUnhandled)
{
    DisplaySettings s(scripted(typicalDisplay()));
    FakeDialog d;
    EXPECT_EQ(d.deliver(platform::kDialogInit, 0, reinterpret_cast<std::intptr_t>(&s)), 0);
    // The braces turn the control ids into plain ints, since all elements of such a list must have
    // one type.
    for (const int id : {int{kBannerPicture}, int{kAlwaysOnTopCheck}, int{kLowResCheck}, int{kAspectRatioList}, 1234}) {
        EXPECT_EQ(d.deliver(kDialogCommand, platform::makeCommandParam(id, kButtonClicked)), 0);
    }
    EXPECT_FALSE(d.ended);
    EXPECT_TRUE(d.sent.empty());
    // Play is acted on and still returns 0, so the return value says nothing about whether a
    // message had an effect.
    EXPECT_EQ(d.deliver(kDialogCommand, platform::makeCommandParam(kPlayButton, kButtonClicked)), 0);
    EXPECT_EQ(d.deliver(kDialogClose), 0);
}

// The user pointer carries the string to collect in. Text is appended, so several log calls end up
// in one searchable log.
void captureLog(const char* text, void* user)
{
    static_cast<std::string*>(user)->append(text);
}

TEST(SetupDialog, WithoutUsableModesOpensAndPlaysIn1024x768WindowAt60Hz)
{
    // One mode is too narrow and the other is 16-bit, so the enumeration works but the list is
    // empty.
    DisplaySettings s(scripted({mode(600, 400, 60), mode(1024, 768, 60, 16)}));
    FakeDialog d;
    d.open(&s);
    EXPECT_TRUE(d.shown);
    EXPECT_TRUE(d.entries(kResolutionList).empty());
    EXPECT_TRUE(d.entries(kRefreshList).empty());
    EXPECT_EQ(d.entries(kAspectRatioList).size(), 3u);
    EXPECT_TRUE(d.controls[kFullscreenCheck].checked);

    std::string log;
    // The sink is set after opening, so the text searched below comes from the pick and from Play.
    lumarack::setLogSink(captureLog, &log);
    d.pick(kAspectRatioList, 1);
    d.command(kPlayButton);
    // The sink is removed before the string goes out of scope; otherwise later log calls would
    // write to a dead object.
    lumarack::setLogSink(nullptr, nullptr);

    EXPECT_TRUE(s.startRequested);
    EXPECT_EQ(s.width(), 1024);
    EXPECT_EQ(s.height(), 768);
    EXPECT_EQ(s.refreshRate, 60);
    EXPECT_FALSE(s.fullscreen); // there is no mode to switch the display to
    // The viewer's 16:10 is kept even though the fallback size is 4:3.
    EXPECT_EQ(s.aspectRatioIndex, 1);
    EXPECT_NE(log.find("setupDialogProc(): no display mode"), std::string::npos) << log;
    EXPECT_NE(log.find("window of 1024 x 768 at 60 Hz"), std::string::npos) << log;
}

TEST(DialogUnits, MapThroughTheFontsAverageCharacterSize)
{
    // The banner's box at a 6 x 13 font, and rounding half up at 7 x 15.
    platform::Rect r = platform::dialogUnitsToPixels(1, 1, 213, 64, 6, 13);
    EXPECT_EQ(r.left, 2);             // 1.5 rounds up
    EXPECT_EQ(r.top, 2);              // 1.625
    // The width is converted on its own, 213 * 6 / 4 = 319.5, and rounds to 320. Converting the
    // right edge instead, 214 * 6 / 4 = 321, less the left edge of 2, would give 319.
    EXPECT_EQ(r.right - r.left, 320); // 319.5
    EXPECT_EQ(r.bottom - r.top, 104);
    // The same steps at the other font: 5 * 7 / 4 = 8.75 across and 125 * 15 / 8 = 234.375 down,
    // so one value rounds up and the other down.
    r = platform::dialogUnitsToPixels(5, 125, 149, 14, 7, 15);
    EXPECT_EQ(r.left, 9);             // 8.75
    EXPECT_EQ(r.top, 234);            // 234.375
    EXPECT_EQ(r.right - r.left, 261); // 260.75
    EXPECT_EQ(r.bottom - r.top, 26);  // 26.25
}

} // namespace
