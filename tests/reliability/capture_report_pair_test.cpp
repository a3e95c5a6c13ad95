// m3917-capture's outputs when part of them cannot be written: the flash
// report's JSON and CSV are a pair, so when the CSV cannot take its place the
// JSON of the same run is not left beside an older CSV (both keep the old
// contents, and no temporary file stays in the folder); and an --out path far
// longer than any the system opens is not echoed whole in the tool's lines.
#include "child_process.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

namespace {

const std::string kCapture = M3917_CAPTURE_PROGRAM;
const std::string kDataPak = M3917_DATA_PAK;

std::vector<std::string> names(const std::string& dir)
{
    std::vector<std::string> out;
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr)
        return out;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..")
            out.push_back(name);
    }
    ::closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}

class CaptureReportPair : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs an X display (run under xvfb-run)";
        ASSERT_TRUE(pathExists(kDataPak)) << "build the data_pak target";
        dir = makeScratchDir("capture-report-pair");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override
    {
        std::error_code ec;
        if (!dir.empty())
            std::filesystem::remove_all(dir, ec);
    }

    ChildResult capture(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv = {kCapture};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.insert(argv.end(), {"--data", kDataPak, "--size", "64x36"});
        return runChild(argv, 240.0, {"XDG_STATE_HOME=" + dir + "/.state"}, dir);
    }

    std::string dir;
};

struct CsvBlocker {
    const char* name;
    void (*plant)(const std::string& csvPath);
};

void PrintTo(const CsvBlocker& b, std::ostream* os)
{
    *os << b.name;
}

const CsvBlocker kBlockers[] = {
    {"Directory", [](const std::string& p) { ASSERT_EQ(::mkdir(p.c_str(), 0755), 0); }},
    {"Fifo", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
    {"LinkToADevice", [](const std::string& p) { std::filesystem::create_symlink("/dev/null", p); }},
};

class CsvCannotBeWritten : public CaptureReportPair, public ::testing::WithParamInterface<CsvBlocker> {};

TEST_P(CsvCannotBeWritten, LeavesTheOldJsonAndNoTemporary)
{
    const std::string out = dir + "/out";
    ASSERT_EQ(::mkdir(out.c_str(), 0755), 0);
    ASSERT_TRUE(writeWholeFile(out + "/r.json", "{\"old\": true}\n"));
    GetParam().plant(out + "/r.csv");
    const std::vector<std::string> before = names(out);

    const ChildResult run = capture({"flashes", "--to", "0.5", "--fps", "10", "--out", out + "/r.json"});
    EXPECT_TRUE(run.exitedWith(1)) << run.describe();
    EXPECT_NE(run.errors.find("the report was not written"), std::string::npos) << run.errors;
    EXPECT_EQ(readWholeFile(out + "/r.json"), "{\"old\": true}\n") << "a new JSON beside a CSV it does not match";
    EXPECT_EQ(names(out), before) << "a temporary file or a half pair was left";
}

INSTANTIATE_TEST_SUITE_P(Blockers, CsvCannotBeWritten, ::testing::ValuesIn(kBlockers),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CaptureReportPair, BothFilesOfTheReportAreWrittenWhenTheyCanBe)
{
    const std::string out = dir + "/r.json";
    const ChildResult run = capture({"flashes", "--to", "0.5", "--fps", "10", "--out", out});
    EXPECT_TRUE(run.exitedWith(0)) << run.describe();
    EXPECT_TRUE(readWholeFile(out).starts_with("{\n")) << readWholeFile(out);
    EXPECT_TRUE(readWholeFile(dir + "/r.csv").starts_with("second,")) << readWholeFile(dir + "/r.csv");
}

// An --out far past the longest path (a mistake in a script, say): the lines
// that name it are cut, not 120 kB each, whichever command is given.
class HugeOutPath : public CaptureReportPair, public ::testing::WithParamInterface<const char*> {};

TEST_P(HugeOutPath, IsNotEchoedWhole)
{
    std::string huge = dir;
    while (huge.size() < 120 * 1024)
        huge += "/" + std::string(200, 'd');
    const std::string command = GetParam();
    huge += command == "frames" ? "/frames" : command == "video" ? "/v.mp4" : "/shot.png";
    std::vector<std::string> args = {command, "--out", huge};
    if (command == "frame")
        args.insert(args.end(), {"--at", "1"});
    if (command == "frames" || command == "video")
        args.insert(args.end(), {"--to", "0.2", "--fps", "10"});
    const ChildResult run = capture(args);
    EXPECT_TRUE(run.exitedWith(1)) << run.describe();
    EXPECT_FALSE(run.errors.empty());
    EXPECT_LT(run.errors.size(), 16u * 1024) << "said " << run.errors.size() << " bytes";
    EXPECT_NE(run.errors.find("..."), std::string::npos) << run.errors.substr(0, 300);
}

INSTANTIATE_TEST_SUITE_P(Commands, HugeOutPath, ::testing::Values("frame", "frames", "video", "sheet"));

} // namespace
