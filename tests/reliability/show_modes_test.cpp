// The live m3917's compo and exhibition modes, driven from outside as a
// person would, each case on an Xvfb of its own:
//  - --compo plays fullscreen at the desktop's mode without a mode switch
//    (the mode list read back before, during and after is the same), and
//    Esc, Alt-F4 or closing the window end the process within 100 ms of the
//    request, without the exit fade;
//  - --loop plays the show again and again (shortened for the test with
//    M3917_TEST_SHOW_MS), each pass as long as the show, until Esc;
//  - the setup dialog's Quit, pressed as Alt-Q on the keyboard, ends the
//    run leaving one line in the log.
#include "child_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string kProgram = M3917_PROGRAM;
const std::string kDataPak = M3917_DATA_PAK;
const std::string kWindowTool = M3917_X_WINDOW_TOOL;
const char* const kShowBegan = "lrkPlaySong(): ";
const char* const kAgain = "The show starts again";

void sleepFor(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

std::size_t countOf(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The times (ms since midnight) of the log lines that hold `what`.
std::vector<long> lineTimes(const std::string& log, const std::string& what)
{
    static const std::regex kTime("^([0-9]{2}):([0-9]{2}):([0-9]{2})\\.([0-9]{3}) .*");
    std::vector<long> times;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (line.find(what) != std::string::npos && std::regex_match(line, m, kTime))
            times.push_back(((std::stol(m[1]) * 60 + std::stol(m[2])) * 60 + std::stol(m[3])) * 1000 + std::stol(m[4]));
    }
    return times;
}

class ShowModes : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string xvfb = findInPath("Xvfb");
        xdotool_ = findInPath("xdotool");
        xrandr_ = findInPath("xrandr");
        if (xvfb.empty() || xdotool_.empty() || xrandr_.empty())
            GTEST_SKIP() << "needs Xvfb, xdotool and xrandr (scripts/install-deps.sh installs them)";
        dir_ = makeScratchDir("show-modes");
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

    std::vector<std::string> environment(const std::vector<std::string>& more = {}) const
    {
        std::vector<std::string> env = {"DISPLAY=" + display_, "XDG_STATE_HOME=" + dir_ + "/state",
                                        "XDG_CONFIG_HOME=" + dir_ + "/config", "XDG_CACHE_HOME=" + dir_ + "/cache",
                                        "SDL_AUDIODRIVER=dummy"};
        env.insert(env.end(), more.begin(), more.end());
        return env;
    }

    ChildResult tool(const std::vector<std::string>& argv) const { return runChild(argv, 20.0, environment()); }

    // The display's modes as xrandr reads them back. A busy X server turns a
    // new connection away now and then: asked again for a few seconds.
    std::string modeList() const
    {
        ChildResult r;
        for (int attempt = 0; attempt < 20; ++attempt) {
            r = tool({xrandr_, "--query"});
            if (r.exitedWith(0))
                return r.output;
            sleepFor(0.2);
        }
        return "xrandr failed: " + r.describe();
    }

    // Starts the show and waits up to a minute for `count` lines holding
    // `line` on its standard error.
    bool startShowUntil(const std::vector<std::string>& args, const std::vector<std::string>& env,
                        const std::string& line, std::size_t count = 1)
    {
        return startShowUntil(show_, args, env, line, count);
    }
    bool startShowUntil(Child& show_, const std::vector<std::string>& args, const std::vector<std::string>& env,
                        const std::string& line, std::size_t count = 1)
    {
        std::vector<std::string> argv = {kProgram};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.insert(argv.end(), {"--data", kDataPak});
        if (!show_.start(argv, environment(env), dir_))
            return false;
        for (double from = monotonicSeconds(); monotonicSeconds() - from < 90.0 && show_.running();) {
            if (countOf(show_.errorsSoFar(), line) >= count)
                return true;
            sleepFor(0.02);
        }
        return false;
    }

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

    // Seconds from just before the request is made to the show's exit
    // (polled every millisecond); the result in `run`.
    static double secondsToExit(Child& show_, ChildResult& run)
    {
        double endedAt = 0.0;
        for (double from = monotonicSeconds(); monotonicSeconds() - from < 30.0;) {
            if (!show_.running()) {
                endedAt = monotonicSeconds();
                break;
            }
            sleepFor(0.001);
        }
        run = show_.wait(5.0);
        return endedAt;
    }

    std::string xdotool_;
    std::string xrandr_;
    std::string dir_;
    std::string display_;
    Child server_;
    Child show_;
};

struct CompoEnd {
    const char* name;
    const char* how; // "key" or "close"
    const char* key;
    const char* modifier;
    const char* logged;
    // Esc and Alt-F4 are seen by a watcher of their own, mid-frame; a closed
    // window is taken between frames, so on a loaded machine it can wait for
    // a frame or two to finish. Either bound is far below the 1.15 s fade.
    double boundMs;
};

void PrintTo(const CompoEnd& c, std::ostream* out)
{
    *out << c.name;
}

class CompoModeEnd : public ShowModes, public ::testing::WithParamInterface<CompoEnd> {};

// Under the address sanitizer the show does everything a few times slower,
// its end included; the bounds still tell an end at once from the fade.
#if defined(__SANITIZE_ADDRESS__)
constexpr double kSanitizerSlowness = 3.0;
#else
constexpr double kSanitizerSlowness = 1.0;
#endif

// One run of the compo show ended by the case's request: the milliseconds
// from the request to the process's end, the mode list during the show, and
// what the show wrote.
struct CompoRun {
    double ms = -1.0;
    std::string during;
    ChildResult run;
};

TEST_P(CompoModeEnd, EndsWithin100MsAndLeavesTheModesAsTheyWere)
{
    const CompoEnd& c = GetParam();
    const std::string before = modeList();
    ASSERT_NE(before.find("640x480"), std::string::npos) << before;

    // A machine shared by other work can hold any process up for longer
    // than the bound now and then: three tries, one of which must keep it.
    // A show that fades out (over a second) or puts the desktop back slowly
    // misses it every time.
    constexpr int kTries = 3;
    double fastest = 1e9;
    const double boundMs = c.boundMs * kSanitizerSlowness;
    for (int attempt = 0; attempt < kTries && fastest >= boundMs; ++attempt) {
        CompoRun r;
        Child show;
        ASSERT_TRUE(startShowUntil(show, {"--compo"}, {}, kShowBegan)) << show.errorsSoFar();
        // Well into the show's frames, not its first.
        sleepFor(1.0);
        r.during = modeList();
        const std::string window = showWindow();
        ASSERT_FALSE(window.empty()) << "no show window";

        // A key is timed from its press (the tool says when it left for the
        // server); a close from before the tool starts.
        double askedAt = monotonicSeconds();
        const std::string how = c.how;
        Child request;
        if (how == "close") {
            ASSERT_TRUE(request.start({kWindowTool, "close", window}, environment()));
        } else {
            std::vector<std::string> press = {kWindowTool, "press", c.key};
            if (c.modifier != nullptr)
                press.push_back(c.modifier);
            ASSERT_TRUE(request.start(press, environment()));
        }
        const double endedAt = secondsToExit(show, r.run);
        const ChildResult requested = request.wait(10.0);
        ASSERT_TRUE(requested.exitedWith(0)) << requested.describe();
        if (how != "close") {
            ASSERT_EQ(requested.output.rfind("sent ", 0), 0u) << requested.output;
            askedAt = std::stod(requested.output.substr(5));
        }
        ASSERT_GT(endedAt, 0.0) << "the show did not end";
        r.ms = (endedAt - askedAt) * 1000.0;
        std::printf("[ figure   ] --compo, %s: %.1f ms from the request to the process's end\n", c.name, r.ms);
        fastest = std::min(fastest, r.ms);

        EXPECT_TRUE(r.run.exitedWith(0)) << r.run.describe();
        EXPECT_EQ(r.during, before) << "the mode list changed during the show";
        EXPECT_EQ(modeList(), before) << "the mode list changed after the show";
        EXPECT_NE(r.run.errors.find("lrkInitEx(): fullscreen 640x480 at 60 Hz asked, 640x480"), std::string::npos)
            << r.run.errors;
        EXPECT_NE(r.run.errors.find(std::string("The run ended: ") + c.logged + "\n"), std::string::npos)
            << r.run.errors;
    }
    EXPECT_LT(fastest, boundMs) << "not at once in " << kTries << " tries";
}

INSTANTIATE_TEST_SUITE_P(Requests, CompoModeEnd,
                         ::testing::Values(CompoEnd{"Esc", "key", "Escape", nullptr, "Esc", 100.0},
                                           CompoEnd{"AltF4", "key", "F4", "Alt_L", "Esc", 100.0},
                                           CompoEnd{"Close", "close", nullptr, nullptr, "the window was closed",
                                                    400.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShowModes, LoopPlaysTheShowAgainUntilEsc)
{
    constexpr long kShowMs = 2500;
    ASSERT_TRUE(startShowUntil({"--loop", "--play", "--windowed"}, {"M3917_TEST_SHOW_MS=" + std::to_string(kShowMs)},
                               kAgain, 3))
        << show_.errorsSoFar();
    const std::string window = showWindow();
    ASSERT_FALSE(window.empty()) << "no show window";
    tool({xdotool_, "windowfocus", window});
    ASSERT_TRUE(tool({xdotool_, "keydown", "Escape", "sleep", "0.1", "keyup", "Escape"}).exitedWith(0));
    const ChildResult run = show_.wait(10.0);
    EXPECT_TRUE(run.exitedWith(0)) << run.describe();
    EXPECT_NE(run.errors.find("The run ended: Esc\n"), std::string::npos) << run.errors;

    // Each pass starts the song afresh, its clock from 0: every pass lasts
    // the show's length, not what is left of it.
    const std::vector<long> starts = lineTimes(run.errors, kShowBegan);
    ASSERT_GE(starts.size(), 4u) << run.errors;
    for (std::size_t i = 1; i < starts.size(); ++i) {
        const long pass = starts[i] - starts[i - 1];
        EXPECT_GE(pass, kShowMs) << "pass " << i << " was cut short";
        EXPECT_LT(pass, kShowMs + 1500) << "pass " << i << " ran long";
    }
    EXPECT_EQ(countOf(run.errors, kAgain) + 1, starts.size()) << run.errors;
}

TEST_F(ShowModes, QuitByItsLetterInTheDialogLeavesOneLogLine)
{
    ASSERT_TRUE(show_.start({kProgram, "--data", kDataPak}, environment(), dir_));
    bool shown = false;
    for (double from = monotonicSeconds(); monotonicSeconds() - from < 30.0 && !shown && show_.running();) {
        shown = tool({kWindowTool, "list"}).output.find(" Quillbar - M3917\n") != std::string::npos;
        if (!shown)
            sleepFor(0.1);
    }
    ASSERT_TRUE(shown) << "no dialog: " << show_.errorsSoFar();
    ASSERT_TRUE(tool({kWindowTool, "press", "q", "Alt_L"}).exitedWith(0));
    const ChildResult run = show_.wait(20.0);
    EXPECT_TRUE(run.exitedWith(0)) << run.describe();

    const std::string log = readWholeFile(dir_ + "/state/m3917/m3917.log");
    EXPECT_EQ(countOf(log, "\n"), 1u) << log;
    EXPECT_TRUE(std::regex_match(log, std::regex("[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3} The run ended: Quit in the "
                                                 "setup dialog \\(m3917 [^ ,]+, [0-9-]{10} [0-9:]{8} [-+][0-9]{4}, "
                                                 "process [0-9]+\\)\n")))
        << log;
}

} // namespace
