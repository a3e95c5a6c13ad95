// The real m3917 --play --windowed on a private Xvfb, over a settings.ini
// that remembers on-top: the show's window asks to be kept above others
// (_NET_WM_STATE_ABOVE) exactly when the remembered choice, or the option
// given over it, says so. What the window asks is read from the X server, as
// a window manager reads it.
#include "child_process.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct OnTop {
    const char* name;
    const char* remembered; // settings.ini's on-top line
    std::vector<std::string> options;
    bool above;
};

void PrintTo(const OnTop& c, std::ostream* os)
{
    *os << c.name;
}

const OnTop kCases[] = {
    {"RememberedOnTopHolds", "on-top=true\n", {}, true},
    {"NoOnTopGoesOverIt", "on-top=true\n", {"--no-on-top"}, false},
    {"OnTopGoesOverItsOpposite", "on-top=false\n", {"--on-top"}, true},
};

void sleepFor(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

class OnTopWindow : public ::testing::TestWithParam<OnTop> {
protected:
    void TearDown() override
    {
        show.stop();
        server.stop();
    }

    // The id of the show's window once it is viewable, "" after `seconds`.
    std::string waitForShowWindow(const std::vector<std::string>& env, double seconds)
    {
        for (double waited = 0; waited < seconds && show.running(); waited += 0.2) {
            std::istringstream in(runChild({M3917_X_WINDOW_TOOL, "list"}, 20.0, env).output);
            for (std::string line; std::getline(in, line);)
                if (line.find(" M3917") != std::string::npos)
                    return line.substr(0, line.find(' '));
            sleepFor(0.2);
        }
        return {};
    }

    Child server;
    Child show;
};

TEST_P(OnTopWindow, AsksToBeAboveAsTheChoiceOrItsOptionSays)
{
    const OnTop& c = GetParam();
    const std::string xvfb = findInPath("Xvfb");
    if (xvfb.empty())
        GTEST_SKIP() << "needs Xvfb (scripts/install-deps.sh installs it)";
    const std::string dir = makeScratchDir("on-top-window");
    ASSERT_FALSE(dir.empty());
    for (const char* sub : {"/config", "/config/m3917", "/state", "/cache"})
        ASSERT_EQ(::mkdir((dir + sub).c_str(), 0700), 0);
    ASSERT_TRUE(writeWholeFile(dir + "/config/m3917/settings.ini", std::string("[display]\n") + c.remembered));

    // Its one mode is the size the show is asked for.
    ASSERT_TRUE(server.start({xvfb, "-displayfd", "1", "-screen", "0", "800x600x24", "-nolisten", "tcp"}));
    std::string display;
    for (double t = 0; t < 30.0 && display.empty(); t += 0.1) {
        const std::string out = server.outputSoFar();
        if (out.find('\n') != std::string::npos)
            display = ":" + out.substr(0, out.find('\n'));
        else
            sleepFor(0.1);
    }
    ASSERT_FALSE(display.empty()) << "Xvfb did not start: " << server.errorsSoFar();

    const std::vector<std::string> env = {"DISPLAY=" + display, "XDG_STATE_HOME=" + dir + "/state",
                                          "XDG_CONFIG_HOME=" + dir + "/config",
                                          "MESA_SHADER_CACHE_DIR=" + dir + "/cache", "SDL_AUDIODRIVER=dummy"};
    std::vector<std::string> argv = {M3917_PROGRAM, "--data", M3917_DATA_PAK, "--play",
                                     "--windowed",  "--size", "800x600"};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    ASSERT_TRUE(show.start(argv, env, dir));
    const std::string window = waitForShowWindow(env, 90.0);
    ASSERT_FALSE(window.empty()) << "no show window:\n" << show.errorsSoFar();

    const std::string state = runChild({M3917_X_WINDOW_TOOL, "state", window}, 20.0, env).output;
    EXPECT_NE(state.find("\nnet-wm-state "), std::string::npos) << state;
    EXPECT_EQ(state.find("_NET_WM_STATE_ABOVE") != std::string::npos, c.above) << state;
}

INSTANTIATE_TEST_SUITE_P(Cases, OnTopWindow, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
