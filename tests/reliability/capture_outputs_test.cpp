// m3917-capture and what already stands where it writes: a `frames`
// directory holding an earlier run's frames is refused unless --replace is
// given (and then only the new run's frames are left), an output name as
// long as a name may be still gets written (the temporary file beside it
// has a short name of its own), and a FIFO or device at --out is refused at
// once, never replaced.
#include "child_process.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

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

bool isPng(const std::string& path)
{
    return readWholeFile(path).starts_with("\x89PNG\r\n\x1a\n");
}

class CaptureOutputs : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs an X display (run under xvfb-run)";
        ASSERT_TRUE(pathExists(kDataPak)) << "build the data_pak target";
        dir = makeScratchDir("capture-outputs");
        ASSERT_FALSE(dir.empty());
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

TEST_F(CaptureOutputs, FramesRefusesADirectoryWithAnEarlierRunsFramesUnlessAskedToReplaceThem)
{
    const std::string frames = dir + "/frames";
    ASSERT_EQ(::mkdir(frames.c_str(), 0777), 0);
    // An earlier, longer run: ten frames, and a file of the user's beside them.
    for (int n = 0; n < 10; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame-%06d.png", n);
        ASSERT_TRUE(writeWholeFile(frames + name, "old frame"));
    }
    ASSERT_TRUE(writeWholeFile(frames + "/notes.txt", "mine"));
    const std::vector<std::string> before = names(frames);

    const std::vector<std::string> run = {"frames", "--out", "frames", "--from", "0", "--to", "0.1", "--fps", "30"};
    const ChildResult refused = capture(run);
    EXPECT_TRUE(refused.exitedWith(1)) << refused.describe();
    EXPECT_NE(refused.errors.find("already holds 10 frame files"), std::string::npos) << refused.errors;
    EXPECT_NE(refused.errors.find("--replace"), std::string::npos) << refused.errors;
    EXPECT_EQ(names(frames), before) << "nothing is written or removed when refused";

    std::vector<std::string> replacing = run;
    replacing.push_back("--replace");
    const ChildResult replaced = capture(replacing);
    ASSERT_TRUE(replaced.exitedWith(0)) << replaced.describe();
    EXPECT_NE(replaced.errors.find("removed 10 frame files"), std::string::npos) << replaced.errors;
    EXPECT_NE(replaced.errors.find("wrote 3 frames"), std::string::npos) << replaced.errors;
    EXPECT_EQ(names(frames), (std::vector<std::string>{"frame-000000.png", "frame-000001.png", "frame-000002.png",
                                                       "manifest.json", "notes.txt"}));
    for (const char* name : {"/frame-000000.png", "/frame-000001.png", "/frame-000002.png"})
        EXPECT_TRUE(isPng(frames + name)) << name;
    EXPECT_EQ(readWholeFile(frames + "/notes.txt"), "mine");

    // Other commands do not take it.
    const ChildResult wrong = capture({"frame", "--at", "1", "--out", "a.png", "--replace"});
    EXPECT_TRUE(wrong.exitedWith(2)) << wrong.describe();
}

// A name of 254 bytes (255 is the limit of most file systems) for each
// command that writes through a temporary file beside its output.
struct LongName {
    const char* name;
    const char* extension;
    std::vector<std::string> args;
};

void PrintTo(const LongName& c, std::ostream* os)
{
    *os << c.name;
}

class CaptureLongName : public CaptureOutputs, public ::testing::WithParamInterface<LongName> {};

TEST_P(CaptureLongName, IsWrittenWithNothingBesideIt)
{
    if (std::string(GetParam().extension) != ".png" && findInPath("ffmpeg").empty())
        GTEST_SKIP() << "needs ffmpeg";
    const std::string extension = GetParam().extension;
    const std::string stem(254 - extension.size(), 'n');
    const std::string name = stem + extension;
    // NAME.manifest.json would be longer than a name may be: NAME is cut.
    const std::string manifest = stem.substr(0, 255 - std::string(".manifest.json").size()) + ".manifest.json";
    std::vector<std::string> args = GetParam().args;
    args.insert(args.end(), {"--out", name});
    const ChildResult r = capture(args);
    ASSERT_TRUE(r.exitedWith(0)) << r.describe();
    std::vector<std::string> got = names(dir);
    std::erase(got, ".state");
    EXPECT_EQ(got, (std::vector<std::string>{manifest, name}));
    EXPECT_GT(readWholeFile(dir + "/" + name).size(), 100u);
}

INSTANTIATE_TEST_SUITE_P(Commands, CaptureLongName,
                         ::testing::Values(LongName{"Frame", ".png", {"frame", "--at", "1"}},
                                           LongName{"Video", ".mp4", {"video", "--from", "1", "--to", "1.1"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// What may stand at --out that is not a file to replace.
struct NotAFile {
    const char* name;
    bool (*plant)(const std::string& path);
    const char* said;
};

void PrintTo(const NotAFile& c, std::ostream* os)
{
    *os << c.name;
}

const NotAFile kNotAFile[] = {
    {"Fifo", [](const std::string& p) { return ::mkfifo(p.c_str(), 0600) == 0; }, "is a FIFO"},
    {"LinkToADevice", [](const std::string& p) { return ::symlink("/dev/null", p.c_str()) == 0; },
     "is a link to a character device"},
    {"Directory", [](const std::string& p) { return ::mkdir(p.c_str(), 0777) == 0; }, "is a directory"},
};

class CaptureOutputNotAFile : public CaptureOutputs, public ::testing::WithParamInterface<NotAFile> {};

TEST_P(CaptureOutputNotAFile, IsRefusedAtOnceAndLeftAsItIs)
{
    const std::string out = dir + "/out.png";
    ASSERT_TRUE(GetParam().plant(out));
    struct stat before {};
    ASSERT_EQ(::lstat(out.c_str(), &before), 0);
    const ChildResult r = capture({"frame", "--at", "1", "--out", "out.png"});
    EXPECT_TRUE(r.exitedWith(1)) << r.describe();
    EXPECT_NE(r.errors.find(GetParam().said), std::string::npos) << r.errors;
    EXPECT_EQ(r.errors.find("the show did not start"), std::string::npos) << "refused before the show starts";
    struct stat after {};
    ASSERT_EQ(::lstat(out.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "replaced";
    std::vector<std::string> got = names(dir);
    std::erase(got, ".state");
    EXPECT_EQ(got, std::vector<std::string>{"out.png"}) << "a temporary file was left";
}

INSTANTIATE_TEST_SUITE_P(Kinds, CaptureOutputNotAFile, ::testing::ValuesIn(kNotAFile),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
