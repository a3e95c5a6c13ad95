// The log and its sinks: the text as formatted, the default sink on standard
// error and in the state log file.
#include "engine/internal.h"
#include "engine/driven.h"
#include "engine_test_support.h"
#include "engine/lumarack.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <vector>

using namespace enginetest;

namespace {

TEST(EngineLog, SinkGetsTheFormattedTextAsWholeLines)
{
    LogCapture log;
    lrkMsg("ShaderManager::create(): %s %d %.2f\n", "created", 10, 0.5);
    lrkMsg("no newline");
    // The text comes to 3004 bytes, and the "|end" after the 3000 x's would be missing if
    // formatting stopped at a fixed buffer size.
    const std::string longText(3000, 'x');
    lrkMsg("%s|end", longText.c_str());
    // This has to be an ASSERT, since the lines below index three messages and would read past the
    // end if fewer had arrived.
    ASSERT_EQ(log.messages().size(), 3u);
    EXPECT_EQ(log.messages()[0], "ShaderManager::create(): created 10 0.50\n");
    EXPECT_EQ(log.messages()[1], "no newline\n");
    EXPECT_EQ(log.messages()[2], longText + "|end\n") << "long messages are not cut";
}

// These tests log in the test process itself, not in a child, so the two variables that choose the
// log's place are saved before each test and put back after it.
class EngineLogFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        saveEnv("XDG_STATE_HOME", savedXdg_, hadXdg_);
        saveEnv("HOME", savedHome_, hadHome_);
    }
    void TearDown() override
    {
        // Both variables go back before the empty message, because the log takes its place from
        // them when it is next called.
        restoreEnv("XDG_STATE_HOME", savedXdg_, hadXdg_);
        restoreEnv("HOME", savedHome_, hadHome_);
        lrkMsg("%s", ""); // lets the log reopen at the restored place
    }
    static void saveEnv(const char* name, std::string& value, bool& had)
    {
        // The value is copied into a string at once, because a later setenv may invalidate the
        // pointer getenv returned. `had` keeps an unset variable apart from one set to an empty
        // value.
        const char* v = std::getenv(name);
        had = v != nullptr;
        value = v != nullptr ? v : "";
    }
    static void restoreEnv(const char* name, const std::string& value, bool had)
    {
        if (had)
            setenv(name, value.c_str(), 1);
        else
            unsetenv(name);
    }
    ScratchDir dir_;

private:
    std::string savedXdg_, savedHome_;
    bool hadXdg_ = false, hadHome_ = false;
};

TEST_F(EngineLogFile, DefaultSinkWritesStderrAndAppendsToTheStateLog)
{
    setenv("XDG_STATE_HOME", dir_.path().c_str(), 1);
    writeFile(dir_.file("m3917/m3917.log"), "earlier run\n");
    ::testing::internal::CaptureStderr();
    lrkMsg("first %d\n", 1);
    lrkMsg("second\n");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(withoutLineTimes(err), "first 1\nsecond\n") << "the run's header is for the file only";
    const std::string log = readFile(dir_.file("m3917/m3917.log"));
    // rfind with position 0 can match only at the start, so this is a prefix test: the earlier
    // run's text must still come first.
    ASSERT_EQ(log.rfind("earlier run\n", 0), 0u) << log;
    // "earlier run\n" fills bytes 0 to 11, so the search from 12 finds the newline that ends the
    // run's header, and the text after it is this run's messages. Without a header the cut would
    // swallow "first 1" and the comparison would fail.
    EXPECT_EQ(withoutLineTimes(log.substr(log.find('\n', 12) + 1)), "first 1\nsecond\n") << log;
}

// "=== m3917 <version>, run started YYYY-MM-DD HH:MM:SS +HHMM (process N) ==="
TEST_F(EngineLogFile, EachRunsPartBeginsWithTheDateTimeAndVersion)
{
    setenv("XDG_STATE_HOME", dir_.path().c_str(), 1);
    writeFile(dir_.file("m3917/m3917.log"), "earlier run\n");
    ::testing::internal::CaptureStderr();
    lrkMsg("a line\n");
    ::testing::internal::GetCapturedStderr();
    const std::string log = readFile(dir_.file("m3917/m3917.log"));
    // MatchesRegex must match the whole file, so an extra line anywhere fails. The 12 characters
    // before "a line" are a time such as 09:05:07.123.
    EXPECT_THAT(log, ::testing::MatchesRegex("earlier run\n=== m3917 [^ ,]+, run started "
                                             "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [-+][0-9]{4} "
                                             "\\(process [0-9]+\\) ===\n[0-9:.]{12} a line\n"));
}

TEST_F(EngineLogFile, StaysBelowItsLimitByBeginningAfreshAndKeepingOneOlderFile)
{
    setenv("XDG_STATE_HOME", dir_.path().c_str(), 1);
    const std::string path = dir_.file("m3917/m3917.log");
    const long limit = 4096;
    lumarack::detail::setLogSizeLimit(limit);
    // A file left past the limit by earlier runs is moved aside at once.
    writeFile(path, std::string(5000, 'x') + "\n");
    ::testing::internal::CaptureStderr();
    lrkMsg("first\n");
    std::string old = readFile(path + ".1");
    // 5000 x's and a newline make 5001 bytes: the old file was moved whole, with nothing of this
    // run added to it.
    EXPECT_EQ(old.size(), 5001u);
    EXPECT_NE(readFile(path).find("first\n"), std::string::npos);

    // And one this run grows past the limit.
    const std::string line(99, 'y');
    // Each line takes 117 bytes in the file: 13 for the time and its space, 4 for the number, 99
    // y's and a newline. 200 of them make 23400 bytes, over five times the limit, so the file is
    // begun afresh several times.
    for (int i = 0; i < 200; ++i)
        lrkMsg("%03d %s\n", i, line.c_str());
    ::testing::internal::GetCapturedStderr();
    // The limit is not part of the fixture and TearDown does not touch it, so the small value is
    // ended here. Only EXPECT checks stand above, so a failed one does not skip this call.
    lumarack::detail::setLogSizeLimit(0);

    const std::string now = readFile(path);
    old = readFile(path + ".1");
    // The 200 bytes of slack exceed one 117-byte line, so a last line that crosses the limit is
    // still accepted.
    EXPECT_LT(static_cast<long>(now.size()), limit + 200);
    EXPECT_LT(static_cast<long>(old.size()), limit + 200);
    EXPECT_EQ(old.find(std::string(5000, 'x')), std::string::npos) << "only one older file is kept";
    EXPECT_EQ(now.rfind("=== m3917 ", 0), 0u) << "a file begun afresh opens with the header";
    EXPECT_NE(now.find(", run continued "), std::string::npos) << now.substr(0, 200);
    EXPECT_NE(now.find("199 " + line + "\n"), std::string::npos) << "the newest lines are kept";
    // The two files together hold at least the limit's worth of the newest
    // lines, none lost where one file ends and the next begins.
    for (int i = 200 - limit / 100; i < 200; ++i) {
        // limit / 100 is 40, so i runs from 160 to 199. With their times those 40 lines take 4680
        // bytes, more than the limit, so they may be spread over both files and each is looked for
        // in both.
        char head[8];
        std::snprintf(head, sizeof head, "%03d ", i);
        const std::string wanted = head + line + "\n";
        EXPECT_TRUE(now.find(wanted) != std::string::npos || old.find(wanted) != std::string::npos) << "line " << i;
    }
}

TEST_F(EngineLogFile, AFileThatCannotBeWrittenIsSaidOnceOnStandardError)
{
    // The state directory is a file: no log can be made under it.
    writeFile(dir_.file("not-a-dir"), "");
    setenv("XDG_STATE_HOME", dir_.file("not-a-dir").c_str(), 1);
    ::testing::internal::CaptureStderr();
    lrkMsg("one\n");
    lrkMsg("two\n");
    lrkMsg("three\n");
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string said = "cannot write the log file";
    const std::size_t first = err.find(said);
    EXPECT_NE(first, std::string::npos) << err;
    // If the notice was not found at all, first + 1 wraps round from npos to 0, this search finds
    // nothing either, and only the check above fails.
    EXPECT_EQ(err.find(said, first + 1), std::string::npos) << "said more than once:\n" << err;
    EXPECT_NE(err.find("one\n"), std::string::npos);
    EXPECT_NE(err.find("three\n"), std::string::npos) << "the messages still reach standard error";
}

TEST_F(EngineLogFile, WithoutXdgStateHomeTheLogIsUnderHome)
{
    // A relative XDG_STATE_HOME is invalid and ignored, like an unset one.
    setenv("XDG_STATE_HOME", "relative/dir", 1);
    setenv("HOME", dir_.path().c_str(), 1);
    ::testing::internal::CaptureStderr();
    lrkMsg("into home\n");
    ::testing::internal::GetCapturedStderr();
    const std::string log = readFile(dir_.file(".local/state/m3917/m3917.log"));
    // The file is new, so its first line is the header, and the cut after the first newline leaves
    // just the message.
    EXPECT_EQ(withoutLineTimes(log.substr(log.find('\n') + 1)), "into home\n") << log;
}

TEST_F(EngineLogFile, AnInstalledSinkReplacesBothStderrAndTheFile)
{
    setenv("XDG_STATE_HOME", dir_.path().c_str(), 1);
    {
        LogCapture log;
        ::testing::internal::CaptureStderr();
        lrkMsg("only to the sink\n");
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(log.messages(), std::vector<std::string>{"only to the sink\n"});
    }
    // No file was planted here, so even a lone header written while the sink was installed would
    // fail this.
    EXPECT_EQ(readFile(dir_.file("m3917/m3917.log")), "");
}

} // namespace
