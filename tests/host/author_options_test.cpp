// --author and --start on m3917's command line (host/command_line.h).
#include "host/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using host::CommandLineResult;

// Each row of a table goes through host::parseCommandLine and says whether the result must be
// Kind::Run and, if so, which author flag and start time it must carry. A refused row needs only a
// non-empty error; its last two fields are not read. The second test searches the usage text.
struct Case {
    std::vector<std::string> args;
    bool ok;
    bool author;
    // Empty means no start was given, which stays distinct from an explicit "--start 0" giving
    // 0.0.
    std::optional<double> start;
};

TEST(AuthorOptions, AuthorAndStartParseAndBadValuesAreRefused)
{
    // Both ends of the range are accepted, 0 and 137.5. "1e2" would be 100, inside that range, so
    // it is refused for its form and not its size.
    const Case cases[] = {
        {{}, true, false, std::nullopt},
        {{"--author"}, true, true, std::nullopt},
        {{"--start", "60"}, true, false, 60.0},
        {{"--start=20.5"}, true, false, 20.5},
        {{"--start", "0"}, true, false, 0.0},
        {{"--start", "137.5"}, true, false, 137.5},
        {{"--author", "--start", ".5", "--play"}, true, true, 0.5},
        {{"--start", "137.6"}, false, false, std::nullopt}, // past the show's end
        {{"--start", "-1"}, false, false, std::nullopt},
        {{"--start", "1e2"}, false, false, std::nullopt},
        {{"--start", "inf"}, false, false, std::nullopt},
        {{"--start", "."}, false, false, std::nullopt},
        {{"--start", ""}, false, false, std::nullopt},
        {{"--start"}, false, false, std::nullopt},
        {{"--author=yes"}, false, false, std::nullopt},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.args)
            line += a + " ";
        const CommandLineResult r = host::parseCommandLine(c.args);
        ASSERT_EQ(r.kind == CommandLineResult::Kind::Run, c.ok) << line << ": " << r.error;
        if (!c.ok) {
            EXPECT_FALSE(r.error.empty()) << line;
            continue;
        }
        EXPECT_EQ(r.commandLine.author, c.author) << line;
        // Exact comparison works because 20.5, 137.5 and 0.5 have exact binary forms.
        EXPECT_EQ(r.commandLine.startSeconds, c.start) << line;
    }
}

TEST(AuthorOptions, TheUsageNamesBoth)
{
    const std::string usage = host::usageText();
    EXPECT_NE(usage.find("--author"), std::string::npos);
    EXPECT_NE(usage.find("--start SECONDS"), std::string::npos);
}

} // namespace
