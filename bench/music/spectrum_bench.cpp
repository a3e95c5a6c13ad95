// Cost of lrkGetSpectrum, which the show calls once per frame on the main
// thread: one 1024-sample windowed real FFT over the decoded song. Runs the
// engine in driven mode on a song made here, so it needs a display (xvfb-run).
#include "engine/archive.h"
#include "engine/driven.h"
#include "engine/spectrum.h"
#include "engine/lumarack.h"
#include "ogg_fixture.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <vector>

namespace {

void BM_LrkGetSpectrum(benchmark::State& state)
{
    float bins[512];
    double ms = 1000.0;
    for (auto _ : state) {
        // A new position each call, as from frame to frame.
        lumarack::setDrivenClock(ms, 1.0f / 60.0f);
        lrkUpdateTimer();
        lrkGetSpectrum(bins, 512);
        benchmark::DoNotOptimize(bins);
        ms = ms < 9000.0 ? ms + 16.7 : 1000.0;
    }
}
BENCHMARK(BM_LrkGetSpectrum)->Unit(benchmark::kMicrosecond);

// The analyser alone, without the engine's call around it.
void BM_SpectrumAnalyzer(benchmark::State& state)
{
    const std::vector<float> signal = musictest::sine(1000.0, 0.9, 2.0);
    lumarack::SpectrumAnalyzer analyser;
    float bins[512];
    std::int64_t end = 2000;
    for (auto _ : state) {
        analyser.analyse(signal.data(), std::int64_t(signal.size()), end, bins, 512);
        benchmark::DoNotOptimize(bins);
        end = end < 80000 ? end + 735 : 2000;
    }
}
BENCHMARK(BM_SpectrumAnalyzer)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // A ten-second song of a chord with some noise, in an archive directory.
    const std::string dir = musictest::freshDirectory("spectrum-bench");
    std::vector<float> song = musictest::sine(220.0, 0.3, 10.0);
    const std::vector<float> fifth = musictest::sine(330.0, 0.3, 10.0);
    for (std::size_t i = 0; i < song.size(); ++i)
        song[i] += fifth[i] + 0.05f * std::sin(float(i) * 0.37f);
    musictest::writeFile(dir + "/song1.ogg", musictest::encodeOgg(song, 1));

    lumarack::enableDrivenMode();
    lumarack::setArchiveOverride(dir.c_str());
    lrkInitEx(64, 64, 32, false, false, false, false, 0, 0, "data.pak", 60);
    lrkInitTimer();
    lrkPlaySong(1);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    lrkShutDown();
    std::filesystem::remove_all(dir);
    return 0;
}
