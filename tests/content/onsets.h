// onsets.h: finds where new sounds start in a recording (onsets), from the
// rise of its energy in two frequency bands, and estimates its tempo. Used
// by the song tests to check that the music hits the show's cues and keeps its
// beat. Pure computation on samples; times in seconds.
#pragma once

#include <vector>

namespace onsets {

// Onset strength every `kHop` samples: the summed rise, in dB, of the
// energy of a middle (200-2500 Hz) and a high band over a few milliseconds.
constexpr int kHop = 64;
std::vector<float> strength(const std::vector<float>& mono, int rate);

// Onset times: peaks of the strength that stand out from their
// surroundings (by `minRiseDb` over the local median) and are the largest
// within +-20 ms.
std::vector<double> detect(const std::vector<float>& mono, int rate, float minRiseDb = 6.0f);

// How many of `cues` have an onset within `tolerance` seconds.
int matched(const std::vector<double>& onsets, const std::vector<double>& cues, double tolerance);

// The tempo, in beats per minute between 60 and 200, whose beat period best
// matches the strength between `from` and `to` seconds (autocorrelation).
double tempo(const std::vector<float>& strength, int rate, double from, double to);

// Energy of the band below `hz` (first-order low-pass, twice) in frames of
// `kHop`, in dB; used to tell whether a kick is playing.
std::vector<float> lowBandDb(const std::vector<float>& mono, int rate, double hz);

} // namespace onsets
