// The real program, build/m3917 with the build's data.pak, played as a viewer
// plays it and driven only from outside: each test starts its own Xvfb
// (640 x 480, so the show runs at that size), presses Play in the setup
// dialog with Enter, and then closes the window, holds keys or presses Space
// with xdotool and m3917-x-window, as a person or a window manager would.
//
// What a viewer must see: closing the window fades out and exits 0; F1 and
// Right held seek to the end and the show ends cleanly (exit 0); Esc during
// a seek fades out and exits 0; Space shows the state box, and once it is
// dismissed the show goes on; without an audio device the show is silent and
// still keeps time (ends 137.5 s after it began). The state box in each
// setup a desktop has (openbox or no window manager, windowed with or
// without "Always on top" or fullscreen, an X server with only its built-in
// fonts) is owned by the show's window, stacked above it, takes the keyboard
// when it comes (its key, typed to whatever has the focus, dismisses it) and
// gives it back to the show, the show staying as it was, and Space held gives
// one box only; a signal or a close while the box is open closes it and the
// show fades out; a lost X server (in the dialog, during the show, with a box
// open) is said; a 12 ms Esc tap ends a show drawing a few frames a second.
// Time limits are generous: the sanitizer build draws far fewer frames a
// second.
#include "child_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <map>
#include <sstream>
#include <thread>

namespace {

const std::string kProgram = M3917_PROGRAM;
const std::string kDataPak = M3917_DATA_PAK;
const std::string kWindowTool = M3917_X_WINDOW_TOOL;

constexpr const char* kDialogTitle = "Quillbar - M3917";
constexpr const char* kShowTitle = "M3917";
// The show ends after the first frame past this music time (ms).
constexpr double kShowSeconds = 137.5;

// The figures a run measured, for the report of a test run.
void figure(const char* what, double seconds)
{
    std::printf("[ figure   ] %s: %.2f s\n", what, seconds);
    ::testing::Test::RecordProperty(what, std::to_string(seconds));
}

void sleepFor(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

struct XWindow {
    std::string id;
    int width = 0;
    int height = 0;
    std::string name;
};

class LiveShow : public ::testing::Test {
protected:
    void SetUp() override
    {
        xvfb = findInPath("Xvfb");
        xdotool = findInPath("xdotool");
        if (xvfb.empty() || xdotool.empty())
            GTEST_SKIP() << "needs Xvfb and xdotool (scripts/install-deps.sh installs them)";
        ASSERT_TRUE(pathExists(kDataPak)) << "build the data_pak target";
        dir = makeScratchDir("live");
        ASSERT_FALSE(dir.empty());
        startServer();
    }

    void TearDown() override
    {
        // Keys held by a test must not outlive it (the server goes anyway).
        show.stop();
        windowManager.stop();
        server.stop();
    }

    // A private X server, so nothing else on the display takes the keys and
    // the show's one display mode is small (`screen`). `builtInFontsOnly`
    // starts it as on a machine without the X core fonts.
    void startServer()
    {
        std::vector<std::string> argv = {xvfb, "-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp"};
        if (builtInFontsOnly) {
            argv.push_back("-fp");
            argv.push_back("built-ins");
        }
        ASSERT_TRUE(server.start(argv));
        for (double t = 0; t < 30.0 && display.empty(); t += 0.1) {
            const std::string out = server.outputSoFar();
            if (out.find('\n') != std::string::npos)
                display = ":" + out.substr(0, out.find('\n'));
            else
                sleepFor(0.1);
        }
        ASSERT_FALSE(display.empty()) << "Xvfb did not start: " << server.errorsSoFar();
    }

    bool haveWindowManager() const { return !findInPath("openbox").empty() && !findInPath("xprop").empty(); }

    // Openbox, as a desktop has it; true once it manages the screen. Slow
    // on a loaded machine (the suite runs many shows side by side).
    bool startWindowManager()
    {
        if (!windowManager.start({findInPath("openbox"), "--sm-disable"}, environment({}), dir))
            return false;
        const std::string xprop = findInPath("xprop");
        for (double waited = 0; waited < 90.0 && windowManager.running(); waited += 0.1) {
            if (tool({xprop, "-root", "_NET_SUPPORTING_WM_CHECK"}).output.find("window id") != std::string::npos)
                return true;
            sleepFor(0.1);
        }
        return false;
    }

    std::vector<std::string> environment(const std::vector<std::string>& extra) const
    {
        // A private config directory: the dialog opens with its defaults,
        // not with choices remembered from another run.
        std::vector<std::string> env = {"DISPLAY=" + display, "XDG_STATE_HOME=" + dir + "/state",
                                        "XDG_CONFIG_HOME=" + dir + "/config", "SDL_AUDIODRIVER=dummy"};
        env.insert(env.end(), extra.begin(), extra.end());
        return env;
    }

    ChildResult tool(const std::vector<std::string>& argv) const { return runChild(argv, 20.0, environment({})); }

    bool xdo(const std::vector<std::string>& args) const
    {
        std::vector<std::string> argv = {xdotool};
        argv.insert(argv.end(), args.begin(), args.end());
        return tool(argv).exitedWith(0);
    }

    std::vector<XWindow> windows() const
    {
        std::vector<XWindow> list;
        std::istringstream in(tool({kWindowTool, "list"}).output);
        for (std::string line; std::getline(in, line);) {
            XWindow w;
            std::istringstream fields(line);
            std::string size;
            fields >> w.id >> size;
            std::getline(fields >> std::ws, w.name);
            if (std::sscanf(size.c_str(), "%dx%d", &w.width, &w.height) == 2)
                list.push_back(w);
        }
        return list;
    }

    // The first viewable top-level window that `match` accepts, polled.
    template <typename Match>
    std::string waitForWindow(Match match, double seconds) const
    {
        for (double waited = 0;; waited += 0.2) {
            for (const XWindow& w : windows())
                if (match(w))
                    return w.id;
            if (waited >= seconds)
                return {};
            sleepFor(0.2);
        }
    }

    // What m3917-x-window says of a window: "key" -> "value"; "" for a key it
    // did not give (the window went away).
    struct WindowState {
        std::map<std::string, std::string> fields;
        std::string operator[](const std::string& key) const
        {
            const auto found = fields.find(key);
            return found != fields.end() ? found->second : std::string();
        }
    };
    WindowState stateOf(const std::string& id) const
    {
        WindowState state;
        std::istringstream in(tool({kWindowTool, "state", id}).output);
        for (std::string line; std::getline(in, line);) {
            const std::size_t space = line.find(' ');
            if (space != std::string::npos)
                state.fields[line.substr(0, space)] = line.substr(space + 1);
        }
        return state;
    }

    // The windows there are, bottom first, for a failure's message.
    std::string openWindows() const
    {
        std::string open;
        for (const XWindow& w : windows())
            open +=
                "  " + w.id + " " + std::to_string(w.width) + "x" + std::to_string(w.height) + " \"" + w.name + "\"\n";
        return open;
    }

    std::string waitForNamed(const std::string& name, double seconds) const
    {
        return waitForWindow([&](const XWindow& w) { return w.name == name; }, seconds);
    }

    bool gone(const std::string& id, double seconds) const
    {
        for (double waited = 0; waited < seconds; waited += 0.1) {
            bool present = false;
            for (const XWindow& w : windows())
                present = present || w.id == id;
            if (!present)
                return true;
            sleepFor(0.1);
        }
        return false;
    }

    bool waitForLog(const std::string& words, double seconds)
    {
        for (double waited = 0; waited < seconds && show.running(); waited += 0.1) {
            if (show.errorsSoFar().find(words) != std::string::npos)
                return true;
            sleepFor(0.1);
        }
        return show.errorsSoFar().find(words) != std::string::npos;
    }

    // As a person presses a key: down, held a moment, up. For the dialog and
    // the box, which act on the key event itself.
    void press(const std::string& window, const std::string& key, double holdSeconds = 0.1) const
    {
        focus(window);
        type(key, holdSeconds);
    }

    // The same to whatever has the keyboard focus now: nothing is focused
    // first, as a person without a window manager has no way to.
    void type(const std::string& key, double holdSeconds = 0.1) const
    {
        ASSERT_TRUE(xdo({"keydown", key}));
        sleepFor(holdSeconds);
        ASSERT_TRUE(xdo({"keyup", key}));
    }

    // The show reads its keys once a frame, as held or not, so a press
    // shorter than a frame can go unseen (a sanitizer build on two cores
    // draws a few frames a second): the key is held until `seen` says the
    // show has acted on it, or `seconds` have passed. True when it was seen.
    // The show's window is given the focus first unless `focusShow` is false
    // (the key goes where the focus is).
    template <typename Seen>
    bool holdUntil(const std::string& key, Seen seen, double seconds, bool focusShow = true) const
    {
        if (focusShow)
            focus(showWindow);
        if (!xdo({"keydown", key}))
            return false;
        bool acted = false;
        for (double waited = 0; waited < seconds && !acted; waited += 0.1) {
            acted = seen();
            if (!acted)
                sleepFor(0.1);
        }
        xdo({"keyup", key});
        return acted;
    }

    // Space pressed on the show until the state box is there (a new, unnamed,
    // small window); its id, or "" when none came.
    std::string openStateBox() const
    {
        std::string box;
        const auto shown = [&] {
            box = waitForWindow(
                [&](const XWindow& w) { return w.id != showWindow && w.name.empty() && w.width > 50 && w.height > 50; },
                0.0);
            return !box.empty();
        };
        holdUntil("space", shown, 30.0);
        return box;
    }

    void focus(const std::string& window) const
    {
        // Without a window manager the focus is given directly; a window
        // that is still being mapped refuses it, so ask again.
        for (int attempt = 0; attempt < 20 && !xdo({"windowfocus", window}); ++attempt)
            sleepFor(0.1);
    }

    // A click on the setup dialog at a place given in its layout's units
    // (216 x 156 for the whole client area), as a viewer clicks a control.
    void clickDialog(const std::string& dialog, double unitsX, double unitsY) const
    {
        int width = 0;
        int height = 0;
        for (const XWindow& w : windows())
            if (w.id == dialog) {
                width = w.width;
                height = w.height;
            }
        ASSERT_GT(width, 0) << "the dialog is not there";
        const int x = static_cast<int>(unitsX * width / 216.0);
        const int y = static_cast<int>(unitsY * height / 156.0);
        ASSERT_TRUE(xdo({"mousemove", "--window", dialog, std::to_string(x), std::to_string(y), "click", "1"}));
        sleepFor(0.2);
    }

    // Starts the program, presses Play and waits for the show's first frame:
    // the song line is the last start-up step's. The dialog opens with
    // "Fullscreen" and "Always on top" ticked; a windowed show unticks the
    // first and, unless `onTop`, the second.
    void startShow(const std::vector<std::string>& extraEnvironment = {}, bool windowed = false, bool onTop = true)
    {
        startShowWith({kProgram}, extraEnvironment, {}, windowed, onTop);
    }

    // As startShow, with the command that starts the program given, and the
    // log file to watch for the show's start when standard error is not there.
    void startShowWith(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment = {},
                       const std::string& logFile = {}, bool windowed = false, bool onTop = true)
    {
        ASSERT_TRUE(show.start(argv, environment(extraEnvironment), dir));
        const std::string dialog = waitForNamed(kDialogTitle, 60.0);
        ASSERT_FALSE(dialog.empty()) << "no setup dialog:\n" << show.errorsSoFar();
        if (windowed) {
            clickDialog(dialog, 14.0, 110.5); // Fullscreen
            if (!onTop)
                clickDialog(dialog, 62.0, 110.5); // Always on top
            clickDialog(dialog, 80.0, 146.0);     // Play
        } else {
            // Enter presses Play.
            press(dialog, "Return");
        }
        showWindow = waitForNamed(kShowTitle, 60.0);
        ASSERT_FALSE(showWindow.empty()) << "no show window:\n" << show.errorsSoFar();
        if (logFile.empty()) {
            ASSERT_TRUE(waitForLog("lrkPlaySong(): ", 120.0)) << show.errorsSoFar();
        } else {
            bool playing = false;
            for (double waited = 0; waited < 120.0 && !playing && show.running(); waited += 0.1) {
                playing = readWholeFile(logFile).find("lrkPlaySong(): ") != std::string::npos;
                sleepFor(0.1);
            }
            ASSERT_TRUE(playing) << readWholeFile(logFile);
        }
        showStartedAt = monotonicSeconds();
        focus(showWindow);
    }

    // Set by a fixture's constructor, before the server starts.
    std::string screen = "640x480x24";
    bool builtInFontsOnly = false;

    std::string xvfb;
    std::string xdotool;
    std::string dir;
    std::string display;
    Child server;
    Child windowManager;
    Child show;
    std::string showWindow;
    double showStartedAt = 0.0;
};

TEST_F(LiveShow, ClosingTheWindowFadesOutThenExitsZero)
{
    ASSERT_NO_FATAL_FAILURE(startShow());
    sleepFor(2.0);
    ASSERT_TRUE(show.running()) << show.errorsSoFar();
    const double closedAt = monotonicSeconds();
    ASSERT_TRUE(tool({kWindowTool, "close", showWindow}).exitedWith(0));
    const ChildResult run = show.wait(60.0);
    const double took = monotonicSeconds() - closedAt;
    figure("close_to_exit", took);
    EXPECT_TRUE(run.exitedWith(0)) << run.describe();
    // The 1.15 s exit fade runs first; nothing keeps it from ending.
    EXPECT_GE(took, 1.0) << "ended at once, without the exit fade";
    EXPECT_LT(took, 30.0);
}

TEST_F(LiveShow, SeekingToTheEndWithF1AndRightHeldEndsTheShowCleanly)
{
    ASSERT_NO_FATAL_FAILURE(startShow());
    ASSERT_TRUE(xdo({"keydown", "F1"}));
    ASSERT_TRUE(xdo({"keydown", "Right"}));
    const ChildResult run = show.wait(kShowSeconds + 60.0);
    const double took = monotonicSeconds() - showStartedAt;
    figure("seek_to_end", took);
    xdo({"keyup", "Right"});
    xdo({"keyup", "F1"});
    EXPECT_TRUE(run.exitedWith(0)) << run.describe();
    // One second a frame: sooner than the show plays by itself, even at the
    // few frames a second of a sanitizer build on a busy machine.
    EXPECT_LT(took, kShowSeconds - 10.0) << "the seek did not move the show";
}

TEST_F(LiveShow, EscDuringASeekFadesOutAndExitsZero)
{
    ASSERT_NO_FATAL_FAILURE(startShow());
    // Backwards, so that the seek alone can never end the show.
    ASSERT_TRUE(xdo({"keydown", "F1"}));
    ASSERT_TRUE(xdo({"keydown", "Left"}));
    sleepFor(0.5);
    const double escAt = monotonicSeconds();
    // Held until the show has ended: the fade starts once however long.
    const bool ended = holdUntil(
        "Escape", [&] { return !show.running(); }, 60.0);
    const ChildResult run = show.wait(5.0);
    const double took = monotonicSeconds() - escAt;
    EXPECT_TRUE(ended) << "Esc did not end the show";
    figure("esc_to_exit", took);
    xdo({"keyup", "Left"});
    xdo({"keyup", "F1"});
    EXPECT_TRUE(run.exitedWith(0)) << run.describe();
    EXPECT_GE(took, 1.0) << "ended at once, without the exit fade";
    EXPECT_LT(took, 30.0);
}

// The show with no audio device at all (ALSA asked for a card that is not
// there), and Space pressed early on. The show is cut to its first 30 s
// (the tests' M3917_TEST_SHOW_MS): the wall clock stands in for the music's
// over any length, and the whole show would hold a test slot for 140 s.
TEST_F(LiveShow, SpaceShowsTheStateBoxAndWithoutSoundTheShowStillKeepsTime)
{
    constexpr double kCutShowSeconds = 30.0;
    ASSERT_NO_FATAL_FAILURE(startShow({"SDL_AUDIODRIVER=alsa", "AUDIODEV=hw:97,0", "M3917_TEST_SHOW_MS=30000"}));
    EXPECT_NE(show.errorsSoFar().find("lrkPlaySong(): the audio device did not open"), std::string::npos)
        << show.errorsSoFar();

    sleepFor(3.0);
    // The box: a new, unnamed, small window above the show.
    std::string box;
    const auto boxShown = [&] {
        box = waitForWindow(
            [&](const XWindow& w) { return w.id != showWindow && w.name.empty() && w.width > 50 && w.height > 50; },
            0.0);
        return !box.empty();
    };
    ASSERT_TRUE(holdUntil("space", boxShown, 30.0)) << "no state box appeared:\n" << show.errorsSoFar();
    sleepFor(1.0);
    EXPECT_FALSE(gone(box, 0.1)) << "the box must wait for its OK";
    ASSERT_TRUE(show.running());
    type("Return");
    EXPECT_TRUE(gone(box, 10.0)) << "Enter did not reach the box: it has not the keyboard";

    // Polled rather than waited on, so that a show still running when it
    // should have ended can be described while it is still there.
    for (double waited = 0; waited < kCutShowSeconds + 60.0 && show.running(); waited += 0.5)
        sleepFor(0.5);
    if (show.running()) {
        std::string open;
        for (const XWindow& w : windows())
            open +=
                "  " + w.id + " " + std::to_string(w.width) + "x" + std::to_string(w.height) + " \"" + w.name + "\"\n";
        ADD_FAILURE() << "the show is still running; its windows:\n" << open;
    }
    const ChildResult run = show.wait(5.0);
    const double took = monotonicSeconds() - showStartedAt;
    figure("cut_show_without_sound", took);
    EXPECT_TRUE(run.exitedWith(0)) << run.describe();
    // The clock runs on the wall while there is no device, the box's wait
    // included: the show ends when the music would have.
    EXPECT_NEAR(took, kCutShowSeconds, 4.0) << run.describe();
}

// --- the state box in each setup a desktop has -------------------------------

struct BoxSetup {
    const char* name;
    bool windowManager;
    bool builtInFontsOnly;
    bool windowed;
    bool onTop;
    const char* dismissKey;
};

void PrintTo(const BoxSetup& setup, std::ostream* out)
{
    *out << setup.name;
}

class LiveBox : public LiveShow, public ::testing::WithParamInterface<BoxSetup> {
protected:
    LiveBox() { builtInFontsOnly = GetParam().builtInFontsOnly; }

    std::string unnamedBox() const
    {
        return waitForWindow(
            [&](const XWindow& w) { return w.id != showWindow && w.name.empty() && w.width > 50 && w.height > 50; },
            0.0);
    }
};

// Space held down: the box comes up above the show, owned by it, and stays
// until its key; the show stays on the screen as it was; while Space is
// still held no second box comes; a new press brings a new one. Once the
// show has the focus, no window is focused again: the box must take the
// keyboard when it comes and give it back to the show when it goes, or the
// keys typed would go elsewhere.
TEST_P(LiveBox, ComesAboveTheShowOwnedByItGoesWithItsKeyAndOnePressIsOneBox)
{
    const BoxSetup setup = GetParam();
    if (setup.windowManager) {
        if (!haveWindowManager())
            GTEST_SKIP() << "needs openbox and xprop (scripts/install-deps.sh installs them)";
        ASSERT_TRUE(startWindowManager()) << "openbox did not come up:\n" << windowManager.errorsSoFar();
    }
    ASSERT_NO_FATAL_FAILURE(startShow({}, setup.windowed, setup.onTop));
    EXPECT_TRUE(waitForLog(setup.windowed ? ", windowed, " : ", fullscreen, ", 0.0)) << show.errorsSoFar();
    const WindowState before = stateOf(showWindow);
    if (setup.windowManager) {
        const std::string wmState = before["net-wm-state"];
        EXPECT_EQ(wmState.find("_NET_WM_STATE_ABOVE") != std::string::npos, setup.windowed && setup.onTop) << wmState;
        EXPECT_EQ(wmState.find("_NET_WM_STATE_FULLSCREEN") != std::string::npos, !setup.windowed) << wmState;
    }

    focus(showWindow);
    ASSERT_TRUE(xdo({"keydown", "space"}));
    std::string box;
    for (double waited = 0; waited < 30.0 && box.empty(); waited += 0.2) {
        box = unnamedBox();
        if (box.empty())
            sleepFor(0.2);
    }
    ASSERT_FALSE(box.empty()) << "no state box appeared:\n" << show.errorsSoFar();
    sleepFor(0.5);
    const WindowState boxState = stateOf(box);
    const WindowState showState = stateOf(showWindow);
    EXPECT_EQ(boxState["transient-for"], showWindow) << "the box is not owned by the show's window:\n" << openWindows();
    EXPECT_EQ(boxState["viewable"], "1");
    EXPECT_GT(std::atoi(boxState["stack"].c_str()), std::atoi(showState["stack"].c_str()))
        << "the box is under the show:\n"
        << openWindows();
    EXPECT_EQ(showState["viewable"], "1") << "the show went off the screen";
    EXPECT_NE(showState["wm-state"], "Iconic") << "the show was minimised";

    // Dismissed while Space is still down.
    type(setup.dismissKey);
    EXPECT_TRUE(gone(box, 10.0)) << setup.dismissKey << " did not dismiss the box: it has not the keyboard";
    sleepFor(1.5);
    EXPECT_TRUE(unnamedBox().empty()) << "Space still held from the first press showed a second box";
    xdo({"keyup", "space"});
    ASSERT_TRUE(show.running()) << show.errorsSoFar();

    const WindowState after = stateOf(showWindow);
    EXPECT_EQ(after["viewable"], "1") << "the show went off the screen";
    EXPECT_NE(after["wm-state"], "Iconic") << "the show was minimised";
    EXPECT_EQ(after["size"], before["size"]) << "the show's window changed size";
    if (setup.windowManager) {
        EXPECT_EQ(after["net-wm-state"], before["net-wm-state"]) << "the show left its state";
    }

    // A new press is a new box (the show has the keyboard back); the box's
    // key goes to the box again.
    sleepFor(0.5);
    ASSERT_TRUE(holdUntil(
        "space", [&] { return !(box = unnamedBox()).empty(); }, 30.0, false))
        << "a second press showed no box: the show did not get the keyboard back:\n"
        << show.errorsSoFar();
    type(setup.dismissKey);
    EXPECT_TRUE(gone(box, 10.0)) << setup.dismissKey << " did not dismiss the second box";

    // Esc goes to the show again, the proof that it has the keyboard back.
    ASSERT_TRUE(holdUntil(
        "Escape", [&] { return !show.running(); }, 60.0, false))
        << "Esc did not end the show: it did not get the keyboard back";
    EXPECT_TRUE(show.wait(5.0).exitedWith(0));
}

INSTANTIATE_TEST_SUITE_P(
    Setups, LiveBox,
    ::testing::Values(BoxSetup{"WindowedOnTopWithAWindowManager", true, false, true, true, "Return"},
                      BoxSetup{"WindowedWithAWindowManager", true, false, true, false, "Return"},
                      BoxSetup{"FullscreenWithAWindowManager", true, false, false, true, "Return"},
                      BoxSetup{"FullscreenWithoutAWindowManagerEnter", false, false, false, true, "Return"},
                      BoxSetup{"FullscreenWithoutAWindowManagerEsc", false, false, false, true, "Escape"},
                      BoxSetup{"WithoutCoreFonts", false, true, false, true, "Return"}),
    [](const ::testing::TestParamInfo<BoxSetup>& info) { return std::string(info.param.name); });

// --- a tap shorter than a frame ----------------------------------------------

// 1024 x 768 on the software rasteriser with one thread: a few frames a
// second, far longer than the tap.
class SlowShow : public LiveShow {
protected:
    SlowShow() { screen = "1024x768x24"; }
};

TEST_F(SlowShow, A12MsEscTapEndsTheShow)
{
    ASSERT_NO_FATAL_FAILURE(startShow({"LP_NUM_THREADS=1"}));
    if (HasFatalFailure())
        return;
    sleepFor(2.0);
    ASSERT_TRUE(show.running()) << show.errorsSoFar();
    focus(showWindow);
    // One xdotool run, so that the tap is as short as asked.
    const double tappedAt = monotonicSeconds();
    ASSERT_TRUE(xdo({"keydown", "Escape", "sleep", "0.012", "keyup", "Escape"}));
    const ChildResult run = show.wait(60.0);
    figure("esc_tap_to_exit", monotonicSeconds() - tappedAt);
    EXPECT_TRUE(run.exitedWith(0)) << "the tap was not seen: " << run.describe();
}

} // namespace

namespace {

// SIGTERM, SIGINT and SIGHUP, as a session's end, Ctrl-C in the terminal
// and a closed terminal send them: during the show it fades out as on Esc
// and reports the signal in its status; in the setup dialog, before anything
// has started, it ends at once.
struct SignalCase {
    int signal;
    int status;
};

void PrintTo(const SignalCase& c, std::ostream* out)
{
    *out << strsignal(c.signal);
}

class LiveSignal : public LiveShow, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(LiveSignal, DuringTheShowFadesOutAndReportsTheSignal)
{
    ASSERT_NO_FATAL_FAILURE(startShow());
    sleepFor(1.0);
    ASSERT_TRUE(show.running()) << show.errorsSoFar();
    const double sentAt = monotonicSeconds();
    ASSERT_EQ(::kill(show.pid(), GetParam().signal), 0);
    const ChildResult run = show.wait(60.0);
    const double took = monotonicSeconds() - sentAt;
    EXPECT_TRUE(run.exitedWith(GetParam().status)) << run.describe();
    EXPECT_GE(took, 1.0) << "ended at once, without the exit fade";
    EXPECT_LT(took, 30.0);
}

TEST_P(LiveSignal, InTheSetupDialogEndsAtOnce)
{
    ASSERT_TRUE(show.start({kProgram}, environment({}), dir));
    ASSERT_FALSE(waitForNamed(kDialogTitle, 60.0).empty()) << show.errorsSoFar();
    ASSERT_EQ(::kill(show.pid(), GetParam().signal), 0);
    const ChildResult run = show.wait(10.0);
    EXPECT_TRUE(run.exitedWith(GetParam().status)) << run.describe();
    EXPECT_NE(run.errors.find("ended by a signal during start-up"), std::string::npos) << run.describe();
}

INSTANTIATE_TEST_SUITE_P(Signals, LiveSignal,
                         ::testing::Values(SignalCase{SIGTERM, 143}, SignalCase{SIGINT, 130}, SignalCase{SIGHUP, 129}),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param.signal)); });

// While the state box is open the show waits on it; a signal, or the
// window's close button, must not wait for someone to press OK: the box
// closes and the show fades out and ends as it does without a box.
struct BoxEndCase {
    const char* name;
    int signal; // 0: the show's window is closed instead
    int status;
};

void PrintTo(const BoxEndCase& c, std::ostream* out)
{
    *out << c.name;
}

class LiveBoxEnd : public LiveShow, public ::testing::WithParamInterface<BoxEndCase> {};

TEST_P(LiveBoxEnd, ClosesTheBoxAndTheShowFadesOut)
{
    ASSERT_NO_FATAL_FAILURE(startShow());
    const std::string box = openStateBox();
    ASSERT_FALSE(box.empty()) << "no state box appeared:\n" << show.errorsSoFar();
    sleepFor(1.0);
    ASSERT_TRUE(show.running()) << show.errorsSoFar();
    ASSERT_FALSE(gone(box, 0.1)) << "the box went by itself";

    const double sentAt = monotonicSeconds();
    if (GetParam().signal != 0) {
        ASSERT_EQ(::kill(show.pid(), GetParam().signal), 0);
    } else {
        ASSERT_TRUE(tool({kWindowTool, "close", showWindow}).exitedWith(0));
    }
    EXPECT_TRUE(gone(box, 10.0)) << "the box stayed open";
    const ChildResult run = show.wait(60.0);
    const double took = monotonicSeconds() - sentAt;
    figure("box_end_to_exit", took);
    EXPECT_TRUE(run.exitedWith(GetParam().status)) << run.describe();
    EXPECT_EQ(run.errors.find("ended by a second signal"), std::string::npos) << run.describe();
    // The 1.15 s exit fade, not counting the box's wait as faded already.
    EXPECT_GE(took, 1.0) << "ended at once, without the exit fade";
    EXPECT_LT(took, 30.0);
}

INSTANTIATE_TEST_SUITE_P(Ends, LiveBoxEnd,
                         ::testing::Values(BoxEndCase{"SIGTERM", SIGTERM, 143}, BoxEndCase{"SIGINT", SIGINT, 130},
                                           BoxEndCase{"SIGHUP", SIGHUP, 129}, BoxEndCase{"WindowClosed", 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The X server going away (killed, as when a session's server crashes) at
// each place the program talks to it: the setup dialog's GTK connection, the
// show's SDL one, the state box's GTK one, started before the show (after
// the dialog) or only for the box (--play). The program cannot go on, and
// says why.
enum class LostAt { Dialog, Show, BoxAfterDialog, BoxWithPlay };

struct DisplayLossCase {
    const char* name;
    LostAt at;
};

void PrintTo(const DisplayLossCase& c, std::ostream* out)
{
    *out << c.name;
}

class LiveDisplayLoss : public LiveShow, public ::testing::WithParamInterface<DisplayLossCase> {
protected:
    // --play: the show without the dialog, so GTK starts only for the box.
    void startPlaying()
    {
        ASSERT_TRUE(show.start({kProgram, "--play"}, environment({}), dir));
        showWindow = waitForNamed(kShowTitle, 60.0);
        ASSERT_FALSE(showWindow.empty()) << "no show window:\n" << show.errorsSoFar();
        ASSERT_TRUE(waitForLog("lrkPlaySong(): ", 120.0)) << show.errorsSoFar();
        focus(showWindow);
    }
};

TEST_P(LiveDisplayLoss, IsSaidAndEndsWithStatusOne)
{
    const LostAt at = GetParam().at;
    if (at == LostAt::Dialog) {
        ASSERT_TRUE(show.start({kProgram}, environment({}), dir));
        ASSERT_FALSE(waitForNamed(kDialogTitle, 60.0).empty()) << show.errorsSoFar();
    } else if (at == LostAt::BoxWithPlay) {
        ASSERT_NO_FATAL_FAILURE(startPlaying());
    } else {
        ASSERT_NO_FATAL_FAILURE(startShow());
    }
    if (at == LostAt::BoxAfterDialog || at == LostAt::BoxWithPlay) {
        ASSERT_FALSE(openStateBox().empty()) << "no state box appeared:\n" << show.errorsSoFar();
    }
    sleepFor(0.5);
    ASSERT_TRUE(show.running()) << show.errorsSoFar();

    ASSERT_EQ(::kill(server.pid(), SIGKILL), 0);
    const ChildResult run = show.wait(30.0);
    EXPECT_TRUE(run.exitedWith(1)) << run.describe();
    EXPECT_NE(run.errors.find("m3917: the connection to the display " + display + " was lost"), std::string::npos)
        << run.describe();
}

INSTANTIATE_TEST_SUITE_P(Places, LiveDisplayLoss,
                         ::testing::Values(DisplayLossCase{"InTheDialog", LostAt::Dialog},
                                           DisplayLossCase{"DuringTheShow", LostAt::Show},
                                           DisplayLossCase{"WithTheBoxOpen", LostAt::BoxAfterDialog},
                                           DisplayLossCase{"WithTheBoxOpenAfterPlay", LostAt::BoxWithPlay}),
                         [](const auto& info) { return std::string(info.param.name); });

// Started with standard error closed, the X connection would become
// descriptor 2 and the log's lines would go into it: the show froze after
// Play. The log file still says what happened.
TEST_F(LiveShow, WithStandardErrorClosedTheShowPlaysAndEnds)
{
    ASSERT_NO_FATAL_FAILURE(
        startShowWith({"/bin/sh", "-c", "exec \"$0\" 2>&-", kProgram}, {}, dir + "/state/m3917/m3917.log"));
    sleepFor(1.0);
    const bool ended = holdUntil(
        "Escape", [&] { return !show.running(); }, 60.0);
    EXPECT_TRUE(ended) << "Esc did not end the show";
    const ChildResult run = show.wait(5.0);
    EXPECT_TRUE(run.exitedWith(0)) << run.describe();
}

} // namespace
