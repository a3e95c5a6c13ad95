// --jobs on a machine with little free memory, shown by the test override of
// MemAvailable: fewer processes are started, with a line saying why, and the
// capture is still the whole range. Run on the build's data.pak under Xvfb.
#include "run_program.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace {

const std::string kProgram = M3917_CAPTURE_PROGRAM;
const std::string kData = M3917_DATA_PAK;

bool fileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// 1 s at 30 fps, small: 30 frames. One process at this size is reckoned at
// about 315 MB.
const std::vector<std::string> kRange = {"--fps", "30", "--from", "14", "--to", "15", "--size", "96x54"};

TEST(CaptureJobsMemoryRun, JobsAreCappedByTheFreeMemory)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    if (!fileExists(kData))
        GTEST_SKIP() << "no " << kData << " (build the data_pak target)";
    if (!fileExists("/usr/bin/ffmpeg"))
        GTEST_SKIP() << "needs ffmpeg";
    const std::string dir = makeScratchDirectory("jobs-memory");
    ASSERT_FALSE(dir.empty());
    struct Case {
        std::string command, out, availableKb;
        std::string expected; // in the messages
        bool capped;
    };
    const Case cases[] = {
        {"frames", dir + "/f2", "700000", "2 processes of", true},
        // The video's encoder takes its share (about 100 MB at this size).
        {"video", dir + "/v1.mp4", "700000", "1 process of", true},
        {"frames", dir + "/f4", "100000000", "4 processes of", false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {kProgram, c.command, "--jobs", "4", "--out", c.out, "--data", kData};
        args.insert(args.end(), kRange.begin(), kRange.end());
        const ProgramRun r = runProgram(args, {}, {"M3917_TEST_MEM_AVAILABLE_KB=" + c.availableKb});
        ASSERT_EQ(r.status, 0) << c.command << ": " << r.errors;
        EXPECT_NE(r.errors.find(c.expected), std::string::npos) << c.command << ": " << r.errors;
        EXPECT_EQ(r.errors.find("would need about") != std::string::npos, c.capped) << c.command << ": " << r.errors;
        if (c.capped) {
            EXPECT_NE(r.errors.find("is free: drawing in"), std::string::npos) << r.errors;
        }
        EXPECT_TRUE(fileExists(c.command == "frames" ? c.out + "/frame-000029.png" : c.out)) << c.out;
    }
}

} // namespace
