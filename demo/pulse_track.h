// pulse_track.h: hand-authored cue lists laid over the music.
//
// A Pulse is a stretch of music time [start, end) in milliseconds whose value
// starts at 1 and falls linearly to 0 over the stretch. A PulseTrack holds pulses
// in the order they were added and, evaluated at a music position, reports its
// active pulse: the last pulse in insertion order that is still live there, or,
// when none is live, the one reported before (0 on a fresh track).
//
// Pure logic: no engine calls, no GL, no allocation after the pulses are added.
// MainEffect fills its two tracks once in its constructor; the frame's render
// evaluates both at the music position once per frame and reads activeIndex.
// The caller passes the engine's music position unchanged (whole milliseconds).
#pragma once

#include <cstdint>
#include <vector>

struct Pulse {
    std::int32_t start; // first music millisecond of the pulse, inclusive
    std::int32_t end;   // music millisecond at which it stops, exclusive

    // 1 at start, falling linearly, 0 from end on and before start.
    double value(std::int32_t t) const;
};

class PulseTrack {
public:
    // A pulse counts as live while its value is above this. The threshold is the
    // single-precision 0.01 widened to double (0.0099999998), compared against the
    // double-precision value; the cue timings were authored against exactly this
    // comparison, so it must not be rounded to the decimal 0.01.
    static constexpr double kLiveThreshold = static_cast<double>(0.01f);

    PulseTrack() = default;

    // Appends a pulse; its index is the number of pulses added before it. A pulse
    // with end <= start is kept (indices stay as authored) but is never live.
    void addPulse(std::int32_t start, std::int32_t end);

    // Brings the active index up to date for music time t: the last live pulse
    // wins; when no pulse is live the previous index stays.
    void evaluate(std::int32_t t);

    std::int32_t activeIndex() const { return active; }

    // Every pulse ever added, in insertion order (for inspection and tests).
    const std::vector<Pulse>& allPulses() const { return pulses; }

private:
    std::vector<Pulse> pulses;
    std::int32_t active = 0;
};
