// m3917-bench-frame: what a show frame costs, per scene program.
//
// Renders frames in the engine's driven mode (hidden window, the clock set by
// this program) at 1280 x 720 and prints one line per raymarch program: the
// scene pass alone, the whole frame (MainEffect::render), their ratio (the
// cost of compositing), and the scene pass at half size against full size.
// The last line sums up the worst compositing overhead and the smallest
// half-size speedup against the targets (at most 10 %, at least 3.5x).
//
// Every measurement brackets the work with glFinish, so the software
// rasteriser's threads have finished before the clock stops; each figure is
// the median of --frames runs after two warm-up runs.
//
//   m3917-bench-frame [--data PATH] [--program FILE] [--frames N]
//                     [--width W] [--height H]
//
// --data: the archive to measure, a ZIP file or a directory (default: the
// build's data.pak). --program: one more fragment program, measured in state 0
// in place of "raymarch", so a reference can be compared in the same run.
#include "demo/frame_passes.h"
#include "demo/frame_values.h"
#include "demo/main_effect.h"
#include "demo/timing_sources.h"
#include "engine/driven.h"
#include "host/lumarack.h"
#include "platform/platform.h"
#include "render/render_targets.h"
#include "render/screen_size.h"
#include "render/shader_manager.h"
#include "setup/display_settings.h"

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
};

void usage()
{
    std::fprintf(stderr,
                 "usage: m3917-bench-frame [--data PATH] [--program FILE] [--frames N] [--width W] "
                 "[--height H]\n"
                 "  --data     archive to measure, ZIP or directory (default %s)\n"
                 "  --program  one more fragment program, measured in state 0 in place of "
                 "\"raymarch\"\n"
                 "  --frames   runs per figure, the median is printed (default 9)\n",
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

// Milliseconds of `work`, finished on the GL side, median of `runs`.
double timeMs(int runs, const std::function<void()>& work)
{
    std::vector<double> samples;
    for (int i = 0; i < runs + 2; ++i) {
        glFinish();
        const auto start = std::chrono::steady_clock::now();
        work();
        glFinish();
        const auto stop = std::chrono::steady_clock::now();
        if (i >= 2)
            samples.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
    }
    return medianOf(samples);
}

struct Measured {
    std::string label;
    double sceneMs = 0.0;
    double frameMs = 0.0;
    double halfMs = 0.0;
    double overheadPercent() const { return (frameMs - sceneMs) / sceneMs * 100.0; }
    double halfSpeedup() const { return sceneMs / halfMs; }
};

class Bench {
public:
    Bench(const Options& options, DisplaySettings& settings) : options(options), settings(settings) {}

    // The figures of the program the show uses in `state`, at a position
    // inside that state.
    Measured measure(const std::string& label, int state)
    {
        const std::int32_t position =
            state == 0 ? kIntroEndMs + 1 : effect.sceneTrack.allPulses().at(state).start + 1;
        const float t = static_cast<float>(position) / 138000.0f;
        auto frameSetup = [&] {
            lumarack::setDrivenClock(position, 1.0f / 60.0f);
            lrkUpdateTimer();
        };

        Measured m;
        m.label = label;
        settings.lowResRenderTargets = false;
        m.frameMs = timeMs(options.frames, [&] {
            frameSetup();
            effect.render(t);
        });

        frameSetup();
        FramePlan plan = planFrame(readFrameInputs(effect), t);
        m.sceneMs = timeMs(options.frames, [&] { drawScenePass(plan); });

        settings.lowResRenderTargets = true;
        plan = planFrame(plan.inputs, t);
        m.halfMs = timeMs(options.frames, [&] { drawScenePass(plan); });
        settings.lowResRenderTargets = false;
        return m;
    }

    MainEffect effect;

private:
    const Options& options;
    DisplaySettings& settings;
};

void printRow(const Measured& m)
{
    std::printf("%-28s %9.2f %9.2f %8.3f %+9.1f %% %9.2f %7.2fx\n", m.label.c_str(), m.sceneMs, m.frameMs,
                m.frameMs / m.sceneMs, m.overheadPercent(), m.halfMs, m.halfSpeedup());
    std::fflush(stdout);
}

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
    std::printf("%-28s %9s %9s %8s %11s %9s %8s\n", "program (state)", "scene ms", "frame ms", "ratio",
                "compositing", "half ms", "speedup");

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
        printRow(rows.back());
    }

    if (!extraSource.empty()) {
        // Drawn in place of "raymarch" in state 0, so everything else about the
        // frame is the same.
        static ShaderProgram extra;
        extra.build("raymarch", extraSource.c_str(), nullptr);
        ShaderProgram::unbind();
        ShaderProgram* original = ShaderManager::instance->getShader("raymarch");
        ShaderManager::instance->programs["raymarch"] = &extra;
        const std::string label = std::filesystem::path(options.program).filename().string() + " (0)";
        rows.push_back(bench.measure(label, 0));
        printRow(rows.back());
        ShaderManager::instance->programs["raymarch"] = original;
    }

    const auto worstOverhead = std::max_element(rows.begin(), rows.end(), [](const Measured& a, const Measured& b) {
        return a.overheadPercent() < b.overheadPercent();
    });
    const auto smallestSpeedup = std::min_element(rows.begin(), rows.end(), [](const Measured& a, const Measured& b) {
        return a.halfSpeedup() < b.halfSpeedup();
    });
    const bool overheadMet = worstOverhead->overheadPercent() <= 10.0;
    const bool speedupMet = smallestSpeedup->halfSpeedup() >= 3.5;
    std::printf("summary: worst compositing overhead %+.1f %% (%s, target <= 10 %%: %s); smallest half-size "
                "speedup %.2fx (%s, target >= 3.5x: %s)\n",
                worstOverhead->overheadPercent(), worstOverhead->label.c_str(), overheadMet ? "met" : "missed",
                smallestSpeedup->halfSpeedup(), smallestSpeedup->label.c_str(), speedupMet ? "met" : "missed");

    renderTargets.release();
    ShaderManager::release();
    lrkShutDown();
    return 0;
}
