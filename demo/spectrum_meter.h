// spectrum_meter.h: a loudness value from the engine's music spectrum that jumps
// up with the music and falls back at a fixed rate.
//
// Each SpectrumMeter::level call (once per frame) lets the previous level fall by
// 2.5 per second of the engine's frame time (lrkGetDeltaTime), pulls one 512-bin
// spectrum (lrkGetSpectrum), pushes the sum of bins 0..510 into a history of the
// last historyLength sums, and returns the larger of the fallen level and the
// history's average. The averaging window is therefore historyLength frames
// whatever the frame rate, while the fall rate does not depend on it. Bin 511 is
// never read. The level comes out in the spectrum's own unit (an average of sums
// of 511 bins); the effect scales it further.
//
// The host creates one meter at start-up (history of 8; see timing_sources.h);
// the frame's render calls level once per frame. It is never reset. The history
// is allocated by the constructor and owned by the meter; nothing is allocated
// afterwards.
#pragma once

#include <cstdint>
#include <vector>

class SpectrumMeter {
public:
    // historyLength must be at least 1; a smaller value is taken as 1.
    explicit SpectrumMeter(std::int32_t historyLength);

    // Pulls one spectrum, pushes its sum into the history and returns the
    // history's average. Called by level.
    float sample();

    // Once per frame: the decaying peak of the averages.
    float level();

private:
    std::int32_t historyLength;
    std::vector<float> history; // oldest at index 0, newest at the last index
    float peakLevel = 0.0f;
};
