// The author's mode and --start, driven from outside as a person drives
// them: each test starts its own Xvfb, runs `m3917 --play --windowed` (no
// dialog) and types keys with xdotool to the show's window, which it gives
// the focus as a click on it would. What the show does is read from its log
// ("author: ..." lines, the first frame's line) and from the window's pixels
// (m3917-x-shot).
//
// Pause holds the picture (two shots a second apart equal, while two shots
// of the running show differ) and stops the music clock (it resumes where it
// paused); Shift+Right from a paused place lands on the next bar; a loop set
// over two bars goes back to its start twice, a pass apart (its bars played
// three times); --start 60 draws the state of 60 s first.
#include "child_process.h"

#include "demo/cue_tables.h"
#include "demo/pulse_track.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <regex>
#include <thread>

namespace {

const std::string kProgram = M3917_PROGRAM;
const std::string kDataPak = M3917_DATA_PAK;
const std::string kWindowTool = M3917_X_WINDOW_TOOL;
const std::string kShotTool = M3917_X_SHOT_TOOL;

constexpr double kBarMs = 4 * 60000.0 / demo::kBeatsPerMinute;
// A seek lands on the first frame of the 60 Hz grid at or after its target.
constexpr double kFrameMs = 1000.0 / 60.0;

void sleepFor(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

class AuthorShow : public ::testing::Test {
protected:
    void SetUp() override
    {
        xvfb = findInPath("Xvfb");
        xdotool = findInPath("xdotool");
        if (xvfb.empty() || xdotool.empty())
            GTEST_SKIP() << "needs Xvfb and xdotool (scripts/install-deps.sh installs them)";
        ASSERT_TRUE(pathExists(kDataPak)) << "build the data_pak target";
        dir = makeScratchDir("author");
        ASSERT_FALSE(dir.empty());
        ASSERT_TRUE(server.start({xvfb, "-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp"}));
        for (double t = 0; t < 30.0 && display.empty(); t += 0.1) {
            const std::string out = server.outputSoFar();
            if (out.find('\n') != std::string::npos)
                display = ":" + out.substr(0, out.find('\n'));
            else
                sleepFor(0.1);
        }
        ASSERT_FALSE(display.empty()) << "Xvfb did not start: " << server.errorsSoFar();
    }

    void TearDown() override
    {
        show.stop();
        server.stop();
    }

    std::vector<std::string> environment() const
    {
        return {"DISPLAY=" + display, "XDG_STATE_HOME=" + dir + "/state", "XDG_CONFIG_HOME=" + dir + "/config",
                "SDL_AUDIODRIVER=dummy"};
    }

    ChildResult tool(const std::vector<std::string>& argv) const { return runChild(argv, 20.0, environment()); }

    bool xdo(const std::vector<std::string>& args) const
    {
        std::vector<std::string> argv = {xdotool};
        argv.insert(argv.end(), args.begin(), args.end());
        return tool(argv).exitedWith(0);
    }

    // Starts the show with `options` and waits for its first frame's line;
    // gives its window the focus.
    void startShow(const std::vector<std::string>& options)
    {
        std::vector<std::string> argv = {kProgram, "--play", "--windowed", "--size", "640x480", "--data", kDataPak};
        argv.insert(argv.end(), options.begin(), options.end());
        ASSERT_TRUE(show.start(argv, environment(), dir));
        for (double waited = 0; waited < 120.0 && window.empty(); waited += 0.2) {
            std::istringstream in(tool({kWindowTool, "list"}).output);
            for (std::string line; std::getline(in, line);)
                if (line.size() > 6 && line.compare(line.size() - 6, 6, " M3917") == 0)
                    window = line.substr(0, line.find(' '));
            if (window.empty())
                sleepFor(0.2);
        }
        ASSERT_FALSE(window.empty()) << "no show window:\n" << show.errorsSoFar();
        ASSERT_TRUE(waitForLog(std::regex("The first frame is at"), 120.0)) << show.errorsSoFar();
        for (int attempt = 0; attempt < 20 && !xdo({"windowfocus", window}); ++attempt)
            sleepFor(0.1);
    }

    // The first log line after `from` characters that matches; its match.
    bool waitForLog(const std::regex& pattern, double seconds, std::smatch* found = nullptr,
                    std::size_t* from = nullptr)
    {
        for (double waited = 0;; waited += 0.05) {
            log = show.errorsSoFar();
            std::smatch m;
            const std::size_t start = from != nullptr ? std::min(*from, log.size()) : 0;
            auto begin = log.cbegin() + static_cast<std::ptrdiff_t>(start);
            if (std::regex_search(begin, log.cend(), m, pattern)) {
                if (from != nullptr)
                    *from = static_cast<std::size_t>(m[0].second - log.cbegin());
                if (found != nullptr)
                    *found = m;
                return true;
            }
            if (waited >= seconds || !show.running())
                return false;
            sleepFor(0.05);
        }
    }

    // One key as a person taps it: xdotool's key, down and up.
    void key(const std::string& name) { ASSERT_TRUE(xdo({"key", "--delay", "30", name})); }

    std::string shot() const
    {
        const ChildResult r = tool({kShotTool, window});
        EXPECT_TRUE(r.exitedWith(0)) << r.describe();
        return r.output;
    }

    // Pauses and returns the music time it paused at.
    double pause(std::size_t& from)
    {
        key("space");
        std::smatch m;
        EXPECT_TRUE(waitForLog(std::regex(R"(author: paused at ([0-9.]+) ms)"), 30.0, &m, &from)) << log;
        return m.empty() ? -1.0 : std::stod(m[1].str());
    }

    std::string xvfb;
    std::string xdotool;
    std::string dir;
    std::string display;
    std::string window;
    std::string log;
    Child server;
    Child show;
};

TEST_F(AuthorShow, PauseHoldsThePictureAndStopsTheMusicClock)
{
    ASSERT_NO_FATAL_FAILURE(startShow({"--author", "--start", "30"}));
    // The heads-up line's frame figures move on while the picture holds:
    // off, so the shots see the picture alone.
    key("F2");
    // The running show's picture moves: otherwise equal shots prove nothing.
    const std::string running1 = shot();
    sleepFor(1.0);
    const std::string running2 = shot();
    EXPECT_NE(running1, running2) << "the show's picture did not move while it played";

    std::size_t from = 0;
    const double pausedAt = pause(from);
    ASSERT_GT(pausedAt, 30000.0);
    sleepFor(0.5); // the frames drawn before the key was taken are shown
    const std::string held1 = shot();
    sleepFor(1.0);
    const std::string held2 = shot();
    EXPECT_EQ(held1, held2) << "the picture moved while paused";
    EXPECT_NE(held1.substr(17), std::string("0 640x480 #000000\n")) << "a black window proves nothing";

    key("space");
    std::smatch m;
    ASSERT_TRUE(waitForLog(std::regex(R"(author: resumed at ([0-9.]+) ms)"), 30.0, &m, &from)) << log;
    EXPECT_EQ(std::stod(m[1].str()), pausedAt) << "the music clock moved while paused";
    sleepFor(1.0);
    EXPECT_NE(shot(), held2) << "the picture did not move on after resuming";
}

TEST_F(AuthorShow, ShiftRightLandsOnTheNextBar)
{
    ASSERT_NO_FATAL_FAILURE(startShow({"--author", "--start", "20"}));
    std::size_t from = 0;
    const double pausedAt = pause(from);
    ASSERT_GT(pausedAt, 0.0);
    const double nextBar = (std::floor(pausedAt / kBarMs) + 1.0) * kBarMs;
    key("shift+Right");
    std::smatch m;
    ASSERT_TRUE(
        waitForLog(std::regex(R"(author: seek at ([0-9.]+) ms \(bar ([0-9]+) beat ([0-9]+)\))"), 30.0, &m, &from))
        << log;
    const double landed = std::stod(m[1].str());
    EXPECT_GE(landed, nextBar - 0.05) << "paused at " << pausedAt;
    EXPECT_LT(landed, nextBar + kFrameMs) << "paused at " << pausedAt;
    EXPECT_EQ(m[3].str(), "1");
    EXPECT_EQ(std::stoll(m[2].str()), std::llround(nextBar / kBarMs) + 1);

    // Back from there: the bar before, not the same one again.
    key("shift+Left");
    ASSERT_TRUE(waitForLog(std::regex(R"(author: seek at ([0-9.]+) ms)"), 30.0, &m, &from)) << log;
    EXPECT_NEAR(std::stod(m[1].str()), nextBar - kBarMs, kFrameMs);
}

TEST_F(AuthorShow, ALoopOverTwoBarsPlaysThemThreeTimes)
{
    ASSERT_NO_FATAL_FAILURE(startShow({"--author", "--start", "40"}));
    std::size_t from = 0;
    const double pausedAt = pause(from);
    ASSERT_GT(pausedAt, 0.0);
    const double loopStart = std::floor(pausedAt / kBarMs) * kBarMs;
    key("bracketleft");
    key("shift+Right"); // into the next bar
    key("bracketright");
    std::smatch m;
    ASSERT_TRUE(waitForLog(std::regex(R"(author: loop from ([0-9.]+) to ([0-9.]+) ms)"), 30.0, &m, &from)) << log;
    EXPECT_NEAR(std::stod(m[1].str()), loopStart, 0.05);
    EXPECT_NEAR(std::stod(m[2].str()), loopStart + 2 * kBarMs, 0.05);

    key("space"); // play
    double wentBackAt[2] = {};
    for (int pass = 2; pass <= 3; ++pass) {
        const std::regex back("author: loop pass " + std::to_string(pass) + R"( at ([0-9.]+) ms)");
        ASSERT_TRUE(waitForLog(back, 60.0, &m, &from)) << log;
        EXPECT_NEAR(std::stod(m[1].str()), loopStart, kFrameMs);
        wentBackAt[pass - 2] = monotonicSeconds();
    }
    // A whole pass of the two bars (3.56 s) lies between the two returns.
    EXPECT_GT(wentBackAt[1] - wentBackAt[0], 2 * kBarMs / 1000.0 * 0.8);
}

TEST_F(AuthorShow, StartSixtyDrawsTheStateOfSixtySecondsFirst)
{
    ASSERT_NO_FATAL_FAILURE(startShow({"--start", "60"}));
    std::smatch m;
    ASSERT_TRUE(waitForLog(std::regex(R"(The first frame is at ([0-9]+) ms, state ([0-9]+))"), 1.0, &m)) << log;
    const int position = std::stoi(m[1].str());
    EXPECT_GE(position, 60000);
    EXPECT_LT(position, 61000) << "the first frame came long after the start";

    PulseTrack scenes;
    for (const demo::CueSpan& cue : demo::kSceneCues)
        scenes.addPulse(cue.start, cue.end);
    for (std::int32_t t = 0; t <= position; t += 16)
        scenes.evaluate(t);
    EXPECT_EQ(std::stoi(m[2].str()), scenes.activeIndex());
    EXPECT_NE(scenes.activeIndex(), 0);
}

} // namespace
