// m3917's options for its modes: --compo, --loop and --debug each set their
// own switch and nothing else, take no value, and the usage names them.
#include "host/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using host::CommandLineResult;
using host::parseCommandLine;

// Each row's arguments go through parseCommandLine and the four resulting switches are compared
// with the row's. The empty row fixes every default at off, the single-option rows show that no
// switch turns on another, and the last row shows that they combine. The other tests cover refused
// values and the usage text.
TEST(ModeOptions, EachSetsItsOwnSwitchOnly)
{
    struct Case {
        std::vector<std::string> args;
        bool compo, loop, debug, play;
    };
    const std::vector<Case> cases = {
        {{}, false, false, false, false},
        {{"--compo"}, true, false, false, false},
        {{"--loop"}, false, true, false, false},
        {{"--debug"}, false, false, true, false},
        {{"--compo", "--loop", "--debug", "--play"}, true, true, true, true},
    };
    for (const Case& c : cases) {
        const CommandLineResult r = parseCommandLine(c.args);
        // A refused row ends the test here, before its commandLine is read.
        ASSERT_EQ(r.kind, CommandLineResult::Kind::Run) << r.error;
        const host::CommandLine& l = r.commandLine;
        EXPECT_EQ(l.compo, c.compo) << ::testing::PrintToString(c.args);
        EXPECT_EQ(l.loop, c.loop) << ::testing::PrintToString(c.args);
        EXPECT_EQ(l.debug, c.debug) << ::testing::PrintToString(c.args);
        EXPECT_EQ(l.play, c.play) << ::testing::PrintToString(c.args);
        EXPECT_FALSE(l.choices.fullscreen) << "the desktop's mode is taken at run time, not here";
    }
}

TEST(ModeOptions, TakeNoValue)
{
    // Values that read as "on" are refused too: the switch is set by its bare name.
    for (const char* option : {"--compo=1", "--loop=yes", "--debug=on"}) {
        const CommandLineResult r = parseCommandLine({option});
        EXPECT_EQ(r.kind, CommandLineResult::Kind::Error) << option;
        EXPECT_NE(r.error.find("takes no value"), std::string::npos) << r.error;
    }
}

TEST(ModeOptions, TheUsageNamesThem)
{
    const std::string usage = host::usageText();
    // The two spaces before and one after match the option as a separate entry, so a longer name
    // that merely starts with "--loop" would not count.
    for (const char* option : {"--compo", "--loop", "--debug"})
        EXPECT_NE(usage.find(std::string("  ") + option + " "), std::string::npos) << option;
}

} // namespace
