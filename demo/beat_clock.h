// beat_clock.h: a fixed tempo grid laid over the music position.
//
// BeatClock::advance reads the engine's music position (whole milliseconds),
// works out how far into the current beat it lies (microseconds, on a grid of
// 6e7 / bpm microseconds shifted by offsetMicros) and returns the beat's phase:
// 1.0 on the beat, falling towards 0 just before the next. It counts a beat
// whenever the position inside the beat has gone down since the previous call,
// so the count follows what the frames observed (a seek back can add one, a
// jump forward over many beats adds at most one), not the music's beat number.
//
// The host creates one clock at start-up (135 bpm, offset 0; see
// timing_sources.h); the frame's render calls advance and then beatCount once
// per frame. It is never reset. It draws nothing and changes no engine state.
//
// Limits: bpm in (0, 6e7], so the beat is at least one microsecond. Positions are
// scaled to microseconds in 32-bit arithmetic, which holds 2,147,483 ms (about
// 35 minutes); past that the scaled position wraps.
#pragma once

#include <cstdint>

class BeatClock {
public:
    BeatClock(float bpm, std::int32_t offsetMicros);

    // Reads lrkGetModulePosition once; returns the phase of the current beat.
    float advance();

    std::int32_t beatCount() const { return beats; }

private:
    float bpm;
    std::int32_t offsetMicros;
    std::int32_t beats = 0;
    std::int32_t beatPosition = 0; // microseconds into the beat at the last advance
};
