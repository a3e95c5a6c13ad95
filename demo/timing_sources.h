// timing_sources.h: the show's one BeatClock and one SpectrumMeter.
//
// The host creates both at start-up, right after registering the effect (first
// the meter, then the clock, with the values below) and stores them here; they
// live until the process ends. The frame's render reads them through these
// pointers and advances each exactly once per frame. Both are null until the
// host has set them.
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
