// The notices the hot reload shows over the picture for programs that do not
// compile: a line naming each file, then the first lines of its log, blank
// lines skipped, at most kShownLogLines of them. From a table.
#include "host/data_reload.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

TEST(ReloadNotices, NameEachFileThenTheFirstLinesOfItsLog)
{
    struct Case {
        const char* label;
        std::map<std::string, std::string> failing;
        Lines expected;
    };
    const std::vector<Case> cases = {
        {"nothing fails", {}, {}},
        {"one error",
         {{"raymarch4.glsl", "0:1(40): error: syntax error, unexpected ';'\n"}},
         {"raymarch4.glsl does not compile; the last good version is drawn:",
          "  0:1(40): error: syntax error, unexpected ';'"}},
        {"blank lines skipped, no last newline",
         {{"raymarch.glsl", "\n0:3(1): error: a\n\n   \n0:4(2): error: b"}},
         {"raymarch.glsl does not compile; the last good version is drawn:", "  0:3(1): error: a",
          "  0:4(2): error: b"}},
        {"a long log is cut to its first lines",
         {{"raymarch2.glsl", "e1\ne2\ne3\ne4\ne5\ne6\ne7\ne8\n"}},
         {"raymarch2.glsl does not compile; the last good version is drawn:", "  e1", "  e2", "  e3", "  e4", "  e5",
          "  e6"}},
        {"two files, in name order",
         {{"raymarch8.glsl", "late\n"}, {"raymarch3.glsl", "early\n"}},
         {"raymarch3.glsl does not compile; the last good version is drawn:", "  early",
          "raymarch8.glsl does not compile; the last good version is drawn:", "  late"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reloadNotices(c.failing), c.expected) << c.label;
}

} // namespace
