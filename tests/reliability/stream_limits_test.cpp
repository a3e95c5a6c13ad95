// Both programs where their streams and their resources give out: standard
// output and error into a pipe whose reader has gone (`2>&1 | head -c 50`),
// an address-space limit (`ulimit -v`) from too small to just enough, and a
// huge bad option value.
//
// What must hold: a write to the closed pipe is dropped and the work goes on
// (the PNG is written, the show plays until asked to stop); running out of
// memory or threads ends the program with status 1 and one line saying so,
// never a signal or std::terminate's abort; a bad value is quoted short.
#include "child_process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string kShow = M3917_PROGRAM;
const std::string kCapture = M3917_CAPTURE_PROGRAM;
const std::string kDataPak = M3917_DATA_PAK;

void sleepFor(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

std::vector<std::string> privateEnvironment(const std::string& dir)
{
    return {"XDG_STATE_HOME=" + dir + "/state", "XDG_CONFIG_HOME=" + dir + "/config", "SDL_AUDIODRIVER=dummy"};
}

std::vector<std::string> showArgs()
{
    return {kShow, "--play", "--windowed", "--data", kDataPak};
}

// The end of a program run with standard output and error on a pipe whose
// read end is closed before it starts. `stopAfter` > 0: SIGTERM (to its
// group) once it has run that long, then up to `limit` more to end.
struct PipeRun {
    bool started = false;
    bool runningAtStop = false; // still there when the stop was sent
    int status = 0;             // waitpid's
    bool ended = false;
};

PipeRun runIntoClosedPipe(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                          double stopAfter, double limit)
{
    PipeRun run;
    int fds[2];
    if (::pipe(fds) != 0)
        return run;
    std::vector<std::string> env = environmentWith(environment);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (std::string& a : args)
        argp.push_back(a.data());
    argp.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid < 0)
        return run;
    if (pid == 0) {
        ::setpgid(0, 0);
        const int devnull = ::open("/dev/null", O_RDONLY);
        ::dup2(devnull, 0);
        ::dup2(fds[1], 1);
        ::dup2(fds[1], 2);
        ::close(fds[0]);
        ::close(fds[1]);
        ::execve(argp[0], argp.data(), envp.data());
        ::_exit(127);
    }
    ::setpgid(pid, pid);
    // The reader goes away before the program writes anything.
    ::close(fds[0]);
    ::close(fds[1]);
    run.started = true;

    const auto waitUpTo = [&](double seconds) {
        for (double waited = 0; waited < seconds; waited += 0.05) {
            if (::waitpid(pid, &run.status, WNOHANG) == pid)
                return true;
            sleepFor(0.05);
        }
        return false;
    };
    if (stopAfter > 0) {
        run.ended = waitUpTo(stopAfter);
        if (!run.ended) {
            run.runningAtStop = true;
            ::kill(-pid, SIGTERM);
        }
    }
    if (!run.ended)
        run.ended = waitUpTo(limit);
    if (!run.ended) {
        ::kill(-pid, SIGKILL);
        ::waitpid(pid, &run.status, 0);
    }
    ::kill(-pid, SIGKILL); // helpers left in its group
    return run;
}

std::string describe(const PipeRun& run)
{
    if (!run.started)
        return "not started";
    if (!run.ended)
        return "did not end in time";
    if (WIFSIGNALED(run.status))
        return "ended by signal " + std::to_string(WTERMSIG(run.status));
    return "exited with " + std::to_string(WEXITSTATUS(run.status));
}

class StreamLimits : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs an X display (run under xvfb-run)";
        dir = makeScratchDir("stream-limits");
        ASSERT_FALSE(dir.empty());
    }
    std::string dir;
};

TEST_F(StreamLimits, ACaptureWhoseReaderHasGoneStillWritesItsFrame)
{
    const std::string png = dir + "/frame.png";
    const PipeRun run =
        runIntoClosedPipe({kCapture, "frame", "--at", "30", "--size", "320x180", "--data", kDataPak, "--out", png},
                          privateEnvironment(dir), 0, 120);
    ASSERT_TRUE(run.ended) << describe(run);
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << describe(run);
    EXPECT_TRUE(pathExists(png)) << "no PNG: " << describe(run);
}

TEST_F(StreamLimits, AShowWhoseReaderHasGonePlaysOnUntilAskedToStop)
{
    const PipeRun run = runIntoClosedPipe(showArgs(), privateEnvironment(dir), 8, 60);
    EXPECT_TRUE(run.runningAtStop) << "the show ended on its own: " << describe(run);
    ASSERT_TRUE(run.ended) << describe(run);
    EXPECT_FALSE(WIFSIGNALED(run.status)) << describe(run);
}

// Under `ulimit -v` (set by prlimit in the child before the program starts):
// the program either does its work or ends with status 1 and one line of
// its own at the end, never by a signal or std::terminate.
struct LimitCase {
    const char* program; // "show" or "capture"
    long kilobytes;
};

void PrintTo(const LimitCase& c, std::ostream* os)
{
    *os << c.program << " under " << c.kilobytes << " kB";
}

class AddressSpaceLimit : public ::testing::TestWithParam<LimitCase> {
protected:
    void SetUp() override
    {
#if defined(__SANITIZE_ADDRESS__)
        GTEST_SKIP() << "AddressSanitizer reserves far more address space than any of these limits";
#endif
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs an X display (run under xvfb-run)";
        prlimit = findInPath("prlimit");
        if (prlimit.empty())
            GTEST_SKIP() << "needs prlimit (util-linux)";
        dir = makeScratchDir("address-space");
        ASSERT_FALSE(dir.empty());
    }
    std::string prlimit;
    std::string dir;
};

TEST_P(AddressSpaceLimit, RunsOrEndsWithOneLineAndStatusOne)
{
    const LimitCase& c = GetParam();
    const bool show = std::string(c.program) == "show";
    std::vector<std::string> argv = {prlimit, "--as=" + std::to_string(c.kilobytes * 1024), "--"};
    if (show) {
        const std::vector<std::string> args = showArgs();
        argv.insert(argv.end(), args.begin(), args.end());
    } else {
        argv.insert(argv.end(), {kCapture, "frames", "--from", "10", "--to", "10.25", "--size", "640x360", "--data",
                                 kDataPak, "--out", dir});
    }
    Child child;
    ASSERT_TRUE(child.start(argv, privateEnvironment(dir)));
    // A show that has the memory plays on: it is asked to stop after a while.
    for (double waited = 0; waited < 15.0 && child.running(); waited += 0.1)
        sleepFor(0.1);
    const bool stillPlaying = child.running();
    if (stillPlaying)
        child.stop(30.0);
    const ChildResult r = child.wait(60.0);
    ASSERT_TRUE(r.started);
    EXPECT_FALSE(r.timedOut) << r.describe();
    EXPECT_EQ(r.signal, 0) << r.describe() << "\n" << r.errors;
    EXPECT_EQ(r.errors.find("terminate called"), std::string::npos) << r.errors;
    EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 1 || stillPlaying) << r.describe() << "\n" << r.errors;
    if (r.exitCode == 1 && !stillPlaying) {
        // Said, and once: not by every thread that ran out.
        int mentions = 0;
        std::size_t start = 0;
        while (start < r.errors.size()) {
            const std::size_t end = std::min(r.errors.find('\n', start), r.errors.size());
            const std::string line = r.errors.substr(start, end - start);
            if (line.find("out of memory") != std::string::npos || line.find("ran out") != std::string::npos)
                ++mentions;
            start = end + 1;
        }
        EXPECT_FALSE(r.errors.empty()) << "status 1 without a word";
        EXPECT_LE(mentions, 1) << r.errors;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AddressSpaceLimit,
                         ::testing::Values(LimitCase{"show", 1500000}, LimitCase{"show", 2000000},
                                           LimitCase{"show", 2500000}, LimitCase{"show", 3000000},
                                           LimitCase{"capture", 1500000}, LimitCase{"capture", 2000000},
                                           LimitCase{"capture", 2500000}, LimitCase{"capture", 3000000}),
                         [](const ::testing::TestParamInfo<LimitCase>& info) {
                             return std::string(info.param.program) + "_" + std::to_string(info.param.kilobytes);
                         });

// A huge bad value is quoted short on standard error; no display needed.
struct BadValueCase {
    const char* name;
    std::vector<std::string> argv;
};

void PrintTo(const BadValueCase& c, std::ostream* os)
{
    *os << c.name;
}

class BadValueEcho : public ::testing::TestWithParam<BadValueCase> {};

TEST_P(BadValueEcho, IsQuotedShortAndEscaped)
{
    const BadValueCase& c = GetParam();
    const ChildResult r = runChild(c.argv, 30.0);
    EXPECT_TRUE(r.exitedWith(2)) << r.describe();
    // The reason and the usage, a few kB; the value itself is 120 kB.
    EXPECT_LT(r.errors.size(), 16384u) << "the value was echoed whole";
    EXPECT_NE(r.errors.find("...\""), std::string::npos) << r.errors.substr(0, 300);
    EXPECT_EQ(r.errors.find('\x1b'), std::string::npos) << "a raw escape reached the terminal";
}

const std::string kHugeSize = std::string(120000, '1') + "x" + std::string(10, '1');
const std::string kHostileAspect = "\x1b]0;owned\x07" + std::string(200, 'x');

INSTANTIATE_TEST_SUITE_P(
    Cases, BadValueEcho,
    ::testing::Values(BadValueCase{"ShowSize", {kShow, "--size", kHugeSize}},
                      BadValueCase{"ShowAspect", {kShow, "--aspect", kHostileAspect}},
                      BadValueCase{"ShowOption", {kShow, "--" + kHugeSize}},
                      BadValueCase{"CaptureSize",
                                   {kCapture, "frame", "--at", "1", "--out", "x.png", "--size", kHugeSize}},
                      BadValueCase{"CaptureAspect", {kCapture, "sheet", "--out", "x.png", "--aspect", kHostileAspect}},
                      BadValueCase{"CaptureCommand", {kCapture, kHugeSize}}),
    [](const ::testing::TestParamInfo<BadValueCase>& info) { return std::string(info.param.name); });

} // namespace
