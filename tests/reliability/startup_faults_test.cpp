// The programs' start-up, from outside, where the GL driver's shader cache
// and its helpers let it down: m3917-capture with its cache on a full file
// system (a 64 kB tmpfs, when this process may mount one) renders its frame
// with the cache switched off instead of dying inside the driver; the live
// m3917 (a copy, with a helper beside it that stops itself at once) does not
// wait for that helper past its time, and Esc, a closed window or SIGTERM
// during the warm-up (its cache empty: seconds of compiling) ends it before
// the show begins. Each test starts its own Xvfb.
#include "child_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kProgram = M3917_PROGRAM;
const std::string kCapture = M3917_CAPTURE_PROGRAM;
const std::string kDataPak = M3917_DATA_PAK;
const std::string kWindowTool = M3917_X_WINDOW_TOOL;

void sleepFor(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

void figure(const char* what, double seconds)
{
    std::printf("[ figure   ] %s: %.2f s\n", what, seconds);
}

class Startup : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string xvfb = findInPath("Xvfb");
        xdotool_ = findInPath("xdotool");
        if (xvfb.empty() || xdotool_.empty())
            GTEST_SKIP() << "needs Xvfb and xdotool (scripts/install-deps.sh installs them)";
        dir_ = makeScratchDir("startup");
        ASSERT_FALSE(dir_.empty());
        ASSERT_TRUE(server_.start({xvfb, "-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp"}));
        for (double t = 0; t < 30.0 && display_.empty(); t += 0.1) {
            const std::string out = server_.outputSoFar();
            if (out.find('\n') != std::string::npos)
                display_ = ":" + out.substr(0, out.find('\n'));
            else
                sleepFor(0.1);
        }
        ASSERT_FALSE(display_.empty()) << "Xvfb did not start: " << server_.errorsSoFar();
    }
    void TearDown() override
    {
        show_.stop();
        if (mounted_)
            ::umount2((dir_ + "/small").c_str(), MNT_DETACH);
        server_.stop();
    }

    std::vector<std::string> environment(const std::vector<std::string>& extra) const
    {
        std::vector<std::string> env = {"DISPLAY=" + display_, "XDG_STATE_HOME=" + dir_ + "/state",
                                        "XDG_CONFIG_HOME=" + dir_ + "/config", "SDL_AUDIODRIVER=dummy",
                                        "MESA_SHADER_CACHE_DIR=" + dir_ + "/cache"};
        env.insert(env.end(), extra.begin(), extra.end());
        return env;
    }

    ChildResult tool(const std::vector<std::string>& argv) const { return runChild(argv, 20.0, environment({})); }

    // The live program, copied beside a helper that stops itself as soon as
    // it starts (as one stopped by SIGSTOP, or starved): the program finds
    // its helper beside itself.
    std::string programWithStuckHelper() const
    {
        const std::string bin = dir_ + "/bin";
        fs::create_directories(bin);
        fs::copy_file(kProgram, bin + "/m3917");
        EXPECT_TRUE(writeWholeFile(bin + "/m3917-warm-cache", "#!/bin/sh\nkill -STOP $$\n"));
        ::chmod((bin + "/m3917-warm-cache").c_str(), 0755);
        return bin + "/m3917";
    }

    // Plays without the dialog, in a window, and waits for the warm-up to
    // begin (the programs are made just before it).
    void startShow(const std::string& program, const std::vector<std::string>& extraEnvironment)
    {
        ASSERT_TRUE(show_.start({program, "--play", "--windowed", "--size", "640x480", "--data", kDataPak},
                                environment(extraEnvironment), dir_));
        bool warming = false;
        for (double t = 0; t < 60.0 && !warming && show_.running(); t += 0.02) {
            warming = show_.errorsSoFar().find("ShaderManager instance created") != std::string::npos;
            if (!warming)
                sleepFor(0.02);
        }
        ASSERT_TRUE(warming) << show_.errorsSoFar();
        ASSERT_TRUE(show_.running());
    }

    // The show's window, by its title.
    std::string showWindow() const
    {
        std::istringstream in(tool({kWindowTool, "list"}).output);
        for (std::string line; std::getline(in, line);) {
            std::istringstream fields(line);
            std::string id, size, name;
            fields >> id >> size;
            std::getline(fields >> std::ws, name);
            if (name == "M3917")
                return id;
        }
        return {};
    }

    std::string xdotool_;
    std::string dir_;
    std::string display_;
    Child server_;
    Child show_;
    bool mounted_ = false;
};

TEST_F(Startup, TheCaptureRendersWithItsCacheOnAFullFileSystem)
{
    const std::string small = dir_ + "/small";
    fs::create_directories(small);
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "this process may not mount a tmpfs, so a full file system cannot be made here";
    mounted_ = true;
    writeWholeFile(small + "/fill", std::string(64 * 1024, 'x'));
    const ChildResult run = runChild({kCapture, "frame", "--at", "5", "--size", "160x90", "--out", "x.png"}, 120.0,
                                     environment({"MESA_SHADER_CACHE_DIR=" + small}), dir_);
    EXPECT_TRUE(run.exitedWith(0)) << run.describe();
    EXPECT_NE(run.errors.find("shader cache cannot be written in " + small), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("switched off for this run"), std::string::npos) << run.errors;
    EXPECT_TRUE(pathExists(dir_ + "/x.png"));
}

// A helper that never finishes holds the start only a few seconds past the
// time its share takes; the show then plays (and Esc ends it).
TEST_F(Startup, AStuckHelperDoesNotHoldTheShow)
{
    ASSERT_NO_FATAL_FAILURE(startShow(programWithStuckHelper(), {"M3917_WARM_HELPERS=1"}));
    const double from = monotonicSeconds();
    bool playing = false;
    while (!playing && show_.running() && monotonicSeconds() - from < 90.0) {
        playing = show_.errorsSoFar().find("lrkPlaySong(): ") != std::string::npos;
        sleepFor(0.1);
    }
    figure("from the warm-up's start to the show's", monotonicSeconds() - from);
    EXPECT_TRUE(playing) << "the show did not begin within 90 s:\n" << show_.errorsSoFar();
}

// What asks the program to end during the warm-up, with the helper stuck
// or with none at all (a cold cache): the program ends before the show
// begins, with the request's status.
struct EndCase {
    const char* name;
    const char* how; // "Escape", "close", "SIGTERM"
    bool stuckHelper;
    int status;
};

void PrintTo(const EndCase& c, std::ostream* out)
{
    *out << c.name;
}

class StartupEnd : public Startup, public ::testing::WithParamInterface<EndCase> {};

TEST_P(StartupEnd, EndsTheProgramBeforeTheShowBegins)
{
    const EndCase& c = GetParam();
    const std::string program = c.stuckHelper ? programWithStuckHelper() : kProgram;
    ASSERT_NO_FATAL_FAILURE(startShow(program, {c.stuckHelper ? "M3917_WARM_HELPERS=1" : "M3917_WARM_HELPERS=0"}));
    const std::string window = showWindow();
    ASSERT_FALSE(window.empty()) << "no show window";
    const std::string how = c.how;
    const double askedAt = monotonicSeconds();
    if (how == "Escape") {
        tool({xdotool_, "windowfocus", window});
        ASSERT_TRUE(tool({xdotool_, "keydown", "Escape", "sleep", "0.1", "keyup", "Escape"}).exitedWith(0));
    } else if (how == "close") {
        ASSERT_TRUE(tool({kWindowTool, "close", window}).exitedWith(0));
    } else {
        ASSERT_EQ(::kill(show_.pid(), SIGTERM), 0);
    }
    const ChildResult run = show_.wait(150.0);
    figure("from the request to the program's end", monotonicSeconds() - askedAt);
    EXPECT_TRUE(run.exitedWith(c.status)) << run.describe();
    EXPECT_EQ(run.errors.find("lrkPlaySong(): "), std::string::npos) << "the show began after the request:\n"
                                                                     << run.errors;
}

INSTANTIATE_TEST_SUITE_P(Requests, StartupEnd,
                         ::testing::Values(EndCase{"EscWithAStuckHelper", "Escape", true, 0},
                                           EndCase{"CloseWithAStuckHelper", "close", true, 0},
                                           EndCase{"TermWithAStuckHelper", "SIGTERM", true, 143},
                                           EndCase{"EscWithAColdCache", "Escape", false, 0},
                                           EndCase{"CloseWithAColdCache", "close", false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
