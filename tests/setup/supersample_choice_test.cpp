// The supersample choice from every place it is made to where the show reads
// it: m3917's command line, the settings file (read, written, the command
// line laid over it), and through the setup dialog's Play, which has no
// control for it and must keep it.
#include "fake_dialog.h"
#include "host/command_line.h"
#include "setup/display_settings.h"
#include "setup/settings_file.h"
#include "setup/setup_choices.h"
#include "setup/setup_dialog.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

// Whole numbers from 1 to 4 are accepted, in either the two-argument or the `=` form. The
// neighbours 0 and 5, a word and a missing value are refused with an error that names the option.
TEST(SupersampleChoice, TheShowsCommandLine)
{
    const struct {
        Args args;
        std::optional<int> chosen; // nullopt: not given
        bool refused;
    } cases[] = {
        {{}, std::nullopt, false},
        {{"--supersample", "2"}, 2, false},
        {{"--supersample=4", "--play"}, 4, false},
        {{"--supersample", "1"}, 1, false},
        {{"--supersample", "5"}, std::nullopt, true},
        {{"--supersample", "0"}, std::nullopt, true},
        {{"--supersample", "two"}, std::nullopt, true},
        {{"--supersample"}, std::nullopt, true},
    };
    for (const auto& c : cases) {
        const host::CommandLineResult r = host::parseCommandLine(c.args);
        const std::string what = c.args.empty() ? "(none)" : c.args.back();
        if (c.refused) {
            EXPECT_EQ(r.kind, host::CommandLineResult::Kind::Error) << what;
            EXPECT_NE(r.error.find("--supersample"), std::string::npos) << r.error;
            // A refused command line has no choices worth reading, so `chosen` is not compared for
            // these rows.
            continue;
        }
        // The choices are read only from a Run result, so any other kind ends the test here with
        // the parser's own error.
        ASSERT_EQ(r.kind, host::CommandLineResult::Kind::Run) << what << ": " << r.error;
        EXPECT_EQ(r.commandLine.choices.supersample, c.chosen) << what;
    }
    EXPECT_NE(host::usageText().find("--supersample N"), std::string::npos);
}

// Unlike the command line, the file reader does not refuse a bad value: 5, 0 or 2x reads as if the
// line were absent, and so does a good value under another section.
TEST(SupersampleChoice, TheSettingsFileReadsAndWritesIt)
{
    const struct {
        const char* text;
        std::optional<int> read;
    } cases[] = {
        {"[display]\nsupersample=3\n", 3},
        {"[display]\nsupersample = 2\n", 2},
        {"[display]\nsupersample=5\n", std::nullopt},
        {"[display]\nsupersample=0\n", std::nullopt},
        {"[display]\nsupersample=2x\n", std::nullopt},
        {"[other]\nsupersample=2\n", std::nullopt},
        {"[display]\nlow-res=true\n", std::nullopt},
    };
    for (const auto& c : cases) {
        const SetupChoices choices = settings_file::parse(c.text);
        EXPECT_EQ(choices.supersample, c.read) << c.text;
        // Writing and reading again must change nothing: 3 comes back as 3, and a value that was
        // dropped stays unset.
        EXPECT_EQ(settings_file::parse(settings_file::format(choices)).supersample, c.read) << c.text;
    }
    // An unset choice writes no line at all, so a default does not turn into a remembered choice.
    EXPECT_EQ(settings_file::format(SetupChoices{}).find("supersample"), std::string::npos);
}

TEST(SupersampleChoice, TheCommandLineOverTheFileReachesTheShowsSettings)
{
    SetupChoices remembered;
    remembered.supersample = 3;
    SetupChoices typed;
    typed.supersample = 2;
    // `shown` and `kept` differ only in the first row: with nothing chosen the show runs with 1,
    // but nothing is kept for the file. The last two rows swap base and overlay, so the result
    // must come from the order and not from the larger number.
    const struct {
        SetupChoices base, over;
        int shown;
        std::optional<int> kept; // what the next settings file holds
    } cases[] = {
        {SetupChoices{}, SetupChoices{}, 1, std::nullopt},
        {remembered, SetupChoices{}, 3, 3},
        {remembered, typed, 2, 2},
        {typed, remembered, 3, 3},
    };
    for (const auto& c : cases) {
        // No display mode is supplied here: the supersample choice has to come through the plan
        // without one.
        DisplaySettings s(DisplayModeEnumerator{});
        applyPlan(s, planSetup(s, overlayChoices(c.base, c.over)));
        EXPECT_EQ(s.supersample, c.shown);
        EXPECT_EQ(choicesOf(s).supersample, c.kept);
    }
}

// Only index 0 answers with a mode; any other index ends the list and leaves `out` untouched.
DisplayModeEnumerator oneMode()
{
    return [](int index, DisplayMode& out) {
        if (index != 0)
            return false;
        out = DisplayMode{1024, 768, 32, 60};
        return true;
    };
}

TEST(SupersampleChoice, PlayInTheDialogKeepsTheChoice)
{
    for (const std::optional<int> initial : {std::optional<int>{}, std::optional<int>{2}, std::optional<int>{4}}) {
        DisplaySettings s(oneMode());
        // The choice is put in place before the dialog opens, so it has to survive both the
        // opening and Play. With 2 or 4, a Play that dropped it would show up as the default 1.
        s.initialChoices.supersample = initial;
        FakeDialog d;
        d.open(&s);
        d.command(kPlayButton);
        // Without a requested start, the value checked next would say nothing about Play.
        ASSERT_TRUE(s.startRequested);
        EXPECT_EQ(s.supersample, initial.value_or(1));
    }
}

} // namespace
