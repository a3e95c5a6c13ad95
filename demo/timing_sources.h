// timing_sources.h: the show's one BeatClock and one SpectrumMeter.
//
// Both live in the effect's state (demo/show_state.h, made with the values
// below); the host points these at them right after registering the effect,
// and tests and benchmarks that draw frames without the host point them at
// their own. The frame's render reads them through these pointers and
// advances each exactly once per frame. Both are null until set.
#pragma once

#include "demo/beat_clock.h"
#include "demo/cue_tables.h"
#include "demo/spectrum_meter.h"

#include <cstdint>

// The song's tempo (demo/cue_tables.h) and the grid's offset against the
// music position.
inline constexpr float kShowBeatsPerMinute = static_cast<float>(demo::kBeatsPerMinute);
inline constexpr std::int32_t kShowBeatOffsetMicros = 0;
// Frames of spectrum sums the level averages.
inline constexpr std::int32_t kShowSpectrumHistory = 8;

extern SpectrumMeter* spectrumMeter;
extern BeatClock* beatClock;
