// One frame's worth of the timeline's work, as the frame's render does it: both
// cue tracks evaluated at the music position, the beat clock advanced and the
// level meter sampled. The engine's three calls are answered by a fake that
// steps the music position by one 60-Hz frame per call and serves a fixed,
// non-silent spectrum.
#include "demo/beat_clock.h"
#include "demo/cue_tables.h"
#include "demo/pulse_track.h"
#include "demo/spectrum_meter.h"
#include "demo/timing_sources.h"
#include "engine/lumarack.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

namespace {

const std::int32_t kShowEndMs = 137500;
std::int32_t fakePositionMs = 0;
std::array<float, 512> fakeSpectrum{};

PulseTrack trackOf(const auto& rows)
{
    PulseTrack track;
    for (const demo::CueSpan& row : rows)
        track.addPulse(row.start, row.end);
    return track;
}

void BM_TimelineFrame(benchmark::State& state)
{
    for (std::size_t i = 0; i < fakeSpectrum.size(); ++i)
        fakeSpectrum[i] = 0.001f * static_cast<float>(i % 97);
    PulseTrack intro = trackOf(demo::kIntroCues);
    PulseTrack scene = trackOf(demo::kSceneCues);
    BeatClock clock(kShowBeatsPerMinute, kShowBeatOffsetMicros);
    SpectrumMeter meter(kShowSpectrumHistory);
    fakePositionMs = 0;

    for (auto _ : state) {
        fakePositionMs = (fakePositionMs + 16) % kShowEndMs;
        const std::int32_t position = lrkGetModulePosition();
        intro.evaluate(position);
        const std::int32_t a = intro.activeIndex();
        const float phase = clock.advance();
        const std::int32_t beats = clock.beatCount();
        scene.evaluate(position);
        const std::int32_t o = scene.activeIndex();
        const float level = meter.level();
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(phase);
        benchmark::DoNotOptimize(beats);
        benchmark::DoNotOptimize(o);
        benchmark::DoNotOptimize(level);
    }
}
BENCHMARK(BM_TimelineFrame);

// The two tracks alone, for comparison with the whole frame.
void BM_BothTracks(benchmark::State& state)
{
    PulseTrack intro = trackOf(demo::kIntroCues);
    PulseTrack scene = trackOf(demo::kSceneCues);
    std::int32_t position = 0;
    for (auto _ : state) {
        position = (position + 16) % kShowEndMs;
        intro.evaluate(position);
        scene.evaluate(position);
        benchmark::DoNotOptimize(intro.activeIndex());
        benchmark::DoNotOptimize(scene.activeIndex());
    }
}
BENCHMARK(BM_BothTracks);

} // namespace

extern "C" {

int lrkGetModulePosition()
{
    return fakePositionMs;
}

float lrkGetDeltaTime()
{
    return 1.0f / 60.0f;
}

void lrkGetSpectrum(float* buffer, int count)
{
    for (int i = 0; i < count && i < static_cast<int>(fakeSpectrum.size()); ++i)
        buffer[i] = fakeSpectrum[i];
}

} // extern "C"

BENCHMARK_MAIN();
