// The flash check's command line: the range and report it takes, the report
// left out, and what it refuses (a report that is not .json, options of
// other commands).
#include "capture/capture_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace capture;

namespace {

using Args = std::vector<std::string>;

// Puts each argument in its own brackets so that an empty one still shows in a failure message:
// "--out" followed by "" reads "[--out] [] ".
std::string joined(const Args& args)
{
    std::string out;
    for (const std::string& a : args)
        out += "[" + a + "] ";
    return out;
}

} // namespace

TEST(FlashesOptions, TheRangeAndTheReportAreTaken)
{
    // The extension is in capitals here, so the .json check has to ignore case, while the path
    // must come back as typed.
    ParseResult r = parseArguments({"flashes", "--from", "13.5", "--to", "20", "--size", "480x270", "--fps", "30",
                                    "--low-res", "--out", "dir/Report.JSON"});
    ASSERT_EQ(r.kind, ParseResult::Kind::Run) << r.error;
    EXPECT_EQ(r.options.command, Command::Flashes);
    EXPECT_DOUBLE_EQ(r.options.fromSeconds, 13.5);
    // This has to stop the test, since reading an empty optional on the next line would be
    // undefined.
    ASSERT_TRUE(r.options.toSeconds.has_value());
    EXPECT_DOUBLE_EQ(*r.options.toSeconds, 20.0);
    EXPECT_EQ(r.options.width, 480);
    EXPECT_EQ(r.options.height, 270);
    EXPECT_EQ(r.options.fps, 30);
    EXPECT_TRUE(r.options.lowRes);
    EXPECT_EQ(r.options.out, "dir/Report.JSON");

    // Without --out: the whole show, the table only.
    r = parseArguments({"flashes"});
    ASSERT_EQ(r.kind, ParseResult::Kind::Run) << r.error;
    EXPECT_EQ(r.options.command, Command::Flashes);
    EXPECT_TRUE(r.options.out.empty());
    EXPECT_DOUBLE_EQ(r.options.fromSeconds, 0.0);
    EXPECT_FALSE(r.options.toSeconds.has_value());
}

TEST(FlashesOptions, BadCommandLinesAreRefusedWithAReason)
{
    // Each row pairs a command line with a fragment its error must contain, so the rest of the
    // wording may change. An empty report name is tried in both spellings, and equal ends (5 to 5)
    // count as a bad range.
    const std::vector<std::pair<Args, std::string>> bad = {
        {{"flashes", "--out", "report.csv"}, ".json"},
        {{"flashes", "--out", ""}, "--out"},
        {{"flashes", "--out="}, "--out"},
        {{"flashes", "--at", "3"}, "does not apply to flashes"},
        {{"flashes", "--from", "5", "--to", "5"}, "--to"},
        {{"flashes", "--from", "140"}, "--from"},
        {{"flashes", "--reduced-flashing=1"}, "takes no value"},
        {{"flashes", "report.json"}, "unexpected argument"},
    };
    for (const auto& [args, reason] : bad) {
        const ParseResult r = parseArguments(args);
        // EXPECT lets the remaining rows run after one fails; the joined arguments tell which row
        // it was.
        EXPECT_EQ(r.kind, ParseResult::Kind::Error) << joined(args);
        EXPECT_NE(r.error.find(reason), std::string::npos) << joined(args) << ": " << r.error;
    }
}

TEST(FlashesOptions, UsageNamesTheCommand)
{
    const std::string usage = usageText();
    // Matched literally, brackets included, so rewording this usage line means changing the test
    // too.
    EXPECT_NE(usage.find("flashes [--out REPORT.json]"), std::string::npos) << usage;
    EXPECT_NE(usage.find("WCAG 2.3.1"), std::string::npos) << usage;
}
