// m3917-capture ended from outside and let down by its encoder: SIGTERM,
// SIGINT and SIGHUP while the encoder has stopped reading its frames (a fake
// ffmpeg on PATH that only sleeps), the capture itself killed with SIGKILL,
// an encoder that exits 0 having written nothing, a signal during start-up,
// and the capture started with its standard descriptors closed.
//
// What must hold: the capture ends within seconds with 128 + the signal,
// leaves neither the target nor its hidden temporary file behind, and no
// encoder outlives it; a video is only reported written when the encoder
// wrote one; a closed standard error never stops a frame being written.
#include "child_process.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

const std::string kCapture = M3917_CAPTURE_PROGRAM;
const std::string kDataPak = M3917_DATA_PAK;

void sleepFor(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

std::vector<std::string> entries(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        ::closedir(d);
    }
    return names;
}

// Whether a process whose pid is written in `pidFile` is still there.
// Whether process `pid` catches `signal` yet (its handler is installed), as
// the kernel reports it in the "SigCgt:" mask of /proc/PID/status. A signal
// sent before that would end it by the default action, which is no test of
// what the program does with it.
bool catchesSignal(pid_t pid, int signal)
{
    const std::string status = readWholeFile("/proc/" + std::to_string(pid) + "/status");
    const std::size_t at = status.find("SigCgt:");
    if (at == std::string::npos)
        return false;
    const unsigned long long mask = std::strtoull(status.c_str() + at + 7, nullptr, 16);
    return (mask >> (signal - 1)) & 1u;
}

bool stillRunning(const std::string& pidFile)
{
    const std::string text = readWholeFile(pidFile);
    if (text.empty())
        return false;
    return ::kill(std::stoi(text), 0) == 0;
}

class CaptureSignals : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs an X display (run under xvfb-run)";
        dir = makeScratchDir("capture-signals");
        ASSERT_FALSE(dir.empty());
        out = dir + "/out";
        bin = dir + "/bin";
        ASSERT_EQ(::mkdir(out.c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(bin.c_str(), 0755), 0);
    }

    // An "ffmpeg" on PATH running `body` (a POSIX shell script), its pid
    // written to bin/encoder.pid first.
    void fakeEncoder(const std::string& body)
    {
        const std::string path = bin + "/ffmpeg";
        ASSERT_TRUE(writeWholeFile(path, "#!/bin/sh\necho $$ > '" + bin + "/encoder.pid'\n" + body + "\n"));
        ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
    }

    std::vector<std::string> environment() const
    {
        const char* path = std::getenv("PATH");
        return {"PATH=" + bin + ":" + (path != nullptr ? path : "/usr/bin:/bin"), "XDG_STATE_HOME=" + dir + "/state"};
    }

    std::vector<std::string> video(const std::string& to) const
    {
        return {kCapture, "video",  "--data", kDataPak, "--size", "160x90", "--fps",
                "30",     "--from", "0",      "--to",   to,       "--out",  out + "/v.mp4"};
    }

    std::string dir;
    std::string out;
    std::string bin;
};

// The encoder takes nothing: the frames pipe fills and the capture's main
// thread waits for a buffer. Each signal still ends it at once.
TEST_F(CaptureSignals, EachSignalEndsACaptureWhoseEncoderIsStuck)
{
    fakeEncoder("exec sleep 1000");
    for (const auto& [signal, status] : {std::pair{SIGTERM, 143}, std::pair{SIGINT, 130}, std::pair{SIGHUP, 129}}) {
        SCOPED_TRACE(strsignal(signal));
        ::unlink((bin + "/encoder.pid").c_str());
        Child capture;
        ASSERT_TRUE(capture.start(video("60"), environment(), dir));
        // Until the encoder runs, and a little more so that its pipe fills.
        for (double waited = 0; waited < 60 && !pathExists(bin + "/encoder.pid"); waited += 0.1)
            sleepFor(0.1);
        ASSERT_TRUE(pathExists(bin + "/encoder.pid")) << capture.errorsSoFar();
        sleepFor(2.0);
        ASSERT_TRUE(capture.running()) << capture.errorsSoFar();
        const double sentAt = monotonicSeconds();
        ASSERT_EQ(::kill(capture.pid(), signal), 0);
        const ChildResult run = capture.wait(30.0);
        EXPECT_LT(monotonicSeconds() - sentAt, 10.0) << run.describe();
        EXPECT_TRUE(run.exitedWith(status)) << run.describe();
        EXPECT_NE(run.errors.find("interrupted; " + out + "/v.mp4 was not written"), std::string::npos)
            << run.describe();
        EXPECT_EQ(entries(out), std::vector<std::string>{}) << "no video, no temporary file";
        EXPECT_FALSE(stillRunning(bin + "/encoder.pid")) << "the encoder outlived the capture";
    }
}

TEST_F(CaptureSignals, TheEncoderDiesWithAKilledCapture)
{
    fakeEncoder("exec sleep 1000");
    Child capture;
    ASSERT_TRUE(capture.start(video("60"), environment(), dir));
    for (double waited = 0; waited < 60 && !pathExists(bin + "/encoder.pid"); waited += 0.1)
        sleepFor(0.1);
    ASSERT_TRUE(pathExists(bin + "/encoder.pid")) << capture.errorsSoFar();
    ASSERT_EQ(::kill(capture.pid(), SIGKILL), 0);
    capture.wait(10.0);
    bool gone = false;
    for (double waited = 0; waited < 5 && !gone; waited += 0.1) {
        gone = !stillRunning(bin + "/encoder.pid");
        sleepFor(0.1);
    }
    EXPECT_TRUE(gone) << "the encoder was left running as an orphan";
}

TEST_F(CaptureSignals, AnEncoderThatWritesNothingIsAFailure)
{
    fakeEncoder("cat > /dev/null\nexit 0");
    const ChildResult run = runChild(video("0.5"), 120.0, environment(), dir);
    EXPECT_TRUE(run.exitedWith(1)) << run.describe();
    EXPECT_NE(run.errors.find("ffmpeg ended without writing the video; " + out + "/v.mp4 was not written"),
              std::string::npos)
        << run.describe();
    EXPECT_EQ(run.errors.find("wrote "), std::string::npos) << run.describe();
    EXPECT_EQ(entries(out), std::vector<std::string>{});
}

TEST_F(CaptureSignals, ASignalDuringStartUpEndsItAtOnce)
{
    Child capture;
    ASSERT_TRUE(capture.start({kCapture, "frames", "--data", kDataPak, "--size", "160x90", "--out", out + "/f"},
                              environment(), dir));
    // As soon as it can act on the signal: still early in its start-up.
    for (double waited = 0; waited < 10.0 && !catchesSignal(capture.pid(), SIGTERM); waited += 0.001)
        sleepFor(0.001);
    ASSERT_TRUE(catchesSignal(capture.pid(), SIGTERM)) << "the capture never set up its signal handling";
    ASSERT_EQ(::kill(capture.pid(), SIGTERM), 0);
    const ChildResult run = capture.wait(10.0);
    EXPECT_TRUE(run.exitedWith(143)) << run.describe();
    EXPECT_LT(run.seconds, 5.0) << run.describe();
}

// With standard error (or all three) closed, the next file opened or the X
// connection would take descriptor 2 and the log's text would go into it.
TEST_F(CaptureSignals, ClosedStandardDescriptorsDoNotStopAFrame)
{
    for (const char* closing : {"2>&-", "<&- >&- 2>&-"}) {
        SCOPED_TRACE(closing);
        const std::string png = out + "/frame.png";
        ::unlink(png.c_str());
        const std::string script =
            "exec \"$0\" frame --data \"$1\" --size 160x90 --at 30 --out \"$2\" " + std::string(closing);
        const ChildResult run = runChild({"/bin/sh", "-c", script, kCapture, kDataPak, png}, 60.0, environment(), dir);
        EXPECT_TRUE(run.exitedWith(0)) << run.describe();
        struct stat st {};
        EXPECT_EQ(::stat(png.c_str(), &st), 0);
        EXPECT_GT(st.st_size, 100);
    }
}

} // namespace
