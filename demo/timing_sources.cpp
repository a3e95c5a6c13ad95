/*
 * Gives the header's two extern pointers their single, program-wide definition.
 */
#include "demo/timing_sources.h"

SpectrumMeter* spectrumMeter = nullptr;
BeatClock* beatClock = nullptr;
