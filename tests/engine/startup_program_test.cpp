// Builds an archive, puts it in a fresh working directory and runs the
// startup program there, on a visible window of the test's X server.
#include "engine_test_support.h"

#include <gtest/gtest.h>

using namespace enginetest;

TEST(EngineStartupProgram, OpensReadsSchedulesDrawsAndShutsDownCleanly)
{
    ScratchDir dir;
    Image logo;
    logo.width = 4;
    logo.height = 2;
    for (int i = 0; i < 8; ++i)
        logo.rgba.insert(logo.rgba.end(), {200, 100, 50, 128});
    writePng(dir.file("src/logo.png"), logo);
    writeFile(dir.file("src/hello.txt"), "hello from the archive\n");
    makeZip(dir.file("src"), dir.file("run/data.pak"));

    const RunResult run = runProgram({M3917_STARTUP_PROGRAM}, dir.file("run"), {"XDG_STATE_HOME=" + dir.file("state")});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("init 0 60000\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("draw at "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("all good\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("FAILED"), std::string::npos) << run.output;
}
