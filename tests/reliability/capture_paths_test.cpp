// m3917-capture with output paths a shell would take apart: spaces, both
// quotes, ";", "$(...)", backticks, a leading "-" (an option to ffmpeg), a
// ":" (a protocol to ffmpeg), "%d" (a pattern to ffmpeg's image writer), in
// the file name and in a directory above it. Each command (frame, frames,
// sheet, video) must write exactly that path and nothing else, and nothing
// in the name may run: every command substitution in the names would create
// a file "ran-..." in the working directory, which is checked for.
#include "child_process.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>

namespace {

const std::string kCapture = M3917_CAPTURE_PROGRAM;
const std::string kDataPak = M3917_DATA_PAK;

struct AwkwardPath {
    std::string label;
    std::string stem; // the name without extension; may hold a directory
};

void PrintTo(const AwkwardPath& path, std::ostream* out)
{
    *out << path.label;
}

const std::vector<AwkwardPath> kPaths = {
    {"SpacesAndQuotes", "a picture  with spaces, it's \"quoted\" 'twice' "},
    {"ShellSyntax", "one; touch ran-semicolon; $(touch ran-dollar) `touch ran-backtick` | & > <"},
    {"LeadingDash", "-y -i evil"},
    {"ProtocolColon", "pipe:1"},
    {"PercentPattern", "frame %d %s %%"},
    {"InADirectory", "dir $(touch ran-dir); 'x'/inner \"y\"; `touch ran-inner`"},
};

// Every entry under `dir`, as paths relative to it, sorted.
void listTree(const std::string& dir, const std::string& prefix, std::vector<std::string>& out)
{
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr)
        return;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        out.push_back(prefix + name);
        struct stat st {};
        if (::lstat((dir + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            listTree(dir + "/" + name, prefix + name + "/", out);
    }
    ::closedir(d);
}

std::vector<std::string> tree(const std::string& dir)
{
    std::vector<std::string> out;
    listTree(dir, "", out);
    std::sort(out.begin(), out.end());
    return out;
}

bool isPng(const std::string& path)
{
    return readWholeFile(path).starts_with("\x89PNG\r\n\x1a\n");
}

bool isMp4(const std::string& path)
{
    const std::string bytes = readWholeFile(path);
    return bytes.size() > 1000 && bytes.compare(4, 4, "ftyp") == 0;
}

class CapturePaths : public ::testing::TestWithParam<AwkwardPath> {
protected:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs an X display (run under xvfb-run)";
        ASSERT_TRUE(pathExists(kDataPak)) << "build the data_pak target";
        dir = makeScratchDir("capture-paths");
        ASSERT_FALSE(dir.empty());
        const std::size_t slash = GetParam().stem.rfind('/');
        if (slash != std::string::npos) {
            parent = GetParam().stem.substr(0, slash);
            ASSERT_EQ(::mkdir((dir + "/" + parent).c_str(), 0777), 0);
        }
    }

    // Runs the capture in the scratch directory with `out` as given (relative).
    ChildResult capture(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv = {kCapture};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.insert(argv.end(), {"--data", kDataPak, "--size", "64x36"});
        return runChild(argv, 240.0, {"XDG_STATE_HOME=" + dir + "/.state"}, dir);
    }

    // Exactly `written` (and the directory above it) is in the scratch
    // directory, apart from the log's state directory; nothing ran.
    void expectOnly(const std::vector<std::string>& written)
    {
        std::vector<std::string> want = written;
        if (!parent.empty())
            want.push_back(parent);
        std::sort(want.begin(), want.end());
        std::vector<std::string> got = tree(dir);
        std::erase_if(got, [](const std::string& p) { return p.starts_with(".state"); });
        EXPECT_EQ(got, want);
        for (const std::string& p : got) {
            const std::string base = p.substr(p.rfind('/') + 1);
            EXPECT_FALSE(base.starts_with("ran-")) << "a command in a name ran: " << p;
        }
    }

    std::string dir;
    std::string parent;
};

TEST_P(CapturePaths, FrameWritesThatFileOnly)
{
    const std::string out = GetParam().stem + ".png";
    const ChildResult run = capture({"frame", "--at", "20", "--out", out});
    ASSERT_TRUE(run.exitedWith(0)) << run.describe();
    EXPECT_TRUE(isPng(dir + "/" + out));
    expectOnly({out, GetParam().stem + ".manifest.json"});
}

TEST_P(CapturePaths, FramesWritesThatDirectoryOnly)
{
    const std::string out = GetParam().stem;
    const ChildResult run = capture({"frames", "--from", "20", "--to", "20.2", "--fps", "10", "--out", out});
    ASSERT_TRUE(run.exitedWith(0)) << run.describe();
    std::vector<std::string> written = {out};
    for (const std::string& f : tree(dir + "/" + out)) {
        EXPECT_TRUE(f == "manifest.json" || isPng(dir + "/" + out + "/" + f)) << f;
        written.push_back(out + "/" + f);
    }
    EXPECT_GE(written.size(), 4u) << "two frames and the manifest expected";
    expectOnly(written);
}

TEST_P(CapturePaths, SheetWritesThatFileOnly)
{
    const std::string out = GetParam().stem + ".png";
    const ChildResult run = capture({"sheet", "--fps", "10", "--out", out});
    ASSERT_TRUE(run.exitedWith(0)) << run.describe();
    EXPECT_TRUE(isPng(dir + "/" + out));
    expectOnly({out});
}

TEST_P(CapturePaths, VideoHandsThePathToFfmpegAsAFileName)
{
    if (findInPath("ffmpeg").empty())
        GTEST_SKIP() << "needs ffmpeg";
    const std::string out = GetParam().stem + ".mp4";
    const ChildResult run = capture({"video", "--from", "20", "--to", "20.3", "--fps", "10", "--out", out});
    ASSERT_TRUE(run.exitedWith(0)) << run.describe();
    EXPECT_TRUE(isMp4(dir + "/" + out));
    expectOnly({out, GetParam().stem + ".manifest.json"});
}

INSTANTIATE_TEST_SUITE_P(Awkward, CapturePaths, ::testing::ValuesIn(kPaths),
                         [](const ::testing::TestParamInfo<AwkwardPath>& info) { return info.param.label; });

} // namespace
