// The log's own lines about its file (refused, cannot be made, begun anew)
// and what it refuses to append to. The file's path comes from the
// environment, so it can hold an escape sequence: every line written to the
// terminal or the file shows it as \xNN, never raw. A second name (a hard
// link) for another file of the user is not appended to. Each case runs in a
// child with its own environment, as the log follows XDG_STATE_HOME.
#include "engine/internal.h"
#include "engine_test_support.h"
#include "engine/lumarack.h"
#include "tests/common/bounded_child.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace enginetest;

namespace {

namespace fs = std::filesystem;

// The first control byte (other than newline and tab) in `text`, or -1.
long firstControl(const std::string& text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7f)
            return static_cast<long>(i);
    }
    return -1;
}

// A state directory whose name retitles the terminal and clears the screen.
const std::string kHostileName = "state\x1b]0;owned\x07\x1b[2J\r";

struct Hostile {
    const char* name;
    // Plants the fault under `m3917dir` (the state directory's m3917/).
    void (*plant)(const std::string& m3917dir);
    long sizeLimit; // 0: the default
};

void PrintTo(const Hostile& h, std::ostream* os)
{
    *os << h.name;
}

const Hostile kHostile[] = {
    // The file is refused (files.cpp's words).
    {"LogIsAFifo", [](const std::string& d) { ASSERT_EQ(::mkfifo((d + "/m3917.log").c_str(), 0600), 0); }, 0},
    // The directory cannot be made (the log's own words).
    {"StateDirIsAFile", [](const std::string& d) { writeFile(d, "not a directory\n"); }, 0},
    // Rotation cannot keep the older file: the note goes to both places.
    {"OlderFileIsADirectory",
     [](const std::string& d) {
         fs::create_directories(d + "/m3917.log.1");
         writeFile(d + "/m3917.log", std::string(5000, 'x') + "\n");
     },
     4096},
};

class LogOwnLines : public ::testing::TestWithParam<Hostile> {};

TEST_P(LogOwnLines, ShowAControlCharacterInThePathEscaped)
{
    ScratchDir dir;
    const std::string state = dir.file(kHostileName);
    const std::string m3917dir = state + "/m3917";
    if (std::string(GetParam().name) == "StateDirIsAFile")
        fs::create_directories(state);
    else
        fs::create_directories(m3917dir);
    GetParam().plant(m3917dir);
    const long limit = GetParam().sizeLimit;
    const boundedchild::Result r = boundedchild::run(
        [&] {
            ::setenv("XDG_STATE_HOME", state.c_str(), 1);
            if (limit > 0)
                lumarack::detail::setLogSizeLimit(limit);
            for (int i = 0; i < 3; ++i)
                lrkMsg("line %d\n", i);
            return std::string("done");
        },
        10, true);
    ASSERT_TRUE(r.finished) << r.errors;
    EXPECT_NE(r.errors.find("line 2\n"), std::string::npos) << r.errors;
    EXPECT_NE(r.errors.find("lrkMsg(): "), std::string::npos) << "the log said nothing of its file: " << r.errors;
    EXPECT_EQ(firstControl(r.errors), -1) << "raw control byte on standard error: " << r.errors;
    EXPECT_NE(r.errors.find("state\\x1b]0;owned\\x07"), std::string::npos) << r.errors;
    std::error_code ec;
    if (fs::is_regular_file(m3917dir + "/m3917.log", ec)) {
        const std::string file = readFile(m3917dir + "/m3917.log");
        EXPECT_EQ(firstControl(file), -1) << "raw control byte in the file: " << file.substr(0, 400);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, LogOwnLines, ::testing::ValuesIn(kHostile),
                         [](const auto& info) { return std::string(info.param.name); });

// m3917.log made a second name of the user's own file (ln ~/notes.txt
// ~/.local/state/m3917/m3917.log, by mistake or by someone who can write the
// state directory): appending would add the show's lines to that file, and
// rotation would move it away. It is refused, as a symbolic link is.
TEST(LogHardLink, ASecondNameOfAnotherFileIsNotAppendedTo)
{
    ScratchDir dir;
    fs::create_directories(dir.file("m3917"));
    const std::string own = dir.file("notes.txt");
    writeFile(own, "the user's own notes\n");
    const std::string path = dir.file("m3917/m3917.log");
    ASSERT_EQ(::link(own.c_str(), path.c_str()), 0);
    const boundedchild::Result r = boundedchild::run(
        [&] {
            ::setenv("XDG_STATE_HOME", dir.path().c_str(), 1);
            lrkMsg("a line of the show\n");
            return std::string("done");
        },
        10, true);
    ASSERT_TRUE(r.finished) << r.errors;
    EXPECT_EQ(readFile(own), "the user's own notes\n") << "appended to through a hard link";
    EXPECT_NE(r.errors.find("a line of the show\n"), std::string::npos) << r.errors;
    EXPECT_NE(r.errors.find("has other names"), std::string::npos) << r.errors;
}

} // namespace
