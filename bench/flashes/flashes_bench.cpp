// The flash check per frame, as `m3917-capture flashes` runs it on each frame
// read back (bottom-up RGBA): the reduction to cells and the analysis of the
// cells, at the two sizes the README quotes. Frames alternate between two
// noisy pictures so that cells keep changing and areas keep being counted.
#include "capture/flash_analysis.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

std::vector<std::uint8_t> noise(int width, int height, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
    for (std::uint8_t& v : rgba)
        v = static_cast<std::uint8_t>(random() & 0xff);
    return rgba;
}

void frame(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const std::vector<std::uint8_t> a = noise(width, height, 1);
    const std::vector<std::uint8_t> b = noise(width, height, 2);
    flashcheck::FlashAnalyser analyser(60);
    flashcheck::FrameView view;
    view.width = width;
    view.height = height;
    view.channels = 4;
    view.bottomUp = true;
    std::int64_t n = 0;
    for (auto _ : state) {
        view.pixels = (n++ % 2 == 0 ? a : b).data();
        analyser.add(view);
    }
    state.SetItemsProcessed(state.iterations());
    // Seconds for the whole show's 8252 frames.
    state.counters["show_s"] = benchmark::Counter(static_cast<double>(state.iterations()) / 8252.0,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The report at the end of a whole show's frames.
void report(benchmark::State& state)
{
    flashcheck::FlashAnalyser analyser(60);
    flashcheck::CellFrame dark;
    dark.luminance.assign(flashcheck::kGridColumns * flashcheck::kGridRows, 0.0f);
    dark.red = dark.luminance;
    flashcheck::CellFrame light = dark;
    light.luminance.assign(light.luminance.size(), 1.0f);
    for (int t = 0; t < 8252; ++t)
        analyser.add(t % 10 < 5 ? dark : light);
    for (auto _ : state)
        benchmark::DoNotOptimize(analyser.report());
}

} // namespace

BENCHMARK(frame)->Args({480, 270})->Args({1280, 720})->Unit(benchmark::kMillisecond);
BENCHMARK(report)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
