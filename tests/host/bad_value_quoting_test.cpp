// Bad option values as both programs' command lines quote them in their
// messages: escaped, and cut to about 80 characters with an ellipsis, so a
// huge or hostile argument neither floods nor drives the terminal.
#include "host/command_line.h"
#include "capture/capture_options.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

// Each case gives one bad value to one of the two parsers, and showError or captureError reduces
// the result to its error text. One parameterised test then checks that text for length, raw
// control characters and the quoted value. The value's length picks the expected form: cut when
// over 80 characters, escaped otherwise.
const std::string kHuge(120000, '7');
// The terminal sequence that sets a window title, ended by BEL, then a carriage return. At 11
// characters it stays below the cut, so it exercises escaping alone.
const std::string kHostile = "\x1b]0;owned\x07\r";

std::string showError(const Args& args)
{
    const host::CommandLineResult r = host::parseCommandLine(args);
    // Any kind but Error gives the marker, which the test's first assertion rejects.
    return r.kind == host::CommandLineResult::Kind::Error ? r.error : "(accepted)";
}

std::string captureError(const Args& args)
{
    const capture::ParseResult r = capture::parseArguments(args);
    return r.kind == capture::ParseResult::Kind::Error ? r.error : "(accepted)";
}

struct QuoteCase {
    const char* name;
    bool show; // m3917, else m3917-capture
    Args args;
    // For an unknown option this is the whole argument, dashes included.
    std::string value; // the bad text, as given
};

// googletest finds this by argument-dependent lookup and prints the case's name instead of the
// struct's bytes.
void PrintTo(const QuoteCase& c, std::ostream* os)
{
    *os << c.name;
}

class BadValueQuoting : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(BadValueQuoting, IsQuotedShortEscapedAndNamed)
{
    const QuoteCase& c = GetParam();
    const std::string error = c.show ? showError(c.args) : captureError(c.args);
    ASSERT_NE(error, "(accepted)");
    // The failure output is itself cut to 400 characters, since an uncut error could hold all
    // 120000 digits.
    EXPECT_LT(error.size(), 300u) << error.substr(0, 400);
    EXPECT_EQ(error.find_first_of("\x1b\x07\r"), std::string::npos) << "raw control characters";
    if (c.value.size() > 80) {
        // The closing quote must follow the ellipsis directly. For "--" + kHuge the kept part is
        // the two dashes and 78 sevens.
        EXPECT_NE(error.find(c.value.substr(0, 80) + "...\""), std::string::npos) << error;
    } else {
        // The backslashes here are literal text, and the carriage return must appear as \x0d. This
        // branch expects kHostile whatever the case's value, so another short value would need its
        // own expectation.
        EXPECT_NE(error.find("\"\\x1b]0;owned\\x07\\x0d\""), std::string::npos) << error;
    }
}

// The names become test-name suffixes, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadValueQuoting,
    ::testing::Values(QuoteCase{"ShowSize", true, {"--size", kHuge}, kHuge},
                      QuoteCase{"ShowRefresh", true, {"--refresh", kHuge}, kHuge},
                      QuoteCase{"ShowAspect", true, {"--aspect", kHostile}, kHostile},
                      QuoteCase{"ShowUnknownOption", true, {"--" + kHuge}, "--" + kHuge},
                      QuoteCase{"ShowStrayArgument", true, {kHostile}, kHostile},
                      QuoteCase{"CaptureCommand", false, {kHuge}, kHuge},
                      QuoteCase{"CaptureSize", false, {"frame", "--at", "1", "--out", "a.png", "--size", kHuge}, kHuge},
                      QuoteCase{"CaptureFps", false, {"frame", "--at", "1", "--out", "a.png", "--fps", kHuge}, kHuge},
                      QuoteCase{"CaptureAt", false, {"frame", "--out", "a.png", "--at", kHostile}, kHostile},
                      QuoteCase{"CaptureFrom", false, {"frames", "--out", "d", "--from", kHuge}, kHuge},
                      QuoteCase{"CaptureTo", false, {"frames", "--out", "d", "--to", kHuge}, kHuge},
                      QuoteCase{"CaptureAspect", false, {"sheet", "--out", "a.png", "--aspect", kHostile}, kHostile},
                      QuoteCase{"CaptureUnknownOption", false, {"sheet", "--out", "a.png", kHostile}, kHostile}),
    [](const ::testing::TestParamInfo<QuoteCase>& info) { return std::string(info.param.name); });

} // namespace
