// seek_plan.h: which frames a seek steps the show through, and which frame it
// lands on.
//
// A seek to music time T is made exactly as the capture tool starts a range:
// the show's state (demo/show_state.h) is made afresh and stepped through
// every frame of a fixed-rate grid from 0 up to the frame it lands on, each
// with a frame time of one grid step; that frame is then drawn. T is moved
// forward to the first grid frame at or after it, so a seek to a beat or a
// bar never lands just before it. Frame i lies at i * 1000 * den / num ms,
// from one integer product and one division, as the capture's frame clock
// computes it, and reads as that many whole milliseconds.
//
// Pure arithmetic; host/show_frame.cpp runs the plan, tests check it by table.
#pragma once

#include <cstdint>

namespace demo {

// The grid a live seek steps on: the capture tool's default rate, so that a
// seek's frame is the one `m3917-capture frame --at` draws at that time.
inline constexpr std::int64_t kSeekRateNum = 60;
inline constexpr std::int64_t kSeekRateDen = 1;

struct SeekPlan {
    std::int64_t num = kSeekRateNum;
    std::int64_t den = kSeekRateDen;
    std::int64_t target = 0; // the frame drawn after the seek; 0 .. target - 1 are stepped

    double ms(std::int64_t index) const { return static_cast<double>(index * 1000 * den) / static_cast<double>(num); }
    // Whole milliseconds, as the engine reads its clock.
    std::int32_t position(std::int64_t index) const { return static_cast<std::int32_t>(index * 1000 * den / num); }
    float frameSeconds() const { return static_cast<float>(static_cast<double>(den) / static_cast<double>(num)); }
};

// The plan for a seek to `targetMs`, taken within [0, endMs]. num and den
// must be positive.
SeekPlan planSeek(double targetMs, double endMs, std::int64_t num = kSeekRateNum, std::int64_t den = kSeekRateDen);

} // namespace demo
