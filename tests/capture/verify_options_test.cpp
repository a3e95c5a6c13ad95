// The `verify` command line: the manifest, --frames, --seed and --data, and
// what it refuses (the capture's own options come from the manifest).
#include "capture/capture_options.h"

#include <gtest/gtest.h>

namespace {

using capture::ParseResult;

TEST(VerifyOptions, Accepted)
{
    // The seed is optional so that a seed of 0 given by the user differs from no seed at all.
    struct Case {
        std::vector<std::string> args;
        const char* manifest;
        int frames;
        std::optional<std::uint64_t> seed;
        const char* data;
    };
    // The manifest may stand before or after the options, and a value may follow a space or an
    // equals sign. Without --frames the count is 5. 18446744073709551615 is 2^64 - 1, the largest
    // seed that 64 bits hold.
    const Case cases[] = {
        {{"verify", "a.manifest.json"}, "a.manifest.json", 5, std::nullopt, ""},
        {{"verify", "a.json", "--frames", "12"}, "a.json", 12, std::nullopt, ""},
        {{"verify", "--frames=1", "d/manifest.json"}, "d/manifest.json", 1, std::nullopt, ""},
        {{"verify", "m.json", "--seed", "18446744073709551615"}, "m.json", 5, 18446744073709551615ull, ""},
        {{"verify", "m.json", "--seed=0", "--data", "x.pak"}, "m.json", 5, 0, "x.pak"},
    };
    for (const Case& c : cases) {
        const ParseResult r = capture::parseArguments(c.args);
        // An assertion, because the options of a line that was not accepted are not worth
        // comparing. The message can use args[1] since each row above has at least two arguments;
        // a row with fewer would read past the end.
        ASSERT_EQ(r.kind, ParseResult::Kind::Run) << c.args[1] << ": " << r.error;
        EXPECT_EQ(r.options.command, capture::Command::Verify);
        EXPECT_EQ(r.options.manifestPath, c.manifest);
        EXPECT_EQ(r.options.verifyFrames, c.frames);
        EXPECT_EQ(r.options.seed, c.seed);
        EXPECT_EQ(r.options.dataPath, c.data);
    }
}

TEST(VerifyOptions, Refused)
{
    struct Case {
        std::vector<std::string> args;
        const char* reason; // a part of the error
    };
    // In the second row 3 is taken as the value of --frames, so the manifest is still wanting. The
    // seed 18446744073709551616 is 2^64, one more than fits, and must be refused instead of
    // wrapping to 0. --size is a capture option that verify does not know.
    const Case cases[] = {
        {{"verify"}, "needs the manifest"},
        {{"verify", "--frames", "3"}, "needs the manifest"},
        {{"verify", "a.json", "b.json"}, "unexpected argument"},
        {{"verify", "a.json", "--frames", "0"}, "--frames"},
        {{"verify", "a.json", "--frames", "-2"}, "--frames"},
        {{"verify", "a.json", "--frames"}, "needs a value"},
        {{"verify", "a.json", "--seed", "-1"}, "--seed"},
        {{"verify", "a.json", "--seed", "12x"}, "--seed"},
        {{"verify", "a.json", "--seed", "18446744073709551616"}, "--seed"},
        {{"verify", "a.json", "--size", "96x54"}, "unknown option"},
        {{"verify", "a.json", "--data="}, "--data needs a path"},
    };
    for (const Case& c : cases) {
        const ParseResult r = capture::parseArguments(c.args);
        ASSERT_EQ(r.kind, ParseResult::Kind::Error) << c.reason;
        // Only a part of the message is compared, so its wording can change as long as it still
        // names the option or the reason.
        EXPECT_NE(r.error.find(c.reason), std::string::npos) << r.error;
    }
}

// The other commands' ranges are still read after verify joined them.
TEST(VerifyOptions, RangesOfTheOtherCommandsStillParse)
{
    for (const char* command : {"video", "frames"}) {
        // The command is turned into a std::string before the comparison because == on two char
        // pointers would compare addresses, not text. Video is given a file for --out and frames a
        // directory.
        const ParseResult r = capture::parseArguments(
            {command, "--out", std::string(command) == "video" ? "v.mp4" : "dir", "--from", "2", "--to", "3"});
        ASSERT_EQ(r.kind, ParseResult::Kind::Run) << r.error;
        EXPECT_EQ(r.options.fromSeconds, 2.0) << command;
        EXPECT_EQ(r.options.toSeconds, 3.0) << command;
    }
}

} // namespace

namespace {

TEST(VerifyOptions, UsageNamesVerifyAndTheManifest)
{
    // The search is literal, so a change of spacing or placeholder names in the usage text fails
    // here too. Each missing phrase is reported by itself.
    const std::string usage = capture::usageText();
    for (const char* word : {"verify NAME.manifest.json", "--frames K", "--seed N", "DIRECTORY/manifest.json"})
        EXPECT_NE(usage.find(word), std::string::npos) << word;
}

} // namespace
