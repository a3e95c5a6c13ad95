// The live m3917's photosensitivity warning, from outside: with a warm
// shader cache the warm-up is over in well under the warning's two seconds,
// so the start waits on the warning; Esc, a closed window or SIGTERM during
// that wait ends the program before the show begins, with the request's
// status, as during the warm-up. Each test starts its own Xvfb.
#include "child_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string kProgram = M3917_PROGRAM;
const std::string kDataPak = M3917_DATA_PAK;
const std::string kWindowTool = M3917_X_WINDOW_TOOL;
const char* const kHoldLine = "the photosensitivity warning stays up";
const char* const kShowBegan = "lrkPlaySong(): ";

void sleepFor(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

struct EndCase {
    const char* name;
    const char* how; // "Escape", "close", "SIGTERM"
    int status;
};

void PrintTo(const EndCase& c, std::ostream* out)
{
    *out << c.name;
}

class StartupWarningEnd : public ::testing::TestWithParam<EndCase> {
protected:
    void SetUp() override
    {
        const std::string xvfb = findInPath("Xvfb");
        xdotool_ = findInPath("xdotool");
        if (xvfb.empty() || xdotool_.empty())
            GTEST_SKIP() << "needs Xvfb and xdotool (scripts/install-deps.sh installs them)";
        dir_ = makeScratchDir("startup-warning");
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
        server_.stop();
    }

    std::vector<std::string> environment() const
    {
        // The program keeps the driver's cache and its stamp under
        // XDG_CACHE_HOME: a scratch one, cold at the first run.
        return {"DISPLAY=" + display_, "XDG_STATE_HOME=" + dir_ + "/state", "XDG_CONFIG_HOME=" + dir_ + "/config",
                "XDG_CACHE_HOME=" + dir_ + "/cache", "SDL_AUDIODRIVER=dummy"};
    }

    ChildResult tool(const std::vector<std::string>& argv) const { return runChild(argv, 20.0, environment()); }

    // Plays in `child` without the dialog, in a window, and waits up to a
    // minute for one of `lines` in its log; returns the first found, empty
    // for none.
    std::string startShowUntil(Child& child, const std::vector<std::string>& lines)
    {
        if (!child.start({kProgram, "--play", "--windowed", "--size", "640x480", "--data", kDataPak}, environment(),
                         dir_))
            return {};
        for (double from = monotonicSeconds(); monotonicSeconds() - from < 60.0 && child.running();) {
            const std::string log = child.errorsSoFar();
            for (const std::string& line : lines)
                if (log.find(line) != std::string::npos)
                    return line;
            sleepFor(0.02);
        }
        return {};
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
};

TEST_P(StartupWarningEnd, EndsTheProgramWhileTheWarningHoldsTheStart)
{
    const EndCase& c = GetParam();
    // A first run up to the show fills the driver's cache, so the second's
    // warm-up takes a fraction of the warning's time.
    {
        Child filling;
        ASSERT_EQ(startShowUntil(filling, {kShowBegan}), kShowBegan) << filling.errorsSoFar();
        filling.stop();
    }

    const std::string first = startShowUntil(show_, {kHoldLine, kShowBegan});
    ASSERT_EQ(first, kHoldLine) << "the show began without the warning holding it:\n" << show_.errorsSoFar();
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
    const ChildResult run = show_.wait(30.0);
    std::printf("[ figure   ] from the request to the program's end: %.2f s\n", monotonicSeconds() - askedAt);
    EXPECT_TRUE(run.exitedWith(c.status)) << run.describe();
    EXPECT_EQ(run.errors.find(kShowBegan), std::string::npos) << "the show began after the request:\n" << run.errors;
}

INSTANTIATE_TEST_SUITE_P(Requests, StartupWarningEnd,
                         ::testing::Values(EndCase{"Esc", "Escape", 0}, EndCase{"Close", "close", 0},
                                           EndCase{"Term", "SIGTERM", 143}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
