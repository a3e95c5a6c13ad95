// The reduced-flashing choice from every place it is made to where the show
// reads it: m3917's and m3917-capture's command lines, the settings file (read,
// written, and the choices laid over it), and the setup dialog's check box
// driven message by message.
#include "fake_dialog.h"
#include "host/command_line.h"
#include "setup/display_settings.h"
#include "setup/settings_file.h"
#include "setup/setup_choices.h"
#include "setup/setup_dialog.h"
#include "capture/capture_options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

// Puts a space before each argument, so {"--play", "--low-res"} gives " --play --low-res" and an
// empty list gives "". Used only to name the failing case.
std::string joined(const Args& args)
{
    std::string out;
    for (const std::string& a : args)
        out += " " + a;
    return out;
}

// Every case in the table must parse as Run. Without the option the choice stays unset instead of
// becoming false, and that is what lets a remembered choice from the settings file show through in
// overlayChoices.
TEST(ReducedFlashingChoice, TheShowsCommandLine)
{
    const struct {
        Args args;
        std::optional<bool> chosen; // nullopt: a refusal
    } cases[] = {
        {{}, std::nullopt},
        {{"--reduced-flashing"}, true},
        {{"--play", "--reduced-flashing", "--low-res"}, true},
    };
    for (const auto& c : cases) {
        const host::CommandLineResult r = host::parseCommandLine(c.args);
        ASSERT_EQ(r.kind, host::CommandLineResult::Kind::Run) << joined(c.args) << ": " << r.error;
        EXPECT_EQ(r.commandLine.choices.reducedFlashing, c.chosen) << joined(c.args);
    }
    // The option is a bare switch: even a sensible-looking value is an error, and the message has
    // to say why.
    const host::CommandLineResult bad = host::parseCommandLine({"--reduced-flashing=yes"});
    EXPECT_EQ(bad.kind, host::CommandLineResult::Kind::Error);
    EXPECT_NE(bad.error.find("takes no value"), std::string::npos) << bad.error;
    EXPECT_NE(host::usageText().find("--reduced-flashing"), std::string::npos);
}

// Here the result is a plain bool, so leaving the option out means false, with no unset state. The
// cases put the option before, between and after the others to show that its place does not
// matter.
TEST(ReducedFlashingChoice, EveryCaptureCommandTakesIt)
{
    const struct {
        Args args;
        bool reduced;
    } cases[] = {
        {{"frame", "--at", "99.5", "--out", "a.png"}, false},
        {{"frame", "--at", "99.5", "--out", "a.png", "--reduced-flashing"}, true},
        {{"sheet", "--reduced-flashing", "--out", "s.png"}, true},
        {{"video", "--out", "v.mp4", "--reduced-flashing"}, true},
        {{"frames", "--out", "d", "--from", "1", "--to", "2", "--reduced-flashing"}, true},
        {{"flashes", "--reduced-flashing"}, true},
        {{"flashes", "--from", "98", "--to", "101", "--reduced-flashing", "--out", "r.json"}, true},
        {{"flashes"}, false},
    };
    for (const auto& c : cases) {
        const capture::ParseResult r = capture::parseArguments(c.args);
        ASSERT_EQ(r.kind, capture::ParseResult::Kind::Run) << joined(c.args) << ": " << r.error;
        EXPECT_EQ(r.options.reducedFlashing, c.reduced) << joined(c.args);
    }
    const capture::ParseResult bad = capture::parseArguments({"flashes", "--reduced-flashing=1"});
    EXPECT_EQ(bad.kind, capture::ParseResult::Kind::Error);
    EXPECT_NE(bad.error.find("takes no value"), std::string::npos) << bad.error;
    EXPECT_NE(capture::usageText().find("--reduced-flashing"), std::string::npos);
}

// Three outcomes are kept apart: true, false and unset. An unknown word such as "perhaps", a
// missing key and the right key under another section all leave the choice unset.
TEST(ReducedFlashingChoice, TheSettingsFileReadsAndWritesIt)
{
    const struct {
        std::string text;
        std::optional<bool> read;
    } cases[] = {
        {"[display]\nreduced-flashing=true\n", true},
        {"[display]\nreduced-flashing=false\n", false},
        {"[display]\nreduced-flashing=1\nlow-res=true\n", true},
        {"[display]\nreduced-flashing=perhaps\n", std::nullopt},
        {"[display]\nlow-res=true\n", std::nullopt},
        {"[other]\nreduced-flashing=true\n", std::nullopt},
    };
    for (const auto& c : cases) {
        const SetupChoices choices = settings_file::parse(c.text);
        EXPECT_EQ(choices.reducedFlashing, c.read) << c.text;
        // What is written reads back the same.
        EXPECT_EQ(settings_file::parse(settings_file::format(choices)).reducedFlashing, c.read) << c.text;
    }
    SetupChoices on;
    on.reducedFlashing = true;
    EXPECT_NE(settings_file::format(on).find("reduced-flashing=true\n"), std::string::npos);
    // The search is for the bare key, so neither "=true" nor "=false" may appear. Writing false
    // for an unset choice would turn "never chosen" into a choice on the next load.
    EXPECT_EQ(settings_file::format(SetupChoices{}).find("reduced-flashing"), std::string::npos);
}

// Follows the choice through the whole chain: overlayChoices merges the two sources, planSetup and
// applyPlan carry the result into the settings, and choicesOf reads it back out.
TEST(ReducedFlashingChoice, TheCommandLineOverTheFileReachesTheShowsSettings)
{
    SetupChoices remembered;
    remembered.reducedFlashing = false;
    SetupChoices typed;
    typed.reducedFlashing = true;
    // The upper layer wins wherever it is set, even when it says false: base true under false
    // gives false, which merging with a logical or would get wrong. An unset upper layer leaves
    // the base alone, and with both unset the show gets false.
    const struct {
        SetupChoices base, over;
        bool shown;
    } cases[] = {
        {SetupChoices{}, SetupChoices{}, false}, {remembered, SetupChoices{}, false}, {remembered, typed, true},
        {typed, SetupChoices{}, true},           {typed, remembered, false},
    };
    for (const auto& c : cases) {
        DisplaySettings s(DisplayModeEnumerator{});
        const SetupChoices choices = overlayChoices(c.base, c.over);
        applyPlan(s, planSetup(s, choices));
        EXPECT_EQ(s.reducedFlashing, c.shown);
        EXPECT_EQ(choicesOf(s).reducedFlashing, c.shown);
    }
}

// An enumerator that reports a single mode: index 0 fills in 1024x768, and any other index returns
// false without touching out, which ends the list.
DisplayModeEnumerator oneMode()
{
    return [](int index, DisplayMode& out) {
        if (index != 0)
            return false;
        out = DisplayMode{1024, 768, 32, 60};
        return true;
    };
}

// Each case opens the dialog, perhaps clicks once, then presses Play. With an initial choice of
// true and a click, the box opens ticked, the click unticks it and Play stores false. An unset
// initial choice opens unticked, just as false does.
TEST(ReducedFlashingChoice, TheDialogsCheckBoxOpensWithTheChoiceAndPlayStoresIt)
{
    const struct {
        std::optional<bool> initial;
        bool click;
        bool opensChecked;
        bool stored;
    } cases[] = {
        {std::nullopt, false, false, false}, {std::nullopt, true, false, true}, {true, false, true, true},
        {true, true, true, false},           {false, true, false, true},
    };
    for (const auto& c : cases) {
        DisplaySettings s(oneMode());
        s.initialChoices.reducedFlashing = c.initial;
        FakeDialog d;
        // The dialog is handed the address of s, which is declared before d and therefore outlives
        // it.
        d.open(&s);
        EXPECT_EQ(d.controls[kReducedFlashingCheck].checked, c.opensChecked);
        // The fake flips the box first and only then sends the notification, so the handler
        // already sees the new state.
        if (c.click)
            d.click(kReducedFlashingCheck);
        EXPECT_EQ(d.controls[kLowResCheck].checked, false) << "the check boxes are separate";
        d.command(kPlayButton);
        EXPECT_TRUE(s.startRequested);
        EXPECT_EQ(s.reducedFlashing, c.stored);
    }
    // Quit stores nothing, the box ticked or not.
    DisplaySettings s(oneMode());
    FakeDialog d;
    d.open(&s);
    d.click(kReducedFlashingCheck);
    d.command(kQuitButton);
    EXPECT_FALSE(s.startRequested);
    // The box was ticked before Quit, so a handler that stored the choice on the click instead of
    // on Play would fail here.
    EXPECT_FALSE(s.reducedFlashing);
}

// Reads the dialog's template directly; no dialog is opened. The controls are found by id, so
// their order in the template is free to change.
TEST(ReducedFlashingChoice, TheDialogWarnsBesideTheCheckBox)
{
    const platform::DialogTemplate& t = setupDialogTemplate();
    const platform::ControlTemplate* box = nullptr;
    const platform::ControlTemplate* warning = nullptr;
    for (std::size_t i = 0; i < t.controlCount; ++i) {
        if (t.controls[i].id == kReducedFlashingCheck)
            box = &t.controls[i];
        if (t.controls[i].id == kFlashingWarning)
            warning = &t.controls[i];
    }
    // These must be ASSERTs, because the checks below dereference both pointers.
    ASSERT_NE(box, nullptr);
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(box->kind, platform::ControlKind::CheckBox);
    EXPECT_STREQ(box->text, "Reduce flashing");
    EXPECT_EQ(warning->kind, platform::ControlKind::Label);
    // A std::string must not be built from a null pointer, so the text is checked before the
    // search. Looking for "lashing" accepts the word with or without a capital.
    ASSERT_NE(warning->text, nullptr);
    EXPECT_NE(std::string(warning->text).find("lashing"), std::string::npos);
    // On the check box's line, right of it, inside the dialog.
    EXPECT_EQ(warning->y, box->y);
    // The warning may touch the check box's right edge but not overlap it, and it may end exactly
    // at the dialog's width.
    EXPECT_GE(warning->x, box->x + box->width);
    EXPECT_LE(warning->x + warning->width, t.width);
}

} // namespace
