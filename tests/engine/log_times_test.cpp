// The default log's times and its last line: every line written to standard
// error and to the file begins with the local time of day to the millisecond,
// and logRunEnd's line says how the run ended, alone (with the header's facts
// in it) when nothing else of the run reached the file.
#include "engine/log.h"
#include "engine_test_support.h"
#include "engine/lumarack.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace enginetest;

namespace {

// Milliseconds since local midnight, now.
long localMillisecondsOfDay()
{
    timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local = {};
    localtime_r(&now.tv_sec, &local);
    // The result is on the same scale as lineTime(): 01:02:03.004 gives ((60 + 2) * 60 + 3) * 1000
    // + 4 = 3723004. The division drops the part of a millisecond instead of rounding it up.
    return ((local.tm_hour * 60L + local.tm_min) * 60L + local.tm_sec) * 1000L + now.tv_nsec / 1000000;
}

std::vector<std::string> linesOf(const std::string& text)
{
    // getline drops the newlines and gives no empty entry for the one that ends the text: "a\nb\n"
    // is two lines, and so is "a\nb". An empty line in the middle is kept and so changes the
    // counts the tests check.
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The time a line begins with, in ms since midnight; -1 when it has none.
long lineTime(const std::string& line)
{
    // regex_match needs the whole line to fit, hence the ".*" at the end; the space before it
    // means a time run together with the text does not count.
    static const std::regex kTime("^([0-9]{2}):([0-9]{2}):([0-9]{2})\\.([0-9]{3}) .*");
    std::smatch m;
    if (!std::regex_match(line, m, kTime))
        return -1;
    // 13:45:30.250 becomes ((13 * 60 + 45) * 60 + 30) * 1000 + 250 = 49530250. stol reads base 10
    // by default, so "08" and "09" are not taken for octal.
    return ((std::stol(m[1]) * 60 + std::stol(m[2])) * 60 + std::stol(m[3])) * 1000 + std::stol(m[4]);
}

// Time zone and log place belong to the whole process, so both variables are saved before each
// test and restored after it.
class LogTimes : public ::testing::Test {
protected:
    void SetUp() override
    {
        keep("XDG_STATE_HOME", xdg_);
        keep("TZ", tz_);
        setenv("XDG_STATE_HOME", dir_.path().c_str(), 1);
    }
    void TearDown() override
    {
        restore("XDG_STATE_HOME", xdg_);
        restore("TZ", tz_);
        // localtime_r need not look at TZ again by itself, so the restored zone is loaded here,
        // before the empty message makes the log follow the restored directory.
        tzset();
        lrkMsg("%s", "");
    }
    std::string logText() const { return readFile(dir_.file("m3917/m3917.log")); }

    ScratchDir dir_;

private:
    struct Saved {
        bool had = false;
        std::string value;
    };
    static void keep(const char* name, Saved& saved)
    {
        const char* v = std::getenv(name);
        saved.had = v != nullptr;
        saved.value = v != nullptr ? v : "";
    }
    static void restore(const char* name, const Saved& saved)
    {
        if (saved.had)
            setenv(name, saved.value.c_str(), 1);
        else
            unsetenv(name);
    }
    Saved xdg_, tz_;
};

TEST_F(LogTimes, EveryLineOnStderrAndInTheFileBeginsWithTheLocalTime)
{
    // Five and a half hours east of UTC: a time of day in UTC is off by hours.
    setenv("TZ", "XST-5:30", 1);
    // A POSIX TZ offset counts westward, so the minus sign means east. The zone must be loaded
    // before `before` is taken, or the two ends of the range could be in different zones.
    tzset();
    const long before = localMillisecondsOfDay();
    ::testing::internal::CaptureStderr();
    // One call carries two lines here, and the second needs a time of its own as well as the
    // first.
    lrkMsg("first line\nsecond line of the same message\n");
    lrkMsg("third, without its newline");
    const std::string err = ::testing::internal::GetCapturedStderr();
    const long after = localMillisecondsOfDay();
    // At midnight the count falls from 86399999 to 0, which would leave no range for the lines to
    // lie in.
    ASSERT_LE(before, after) << "the test ran across midnight; run it again";

    std::vector<std::string> fileLines = linesOf(logText());
    ASSERT_FALSE(fileLines.empty());
    EXPECT_EQ(fileLines.front().rfind("=== m3917 ", 0), 0u) << "the header stays as it was";
    // The header has no time in front and is not written to standard error. With it gone, both
    // outputs should hold the same three lines and can go through the same checks.
    fileLines.erase(fileLines.begin());
    for (const std::vector<std::string>& lines : {linesOf(err), fileLines}) {
        ASSERT_EQ(lines.size(), 3u) << err;
        for (const std::string& line : lines) {
            const long at = lineTime(line);
            // A line without a time gives -1, which is below every possible `before`, so it fails
            // here.
            EXPECT_GE(at, before) << line;
            EXPECT_LE(at, after) << line;
        }
        EXPECT_THAT(lines[0], ::testing::EndsWith(" first line"));
        EXPECT_THAT(lines[1], ::testing::EndsWith(" second line of the same message"));
        EXPECT_THAT(lines[2], ::testing::EndsWith(" third, without its newline"));
    }
}

TEST_F(LogTimes, AnInstalledSinkGetsTheTextWithoutTimes)
{
    LogCapture log;
    lrkMsg("plain\n");
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_EQ(log.messages()[0], "plain\n");
}

TEST_F(LogTimes, ARunThatLoggedNothingElseLeavesOneLineWithTheHeadersFacts)
{
    writeFile(dir_.file("m3917/m3917.log"), "earlier run\n");
    ::testing::internal::CaptureStderr();
    lumarack::logRunEnd("Quit in the setup dialog");
    ::testing::internal::GetCapturedStderr();
    const std::vector<std::string> lines = linesOf(logText());
    // Two lines and not three: the header's facts must stand in brackets in the closing line, with
    // no header line of their own.
    ASSERT_EQ(lines.size(), 2u) << logText();
    EXPECT_EQ(lines[0], "earlier run");
    EXPECT_THAT(lines[1], ::testing::MatchesRegex("[0-9:.]{12} The run ended: Quit in the setup dialog "
                                                  "\\(m3917 [^ ,]+, [0-9]{4}-[0-9]{2}-[0-9]{2} "
                                                  "[0-9:]{8} [-+][0-9]{4}, process [0-9]+\\)"));
}

TEST_F(LogTimes, TheLastLineOfARunWithOthersSaysHowItEnded)
{
    struct Case {
        const char* how;
    };
    for (const Case& c : {Case{"the show's end"}, Case{"Esc"}, Case{"a termination signal"}, Case{"a failure"}}) {
        SCOPED_TRACE(c.how);
        // Each case gets a new directory, so its file starts empty and has its own header; in a
        // shared one the count of three lines would hold for the first case only.
        ScratchDir dir;
        setenv("XDG_STATE_HOME", dir.path().c_str(), 1);
        ::testing::internal::CaptureStderr();
        lrkMsg("lrkPlaySong(): playing\n");
        lumarack::logRunEnd(c.how);
        const std::string err = ::testing::internal::GetCapturedStderr();
        const std::vector<std::string> lines = linesOf(readFile(dir.file("m3917/m3917.log")));
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0].rfind("=== m3917 ", 0), 0u);
        EXPECT_THAT(lines[1], ::testing::EndsWith(" lrkPlaySong(): playing"));
        // The whole line must match, so the bracketed facts of a run that logged nothing else may
        // not appear here. The texts in `how` hold only letters, spaces and an apostrophe, so they
        // stand for themselves in the pattern.
        EXPECT_THAT(lines[2], ::testing::MatchesRegex(std::string("[0-9:.]{12} The run ended: ") + c.how));
        EXPECT_EQ(withoutLineTimes(err), std::string("lrkPlaySong(): playing\nThe run ended: ") + c.how + "\n");
    }
}

} // namespace
