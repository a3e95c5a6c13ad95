// A capture split over processes and put together again, run on the build's
// data.pak under Xvfb: --jobs 3 writes the very video and frames a single
// process writes, three --chunk parts joined (given in any order) make the
// same video, join refuses parts that are not one capture and says which
// part differs in what, verify checks a part's own frames, and a --jobs run
// that fails or is stopped leaves nothing behind.
#include "run_program.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Drives the built capture program as a child process and judges it by exit status, messages, and
// the files it leaves. The fixture skips the test when the display, the data or ffmpeg is absent,
// then makes a scratch directory that the test's outputs go into. Most runs go through capture(),
// which adds a fixed range and the data path; join, verify and the failing runs build their own
// command line. The last test needs a live process to signal, so it spawns the program itself and
// watches it through the /proc helpers.
extern char** environ;

namespace {

const std::string kProgram = M3917_CAPTURE_PROGRAM;
const std::string kData = M3917_DATA_PAK;

// True for directories as well as files, and false whenever stat fails, whatever the reason.
bool fileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// A 2 s range, small and at 30 fps: 60 frames.
const std::vector<std::string> kRange = {"--fps", "30", "--from", "14", "--to", "16", "--size", "96x54"};

// The manifest's lines without the one naming the output, which differs by
// design.
std::string manifestWithoutOut(const std::string& path)
{
    // Lines holding a "path" key are dropped along with the "out" line, so neither can make two
    // manifests differ. The match is by line, which relies on the manifest putting such a key on a
    // line of its own.
    std::istringstream in(readFile(path));
    std::string line;
    std::string kept;
    while (std::getline(in, line))
        if (line.find("\"out\":") == std::string::npos && line.find("\"path\":") == std::string::npos)
            kept += line + "\n";
    return kept;
}

// Looks for the marker ".jobs-" inside the name, since a --jobs run works in a hidden directory
// next to its output, such as .long.mp4.jobs- plus a suffix for long.mp4.
bool anyHiddenWorkDirectory(const std::string& dir)
{
    for (const std::string& name : listDirectory(dir))
        if (name.find(".jobs-") != std::string::npos)
            return true;
    return false;
}

// Each test gets its own fixture object, so dir is set anew by SetUp and no test sees another's
// files.
class CaptureSplitRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip or a fatal failure in SetUp keeps the test body from running, so the bodies may
        // rely on the display, the data, ffmpeg and a non-empty dir.
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs an X display (run under xvfb-run)";
        if (!fileExists(kData))
            GTEST_SKIP() << "no " << kData << " (build the data_pak target)";
        if (!fileExists("/usr/bin/ffmpeg"))
            GTEST_SKIP() << "needs ffmpeg";
        dir = makeScratchDirectory("split-run");
        ASSERT_FALSE(dir.empty());
    }

    // Takes the arguments by value because it extends them: the program goes in front, then the
    // range and --data go at the end. Pass withRange as false when the arguments already carry a
    // range and size. The environment entries are NAME=value strings handed on to runProgram.
    ProgramRun capture(std::vector<std::string> args, bool withRange = true,
                       const std::vector<std::string>& environment = {})
    {
        args.insert(args.begin(), kProgram);
        if (withRange)
            args.insert(args.end(), kRange.begin(), kRange.end());
        args.insert(args.end(), {"--data", kData});
        return runProgram(args, {}, environment);
    }

    // The three parts of the range, drawn one after the other.
    void drawChunks(const std::string& prefix)
    {
        // Parts count from 1, so i = 2 runs --chunk 2/3 into the directory ending in c2 for prefix
        // "c". An ASSERT here only leaves this helper, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        for (int i = 1; i <= 3; ++i) {
            const ProgramRun r = capture({"frames", "--chunk", std::to_string(i) + "/3", "--out", part(prefix, i)});
            ASSERT_EQ(r.status, 0) << r.errors;
        }
    }

    // Only builds the path; the directory exists once a run or mkdir has made it.
    std::string part(const std::string& prefix, int i) const { return dir + "/" + prefix + std::to_string(i); }

    std::string dir;
};

TEST_F(CaptureSplitRun, ThreeJobsWriteTheVideoOneProcessWrites)
{
    // The first element is the output's name and the rest are extra options. The first entry
    // spells out its type because a nested brace list has none, and the loop's element type is
    // deduced from it.
    for (const std::vector<std::string>& kind : {std::vector<std::string>{"v.mp4"}, {"l.mkv", "--lossless"}}) {
        std::vector<std::string> one = {"video", "--out", dir + "/one-" + kind[0]};
        std::vector<std::string> three = {"video", "--jobs", "3", "--out", dir + "/three-" + kind[0]};
        // Adds nothing for v.mp4 and --lossless for l.mkv.
        one.insert(one.end(), kind.begin() + 1, kind.end());
        three.insert(three.end(), kind.begin() + 1, kind.end());
        const ProgramRun a = capture(one);
        ASSERT_EQ(a.status, 0) << a.errors;
        const ProgramRun b = capture(three);
        ASSERT_EQ(b.status, 0) << b.errors;
        // Shows that the work was really split; a run that quietly used one process would pass the
        // byte comparison too.
        EXPECT_NE(b.errors.find("3 processes"), std::string::npos) << b.errors;
        const std::string single = readFile(dir + "/one-" + kind[0]);
        // Two empty strings would compare equal, so the reference must hold something first.
        ASSERT_FALSE(single.empty());
        // Compared inside EXPECT_TRUE so that a failure prints the short message and not the bytes
        // of both videos.
        EXPECT_TRUE(single == readFile(dir + "/three-" + kind[0])) << kind[0] << ": the files differ";
        // The manifest takes the output's name without its extension: one-v.mp4 goes with
        // one-v.manifest.json.
        const std::string stem = kind[0].substr(0, kind[0].find('.'));
        EXPECT_EQ(manifestWithoutOut(dir + "/one-" + stem + ".manifest.json"),
                  manifestWithoutOut(dir + "/three-" + stem + ".manifest.json"));
    }
    EXPECT_FALSE(anyHiddenWorkDirectory(dir)) << "the parts' directory was left behind";
}

TEST_F(CaptureSplitRun, ThreeJobsWriteTheFramesOneProcessWrites)
{
    const ProgramRun a = capture({"frames", "--out", dir + "/one"});
    ASSERT_EQ(a.status, 0) << a.errors;
    // The rasteriser's threads given to the run are shared out.
    const ProgramRun b = capture({"frames", "--jobs", "3", "--out", dir + "/three"}, true, {"LP_NUM_THREADS=6"});
    ASSERT_EQ(b.status, 0) << b.errors;
    // Six threads over three processes make two each.
    EXPECT_NE(b.errors.find("3 processes of 2 rasteriser threads each"), std::string::npos) << b.errors;
    const std::vector<std::string> files = listDirectory(dir + "/one");
    ASSERT_EQ(files.size(), 61u); // 60 frames and the manifest
    // Equal listings mean the same names and the same count, so the loop below can use one list
    // for both directories.
    EXPECT_EQ(listDirectory(dir + "/three"), files);
    for (const std::string& f : files) {
        // The manifest names its own output directory, so it cannot match byte for byte; it is
        // compared after the loop without those lines.
        if (f == "manifest.json")
            continue;
        EXPECT_TRUE(readFile(dir + "/one/" + f) == readFile(dir + "/three/" + f)) << f << " differs";
    }
    EXPECT_EQ(manifestWithoutOut(dir + "/one/manifest.json"), manifestWithoutOut(dir + "/three/manifest.json"));
    // An earlier run's frames are refused as a single process refuses them.
    const ProgramRun again = capture({"frames", "--jobs", "3", "--out", dir + "/three"});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.errors.find("--replace"), std::string::npos) << again.errors;
}

TEST_F(CaptureSplitRun, ThreeChunksJoinedInAnyOrderMakeTheVideoOneProcessWrites)
{
    const ProgramRun a = capture({"video", "--out", dir + "/one.mp4"});
    ASSERT_EQ(a.status, 0) << a.errors;
    ASSERT_NO_FATAL_FAILURE(drawChunks("c"));
    // Each part holds its own share, named by its place in the range.
    const std::vector<std::string> second = listDirectory(part("c", 2));
    // 60 frames in three parts give 20 each, plus the manifest.
    ASSERT_EQ(second.size(), 21u);
    EXPECT_EQ(second.front(), "frame-000020.png");
    // Numbers run over the whole range from 0, so the second part holds 20 to 39. Its last frame
    // is at index 19, with the manifest listed after it.
    EXPECT_EQ(second[19], "frame-000039.png");

    // A part may be given as its directory or as the path of its manifest; both forms are used
    // here. The range is left out because join rejects options such as --size and takes those
    // settings from the parts.
    const ProgramRun j = runProgram({kProgram, "join", part("c", 3), part("c", 1) + "/manifest.json", part("c", 2),
                                     "--out", dir + "/joined.mp4", "--data", kData});
    ASSERT_EQ(j.status, 0) << j.errors;
    const std::string single = readFile(dir + "/one.mp4");
    ASSERT_FALSE(single.empty());
    EXPECT_TRUE(single == readFile(dir + "/joined.mp4")) << "the joined video differs from one process's";
    EXPECT_EQ(manifestWithoutOut(dir + "/one.manifest.json"), manifestWithoutOut(dir + "/joined.manifest.json"));
}

// Only the last part is drawn, so verify has to manage without its siblings and count from the
// part's own first frame.
TEST_F(CaptureSplitRun, VerifyChecksAPartsOwnFrames)
{
    const ProgramRun r = capture({"frames", "--chunk", "3/3", "--out", part("v", 3)});
    ASSERT_EQ(r.status, 0) << r.errors;
    // Asks for 20 frames, the part's whole share. They are 40 to 59 of the range, so the report
    // must name frame 40 and not frame 0.
    const ProgramRun v =
        runProgram({kProgram, "verify", part("v", 3) + "/manifest.json", "--frames", "20", "--data", kData});
    EXPECT_EQ(v.status, 0) << v.output << v.errors;
    EXPECT_NE(v.output.find("frame 40 (frame-000040.png)"), std::string::npos) << v.output;
    EXPECT_NE(v.output.find("all 20 frames match"), std::string::npos) << v.output;
}

// Draws one good set, then three odd parts: one at low resolution, one of another size and one
// with a frame altered. Each case mixes these into a join that must fail.
TEST_F(CaptureSplitRun, JoinRefusesPartsThatAreNotOneCaptureAndSaysWhichDiffersInWhat)
{
    ASSERT_NO_FATAL_FAILURE(drawChunks("c"));
    const ProgramRun low = capture({"frames", "--chunk", "2/3", "--low-res", "--out", part("low", 2)});
    ASSERT_EQ(low.status, 0) << low.errors;
    std::vector<std::string> otherSize = {"frames", "--chunk", "2/3",  "--out", part("big", 2), "--fps", "30",
                                          "--from", "14",      "--to", "16",    "--size",       "128x72"};
    // The arguments hold their own range, so capture() must not add kRange, which would give
    // --size a second time.
    const ProgramRun big = capture(otherSize, false);
    ASSERT_EQ(big.status, 0) << big.errors;
    // A frame file swapped for its neighbour after the part was drawn.
    const ProgramRun copy = runProgram({"/bin/cp", part("c", 3) + "/frame-000041.png", dir + "/spare.png"});
    ASSERT_EQ(copy.status, 0);
    ASSERT_EQ(runProgram({"/bin/mkdir", part("t", 3)}).status, 0);
    // After the script text, sh takes the next arguments as $0 and $1, here the good part and the
    // copy. Frame 42 is then overwritten with frame 41, so names and count still fit and only the
    // hash in the copied manifest gives it away.
    ASSERT_EQ(runProgram({"/bin/sh", "-c", "cp \"$0\"/* \"$1\"/ && cp \"$1\"/frame-000041.png \"$1\"/frame-000042.png",
                          part("c", 3), part("t", 3)})
                  .status,
              0);

    struct Case {
        std::vector<std::string> parts;
        std::string says;
    };
    // Each expected text is a piece of the error, and it names the offending part by its path
    // where one part is to blame. The last case gives a path that does not exist.
    const std::vector<Case> cases = {
        {{part("c", 1), part("low", 2), part("c", 3)}, part("low", 2) + ": options.lowRes is \"true\""},
        {{part("c", 1), part("big", 2), part("c", 3)}, part("big", 2) + ": options.width is \"128\""},
        {{part("c", 1), part("c", 3)}, "part 2/3 is missing"},
        {{part("c", 1), part("c", 2), part("c", 2), part("c", 3)}, "part 2/3 is given twice"},
        {{part("c", 1), part("c", 2), part("t", 3)}, "frame-000042.png does not match its part's manifest"},
        {{part("c", 1), part("c", 2), dir + "/nowhere"}, dir + "/nowhere"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {kProgram, "join"};
        args.insert(args.end(), c.parts.begin(), c.parts.end());
        args.insert(args.end(), {"--out", dir + "/bad.mp4", "--data", kData});
        const ProgramRun r = runProgram(args);
        EXPECT_EQ(r.status, 1) << c.says << ": " << r.errors;
        EXPECT_NE(r.errors.find(c.says), std::string::npos) << r.errors;
        // A refused join must leave neither video nor manifest. The cases share one output name,
        // so a leftover would also show in the cases after it.
        EXPECT_FALSE(fileExists(dir + "/bad.mp4")) << c.says;
        EXPECT_FALSE(fileExists(dir + "/bad.manifest.json")) << c.says;
    }
}

TEST_F(CaptureSplitRun, AFailedPartStopsTheRunAndLeavesNothingBehind)
{
    // frames: the parts find the data missing (all three fail alike, and the
    // one named is whichever ended first); video: the song is read first,
    // here, and the parts are never started.
    const std::vector<std::string> range = {"--fps", "30", "--from", "14", "--to", "16", "--size", "96x54"};
    // The cases run in order in the same directory, so `left` includes what earlier ones left: the
    // "f" expected after the video run comes from the frames run.
    struct Case {
        std::vector<std::string> args;
        const char* says;
        std::vector<std::string> left; // in dir afterwards
    };
    const std::vector<Case> cases = {
        {{"frames", "--jobs", "3", "--out", dir + "/f"}, "/3 failed", {"f"}},
        {{"video", "--jobs", "3", "--out", dir + "/v.mp4"}, "--data", {"f"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {kProgram};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), range.begin(), range.end());
        args.insert(args.end(), {"--data", dir + "/no-such.pak"});
        // Calls runProgram directly because capture() would append the real data path.
        const ProgramRun r = runProgram(args);
        EXPECT_EQ(r.status, 1) << r.errors;
        EXPECT_NE(r.errors.find(c.says), std::string::npos) << r.errors;
        EXPECT_NE(r.errors.find("no-such.pak"), std::string::npos) << "the reason is shown: " << r.errors;
        EXPECT_EQ(listDirectory(dir), c.left);
    }
    // The output directory itself may remain, but it must hold no frame, manifest or hidden work
    // directory.
    EXPECT_EQ(listDirectory(dir + "/f"), std::vector<std::string>{}) << "the parts' directory was left behind";
}

// Every process whose command line holds `text`.
int processesMentioning(const std::string& text)
{
    // Returns -1 when /proc cannot be opened, so a caller expecting 0 fails instead of passing
    // unchecked.
    int found = 0;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr)
        return -1;
    while (dirent* e = ::readdir(proc)) {
        // Only entries named by a number are processes.
        if (e->d_name[0] < '0' || e->d_name[0] > '9')
            continue;
        std::string cmdline = readFile(std::string("/proc/") + e->d_name + "/cmdline");
        // The kernel separates the arguments with NUL bytes; as spaces they let `text` span more
        // than one argument.
        for (char& c : cmdline)
            if (c == '\0')
                c = ' ';
        if (cmdline.find(text) != std::string::npos)
            ++found;
    }
    ::closedir(proc);
    return found;
}

// The processes `parent` started that run `name`.
std::vector<pid_t> childrenNamed(pid_t parent, const std::string& name)
{
    // Reads /proc/PID/stat, which begins like "812 (m3917-capture) S 700": pid, name, state,
    // parent. Linux cuts the name to 15 characters, so a longer `name` would not match;
    // m3917-capture has 13.
    std::vector<pid_t> found;
    for (const std::string& entry : listDirectory("/proc")) {
        if (entry.empty() || entry[0] < '0' || entry[0] > '9')
            continue;
        const std::string stat = readFile("/proc/" + entry + "/stat");
        const std::size_t open = stat.find('(');
        // The name may itself hold spaces or brackets, so it ends at the last closing bracket and
        // the fields are read from there.
        const std::size_t close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || stat.substr(open + 1, close - open - 1) != name)
            continue;
        std::istringstream rest(stat.substr(close + 1));
        std::string state;
        pid_t ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent)
            found.push_back(static_cast<pid_t>(std::stol(entry)));
    }
    return found;
}

// The bytes `pid` has written so far (its frames, its messages).
long long bytesWritten(pid_t pid)
{
    // The wchar line counts bytes passed to write calls, pipes included, which is how frames sent
    // to another process show up. A file that gives no such line yields 0, so that process counts
    // as not drawing yet.
    std::istringstream io(readFile("/proc/" + std::to_string(pid) + "/io"));
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "wchar:")
            return value;
    return 0;
}

TEST_F(CaptureSplitRun, StoppingAJobsRunStopsItsPartsAndRemovesThem)
{
    // Long enough not to finish before the signal: 40 s of show.
    const std::string out = dir + "/long.mp4";
    // 40 s at 30 fps is 1200 frames. The strings must outlive the spawn, since argv below only
    // points into them.
    const std::vector<std::string> args = {kProgram, "video", "--jobs", "2",  "--out",  out,       "--fps",  "30",
                                           "--from", "10",    "--to",   "50", "--size", "320x180", "--data", kData};
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // Spawned directly because the test needs the pid while the program runs. Passing environ lets
    // the child see DISPLAY.
    ASSERT_EQ(::posix_spawn(&pid, kProgram.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    // Until both parts have begun to hand on frames (a 320x180 frame is
    // 230400 bytes).
    std::vector<pid_t> parts;
    bool drawing = false;
    // Waits at most 600 times 100 ms, about a minute plus the time of the checks.
    for (int i = 0; i < 600 && !drawing; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        parts = childrenNamed(pid, "m3917-capture");
        // Both parts must exist and each must have written over 691200 bytes, three frames' worth,
        // so start-up messages alone do not count as drawing.
        drawing = parts.size() == 2;
        for (pid_t part : parts)
            drawing = drawing && bytesWritten(part) > 3 * 230400;
    }
    ::kill(pid, SIGTERM);
    int raw = 0;
    ASSERT_EQ(::waitpid(pid, &raw, 0), pid);
    // Checked only after the signal and the wait, so a run that never began drawing is still
    // stopped and reaped.
    ASSERT_TRUE(drawing) << "the parts never started drawing";
    // The program has to catch SIGTERM, clean up and exit by itself; 143 is 128 plus signal number
    // 15.
    ASSERT_TRUE(WIFEXITED(raw)) << "ended by a signal";
    EXPECT_EQ(WEXITSTATUS(raw), 143);
    EXPECT_EQ(listDirectory(dir), std::vector<std::string>{}) << "the parts or the video were left behind";
    // The parts' command lines name the hidden work directory, so this also finds a part that has
    // lost its parent.
    EXPECT_EQ(processesMentioning(dir + "/.long.mp4.jobs-"), 0) << "a part is still running";
    // A pid can be reused once its process is gone, so a live entry counts only if its command
    // line still names the capture program.
    for (pid_t part : parts)
        EXPECT_FALSE(fileExists("/proc/" + std::to_string(part) + "/stat") &&
                     readFile("/proc/" + std::to_string(part) + "/cmdline").find("m3917-capture") != std::string::npos)
            << "part " << part << " is still running";
}

} // namespace
