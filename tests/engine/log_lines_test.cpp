// The log's messages as they reach the sink, standard error and the file:
// whole lines, whatever the caller's format ended with, and no terminal
// control characters from outside text (member names, a driver's info log).
#include "engine_test_support.h"
#include "engine/lumarack.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>

using namespace enginetest;

namespace {

struct LineCase {
    const char* what;
    std::string argument; // formatted with "%s"
    std::string logged;
};

void PrintTo(const LineCase& c, std::ostream* os)
{
    *os << c.what;
}

class LogLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(LogLines, EachMessageIsOneEscapedWholeLine)
{
    const LineCase& c = GetParam();
    LogCapture log;
    lrkMsg("%s", c.argument.c_str());
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_EQ(log.messages()[0], c.logged) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LogLines,
    ::testing::Values(LineCase{"a line stays as it is", "ShaderManager::init(): 8 programs\n",
                               "ShaderManager::init(): 8 programs\n"},
                      LineCase{"an info log without its newline ends its line",
                               "raymarch, warning: unspecialized shader", "raymarch, warning: unspecialized shader\n"},
                      LineCase{"lines inside a message are kept", "error: a\nerror: b", "error: a\nerror: b\n"},
                      LineCase{"a member name retitling the terminal", "\"\x1b]0;owned\x07.png\" is not an image\n",
                               "\"\\x1b]0;owned\\x07.png\" is not an image\n"},
                      LineCase{"a carriage return overwriting the line", "one\rtwo\n", "one\\x0dtwo\n"},
                      LineCase{"a C1 escape",
                               "x\xc2\x9b"
                               "2J\n",
                               "x\\xc2\\x9b2J\n"},
                      LineCase{"UTF-8 names kept", "\"caf\xc3\xa9.png\"\t\n", "\"caf\xc3\xa9.png\"\t\n"}));

TEST(LogLines, TheNextMessageNeverRunsOnFromOneWithoutANewline)
{
    ::testing::internal::CaptureStderr();
    // As ShaderProgram prints a driver's info log: no newline of its own.
    lrkMsg("%s, %s", "raymarch", "warning: unspecialized shader");
    lrkMsg("ShaderManager::init(): %s\n", "done");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(withoutLineTimes(err), "raymarch, warning: unspecialized shader\nShaderManager::init(): done\n");
}

TEST(LogLines, AnEmptyMessageWritesNothing)
{
    LogCapture log;
    lrkMsg("%s", "");
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_EQ(log.messages()[0], "");
}

} // namespace
