// luminance_limiter.h: the reduced-flashing show's limit on how fast large
// areas of the picture may brighten.
//
// Each frame is reduced to a grid of cells (kLimiterColumns x kLimiterRows
// over the whole frame): the mean relative luminance of each, from linear
// sRGB. A cell's shown luminance may rise by at most kRisePerSecond per
// second of music time; it may fall at once. The gain that takes the frame's
// own luminance down to the shown one (never above 1) is what the final pass
// (luminance_limiter_pass.h) multiplies the frame by. A flash needs a rise of
// at least a tenth of the range, so a cell cannot flash more often than
// kRisePerSecond / 0.1 times a second; a slow change passes unchanged.
//
// The shown luminance follows min over past frames k of (target_k + rise
// since k), and a target is never above 1: a frame more than kMemorySeconds
// back can no longer matter. Stepping from a fresh limiter over the last
// kMemorySeconds before a frame therefore gives exactly the state a limiter
// stepped from the show's start has there (the capture tool relies on this).
//
// Pure: no GL. The pass and the tests call it.
#pragma once

#include <cstdint>
#include <vector>

namespace flashlimit {

constexpr int kLimiterColumns = 48;
constexpr int kLimiterRows = 48;
constexpr float kRisePerSecond = 0.15f;
// 1 / kRisePerSecond, with a margin of a few frames.
constexpr double kMemorySeconds = 7.0;
// A longer gap between frames (a stall, a seek) counts as this much.
constexpr float kLongestStepSeconds = 0.1f;

// Mean relative luminance (0 to 1) of each cell of an RGBA frame, rows as
// given (bottom-up as GL reads them gives cells bottom-up, as a texture wants
// them). Every second pixel of every second row is sampled.
void cellLuminance(const std::uint8_t* rgba, int width, int height, std::vector<float>& out);

class LuminanceLimiter {
public:
    // Forgets every frame: the next one passes unchanged.
    void reset();

    // One frame: `target` is its cell luminance (kLimiterColumns *
    // kLimiterRows), `seconds` the music time since the last frame. Fills
    // `gain` with each cell's factor on linear light, 0 to 1.
    void step(const std::vector<float>& target, float seconds, std::vector<float>& gain);

    // What each cell showed last; empty after reset.
    const std::vector<float>& shown() const { return shown_; }

    bool operator==(const LuminanceLimiter& other) const { return shown_ == other.shown_; }

private:
    std::vector<float> shown_;
};

// A gain on linear light as the factor on 8-bit sRGB values that gives it
// (the display curve taken as a power of 2.2), 0 to 255.
std::uint8_t gainByte(float gain);

} // namespace flashlimit
