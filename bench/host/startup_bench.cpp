// m3917-bench-startup: how long the viewer waits between pressing Play and the
// first frame on screen. Runs the show's own start-up (everything after the
// setup dialog) in a visible window of the chosen mode, draws and swaps the
// first frame, and prints the time of each stage. One run per process, so
// every figure includes the cold start of the GL driver, as the viewer sees it.
//
// With --log, every line the show logs is printed to standard error with the
// milliseconds since Play, which shows where the time goes and that the
// start-up's order is as the log always told it.
//
// Play to first frame is the time from the start of startShow (the dialog's
// Play) to the return of glFinish after the first frame's buffer swap. For a
// cold start, run with MESA_SHADER_CACHE_DISABLE=true (or a fresh
// MESA_SHADER_CACHE_DIR).
//
// With --play SECONDS the show then goes on in its own loop, as live, for
// that many seconds of music (the whole show with 138), and the resident
// memory is printed: its high-water mark (VmHWM) and where it ended (VmRSS),
// with the frames of the opening (to the first cut) and of the rest: rate,
// late frames and the longest.
//
// At Play the benchmark starts the shader-cache helpers as the program does
// (warmup/cache_warmer.h), on the clock: one per processor less one, or N with
// --helpers N (0: none, the show compiles everything itself). With a fresh
// MESA_SHADER_CACHE_DIR that is Play pressed as soon as the dialog opened on
// a machine whose cache was empty.
//
// With --warm-cache the helpers the program starts with its setup dialog run
// first, to their end (a dialog left open that long), and Play comes after
// them; with --dialog SECONDS, Play comes that long after they started.
// With --setup-dialog the real setup dialog opens first, in its own process
// as the program runs it, with its helpers; Play is pressed in it by xdotool
// when that is installed (else by whoever sits at the display), and the
// clock starts when the dialog has answered.
//
// It starts as the program does for the size: the aspect ratio nearest it
// (16:9 at 1920 x 1080), and no helper at all when the cache-warm stamp the
// program writes says the driver's cache holds every pass (the stamp names
// the program beside the benchmark, so either one's stamp serves both).
//
//   m3917-bench-startup [WIDTH HEIGHT] [--data PATH] [--log] [--play SECONDS]
//                       [--warm-cache | --dialog SECONDS | --setup-dialog]
//                       [--helpers N]
#include <GL/gl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <sys/resource.h>

#include "engine/archive.h"
#include "engine/log.h"
#include "warmup/cache_warmer.h"
#include "engine/lumarack.h"
#include "host/setup_dialog_apart.h"
#include "host/show_frame.h"
#include "host/show_startup.h"
#include "warmup/warm_cache_stamp.h"
#include "platform/platform.h"
#include "platform/process_memory.h"
#include "setup/display_settings.h"
#include "setup/setup_choices.h"

namespace {

// The frames of a --play run, by the part of the show they fall in: the
// opening (before the first cut, 27.7 s) and the rest, so a start-up that
// leaves work for later shows whether the opening and the cuts after it
// still keep their pace. A frame is late when it takes more than one and a
// half frames of 60 Hz.
struct FrameIntervals {
    static constexpr double kOpeningEnd = 27.7;
    static constexpr double kLate = 1.5 / 60.0;
    struct Part {
        long frames = 0;
        long late = 0;
        double total = 0.0;
        double longest = 0.0;
        double longestAt = 0.0;
    };
    Part opening, rest;

    void add(double at, double seconds)
    {
        Part& part = at < kOpeningEnd ? opening : rest;
        ++part.frames;
        part.total += seconds;
        if (seconds > kLate)
            ++part.late;
        if (seconds > part.longest) {
            part.longest = seconds;
            part.longestAt = at;
        }
    }
    static void printPart(const char* name, const Part& part, int width, int height)
    {
        if (part.frames == 0)
            return;
        std::printf("%dx%d: %s: %ld frames, %.1f fps, %ld late (over %.0f ms), longest %.0f ms at %.2f s\n", width,
                    height, name, part.frames, part.frames / part.total, part.late, kLate * 1000.0,
                    part.longest * 1000.0, part.longestAt);
    }
    void print(int width, int height) const
    {
        printPart("opening (to 27.7 s)", opening, width, height);
        printPart("after the opening", rest, width, height);
    }
};

std::chrono::steady_clock::time_point g_play;

void logWithTime(const char* text, void*)
{
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - g_play).count();
    std::fprintf(stderr, "%8.1f ms  %s", ms, text != nullptr ? text : "");
}

// A "Vm...:" line of /proc/self/status, in kB; 0 when absent.
long statusKb(const char* key)
{
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr)
        return 0;
    char line[256];
    long kb = 0;
    const std::size_t n = std::strlen(key);
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (std::strncmp(line, key, n) == 0)
            kb = std::atol(line + n);
    }
    std::fclose(f);
    return kb;
}

// Presses Play in the setup dialog once it is up, as a viewer would (Enter:
// Play has the focus), from a process of its own. False without xdotool.
bool pressPlayWhenShown()
{
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
        return false;
    const int status = std::system("(xdotool search --sync --name '^Quillbar - M3917$' >/dev/null && sleep 1 && "
                                   "xdotool search --name '^Quillbar - M3917$' windowfocus --sync %1 keydown Return "
                                   "sleep 0.1 keyup Return) >/dev/null 2>&1 &");
    return status == 0;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    // As the program's main: the memory figures are the program's.
    platform::giveBackLargeBlocks();
    int width = 1024;
    int height = 768;
    std::string data = std::string(M3917_BUILD_DIR) + "/data.pak";
    bool log = false;
    double playSeconds = 0.0;
    bool warmCache = false;
    bool setupDialog = false;
    int helpers = -1;
    double dialogSeconds = -1.0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--log") == 0) {
            log = true;
        } else if (std::strcmp(argv[i], "--setup-dialog") == 0) {
            setupDialog = true;
        } else if (std::strcmp(argv[i], "--warm-cache") == 0) {
            warmCache = true;
        } else if (std::strcmp(argv[i], "--dialog") == 0 && i + 1 < argc) {
            dialogSeconds = std::atof(argv[++i]);
        } else if (std::strcmp(argv[i], "--helpers") == 0 && i + 1 < argc) {
            helpers = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--play") == 0 && i + 1 < argc) {
            playSeconds = std::atof(argv[++i]);
        } else if (std::strcmp(argv[i], "--data") == 0 && i + 1 < argc) {
            data = argv[++i];
        } else if (i + 1 < argc) {
            width = std::atoi(argv[i]);
            height = std::atoi(argv[++i]);
        }
    }

    // The one mode the bench plays in, windowed, as if picked in the dialog.
    static DisplaySettings settings([&](int index, DisplayMode& out) {
        if (index > 0)
            return false;
        out = {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), 32, 60};
        return true;
    });
    // The choices as `m3917 --windowed --size WxH` makes them: the aspect
    // follows the size, as it does for a viewer who never picked one.
    SetupChoices choices;
    choices.width = width;
    choices.height = height;
    choices.fullscreen = false;
    choices.alwaysOnTop = false;
    applyPlan(settings, planSetup(settings, choices));
    settings.initialChoices = choices;
    installDisplaySettings(&settings);
    setCacheStampProgram(M3917_BUILD_DIR "/m3917");
    lumarack::setArchiveOverride(data.c_str());
    if (log)
        lumarack::setLogSink(&logWithTime, nullptr);
    else
        lumarack::setLogSink([](const char*, void*) {}, nullptr);

    // The helpers are looked for beside the running program: the build's
    // root holds them, this benchmark sits in bench/host.
    const char* helper = M3917_BUILD_DIR "/m3917-warm-cache";
    WarmUpTarget target;
    target.width = width;
    target.height = height;
    target.data = data;
    if (warmCache) {
        const auto warmStart = std::chrono::steady_clock::now();
        startCacheWarmers(WarmUpTarget{1280, 720, false, data}, helper);
        const int status = waitForCacheWarmers();
        std::printf("shader cache warmers (dialog): %s after %.1f s\n",
                    status == 0  ? "done"
                    : status < 0 ? "not run (no helper, or the cache is off)"
                                 : "failed",
                    secondsSince(warmStart));
    } else if (setupDialog) {
        // As the program: helpers fill the cache while the dialog is open.
        startCacheWarmers(WarmUpTarget{1280, 720, false, data}, helper);
        if (!pressPlayWhenShown())
            std::printf("xdotool is not installed: press Play in the dialog\n");
        const auto opened = std::chrono::steady_clock::now();
        int endedStatus = 0;
        if (!runSetupDialogApart(settings, endedStatus) || !settings.startRequested) {
            std::printf("the setup dialog was closed without Play\n");
            stopCacheWarmers();
            return 1;
        }
        std::printf("setup dialog: Play after %.1f s\n", secondsSince(opened));
    } else if (dialogSeconds >= 0.0) {
        startCacheWarmers(WarmUpTarget{1280, 720, false, data}, helper);
        std::this_thread::sleep_for(std::chrono::duration<double>(dialogSeconds));
        std::printf("shader cache warmers (dialog): Play after %.1f s\n", dialogSeconds);
    }

    const auto start = std::chrono::steady_clock::now();
    g_play = start;
    const int helpersStarted = startPlayWarmers(target, helpers, helper);
    startShow(settings);
    const double started = secondsSince(start);
    LoopState state;
    drawShowFrame(state);
    platform::swapBuffers(lrkGetHDC());
    glFinish();
    const double firstFrame = secondsSince(start);
    // The next frame for comparison: what a frame costs once nothing is new.
    drawShowFrame(state);
    platform::swapBuffers(lrkGetHDC());
    glFinish();
    const double secondFrame = secondsSince(start) - firstFrame;

    std::printf("%dx%d: start-up %.0f ms, first frame on screen %.0f ms after Play (that frame %.0f ms, the next "
                "%.0f ms)\n",
                width, height, started * 1000.0, firstFrame * 1000.0, (firstFrame - started) * 1000.0,
                secondFrame * 1000.0);
    // The helpers were reaped before the show's warm-up; the largest one's
    // resident high-water mark.
    struct rusage children {};
    ::getrusage(RUSAGE_CHILDREN, &children);
    std::printf("%dx%d: %d shader-cache helpers at Play (of %d usable processors); largest helper's resident "
                "memory high-water %ld kB (%.1f MB)\n",
                width, height, helpersStarted, usableProcessors(), children.ru_maxrss,
                children.ru_maxrss * 1024.0 / 1e6);
    if (playSeconds > 0.0) {
        long frames = 2;
        FrameIntervals intervals;
        auto last = std::chrono::steady_clock::now();
        while (!state.quit && lrkGetModulePosition() < playSeconds * 1000.0) {
            if (takeMessage(state))
                continue;
            const double at = lrkGetModulePosition() / 1000.0;
            drawShowFrame(state);
            platform::swapBuffers(lrkGetHDC());
            const auto now = std::chrono::steady_clock::now();
            intervals.add(at, std::chrono::duration<double>(now - last).count());
            last = now;
            ++frames;
        }
        intervals.print(width, height);
        const long hwm = statusKb("VmHWM:");
        const long rss = statusKb("VmRSS:");
        std::printf("%dx%d: played to %.1f s (%ld frames): resident memory high-water %ld kB (%.1f MB, %.1f MiB), "
                    "at the end %ld kB (%.1f MB)\n",
                    width, height, lrkGetModulePosition() / 1000.0, frames, hwm, hwm * 1024.0 / 1e6, hwm / 1024.0, rss,
                    rss * 1024.0 / 1e6);
    }
    return shutDownShow(0);
}
