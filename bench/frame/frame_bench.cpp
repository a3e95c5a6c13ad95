// m3917-bench-frame: what a show frame costs, per scene program.
//
// Renders frames in the engine's driven mode (hidden window, the clock set by
// this program) at 1280 x 720 and prints one line per raymarch program, and
// first two for a program that writes one colour (in state 1, the background
// standing still as in every state but the first, and in state 0, where it
// scrolls): the scene pass alone, the whole frame (MainEffect::render) with
// each compositor, one pass and six, side by side, with what compositing
// adds to the scene, and the scene pass at half size against full size. The summary gives, per compositor, the
// compositing cost with the one-colour program as a multiple of that bare
// pass (one pass: at most 6x) and the worst overhead over the show's
// programs (at most 10 %), then the smallest half-size speedup (at least
// 3.5x). Last, the heads-up line of the author's mode (and of
// m3917-capture --hud): its text made and drawn over a finished frame, as a
// share of the whole frame (the median over the show's programs, and the
// cheapest of them), at most 2 %.
//
// Every measurement brackets the work with glFinish, so the software
// rasteriser's threads have finished before the clock stops; each figure is
// the median of --frames runs after two warm-up runs, and the figures of a
// row are taken in turn, run by run, so that their ratios hold on a machine
// whose load changes.
//
//   m3917-bench-frame [--data PATH] [--program FILE] [--frames N]
//                     [--width W] [--height H] [--compositing one-pass|six-pass]
//
// --data: the archive to measure, a ZIP file or a directory (default: the
// build's data.pak). --program: one more fragment program, measured in state 0
// in place of "raymarch", so a reference can be compared in the same run.
#include "demo/frame_passes.h"
#include "demo/frame_values.h"
#include "demo/hud_frame_times.h"
#include "demo/hud_line.h"
#include "demo/main_effect.h"
#include "demo/timing_sources.h"
#include "engine/archive.h"
#include "engine/driven.h"
#include "engine/log.h"
#include "engine/lumarack.h"
#include "platform/platform.h"
#include "render/gl_startup.h"
#include "render/render_targets.h"
#include "render/screen_size.h"
#include "render/shader_manager.h"
#include "render/text_overlay.h"
#include "setup/display_settings.h"

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#ifndef M3917_DEFAULT_DATA
#define M3917_DEFAULT_DATA "data.pak"
#endif

namespace {

struct Options {
    std::string data = M3917_DEFAULT_DATA;
    std::string program;
    int frames = 9;
    int width = 1280;
    int height = 720;
    // Which compositors to time; both unless one is named.
    bool onePass = true;
    bool sixPass = true;
};

void usage()
{
    std::fprintf(stderr,
                 "usage: m3917-bench-frame [--data PATH] [--program FILE] [--frames N] [--width W] "
                 "[--height H] [--compositing one-pass|six-pass]\n"
                 "  --data     archive to measure, ZIP or directory (default %s)\n"
                 "  --program  one more fragment program, measured in state 0 in place of "
                 "\"raymarch\"\n"
                 "  --frames   runs per figure, the median is printed (default 9)\n"
                 "  --compositing one-pass|six-pass\n"
                 "             time only that compositor (default: both, side by side)\n",
                 M3917_DEFAULT_DATA);
}

bool parseInt(const char* text, int low, int& out)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < low || value > 100000)
        return false;
    out = static_cast<int>(value);
    return true;
}

bool parseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            usage();
            std::exit(0);
        } else if (arg == "--data" && hasValue) {
            options.data = argv[++i];
        } else if (arg == "--program" && hasValue) {
            options.program = argv[++i];
        } else if (arg == "--frames" && hasValue) {
            if (!parseInt(argv[++i], 1, options.frames))
                return false;
        } else if (arg == "--width" && hasValue) {
            if (!parseInt(argv[++i], 640, options.width))
                return false;
        } else if (arg == "--compositing" && hasValue) {
            const std::string which = argv[++i];
            if (which != "one-pass" && which != "six-pass")
                return false;
            options.onePass = which == "one-pass";
            options.sixPass = which == "six-pass";
        } else if (arg == "--height" && hasValue) {
            if (!parseInt(argv[++i], 16, options.height))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

// Engine log lines go to standard error only; a benchmark run does not belong
// in the show's log file.
void logToStderr(const char* text, void*)
{
    std::fputs(text, stderr);
}

double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// Milliseconds of each of `works`, finished on the GL side, median of
// `runs`. The works take turns, run after run, so that a machine whose load
// changes while they are timed weighs on each of them alike and their ratios
// hold.
std::vector<double> timeMsInTurn(int runs, const std::vector<std::function<void()>>& works)
{
    std::vector<std::vector<double>> samples(works.size());
    for (int i = 0; i < runs + 2; ++i) {
        for (std::size_t w = 0; w < works.size(); ++w) {
            glFinish();
            const auto start = std::chrono::steady_clock::now();
            works[w]();
            glFinish();
            const auto stop = std::chrono::steady_clock::now();
            if (i >= 2)
                samples[w].push_back(std::chrono::duration<double, std::milli>(stop - start).count());
        }
    }
    std::vector<double> medians;
    for (std::vector<double>& s : samples)
        medians.push_back(medianOf(std::move(s)));
    return medians;
}

// The two compositors, in the order their columns are printed.
constexpr Compositing kCompositors[] = {Compositing::OnePass, Compositing::SixPass};
constexpr const char* kCompositorNames[] = {"one-pass", "six-pass"};

struct Measured {
    std::string label;
    double sceneMs = 0.0;
    double frameMs[2] = {0.0, 0.0}; // by kCompositors; 0 when not timed
    double halfMs = 0.0;
    double overheadPercent(int c) const { return (frameMs[c] - sceneMs) / sceneMs * 100.0; }
    // The compositing (frame minus scene) in multiples of the scene pass.
    double compositingMultiple(int c) const { return (frameMs[c] - sceneMs) / sceneMs; }
    double halfSpeedup() const { return sceneMs / halfMs; }
};

class Bench {
public:
    Bench(const Options& options, DisplaySettings& settings) : options(options), settings(settings) {}

    bool timed(int c) const { return c == 0 ? options.onePass : options.sixPass; }

    // The figures of the program the show uses in `state`, at a position
    // inside that state. The compositors are timed one after the other on
    // the same frame, so a busy machine weighs on both alike.
    Measured measure(const std::string& label, int state)
    {
        const std::int32_t position = state == 0 ? kIntroEndMs + 1 : effect.sceneTrack.allPulses().at(state).start + 1;
        const float t = static_cast<float>(position) / 138000.0f;
        auto frameSetup = [&] {
            lumarack::setDrivenClock(position, 1.0f / 60.0f);
            lrkUpdateTimer();
        };

        Measured m;
        m.label = label;
        settings.lowResRenderTargets = false;
        frameSetup();
        const FramePlan plan = planFrame(readFrameInputs(effect), t);
        settings.lowResRenderTargets = true;
        const FramePlan halfPlan = planFrame(plan.inputs, t);
        settings.lowResRenderTargets = false;

        // The whole frame with each compositor timed, the scene pass at full
        // and at half size: in turn, on the same frame.
        std::vector<std::function<void()>> works;
        for (int c = 0; c < 2; ++c) {
            if (!timed(c))
                continue;
            works.push_back([&, c] {
                setCompositing(kCompositors[c]);
                frameSetup();
                effect.render(t);
            });
        }
        works.push_back([&] { drawScenePass(plan); });
        works.push_back([&] {
            settings.lowResRenderTargets = true;
            drawScenePass(halfPlan);
            settings.lowResRenderTargets = false;
        });
        const std::vector<double> ms = timeMsInTurn(options.frames, works);
        std::size_t next = 0;
        for (int c = 0; c < 2; ++c) {
            if (timed(c))
                m.frameMs[c] = ms[next++];
        }
        m.sceneMs = ms[next++];
        m.halfMs = ms[next++];
        setCompositing(Compositing::OnePass);
        return m;
    }

    MainEffect effect;

private:
    const Options& options;
    DisplaySettings& settings;
};

void printHeader(const Bench& bench)
{
    std::printf("%-28s %9s", "program (state)", "scene ms");
    for (int c = 0; c < 2; ++c) {
        if (bench.timed(c))
            std::printf(" %9s %11s", (std::string(kCompositorNames[c]) + " ms").c_str(), "compositing");
    }
    std::printf(" %9s %8s\n", "half ms", "speedup");
}

void printRow(const Bench& bench, const Measured& m)
{
    std::printf("%-28s %9.2f", m.label.c_str(), m.sceneMs);
    for (int c = 0; c < 2; ++c) {
        if (bench.timed(c))
            std::printf(" %9.2f %+9.1f %%", m.frameMs[c], m.overheadPercent(c));
    }
    std::printf(" %9.2f %7.2fx\n", m.halfMs, m.halfSpeedup());
    std::fflush(stdout);
}

// Drawn in place of "raymarch" in `state` (one of its states): a scene
// program that writes one colour, so the frame around it is all compositing.
void measureProgram(Bench& bench, const std::string& label, const char* source, std::vector<Measured>& rows,
                    int state = 0)
{
    static std::deque<ShaderProgram> programs;
    ShaderProgram& program = programs.emplace_back();
    program.build("raymarch", source, nullptr);
    ShaderProgram::unbind();
    ShaderProgram* original = ShaderManager::instance->getShader("raymarch");
    ShaderManager::instance->programs["raymarch"] = &program;
    rows.push_back(bench.measure(label, state));
    ShaderManager::instance->programs["raymarch"] = original;
}

// A state of "raymarch" after the first: its background stands still.
constexpr int kStillState = 1;

bool readText(const std::string& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream text;
    text << in.rdbuf();
    out = text.str();
    return true;
}

// The heads-up line over a finished frame: the window's frame times
// summed up, the text made and drawn, as the show does once a drawn frame.
// Timed alone (glFinish on both sides) against the whole frame's figures.
void printHudCost(const Options& options, const std::vector<Measured>& rows)
{
    TextOverlay overlay;
    demo::FrameTimeWindow times;
    for (int i = 0; i < 120; ++i)
        times.add(1.0 / 60.0 + 0.001 * (i % 7));
    demo::HudValues values;
    values.musicMs = 61234.0;
    values.state = 14;
    values.paused = true;
    values.speed = 0.5;
    values.loopStartMs = 58000.0;
    values.loopEndMs = 62000.0;
    renderTargets.bindWindowFramebuffer();
    const std::vector<double> ms = timeMsInTurn(options.frames, {[&] {
                                                    times.add(1.0 / 60.0);
                                                    values.times = times.summary();
                                                    overlay.draw({demo::hudLine(values)});
                                                }});
    std::vector<double> frames;
    for (const Measured& m : rows)
        frames.push_back(m.frameMs[0] > 0.0 ? m.frameMs[0] : m.frameMs[1]);
    const double medianFrame = medianOf(frames);
    const double cheapest = *std::min_element(frames.begin(), frames.end());
    const double share = ms[0] / medianFrame * 100.0;
    std::printf("summary hud: the heads-up line costs %.3f ms a frame = %.2f %% of the median frame (%.2f ms), "
                "%.2f %% of the cheapest (%.2f ms) (target <= 2 %%: %s)\n",
                ms[0], share, medianFrame, ms[0] / cheapest * 100.0, cheapest, share <= 2.0 ? "met" : "missed");
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parseOptions(argc, argv, options)) {
        usage();
        return 2;
    }
    if (!std::filesystem::exists(options.data)) {
        std::fprintf(stderr,
                     "m3917-bench-frame: no archive at \"%s\"; build the content (target data_pak) "
                     "or pass --data\n",
                     options.data.c_str());
        return 1;
    }
    std::string extraSource;
    if (!options.program.empty() && !readText(options.program, extraSource)) {
        std::fprintf(stderr, "m3917-bench-frame: cannot read the program \"%s\"\n", options.program.c_str());
        return 1;
    }

    DisplaySettings settings([&](int index, DisplayMode& out) {
        if (index != 0)
            return false;
        out = {static_cast<std::uint32_t>(options.width), static_cast<std::uint32_t>(options.height), 32, 60};
        return true;
    });
    installDisplaySettings(&settings);

    lumarack::enableDrivenMode();
    lumarack::setLogSink(&logToStderr, nullptr);
    lumarack::setArchiveOverride(options.data.c_str());
    lrkInitEx(options.width, options.height, 32, false, false, false, false, 0, 2, "data.pak", 60);
    lrkUploadTextures();
    lrkPlaySong(1);
    startGl();
    setScreenSize(settings.width(), settings.height());
    renderTargets.init();
    ShaderManager::create();
    SpectrumMeter meter(kShowSpectrumHistory);
    BeatClock clock(kShowBeatsPerMinute, kShowBeatOffsetMicros);
    spectrumMeter = &meter;
    beatClock = &clock;

    Bench bench(options, settings);
    bench.effect.init(0, 138000);

    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    std::printf("# m3917-bench-frame: %dx%d, archive %s, renderer %s, median of %d runs\n", settings.width(),
                settings.height(), options.data.c_str(), renderer != nullptr ? renderer : "?", options.frames);
    if (options.onePass && activeCompositing() != Compositing::OnePass) {
        std::fprintf(stderr, "m3917-bench-frame: the one-pass compositor does not build on this driver\n");
        return 1;
    }
    printHeader(bench);

    // The bare cost of a full-window pass: a program that writes one colour
    // (the stand-in for a missing scene program: the tint), in a state whose
    // background stands still, as in every state but the first, and in the
    // first, where it scrolls (the one pass then samples it itself).
    std::vector<Measured> flat;
    static_assert(kStillState != 0);
    if (std::string(programNames[shaderIdForState(kStillState)]) != "raymarch") {
        std::fprintf(stderr, "m3917-bench-frame: state %d no longer draws \"raymarch\"\n", kStillState);
        return 1;
    }
    measureProgram(bench, "one colour (" + std::to_string(kStillState) + ")", kMissingSceneFragmentSource, flat,
                   kStillState);
    printRow(bench, flat.back());
    measureProgram(bench, "one colour (0), scrolling", kMissingSceneFragmentSource, flat, 0);
    printRow(bench, flat.back());

    std::vector<Measured> rows;
    // Each of the eight programs once, in the state where the show first uses
    // it ("raymarch" stands at ids 0 and 6; id 0 is measured).
    std::vector<std::string> done;
    for (int state = 0; state < 47; ++state) {
        const char* name = programNames[shaderIdForState(state)];
        if (std::find(done.begin(), done.end(), name) != done.end())
            continue;
        done.emplace_back(name);
        rows.push_back(bench.measure(std::string(name) + " (" + std::to_string(state) + ")", state));
        printRow(bench, rows.back());
    }

    if (!extraSource.empty()) {
        const std::string label = std::filesystem::path(options.program).filename().string() + " (0)";
        measureProgram(bench, label, extraSource.c_str(), rows);
        printRow(bench, rows.back());
    }

    const auto smallestSpeedup = std::min_element(rows.begin(), rows.end(), [](const Measured& a, const Measured& b) {
        return a.halfSpeedup() < b.halfSpeedup();
    });
    for (int c = 0; c < 2; ++c) {
        if (!bench.timed(c))
            continue;
        const auto worst = std::max_element(rows.begin(), rows.end(), [c](const Measured& a, const Measured& b) {
            return a.overheadPercent(c) < b.overheadPercent(c);
        });
        const double multiple = flat.front().compositingMultiple(c);
        std::printf("summary %s: compositing %.2f ms = %.1fx the bare one-colour pass (%.2f ms)%s, %.1fx while the "
                    "background scrolls; worst overhead over the show's programs %+.1f %% (%s, target <= 10 %%: %s)\n",
                    kCompositorNames[c], flat.front().frameMs[c] - flat.front().sceneMs, multiple, flat.front().sceneMs,
                    c == 0 ? (multiple <= 6.0 ? ", target <= 6x: met" : ", target <= 6x: missed") : "",
                    flat.back().compositingMultiple(c), worst->overheadPercent(c), worst->label.c_str(),
                    worst->overheadPercent(c) <= 10.0 ? "met" : "missed");
    }
    std::printf("summary: smallest half-size speedup %.2fx (%s, target >= 3.5x: %s)\n", smallestSpeedup->halfSpeedup(),
                smallestSpeedup->label.c_str(), smallestSpeedup->halfSpeedup() >= 3.5 ? "met" : "missed");

    printHudCost(options, rows);

    renderTargets.release();
    ShaderManager::release();
    lrkShutDown();
    return 0;
}
