// hud_frame_times.h: the frame-time figures of the heads-up line: frame rate,
// median and 99th percentile of the frames of the last two seconds, and how
// many frames were late since the start.
//
// host/show_hud.cpp adds each drawn frame's time (the engine's frame time,
// lrkGetDeltaTime: the wall time between the last two clock samples) and
// asks for the figures when it draws the line. Pure: no clock of its own, no
// engine, so the tests feed it times.
#pragma once

#include <deque>

namespace demo {

// The span the figures are taken over, and the frame a 60 Hz screen shows.
inline constexpr double kFrameTimeSpanSeconds = 2.0;
inline constexpr double kSixtyHertzFrameSeconds = 1.0 / 60.0;
// A frame is late when it took longer than this many frame budgets: the
// screen then showed the frame before it at least twice.
inline constexpr double kLateFactor = 1.5;

struct FrameTimeSummary {
    int frames = 0;        // in the span
    double fps = 0.0;      // frames per second over the span
    double medianMs = 0.0; // of the span's frame times
    double p99Ms = 0.0;    // nearest rank
    long late = 0;         // since the start (or the last reset)
};

class FrameTimeWindow {
public:
    explicit FrameTimeWindow(double budgetSeconds = kSixtyHertzFrameSeconds,
                             double spanSeconds = kFrameTimeSpanSeconds);

    // One drawn frame that took `seconds`. Times that are not above 0 (the
    // first frame, a clock that did not move) are not frames and are left out.
    void add(double seconds);
    FrameTimeSummary summary() const;
    void reset();

private:
    double budget_;
    double span_;
    std::deque<double> times_; // oldest first, together at most span_ (and at least the newest)
    double sum_ = 0.0;
    long late_ = 0;
};

} // namespace demo
