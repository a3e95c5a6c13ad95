// m3917's command line: what each option chooses, what is refused (and that
// the reason names it), and where data.pak is looked for.
#include "host/command_line.h"
#include "host/data_location.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using host::CommandLineResult;
using host::parseCommandLine;
using Args = std::vector<std::string>;

// An empty list is a valid run and not a request for help. With play unset, the dialog opens.
TEST(CommandLine, NoArgumentsChooseNothingAndOpenTheDialog)
{
    const CommandLineResult r = parseCommandLine({});
    ASSERT_EQ(r.kind, CommandLineResult::Kind::Run);
    EXPECT_FALSE(r.commandLine.play);
    EXPECT_TRUE(r.commandLine.dataPath.empty());
    EXPECT_FALSE(r.commandLine.choices.width);
    EXPECT_FALSE(r.commandLine.choices.fullscreen);
    EXPECT_FALSE(r.commandLine.choices.aspectIndex);
}

TEST(CommandLine, EveryOptionChoosesWhatItSays)
{
    // A value may follow its option as the next argument or be joined to it with an equals sign,
    // as in --refresh=75. The path holds a space to show that an argument is never split.
    const CommandLineResult r =
        parseCommandLine({"--play", "--windowed", "--size", "1280x720", "--refresh=75", "--aspect", "16:10",
                          "--low-res", "--on-top", "--data", "/tmp/my data.pak"});
    // The fields below mean something only for a Run result, so the test stops here otherwise and
    // prints the parser's reason.
    ASSERT_EQ(r.kind, CommandLineResult::Kind::Run) << r.error;
    const host::CommandLine& c = r.commandLine;
    EXPECT_TRUE(c.play);
    EXPECT_EQ(c.choices.fullscreen, false);
    EXPECT_EQ(c.choices.width, 1280);
    EXPECT_EQ(c.choices.height, 720);
    EXPECT_EQ(c.choices.refreshRate, 75);
    // The ratio's name is turned into an index: 16:10 is 1.
    EXPECT_EQ(c.choices.aspectIndex, 1);
    EXPECT_EQ(c.choices.lowRes, true);
    EXPECT_EQ(c.choices.alwaysOnTop, true);
    EXPECT_EQ(c.dataPath, "/tmp/my data.pak");
}

TEST(CommandLine, TheLaterOfWindowedAndFullscreenWins)
{
    // Both orders are tried, since a parser that always preferred one of the two would pass a
    // single one.
    EXPECT_EQ(parseCommandLine({"--windowed", "--fullscreen"}).commandLine.choices.fullscreen, true);
    EXPECT_EQ(parseCommandLine({"--fullscreen", "--windowed"}).commandLine.choices.fullscreen, false);
    for (const char* name : {"4:3", "16:10", "16:9"}) {
        const CommandLineResult r = parseCommandLine({"--aspect", name});
        ASSERT_EQ(r.kind, CommandLineResult::Kind::Run) << name;
    }
}

TEST(CommandLine, HelpAndVersionAnswerWhateverElseIsGiven)
{
    EXPECT_EQ(parseCommandLine({"--help"}).kind, CommandLineResult::Kind::Help);
    // The unknown option comes first, so the parser can't stop at the first error: a later -h
    // still has to be found.
    EXPECT_EQ(parseCommandLine({"--bogus", "-h"}).kind, CommandLineResult::Kind::Help);
    EXPECT_EQ(parseCommandLine({"--version"}).kind, CommandLineResult::Kind::Version);
    // Here x is taken as the size and is malformed, yet --version still decides the result.
    EXPECT_EQ(parseCommandLine({"--size", "x", "--version"}).kind, CommandLineResult::Kind::Version);
    EXPECT_NE(host::usageText().find("--play"), std::string::npos);
}

TEST(CommandLine, BadArgumentsAreRefusedWithTheirReason)
{
    struct Case {
        Args args;
        // Text that must appear in the reason, mostly the argument at fault, so the user can see
        // what to correct.
        const char* mentions;
    };
    // Numbers must be whole, positive and complete: a sign, a zero, a fraction or anything left
    // over is refused. A value that begins with a dash, like -1280x720, is still read as the value
    // of --size and is named in the reason. The lone zero is looked for with its quotes, as a bare
    // 0 could match other text.
    const Case cases[] = {
        {{"--bogus"}, "--bogus"},
        {{"play"}, "play"},
        {{"-w"}, "-w"},
        {{"--size"}, "needs a value"},
        {{"--size", "1280"}, "1280"},
        {{"--size", "1280x"}, "1280x"},
        {{"--size", "-1280x720"}, "-1280x720"},
        {{"--size", "0x720"}, "0x720"},
        {{"--size", "1280x720x3"}, "1280x720x3"},
        {{"--refresh", "0"}, "\"0\""},
        {{"--refresh", "59.94"}, "59.94"},
        {{"--refresh", "+60"}, "+60"},
        {{"--aspect", "21:9"}, "21:9"},
        {{"--aspect", "16/9"}, "16/9"},
        {{"--data", ""}, "--data needs a path"},
        {{"--data="}, "--data needs a path"},
        {{"--windowed=yes"}, "takes no value"},
        {{"--play", "extra"}, "extra"},
    };
    for (const Case& c : cases) {
        const CommandLineResult r = parseCommandLine(c.args);
        EXPECT_EQ(r.kind, CommandLineResult::Kind::Error) << c.args.front();
        EXPECT_NE(r.error.find(c.mentions), std::string::npos) << r.error;
        // The reason has to stay on one line.
        EXPECT_EQ(r.error.find('\n'), std::string::npos) << r.error;
    }
}

TEST(DataLocation, BesideTheProgramThenTheWorkingDirectoryThenTheInstalledShare)
{
    // The share directory is found from the parent of the program's directory: /usr/bin leads to
    // /usr/share/m3917.
    EXPECT_EQ(host::dataArchiveCandidates("/usr/bin", "/home/v", "data.pak"),
              (std::vector<std::string>{"/usr/bin/data.pak", "/home/v/data.pak", "/usr/share/m3917/data.pak"}));
    // Run from its own directory: that place once.
    EXPECT_EQ(host::dataArchiveCandidates("/opt/m/bin/", "/opt/m/bin", "data.pak"),
              (std::vector<std::string>{"/opt/m/bin/data.pak", "/opt/m/share/m3917/data.pak"}));
    // No program directory known: only the working directory.
    EXPECT_EQ(host::dataArchiveCandidates("", "/w", "data.pak"), (std::vector<std::string>{"/w/data.pak"}));
}

// The places are filled from the last to the first, so each new one must take over from the one
// found before it.
TEST(DataLocation, TheFirstPlaceThatExistsWinsAndAMissTellsEveryPlaceTried)
{
    namespace fs = std::filesystem;
    const char* base = std::getenv("M3917_TEST_TMP");
    const fs::path root = fs::path(base ? base : "/tmp") / "data_location";
    // What an earlier run left behind would make the first lookup find something, so the tree
    // starts empty.
    fs::remove_all(root);
    fs::create_directories(root / "prefix/bin");
    fs::create_directories(root / "prefix/share/m3917");
    fs::create_directories(root / "work");
    const std::vector<std::string> places =
        host::dataArchiveCandidates((root / "prefix/bin").string(), (root / "work").string(), "data.pak");
    // The places are indexed up to 2 below, so a shorter list has to end the test here.
    ASSERT_EQ(places.size(), 3u);

    // With nothing on disk yet the answer is an empty string, not the first candidate.
    EXPECT_EQ(host::firstExisting(places), "");
    const std::string text = host::missingArchiveText("data.pak", places);
    for (const std::string& place : places) {
        EXPECT_NE(text.find(place), std::string::npos) << text;
    }

    // The temporary stream closes at the end of the statement, so the file is on disk before the
    // lookup. This is the installed share, the last place in the order.
    std::ofstream(places[2]) << "x";
    EXPECT_EQ(host::firstExisting(places), places[2]);
    // The working directory now has the file too and comes before the share.
    std::ofstream(places[1]) << "x";
    EXPECT_EQ(host::firstExisting(places), places[1]);
    // A directory of the files counts as the data too.
    fs::create_directories(places[0]);
    EXPECT_EQ(host::firstExisting(places), places[0]);
    fs::remove_all(root);
}

TEST(DataLocation, TheProgramDirectoryIsThisTestsOwn)
{
    namespace fs = std::filesystem;
    // On Linux this link points to the running executable, so the expected directory doesn't
    // depend on where the test was started from.
    EXPECT_EQ(host::programDirectory(), fs::read_symlink("/proc/self/exe").parent_path().string());
}

} // namespace
