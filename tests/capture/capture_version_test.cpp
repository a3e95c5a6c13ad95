// m3917-capture --version: answered before any command is read, as m3917
// --version is, and both programs print the same version, the project's.
#include "run_program.h"
#include "capture/capture_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using capture::ParseResult;
using Args = std::vector<std::string>;

TEST(CaptureVersion, AnswersWhateverElseIsThereButHelp)
{
    for (const Args& args : {Args{"--version"}, Args{"frame", "--version"}, Args{"bogus", "--version"},
                             Args{"video", "--size", "x", "--version"}, Args{"verify", "--version"}})
        EXPECT_EQ(capture::parseArguments(args).kind, ParseResult::Kind::Version) << args[0];
    EXPECT_EQ(capture::parseArguments({"--version", "--help"}).kind, ParseResult::Kind::Help);
    // A value that happens to read "--version=" is still an option's value.
    EXPECT_EQ(capture::parseArguments({"frame", "--version=1"}).kind, ParseResult::Kind::Error);
}

TEST(CaptureVersion, BothProgramsPrintTheProjectsVersion)
{
    const struct {
        const char* program;
        const char* name;
    } programs[] = {{M3917_CAPTURE_PROGRAM, "m3917-capture"}, {M3917_PROGRAM, "m3917"}};
    for (const auto& p : programs) {
        const ProgramRun run = runProgram({p.program, "--version"}, {}, {"DISPLAY="});
        EXPECT_EQ(run.status, 0) << p.name << ": " << run.errors;
        EXPECT_EQ(run.output, std::string(p.name) + " " + M3917_VERSION + "\n") << p.name;
        EXPECT_EQ(run.errors, "") << p.name;
    }
}

} // namespace
