// The log file when what stands at its path is not a plain file of its own:
// a FIFO or a device is refused at once (the message still reaches standard
// error, and a line says why), a link is not written through, and an older
// file's place taken by a directory still keeps the log below its limit.
// Each case runs in a child process with its own environment and a time
// limit, since on faulty code opening a FIFO waits for ever.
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

struct Planted {
    const char* name;
    void (*plant)(const std::string& path, const std::string& dir);
    const char* said;
};

void PrintTo(const Planted& p, std::ostream* os)
{
    *os << p.name;
}

const Planted kPlanted[] = {
    {"Fifo", [](const std::string& p, const std::string&) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "is a FIFO"},
    {"LinkToADevice", [](const std::string& p, const std::string&) { fs::create_symlink("/dev/null", p); },
     "is a symbolic link"},
    {"LinkToTheUsersFile",
     [](const std::string& p, const std::string& dir) {
         writeFile(dir + "/elsewhere", "the user's own file\n");
         fs::create_symlink(dir + "/elsewhere", p);
     },
     "is a symbolic link"},
    {"Directory", [](const std::string& p, const std::string&) { fs::create_directory(p); }, "is a directory"},
};

class LogPlanted : public ::testing::TestWithParam<Planted> {};

TEST_P(LogPlanted, IsRefusedAtOnceAndTheMessageStillReachesStandardError)
{
    ScratchDir dir;
    fs::create_directories(dir.file("m3917"));
    const std::string path = dir.file("m3917/m3917.log");
    GetParam().plant(path, dir.path());
    const boundedchild::Result r = boundedchild::run(
        [&] {
            ::setenv("XDG_STATE_HOME", dir.path().c_str(), 1);
            lrkMsg("first\n");
            lrkMsg("second\n");
            return std::string("done");
        },
        10, true);
    ASSERT_TRUE(r.finished) << "logging blocked or was killed; said: " << r.errors;
    EXPECT_NE(r.errors.find("first\n"), std::string::npos) << r.errors;
    EXPECT_NE(r.errors.find("second\n"), std::string::npos) << r.errors;
    EXPECT_NE(r.errors.find("\"" + path + "\" " + GetParam().said), std::string::npos) << r.errors;
    if (fs::exists(dir.file("elsewhere"))) {
        EXPECT_EQ(readFile(dir.file("elsewhere")), "the user's own file\n") << "written through the link";
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, LogPlanted, ::testing::ValuesIn(kPlanted),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LogRotation, AnOlderFilesPlaceTakenStillKeepsTheLimitAndSaysWhy)
{
    ScratchDir dir;
    fs::create_directories(dir.file("m3917/m3917.log.1"));
    const std::string path = dir.file("m3917/m3917.log");
    const long limit = 4096;
    writeFile(path, std::string(5000, 'x') + "\n");
    const boundedchild::Result r = boundedchild::run(
        [&] {
            ::setenv("XDG_STATE_HOME", dir.path().c_str(), 1);
            lumarack::detail::setLogSizeLimit(limit);
            const std::string line(99, 'y');
            for (int i = 0; i < 200; ++i)
                lrkMsg("%03d %s\n", i, line.c_str());
            return std::string("done");
        },
        10, true);
    ASSERT_TRUE(r.finished);
    const std::string now = readFile(path);
    EXPECT_LT(static_cast<long>(now.size()), limit + 200) << "the log grew past its limit";
    EXPECT_NE(now.find("199 "), std::string::npos) << "the newest lines are kept";
    EXPECT_TRUE(fs::is_directory(dir.file("m3917/m3917.log.1")));
    // Said on standard error and in the file begun anew.
    const std::string why = "\"" + path + ".1\" is a directory";
    EXPECT_NE(r.errors.find(why), std::string::npos) << r.errors.substr(0, 400);
    EXPECT_NE(now.find(why), std::string::npos) << now.substr(0, 400);
}

} // namespace
