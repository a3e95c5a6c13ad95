// m3917-show-probe: the show's own start-up and frame loop in driven mode on
// one archive, for the bad-input matrix (bad_input_test.cpp) and the fuzz
// corpus checks. It is the live program without the dialog, the window on
// screen or the sound card: startShow, then drawShowFrame at a steady frame
// rate over the music times asked for, then shutDownShow.
//
// Usage: m3917-show-probe --data ARCHIVE [--size WxH] [--fps N [--from S] [--to S]] [--rss]
//
// Without --fps it draws one frame just inside every cue of both cue tables
// (so every scene state, with its program and images, is drawn once), one
// during the fade-in and one past the end of the show; with --fps, frames at
// that rate over the span asked for.
//
// Everything it says goes to standard error, one line each, so the caller can
// tell the pieces apart:
//   the engine's log, as logged;
//   "BOX <caption>: <text>" for every message box;
//   "GLERROR 0x... at <ms>" for every OpenGL error after a frame;
//   with --rss, "RSS <music seconds> <resident kB> <heap in use kB> <pass>"
//   every 5 s of music time, for the full-run memory measurement; --repeat N
//   plays the show N times in one process (the clock goes back to 0, as a
//   seek back to the start does), to tell a warm-up from a leak;
//   "PROBE started", "PROBE drew <n> of <planned> frames, last at <ms> ms,
//   ended <yes|no>".
// Exit status: the show's own (0 after a normal run), whatever the engine ends
// the process with (a broken archive), 3 when a frame raised a GL error, 2 for
// a bad command line.
#include "demo/cue_tables.h"
#include "engine/archive.h"
#include "engine/driven.h"
#include "engine/log.h"
#include "engine/lumarack.h"
#include "host/show_frame.h"
#include "host/show_startup.h"
#include "platform/platform.h"
#include "platform/process_memory.h"
#include "setup/display_settings.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void logToStderr(const char* text, void*)
{
    std::fputs(text, stderr);
    std::fflush(stderr);
}

void boxToStderr(const char* text, const char* caption, platform::BoxIcon, void*)
{
    std::fprintf(stderr, "BOX %s: %s\n", caption != nullptr ? caption : "", text != nullptr ? text : "");
    std::fflush(stderr);
}

struct Options {
    std::string data;
    int width = 160;
    int height = 90;
    int fps = 0; // 0: the cue times
    double fromSeconds = 0.0;
    double toSeconds = 138.0;
    bool rss = false;
    int repeat = 1;
};

// Music times (ms) of the frames to draw, ascending.
std::vector<double> frameTimes(const Options& o)
{
    std::vector<double> times;
    if (o.fps > 0) {
        const double stepMs = 1000.0 / o.fps;
        for (double ms = o.fromSeconds * 1000.0; ms <= o.toSeconds * 1000.0; ms += stepMs)
            times.push_back(ms);
        return times;
    }
    times = {0.0, 500.0};
    for (const demo::CueSpan& cue : demo::kIntroCues)
        times.push_back(cue.start + 20.0);
    for (const demo::CueSpan& cue : demo::kSceneCues)
        times.push_back(cue.start + 20.0);
    // Cues after the end are never seen: the first frame past it is the last.
    std::erase_if(times, [](double ms) { return ms > kShowEndMs; });
    times.push_back(kShowEndMs + 100.0);
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    return times;
}

bool parse(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--rss") {
            o.rss = true;
            continue;
        }
        if (i + 1 >= argc)
            return false;
        const char* v = argv[++i];
        if (a == "--data")
            o.data = v;
        else if (a == "--size") {
            if (std::sscanf(v, "%dx%d", &o.width, &o.height) != 2 || o.width <= 0 || o.height <= 0)
                return false;
        } else if (a == "--fps") {
            o.fps = std::atoi(v);
            if (o.fps <= 0)
                return false;
        } else if (a == "--repeat") {
            o.repeat = std::atoi(v);
            if (o.repeat <= 0)
                return false;
        } else if (a == "--from")
            o.fromSeconds = std::atof(v);
        else if (a == "--to")
            o.toSeconds = std::atof(v);
        else
            return false;
    }
    return !o.data.empty();
}

struct Totals {
    int frames = 0;
    int glErrors = 0;
    double lastMs = 0.0;
};

// The show once over `times`, as the live loop draws it, until it ends.
void playOnce(const std::vector<double>& times, const Options& o, int pass, LoopState& loop, Totals& totals)
{
    double previousMs = -1.0;
    for (double ms : times) {
        if (loop.quit)
            break;
        // Window events of the hidden window are taken as the live loop
        // takes them; none of them is a quit in driven mode.
        while (takeMessage(loop)) {}
        const double frameMs = previousMs >= 0.0 ? ms - previousMs : 0.0;
        lumarack::setDrivenClock(ms, static_cast<float>(frameMs / 1000.0));
        drawShowFrame(loop);
        platform::swapBuffers(lrkGetHDC());
        for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError()) {
            std::fprintf(stderr, "GLERROR 0x%04x at %.1f\n", e, ms);
            if (++totals.glErrors > 64)
                break;
        }
        if (o.rss && static_cast<long>(ms) / 5000 != static_cast<long>(previousMs) / 5000)
            std::fprintf(stderr, "RSS %.1f %ld %zu %d\n", ms / 1000.0, platform::residentKilobytes(),
                         platform::heapInUseKilobytes(), pass);
        ++totals.frames;
        totals.lastMs = ms;
        previousMs = ms;
    }
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    if (!parse(argc, argv, o)) {
        std::fputs("usage: m3917-show-probe --data ARCHIVE [--size WxH] [--fps N] [--from S] [--to S]\n", stderr);
        return 2;
    }

    lumarack::enableDrivenMode();
    lumarack::setLogSink(logToStderr, nullptr);
    platform::setMessageBoxSink(boxToStderr, nullptr);
    lumarack::setArchiveOverride(o.data.c_str());

    // One windowed mode of exactly the probe's size, as the capture tool has.
    static DisplaySettings settings{DisplayModeEnumerator{}};
    DisplayMode mode;
    mode.width = static_cast<std::uint32_t>(o.width);
    mode.height = static_cast<std::uint32_t>(o.height);
    mode.bitsPerPixel = 32;
    mode.refreshRate = 60;
    settings.modes = {mode};
    settings.resolutionStarts = {0};
    settings.refreshRate = 60;
    settings.aspectRatioIndex = 2;
    settings.startRequested = true;
    installDisplaySettings(&settings);

    clearColor = {0.0f, 0.0f, 0.0f};
    LoopState loop;
    Totals totals;
    const std::vector<double> times = frameTimes(o);
    try {
        startShow(settings);
        std::fputs("PROBE started\n", stderr);
        for (int pass = 1; pass <= o.repeat; ++pass) {
            loop = LoopState{};
            playOnce(times, o, pass, loop, totals);
        }
    } catch (const char* text) {
        lrkMsg("Exception: %s\n", text);
    }
    std::fprintf(stderr, "PROBE drew %d of %zu frames, last at %.1f ms, ended %s\n", totals.frames,
                 times.size() * static_cast<std::size_t>(o.repeat), totals.lastMs, loop.quit ? "yes" : "no");
    const int status = shutDownShow(loop.exitCode);
    return status != 0 ? status : (totals.glErrors > 0 ? 3 : 0);
}
