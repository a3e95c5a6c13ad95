// `video --jobs` hands its parts' frames to the encoder over pipes: a
// `frames --stripe I/K` part writes its manifest and every K-th frame of the
// range from the I-th, raw, on its standard output; a part that dies half
// way stops the run, is named with what it said, and leaves nothing behind.
// Run on the build's data.pak under Xvfb.
#include "capture/frame_hash.h"
#include "capture/stripe_stream.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

const std::string kProgram = M3917_CAPTURE_PROGRAM;
const std::string kData = M3917_DATA_PAK;

bool fileExists(const std::string& path)
{
    // Success of stat is the whole test, so a directory at the path counts as existing too.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// 1 s at 30 fps, small: 30 frames of 96x54.
const std::vector<std::string> kRange = {"--fps", "30", "--from", "14", "--to", "15", "--size", "96x54"};
// Four bytes a pixel as the stripe streams them: 96 * 54 * 4 = 20736 bytes a frame.
constexpr std::size_t kFrameBytes = 96 * 54 * 4;

// Each test gets its own scratch directory and runs the built program as a child process.
// capture() gives the runs the same short range, so their frames can be compared; the test that
// kills a part needs a longer one and builds its own command line.
class CaptureStripesRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip returns from SetUp and the test body is not run. The scratch directory is made
        // after these checks, so a skipped test creates none.
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs an X display (run under xvfb-run)";
        if (!fileExists(kData))
            GTEST_SKIP() << "no " << kData << " (build the data_pak target)";
        if (!fileExists("/usr/bin/ffmpeg"))
            GTEST_SKIP() << "needs ffmpeg";
        dir = makeScratchDirectory("stripes-run");
        ASSERT_FALSE(dir.empty());
    }

    ProgramRun capture(std::vector<std::string> args)
    {
        // The program goes in front and the shared options behind, which leaves the caller's
        // command word as the first argument.
        args.insert(args.begin(), kProgram);
        args.insert(args.end(), kRange.begin(), kRange.end());
        args.insert(args.end(), {"--data", kData});
        return runProgram(args);
    }

    std::string dir;
};

// The digests a one-process `frames` run records, frame 0 first.
std::vector<std::string> recordedDigests(const std::string& manifest)
{
    std::vector<std::string> digests;
    // Searches the text instead of parsing the JSON: from the key to the next '[', then from quote
    // to quote until ']'. If the key is missing, the searches started at npos find nothing and the
    // list stays empty.
    const std::size_t list = manifest.find("\"frameSha256\"");
    std::size_t at = manifest.find('"', manifest.find('[', list));
    while (list != std::string::npos && at != std::string::npos && at < manifest.find(']', list)) {
        // With the opening quote at 20 and the closing one at 85, this takes 85 - 20 - 1 = 64
        // characters from 21 on, a hex SHA-256 without its quotes.
        const std::size_t end = manifest.find('"', at + 1);
        digests.push_back(manifest.substr(at + 1, end - at - 1));
        at = manifest.find('"', end + 1);
    }
    return digests;
}

TEST_F(CaptureStripesRun, AStripeIsEveryKthFrameOfTheRangeAfterItsManifest)
{
    const ProgramRun one = capture({"frames", "--out", dir + "/one"});
    ASSERT_EQ(one.status, 0) << one.errors;
    const std::vector<std::string> digests = recordedDigests(readFile(dir + "/one/manifest.json"));
    // The stripes below index this list with frame numbers up to 29, so a short list has to end
    // the test here.
    ASSERT_EQ(digests.size(), 30u);
    struct Case {
        int index, count;
    };
    // Of frames 0 to 29, 2/3 takes 1, 4, ... 28 and 3/3 takes 2, 5, ... 29, ten each; 1/1 takes
    // the whole range; 4/7 takes 3, 10, 17 and 24, a K that does not divide 30.
    for (const Case c : {Case{2, 3}, Case{3, 3}, Case{1, 1}, Case{4, 7}}) {
        const ProgramRun r = capture({"frames", "--stripe", std::to_string(c.index) + "/" + std::to_string(c.count)});
        ASSERT_EQ(r.status, 0) << r.errors;
        // The output is one header line giving the manifest's length, then that many bytes of
        // manifest, then the raw frames with nothing between them.
        const std::size_t line = r.output.find('\n');
        ASSERT_NE(line, std::string::npos);
        std::size_t length = 0;
        ASSERT_TRUE(capture::parseStripeHeader(r.output.substr(0, line), length)) << r.output.substr(0, 80);
        const std::string manifest = r.output.substr(line + 1, length);
        EXPECT_NE(manifest.find("\"sha256\""), std::string::npos) << "the data's digest is in the header";
        // substr throws when it starts past the end. The clamp turns output that stops inside the
        // manifest into an empty string, which the size check below reports.
        const std::string frames = r.output.substr(std::min(r.output.size(), line + 1 + length));
        std::vector<std::size_t> expected;
        for (std::size_t n = static_cast<std::size_t>(c.index - 1); n < 30; n += static_cast<std::size_t>(c.count))
            expected.push_back(n);
        // Must hold before the loop, which reads at offsets computed from the expected count.
        ASSERT_EQ(frames.size(), expected.size() * kFrameBytes) << c.index << "/" << c.count;
        for (std::size_t k = 0; k < expected.size(); ++k) {
            // The frame's RGB, rows top-down, is what the PNG holds.
            std::string rgb;
            // Copies three bytes of every four, since the recorded digests cover RGB without the
            // fourth byte.
            for (std::size_t i = 0; i < kFrameBytes; i += 4)
                rgb.append(frames, k * kFrameBytes + i, 3);
            // The k-th frame in the stream is frame expected[k] of the range: for stripe 2/3, k =
            // 4 is frame 1 + 4 * 3 = 13.
            EXPECT_EQ(capture::sha256Hex(rgb.data(), rgb.size()), digests[expected[k]])
                << "stripe " << c.index << "/" << c.count << ": frame " << expected[k];
        }
    }
}

TEST_F(CaptureStripesRun, VideoJobsWriteTheVideoOneProcessWritesWithAndWithoutReducedFlashing)
{
    // Stripes without --reduced-flashing, stretches of PNG files with it.
    for (const bool reduced : {false, true}) {
        // Both passes use the same names, so the second replaces the first's files and the
        // directory must still list just four entries.
        std::vector<std::string> one = {"video", "--out", dir + "/one.mp4"};
        std::vector<std::string> three = {"video", "--jobs", "3", "--out", dir + "/three.mp4"};
        if (reduced) {
            one.push_back("--reduced-flashing");
            three.push_back("--reduced-flashing");
        }
        const ProgramRun a = capture(one);
        ASSERT_EQ(a.status, 0) << a.errors;
        const ProgramRun b = capture(three);
        ASSERT_EQ(b.status, 0) << b.errors;
        // Shows that the work really was divided; a run that ignored --jobs would write an equal
        // file as well.
        EXPECT_NE(b.errors.find("3 processes"), std::string::npos) << b.errors;
        const std::string single = readFile(dir + "/one.mp4");
        // Two empty strings would compare equal below.
        ASSERT_FALSE(single.empty());
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both videos' bytes on a
        // mismatch.
        EXPECT_TRUE(single == readFile(dir + "/three.mp4"))
            << (reduced ? "reduced flashing" : "") << ": the files differ";
        EXPECT_EQ(listDirectory(dir),
                  (std::vector<std::string>{"one.manifest.json", "one.mp4", "three.manifest.json", "three.mp4"}))
            << "the parts' directory was left behind";
    }
}

TEST_F(CaptureStripesRun, StripeCommandLines)
{
    struct Case {
        std::vector<std::string> args;
        const char* says; // empty: accepted
    };
    // 0/3 and 4/3 lie just outside 1 to K, and "2" has no K at all. The other cases pair a
    // well-formed stripe with an option or command it does not go with.
    const std::vector<Case> cases = {
        {{"frames", "--stripe", "0/3"}, "--stripe wants I/K"},
        {{"frames", "--stripe", "4/3"}, "--stripe wants I/K"},
        {{"frames", "--stripe", "2"}, "--stripe wants I/K"},
        {{"frames", "--stripe", "1/2", "--out", dir + "/x"}, "no --out"},
        {{"frames", "--stripe", "1/2", "--chunk", "1/2"}, "neither --jobs nor --chunk"},
        {{"video", "--stripe", "1/2", "--out", dir + "/v.mp4"}, "--stripe"},
    };
    for (const Case& c : cases) {
        const ProgramRun r = capture(c.args);
        // Status 2 is a refused command line, as against the 1 expected below from a run that
        // fails on the way.
        EXPECT_EQ(r.status, 2) << c.says << ": " << r.errors;
        EXPECT_NE(r.errors.find(c.says), std::string::npos) << r.errors;
    }
}

TEST_F(CaptureStripesRun, APartThatDiesStopsTheVideoAndIsNamed)
{
    // Long enough for the part to be killed while drawing: 40 s of show.
    const std::string out = dir + "/v.mp4";
    std::vector<std::string> args = {kProgram, "video", "--jobs", "2",  "--out",  out,       "--fps",  "30",
                                     "--from", "10",    "--to",   "50", "--size", "320x180", "--data", kData};
    pid_t killed = -1;
    // The run in a thread of its own; this one kills part 2 once it draws.
    ProgramRun r;
    // The thread writes r and reads args by reference, so both are declared before it and r is
    // left alone here until the join.
    std::thread run([&] { r = runProgram(args); });
    // Looks every 100 ms, 600 times at most, so the search gives up after about a minute if part 2
    // never draws.
    for (int i = 0; i < 600 && killed < 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // The entries of /proc whose names are numbers are processes, the number being the process
        // id.
        for (const std::string& entry : listDirectory("/proc")) {
            if (entry.empty() || entry[0] < '0' || entry[0] > '9')
                continue;
            // Arguments in cmdline are separated by NUL bytes, hence the '\0' appended as a
            // character between the option and its value. The data path and the size must match
            // too, so that another capture's part 2 is not taken for this one.
            const std::string cmdline = readFile("/proc/" + entry + "/cmdline");
            // Part 2, once it has handed on a few frames (230400 bytes each).
            if (cmdline.find(std::string("--stripe") + '\0' + "2/2") == std::string::npos ||
                cmdline.find(kData) == std::string::npos || cmdline.find("320x180") == std::string::npos)
                continue;
            // wchar counts the bytes a process has passed to write calls. Past 3 * 230400 = 691200
            // the part has output more than three frames' worth and is in the middle of its work.
            const std::string io = readFile("/proc/" + entry + "/io");
            const std::size_t w = io.find("wchar:");
            if (w != std::string::npos && std::stoll(io.substr(w + 6)) > 3 * 230400) {
                killed = static_cast<pid_t>(std::stol(entry));
                ::kill(killed, SIGKILL);
            }
        }
    }
    // Join before the first ASSERT: a failing ASSERT returns from the test, and destroying a
    // thread that is still joinable terminates the program. After it r is complete.
    run.join();
    ASSERT_GT(killed, 0) << "part 2 never drew: " << r.errors;
    EXPECT_EQ(r.status, 1) << r.errors;
    // 137 is 128 + 9, the shell's way of writing death by signal 9, SIGKILL.
    EXPECT_NE(r.errors.find("part 2/2 failed (exit status 137)"), std::string::npos) << r.errors;
    EXPECT_EQ(listDirectory(dir), std::vector<std::string>{}) << "the parts or the video were left behind";
}

} // namespace
