// `m3917-capture flashes` run as a user runs it, on the build's data.pak under
// Xvfb: a short range's report files and table, a still range that passes,
// bad arguments, and a report that cannot be written.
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

class FlashesRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs an X display (run under xvfb-run)";
        if (!fileExists(kData))
            GTEST_SKIP() << "no " << kData << " (build the data_pak target)";
        dir = makeScratchDirectory("flashes");
        ASSERT_FALSE(dir.empty());
    }

    ProgramRun flashes(std::vector<std::string> args)
    {
        args.insert(args.begin(), {kProgram, "flashes"});
        args.insert(args.end(), {"--data", kData});
        return runProgram(args);
    }

    std::string dir;
};

std::size_t count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

} // namespace

TEST_F(FlashesRun, AFlashingRangeFailsAndWritesBothFiles)
{
    // From 13.6 s the whole picture brightens on the beat.
    const ProgramRun run = flashes({"--from", "120", "--to", "126", "--size", "128x96", "--out", dir + "/r.json"});
    EXPECT_EQ(run.status, 1) << run.errors;
    EXPECT_EQ(listDirectory(dir), (std::vector<std::string>{"r.csv", "r.json"}));
    const std::string json = readFile(dir + "/r.json");
    EXPECT_NE(json.find("\"frames\": 360"), std::string::npos) << json;
    EXPECT_NE(json.find("\"general\": {\"failed\": true"), std::string::npos) << json;
    const std::string csv = readFile(dir + "/r.csv");
    EXPECT_EQ(count(csv, "\n"), 7u) << csv; // the header and six seconds
    EXPECT_NE(run.output.find("general flashes: FAIL"), std::string::npos) << run.output;
    EXPECT_EQ(count(run.output, "\n   12"), 6u) << run.output; // a row for each of 120 to 125
}

TEST_F(FlashesRun, AStillRangePassesAndWithoutOutWritesNothing)
{
    // The fade-in: no flashes, and nothing written with no --out.
    const ProgramRun run = runProgram({kProgram, "flashes", "--to", "1", "--size", "64x48", "--data", kData}, dir);
    EXPECT_EQ(run.status, 0) << run.errors << run.output;
    EXPECT_NE(run.output.find("general flashes: pass"), std::string::npos) << run.output;
    EXPECT_TRUE(listDirectory(dir).empty());
}

TEST_F(FlashesRun, BadArgumentsGiveTheUsage)
{
    const ProgramRun run = flashes({"--out", dir + "/r.txt"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.errors.find(".json"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("usage: m3917-capture"), std::string::npos) << run.errors;
    EXPECT_TRUE(listDirectory(dir).empty());
}

TEST_F(FlashesRun, AReportThatCannotBeWrittenFails)
{
    const ProgramRun run = flashes({"--to", "0.5", "--size", "64x48", "--out", dir + "/missing/r.json"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.errors.find("/missing/"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("not written"), std::string::npos) << run.errors;
    EXPECT_TRUE(listDirectory(dir).empty());
}
