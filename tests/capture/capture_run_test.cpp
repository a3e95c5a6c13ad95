// m3917-capture itself, run as a user runs it, on the build's data.pak under
// Xvfb: bad arguments, identical repeats, a frame reached by stepping equal to
// the same frame drawn in a range, a video's exact length and its sound,
// awkward file names, a missing ffmpeg, the contact sheet.
#include "run_program.h"

#include "capture/sheet_layout.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <cstdlib>
#include <sstream>
#include <sys/stat.h>

namespace {

const std::string kProgram = M3917_CAPTURE_PROGRAM;
const std::string kData = M3917_DATA_PAK;

bool fileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

class CaptureRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs an X display (run under xvfb-run)";
        if (!fileExists(kData))
            GTEST_SKIP() << "no " << kData << " (build the data_pak target)";
        dir = makeScratchDirectory("capture");
        ASSERT_FALSE(dir.empty());
    }

    // The program with the build's archive, small and quick.
    ProgramRun capture(std::vector<std::string> args, const std::string& cwd = {},
                       const std::vector<std::string>& env = {})
    {
        args.insert(args.begin(), kProgram);
        args.insert(args.end(), {"--data", kData});
        return runProgram(args, cwd, env);
    }

    std::string dir;
};

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
};

Picture load(const std::string& path)
{
    Picture p;
    int n = 0;
    unsigned char* data = stbi_load(path.c_str(), &p.width, &p.height, &n, 3);
    if (data != nullptr) {
        p.rgb.assign(data, data + static_cast<std::size_t>(p.width) * p.height * 3);
        stbi_image_free(data);
    }
    return p;
}

double meanBrightness(const Picture& p, int x0, int y0, int w, int h)
{
    double sum = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            for (int c = 0; c < 3; ++c)
                sum += p.rgb[(static_cast<std::size_t>(y) * p.width + x) * 3 + c];
    return sum / (3.0 * w * h);
}

// Files compared without printing megabytes of PNG when they differ.
::testing::AssertionResult sameFile(const std::string& a, const std::string& b)
{
    const std::string x = readFile(a);
    const std::string y = readFile(b);
    if (x.empty())
        return ::testing::AssertionFailure() << a << " is empty or missing";
    if (x == y)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << a << " (" << x.size() << " bytes) and " << b << " (" << y.size()
                                         << " bytes) differ";
}

} // namespace

TEST(CaptureCommandLine, BadArgumentsGiveUsageAndStatusTwo)
{
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"bogus"},
        {"frame", "--out", "x.png"},
        {"video", "--out", "x.avi"},
        {"sheet", "--out", "x.png", "--size", "wide"},
    };
    for (auto args : bad) {
        args.insert(args.begin(), kProgram);
        const ProgramRun run = runProgram(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.errors.find("usage: m3917-capture"), std::string::npos) << run.errors;
    }
    const ProgramRun help = runProgram({kProgram, "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("usage: m3917-capture"), std::string::npos);
}

TEST_F(CaptureRun, TheSameFrameTwiceIsTheSameFile)
{
    const std::string a = dir + "/a.png";
    const std::string b = dir + "/b.png";
    for (const std::string& out : {a, b}) {
        const ProgramRun run = capture({"frame", "--at", "20", "--size", "320x180", "--out", out});
        ASSERT_EQ(run.status, 0) << run.errors;
    }
    EXPECT_TRUE(sameFile(a, b));

    const Picture p = load(a);
    ASSERT_EQ(p.width, 320);
    ASSERT_EQ(p.height, 180);
    EXPECT_GT(meanBrightness(p, 0, 0, 320, 180), 2.0) << "the show is not black 20 s in";
}

TEST_F(CaptureRun, AFrameReachedBySteppingEqualsTheSameFrameOfARange)
{
    // At 4 frames a second the beat clock misses beats and the level meter's
    // window spans two seconds: the picture at 20 s depends on every frame
    // before it. Frame 80 of a range drawn from 0 is what a live run at that
    // rate shows; the frame command steps through the first 80 undrawn.
    const std::string frames = dir + "/frames";
    const ProgramRun range =
        capture({"frames", "--fps", "4", "--from", "0", "--to", "20.25", "--size", "320x180", "--out", frames});
    ASSERT_EQ(range.status, 0) << range.errors;
    // The frames and their manifest (sorted after them).
    std::vector<std::string> files = listDirectory(frames);
    ASSERT_EQ(files.size(), 82u);
    ASSERT_EQ(files.back(), "manifest.json");
    files.pop_back();
    ASSERT_EQ(files.back(), "frame-000080.png");

    const std::string single = dir + "/single.png";
    const ProgramRun one = capture({"frame", "--fps", "4", "--at", "20", "--size", "320x180", "--out", single});
    ASSERT_EQ(one.status, 0) << one.errors;
    EXPECT_TRUE(sameFile(single, frames + "/frame-000080.png"));

    // A range that starts later, stepped up to its start, agrees as well.
    const std::string late = dir + "/late";
    const ProgramRun later =
        capture({"frames", "--fps", "4", "--from", "19.5", "--to", "20.1", "--size", "320x180", "--out", late});
    ASSERT_EQ(later.status, 0) << later.errors;
    EXPECT_TRUE(sameFile(late + "/frame-000002.png", single));
}

TEST_F(CaptureRun, AShortVideoHasItsExactLengthAndTheSong)
{
    // The name is hostile on purpose: run through a shell it would create
    // files and run commands. It must only ever be a file name.
    const std::string name = "it's a \"clip\"; $(touch pwned) `touch pwned2` -y.mp4";
    const ProgramRun run =
        capture({"video", "--fps", "30", "--from", "14", "--to", "14.5", "--size", "320x180", "--out", name}, dir);
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::string manifest = "it's a \"clip\"; $(touch pwned) `touch pwned2` -y.manifest.json";
    EXPECT_EQ(listDirectory(dir), (std::vector<std::string>{manifest, name}));

    const ProgramRun probe = runProgram({"/usr/bin/ffprobe", "-v", "error", "-show_entries",
                                         "stream=codec_type,codec_name,duration,nb_frames,sample_rate", "-of",
                                         "compact=p=0:nk=0", "file:" + dir + "/" + name});
    ASSERT_EQ(probe.status, 0) << probe.errors;
    std::istringstream lines(probe.output);
    std::string line;
    bool video = false;
    bool audio = false;
    while (std::getline(lines, line)) {
        if (line.find("codec_type=video") != std::string::npos) {
            video = true;
            EXPECT_NE(line.find("codec_name=h264"), std::string::npos) << line;
            EXPECT_NE(line.find("duration=0.500000"), std::string::npos) << line;
            EXPECT_NE(line.find("nb_frames=15"), std::string::npos) << line;
        }
        if (line.find("codec_type=audio") != std::string::npos) {
            audio = true;
            EXPECT_NE(line.find("codec_name=aac"), std::string::npos) << line;
            EXPECT_NE(line.find("duration=0.500000"), std::string::npos) << line;
        }
    }
    EXPECT_TRUE(video) << probe.output;
    EXPECT_TRUE(audio) << probe.output;
}

TEST_F(CaptureRun, AFrameWithAnAwkwardNameWritesThatFileAndNothingElse)
{
    const std::string name = "a b 'c' \"d\"; $(touch x); e.png";
    const ProgramRun run = capture({"frame", "--at", "1", "--size", "64x36", "--out", name}, dir);
    ASSERT_EQ(run.status, 0) << run.errors;
    // The picture and its manifest, nothing else.
    EXPECT_EQ(listDirectory(dir), (std::vector<std::string>{"a b 'c' \"d\"; $(touch x); e.manifest.json", name}));
    EXPECT_EQ(load(dir + "/" + name).width, 64);
}

TEST_F(CaptureRun, WithoutFfmpegAVideoFailsClearlyAndWritesNothing)
{
    const ProgramRun run =
        capture({"video", "--to", "0.1", "--size", "64x36", "--out", "v.mp4"}, dir, {"PATH=/nonexistent"});
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.status, 2);
    EXPECT_NE(run.errors.find("ffmpeg was not found"), std::string::npos) << run.errors;
    EXPECT_TRUE(listDirectory(dir).empty());
}

TEST_F(CaptureRun, TheSheetShowsEveryReachedStateInItsCell)
{
    const std::string out = dir + "/sheet.png";
    const ProgramRun run = capture({"sheet", "--size", "160x90", "--out", out});
    ASSERT_EQ(run.status, 0) << run.errors;

    // States 0 to 46 start before the show's end (137.5 s); 47 and 48 later.
    const capture::SheetLayout layout = capture::layoutSheet(47, 160, 90, 320, 8);
    const Picture sheet = load(out);
    ASSERT_EQ(sheet.width, layout.width);
    ASSERT_EQ(sheet.height, layout.height);
    for (int i = 0; i < 47; ++i) {
        const capture::Rect c = layout.cell(i);
        EXPECT_GT(meanBrightness(sheet, c.x, c.y, c.width, c.height), 2.0) << "cell " << i << " is black";
        const capture::Rect l = layout.label(i, 0);
        EXPECT_GT(meanBrightness(sheet, l.x, l.y, l.width, l.height), 24.5) << "cell " << i << " has no label";
    }
    // The slot after the last state stays empty.
    const capture::Rect empty = layout.cell(47);
    EXPECT_DOUBLE_EQ(meanBrightness(sheet, empty.x, empty.y, empty.width, empty.height), 24.0);
}
