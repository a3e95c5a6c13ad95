// The author's heads-up line and the hot reload of a data directory, driven
// from outside as a person drives them: each test starts its own Xvfb, runs
// `m3917 --play --windowed --author --data DIR` on a directory of the build's
// data.pak files and reads the window's pixels (m3917-x-shot) and the log.
//
// The line is on at the start and F2 takes it away and brings it back, over
// a paused picture that is otherwise the same. Scene programs saved into the
// directory are drawn within 2 s: one that paints the scene one colour shows
// that colour; one that does not compile keeps the picture as it was and
// shows its error over it (the log says the same); a FIFO or a huge file is
// refused and the show goes on; images saved are drawn. The save-to-colour
// times of ten saves are printed (a figure, not a limit: the 2 s is the
// test's).
#include "child_process.h"
#include "pak_members.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace {

const std::string kProgram = M3917_PROGRAM;
const std::string kDataPak = M3917_DATA_PAK;
const std::string kWindowTool = M3917_X_WINDOW_TOOL;
const std::string kShotTool = M3917_X_SHOT_TOOL;

// The heads-up line's box at the window's top left (one line of text), and
// the part of the picture well below it.
const std::vector<std::string> kLineBox = {"0", "0", "640", "30"};
const std::vector<std::string> kBelowLine = {"0", "120", "640", "360"};
// The scene's middle, where the compositing lets the scene's colour through,
// and a part of the picture below the notices of eight broken programs (two
// lines each).
const std::vector<std::string> kMiddle = {"240", "180", "160", "120"};
const std::vector<std::string> kLowMiddle = {"240", "360", "160", "100"};

std::string solidProgram(const char* rgb)
{
    return std::string("void main(){ gl_FragColor = vec4(") + rgb + ", 1.0); }\n";
}

void sleepFor(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

struct Colour {
    int r = -1, g = -1, b = -1;
};

// The mean colour at the end of an m3917-x-shot line.
Colour colourOf(const std::string& shotLine)
{
    Colour c;
    const std::size_t hash = shotLine.rfind('#');
    if (hash == std::string::npos || hash + 7 > shotLine.size())
        return c;
    c.r = std::stoi(shotLine.substr(hash + 1, 2), nullptr, 16);
    c.g = std::stoi(shotLine.substr(hash + 3, 2), nullptr, 16);
    c.b = std::stoi(shotLine.substr(hash + 5, 2), nullptr, 16);
    return c;
}

// The window's edges are darkened by the compositing (the top of a cyan
// scene reads about #009595), so "bright" starts well below full.
bool isMagenta(const Colour& c)
{
    return c.r > 110 && c.b > 110 && c.g < 60;
}
bool isCyan(const Colour& c)
{
    return c.g > 110 && c.b > 110 && c.r < 60;
}
bool isGreen(const Colour& c)
{
    return c.g > 110 && c.r < 60 && c.b < 60;
}

// A 16 x 16 PNG of one colour.
std::string solidPng(unsigned char r, unsigned char g, unsigned char b)
{
    std::vector<unsigned char> rgb;
    for (int i = 0; i < 16 * 16; ++i)
        rgb.insert(rgb.end(), {r, g, b});
    std::string png;
    stbi_write_png_to_func(
        [](void* out, void* data, int size) { static_cast<std::string*>(out)->append(static_cast<char*>(data), size); },
        &png, 16, 16, 3, rgb.data(), 16 * 3);
    return png;
}

class HotReload : public ::testing::Test {
protected:
    void SetUp() override
    {
        xvfb = findInPath("Xvfb");
        xdotool = findInPath("xdotool");
        if (xvfb.empty() || xdotool.empty())
            GTEST_SKIP() << "needs Xvfb and xdotool (scripts/install-deps.sh installs them)";
        ASSERT_TRUE(pathExists(kDataPak)) << "build the data_pak target";
        dir = makeScratchDir("hot-reload");
        ASSERT_FALSE(dir.empty());
        data = dir + "/data";
        ASSERT_TRUE(runChild({"/bin/mkdir", data}, 10.0).exitedWith(0));
        std::string problem;
        const std::vector<ZipMember> files = readShowFiles(kDataPak, problem);
        ASSERT_FALSE(files.empty()) << problem;
        for (const ZipMember& file : files)
            ASSERT_TRUE(writeWholeFile(data + "/" + file.first, file.second));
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
        std::vector<std::string> env = {"DISPLAY=" + display, "XDG_STATE_HOME=" + dir + "/state",
                                        "XDG_CONFIG_HOME=" + dir + "/config", "SDL_AUDIODRIVER=dummy"};
        // These tests time the reload's own path (watch, read, build, draw);
        // the warm-up helper's route before the swap, which adds its start and
        // compile, is the test that asks for it.
        if (!warmHelpers)
            env.push_back("M3917_WARM_HELPERS=0");
        env.insert(env.end(), extraEnvironment.begin(), extraEnvironment.end());
        return env;
    }

    ChildResult tool(const std::vector<std::string>& argv) const { return runChild(argv, 20.0, environment()); }

    bool xdo(const std::vector<std::string>& args) const
    {
        std::vector<std::string> argv = {xdotool};
        argv.insert(argv.end(), args.begin(), args.end());
        return tool(argv).exitedWith(0);
    }

    void startShow(const std::vector<std::string>& options)
    {
        std::vector<std::string> argv = {kProgram, "--play", "--windowed", "--author", "--data", data};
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
        ASSERT_TRUE(waitForLog(std::regex("hot reload: watching"), 5.0)) << show.errorsSoFar();
        for (int attempt = 0; attempt < 20 && !xdo({"windowfocus", window}); ++attempt)
            sleepFor(0.1);
    }

    bool waitForLog(const std::regex& pattern, double seconds, std::size_t* from = nullptr)
    {
        for (double waited = 0;; waited += 0.05) {
            log = show.errorsSoFar();
            std::smatch m;
            const std::size_t start = from != nullptr ? std::min(*from, log.size()) : 0;
            auto begin = log.cbegin() + static_cast<std::ptrdiff_t>(start);
            if (std::regex_search(begin, log.cend(), m, pattern)) {
                if (from != nullptr)
                    *from = static_cast<std::size_t>(m[0].second - log.cbegin());
                return true;
            }
            if (waited >= seconds || !show.running())
                return false;
            sleepFor(0.05);
        }
    }

    void key(const std::string& name) { ASSERT_TRUE(xdo({"key", "--delay", "30", name})); }

    std::string shot(const std::vector<std::string>& rect) const
    {
        std::vector<std::string> argv = {kShotTool, window};
        argv.insert(argv.end(), rect.begin(), rect.end());
        const ChildResult r = tool(argv);
        EXPECT_TRUE(r.exitedWith(0)) << r.describe();
        return r.output;
    }

    // Saves every scene program as `text` the way an editor does: a
    // temporary beside it, renamed over it.
    void saveEveryProgram(const std::string& text)
    {
        for (const char* name :
             {"raymarch", "raymarch2", "raymarch3", "raymarch4", "raymarch5", "raymarch6", "raymarch7", "raymarch8"}) {
            const std::string path = data + "/" + name + ".glsl";
            ASSERT_TRUE(writeWholeFile(path + ".new", text));
            ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
        }
    }

    // Seconds until the scene's middle shows a colour `wanted` accepts; -1
    // when it does not within `limit`.
    double secondsUntil(bool (*wanted)(const Colour&), double limit, double since)
    {
        for (;;) {
            const double now = monotonicSeconds();
            if (wanted(colourOf(shot(kMiddle))))
                return now - since;
            if (now - since > limit)
                return -1.0;
            sleepFor(0.01);
        }
    }

    // The shot of `rect` once it has held still for `still` seconds, or the
    // last one taken when it has not within `limit`. A key is taken at the
    // show's next frame, which on a starved machine can be a second away;
    // the heads-up line changes with every frame (its frame times), the
    // paused picture never.
    std::string stillShot(const std::vector<std::string>& rect, double still, double limit)
    {
        const double start = monotonicSeconds();
        std::string held = shot(rect);
        double heldSince = start;
        for (;;) {
            sleepFor(0.1);
            const double now = monotonicSeconds();
            const std::string next = shot(rect);
            if (next != held) {
                held = next;
                heldSince = now;
            } else if (now - heldSince >= still) {
                return held;
            }
            if (now - start > limit)
                return held;
        }
    }

    // Waits until the show has drawn `frames` more frames with the heads-up
    // line on (its frame times make every frame's line differ), at most
    // `limit` seconds.
    void waitForFramesWithTheLine(int frames, double limit)
    {
        std::string line = shot(kLineBox);
        for (const double start = monotonicSeconds(); frames > 0 && monotonicSeconds() - start < limit;) {
            sleepFor(0.05);
            const std::string next = shot(kLineBox);
            if (next != line) {
                line = next;
                --frames;
            }
        }
    }

    // The shot of `rect` once it differs from `from`, or the last one taken
    // when it does not within `limit`.
    std::string shotOtherThan(const std::vector<std::string>& rect, const std::string& from, double limit)
    {
        const double start = monotonicSeconds();
        std::string next = shot(rect);
        while (next == from && monotonicSeconds() - start < limit) {
            sleepFor(0.1);
            next = shot(rect);
        }
        return next;
    }

    std::vector<std::string> extraEnvironment;
    bool warmHelpers = false; // M3917_WARM_HELPERS left on for the show
    std::string xvfb;
    std::string xdotool;
    std::string dir;
    std::string data;
    std::string display;
    std::string window;
    std::string log;
    Child server;
    Child show;
};

TEST_F(HotReload, TheHeadsUpLineIsOnAndF2TakesItAway)
{
    ASSERT_NO_FATAL_FAILURE(startShow({"--start", "30"}));
    key("space"); // paused: the picture holds, only the line may change
    std::size_t from = 0;
    ASSERT_TRUE(waitForLog(std::regex("author: paused at"), 30.0, &from)) << log;
    // Two frames drawn after the pause was taken: the paused picture is on
    // screen.
    waitForFramesWithTheLine(2, 20.0);
    const std::string belowOn = shot(kBelowLine);
    const std::string lineOn = shot(kLineBox);
    key("F2");
    const std::string lineOff = stillShot(kLineBox, 2.0, 20.0);
    const std::string belowOff = shot(kBelowLine);
    sleepFor(0.5);
    EXPECT_NE(lineOn, lineOff) << "F2 did not take the line away";
    EXPECT_EQ(lineOff, shot(kLineBox)) << "with the line off, its place holds still as the paused picture does";
    EXPECT_EQ(belowOn, belowOff) << "the line changed the picture below it";
    key("F2");
    EXPECT_NE(shotOtherThan(kLineBox, lineOff, 20.0), lineOff) << "F2 did not bring the line back";
}

TEST_F(HotReload, ASavedProgramIsDrawnAndABrokenOneKeepsThePicture)
{
    ASSERT_NO_FATAL_FAILURE(startShow({"--start", "30"}));
    EXPECT_FALSE(isMagenta(colourOf(shot(kMiddle)))) << "the show itself must not look like the test's colour";

    double saved = monotonicSeconds();
    ASSERT_NO_FATAL_FAILURE(saveEveryProgram(solidProgram("1.0, 0.0, 1.0")));
    const double first = secondsUntil(isMagenta, 2.0, saved);
    EXPECT_GE(first, 0.0) << "the saved program was not drawn within 2 s: " << shot(kMiddle) << show.errorsSoFar();

    // Paused, so that a picture held still can be compared.
    key("space");
    std::size_t from = 0;
    ASSERT_TRUE(waitForLog(std::regex("author: paused at"), 30.0, &from)) << log;
    key("F2"); // the line off: only the error's notice is to be seen
    sleepFor(0.5);
    const std::string lowBefore = shot(kLowMiddle);
    const std::string lineBefore = shot(kLineBox);
    ASSERT_NO_FATAL_FAILURE(saveEveryProgram("void main(){ gl_FragColor = vec4(1.0) +; }\n"));
    ASSERT_TRUE(waitForLog(std::regex("hot reload: \"raymarch8.glsl\" does not compile; the last good version "
                                      "stays:\n[^\n]*error: syntax error"),
                           5.0, &from))
        << log;
    sleepFor(0.5);
    EXPECT_EQ(shot(kLowMiddle), lowBefore) << "a program that does not compile changed the picture";
    EXPECT_TRUE(isMagenta(colourOf(shot(kLowMiddle))));
    EXPECT_NE(shot(kLineBox), lineBefore) << "the error is not shown over the picture";

    // A good one again: the notice goes, the new colour comes.
    key("space");
    saved = monotonicSeconds();
    ASSERT_NO_FATAL_FAILURE(saveEveryProgram(solidProgram("0.0, 1.0, 1.0")));
    EXPECT_GE(secondsUntil(isCyan, 2.0, saved), 0.0) << shot(kMiddle);
    key("space");
    ASSERT_TRUE(waitForLog(std::regex("author: paused at"), 30.0, &from)) << log;
    sleepFor(0.5);
    // The picture itself shows where the notice's dark box was.
    EXPECT_TRUE(isCyan(colourOf(shot(kLineBox))))
        << "the notice stayed after a good version was saved: " << shot(kLineBox);
}

TEST_F(HotReload, SaveToFirstFrameOfTenSaves)
{
    ASSERT_NO_FATAL_FAILURE(startShow({"--start", "30"}));
    std::vector<double> seconds;
    for (int i = 0; i < 10; ++i) {
        const bool magenta = i % 2 == 0;
        const double saved = monotonicSeconds();
        ASSERT_NO_FATAL_FAILURE(saveEveryProgram(solidProgram(magenta ? "1.0, 0.0, 1.0" : "0.0, 1.0, 1.0")));
        const double s = secondsUntil(magenta ? isMagenta : isCyan, 2.0, saved);
        ASSERT_GE(s, 0.0) << "save " << i + 1 << " was not drawn within 2 s";
        seconds.push_back(s);
        sleepFor(0.3);
    }
    std::sort(seconds.begin(), seconds.end());
    std::printf("hot reload: save to the first frame drawn with it, 10 saves of all eight programs: median %.0f ms, "
                "fastest %.0f ms, slowest %.0f ms\n",
                (seconds[4] + seconds[5]) / 2.0 * 1000.0, seconds.front() * 1000.0, seconds.back() * 1000.0);
}

// What a directory may hold by accident or malice: a FIFO renamed over a
// program (reading it would wait for a writer for ever) and a program of
// 2 MB. Both are refused, said in the log, and the show goes on: the next
// good save is drawn.
TEST_F(HotReload, AFifoOrAHugeFileIsRefusedAndTheShowGoesOn)
{
    ASSERT_NO_FATAL_FAILURE(startShow({"--start", "30"}));
    const std::string fifo = data + "/raymarch3.glsl.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(std::rename(fifo.c_str(), (data + "/raymarch3.glsl").c_str()), 0);
    ASSERT_TRUE(writeWholeFile(data + "/raymarch5.glsl.new", std::string(2 * 1024 * 1024, ' ') + "void main(){}"));
    ASSERT_EQ(std::rename((data + "/raymarch5.glsl.new").c_str(), (data + "/raymarch5.glsl").c_str()), 0);
    std::size_t from = 0;
    EXPECT_TRUE(waitForLog(std::regex("hot reload: [^\n]*raymarch3\\.glsl"), 5.0, &from)) << log;
    from = 0;
    EXPECT_TRUE(waitForLog(std::regex("hot reload: [^\n]*raymarch5\\.glsl"), 5.0, &from)) << log;
    EXPECT_EQ(log.find("raymarch5.glsl\" built"), std::string::npos);
    const double saved = monotonicSeconds();
    ASSERT_NO_FATAL_FAILURE(saveEveryProgram(solidProgram("1.0, 0.0, 1.0")));
    EXPECT_GE(secondsUntil(isMagenta, 2.0, saved), 0.0) << "the show did not go on after the refusals";
    EXPECT_TRUE(show.running());
}

// Images saved into the directory: the scene programs draw their first
// texture unit's image (the state's detail image) over the whole scene, then
// every image of the show is saved as one green picture (under its own
// name: a .jpg name holding a PNG decodes all the same).
TEST_F(HotReload, ASavedImageIsDrawn)
{
    ASSERT_NO_FATAL_FAILURE(startShow({"--start", "30"}));
    ASSERT_NO_FATAL_FAILURE(saveEveryProgram("void main(){ gl_FragColor = vec4(0.0); }\n"));
    sleepFor(1.0);
    ASSERT_FALSE(isGreen(colourOf(shot(kMiddle)))) << shot(kMiddle);
    const double saved = monotonicSeconds();
    const std::string png = solidPng(0, 255, 0);
    for (const char* name : {"bg.jpg", "bg2.jpg", "bg3.jpg", "bg4.jpg", "plasma.jpg", "grid.jpg", "cells.jpg"}) {
        const std::string path = data + "/" + name;
        ASSERT_TRUE(writeWholeFile(path + ".new", png));
        ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
    }
    EXPECT_GE(secondsUntil(isGreen, 2.0, saved), 0.0) << shot(kMiddle) << show.errorsSoFar();
    std::size_t from = 0;
    EXPECT_TRUE(waitForLog(std::regex("hot reload: the image \"cells.jpg\" is drawn from the next frame"), 5.0, &from))
        << log;
}

// The show's own programs saved back over one-colour ones: how long until
// the show's picture is back, on this driver, for a program of the show's
// size, with the driver's shader cache off (so its first draw compiles its
// machine code, as for a text never drawn before). A figure, printed.
TEST_F(HotReload, SaveOfTheShowsOwnProgramsBack)
{
    extraEnvironment = {"MESA_SHADER_CACHE_DISABLE=true"};
    ASSERT_NO_FATAL_FAILURE(startShow({"--start", "30"}));
    std::string problem;
    const std::vector<ZipMember> files = readShowFiles(kDataPak, problem);
    ASSERT_FALSE(files.empty()) << problem;
    ASSERT_NO_FATAL_FAILURE(saveEveryProgram(solidProgram("1.0, 0.0, 1.0")));
    ASSERT_GE(secondsUntil(isMagenta, 2.0, monotonicSeconds()), 0.0);
    std::size_t from = 0;
    const double saved = monotonicSeconds();
    for (const ZipMember& file : files) {
        if (file.first.find(".glsl") == std::string::npos)
            continue;
        const std::string path = data + "/" + file.first;
        ASSERT_TRUE(writeWholeFile(path + ".new", file.second));
        ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
    }
    const double back = secondsUntil([](const Colour& c) { return !isMagenta(c); }, 30.0, saved);
    ASSERT_GE(back, 0.0) << "the show's programs did not come back";
    ASSERT_TRUE(waitForLog(std::regex("hot reload: \"raymarch8.glsl\" built in"), 5.0, &from)) << log;
    std::printf("hot reload: the show's eight programs saved back: first frame with them %.0f ms after the save\n",
                back * 1000.0);
}

// The program on screen, edited (its picture a shade darker, so the driver
// has never compiled it), saved over a one-colour one with the
// driver's cache on but empty at the start: the warm-up helper fills the
// cache for it while the old program is drawn, and only then is it swapped
// in. Prints save-to-first-frame and the frame that first drew it.
TEST_F(HotReload, EditedShowProgramsAreWarmedUpBeforeTheSwap)
{
    const std::string cache = dir + "/shader-cache";
    ASSERT_TRUE(runChild({"/bin/mkdir", cache}, 10.0).exitedWith(0));
    extraEnvironment = {"MESA_SHADER_CACHE_DIR=" + cache};
    warmHelpers = true;
    ASSERT_NO_FATAL_FAILURE(startShow({"--start", "30"}));
    std::string problem;
    const std::vector<ZipMember> files = readShowFiles(kDataPak, problem);
    ASSERT_FALSE(files.empty()) << problem;
    ASSERT_NO_FATAL_FAILURE(saveEveryProgram(solidProgram("1.0, 0.0, 1.0")));
    // These go the helper's route too, and its wait alone may take up to its
    // bound (host/data_reload.h, 15 s): a minute, as below.
    ASSERT_GE(secondsUntil(isMagenta, 60.0, monotonicSeconds()), 0.0);
    std::size_t from = 0;
    ASSERT_TRUE(waitForLog(std::regex("hot reload: \"raymarch8.glsl\" built in"), 10.0, &from)) << log;
    const double saved = monotonicSeconds();
    for (const ZipMember& file : files) {
        // The program of state 3, the one drawn at 30 s: an author's edit is
        // of one file.
        if (file.first != "raymarch.glsl")
            continue;
        std::string text = file.second;
        const std::size_t at = text.find("void main() {");
        ASSERT_NE(at, std::string::npos) << file.first;
        text.replace(at, 13, "void showMain() {");
        text += "\nvoid main() {\n    showMain();\n    gl_FragColor.rgb *= 0.99;\n}\n";
        const std::string path = data + "/" + file.first;
        ASSERT_TRUE(writeWholeFile(path + ".new", text));
        ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
    }
    // The helper's wait is bounded (host/data_reload.h); on two busy cores a
    // low-priority helper may reach the bound before it is done, and the
    // first draw then compiles in the show: a minute covers both.
    const double back = secondsUntil([](const Colour& c) { return !isMagenta(c); }, 60.0, saved);
    ASSERT_GE(back, 0.0) << "the edited programs were not drawn";
    // The helper's route was taken, not the build at once: its cache filled,
    // or (starved) its bound reached.
    ASSERT_TRUE(waitForLog(std::regex("the driver's cache was filled for the saved programs in [0-9]+ ms "
                                      "\\(longest frame meanwhile [0-9]+ ms\\)|the warm-up helper was not done in "
                                      "[0-9]+ s"),
                           5.0, &from))
        << log;
    ASSERT_TRUE(waitForLog(std::regex("the frame that first drew the saved programs took [0-9]+ ms"), 5.0, &from))
        << log;
    std::printf("hot reload: an edited show program, cold cache: first frame with them %.0f ms after the save\n",
                back * 1000.0);
    std::regex figures("hot reload: (the driver's cache was filled[^\n]*|the frame that first drew[^\n]*|no "
                       "warm-up helper[^\n]*)");
    for (std::sregex_iterator it(log.begin(), log.end(), figures), end; it != end; ++it)
        std::printf("  %s\n", it->str().c_str());
}

} // namespace
