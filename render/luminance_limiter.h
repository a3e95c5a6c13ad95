// luminance_limiter.h: the reduced-flashing show's limit on how fast large
// areas of the picture may change in luminance.
//
// Each frame is reduced to a grid of cells (kLimiterColumns x kLimiterRows
// over the whole frame): the mean linear light of each in red, green and
// blue (each channel on its own, so that a cut between two tints of the same
// luminance is softened too; the luminance, their weighted sum, is then
// held within the same limits). A cell's shown light may rise by at most kRisePerSecond per
// second of music time, and fall by at most kFallPerSecond (as far as a gain
// of kMostGain can hold it up: black stays black). The gain that takes the
// frame's own luminance to the shown one is what the final pass
// (luminance_limiter_pass.h) multiplies the frame by. A flash needs a rise of
// at least a tenth of the range, so a cell cannot flash more often than
// kRisePerSecond / 0.1 times a second; a slow change passes unchanged.
//
// Both limits are kept with a bounded memory, so that a limiter started late
// agrees exactly with one stepped from the start. The rise: r follows min over
// past frames k of (target_k + rise since k), and a target is never above 1,
// so a frame more than 1 / kRisePerSecond back no longer matters. The fall:
// the shown luminance is max over the r of the last 1 / kFallPerSecond
// seconds of (r_k - fall since k), which can be no less than 0. Stepping a
// fresh limiter over the last kMemorySeconds before a frame therefore gives
// exactly the state a limiter stepped from the show's start has there (the
// capture tool relies on this).
//
// Pure: no GL. The pass and the tests call it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace flashlimit {

constexpr int kLimiterColumns = 48;
constexpr int kLimiterRows = 48;
constexpr float kRisePerSecond = 0.15f;
constexpr float kFallPerSecond = 0.6f;
constexpr float kMostGain = 4.0f;
// 1 / kRisePerSecond + 1 / kFallPerSecond, with a margin of a few frames.
constexpr double kMemorySeconds = 9.0;
// A longer gap between frames (a stall, a seek) counts as this much.
constexpr float kLongestStepSeconds = 0.1f;

constexpr int kLimiterChannels = 3;
constexpr std::size_t kLimiterValues = static_cast<std::size_t>(kLimiterColumns) * kLimiterRows * kLimiterChannels;

// Mean linear light (0 to 1) of each cell of an RGBA frame, red, green and
// blue in turn for each cell (kLimiterValues in all), rows as given
// (bottom-up as GL reads them gives cells bottom-up, as a texture wants
// them). Every second pixel of every second row is sampled.
void cellLight(const std::uint8_t* rgba, int width, int height, std::vector<float>& out);

class LuminanceLimiter {
public:
    // Forgets every frame: the next one passes unchanged.
    void reset();

    // One frame: `target` is its cell light (kLimiterValues, as cellLight
    // gives it; every value is limited on its own), `seconds` the music time since the last frame. Fills
    // `gain` with each cell's factor on linear light, 0 to kMostGain.
    void step(const std::vector<float>& target, float seconds, std::vector<float>& gain);

    // Each cell's luminance within both limits, for the last frame; empty
    // after reset. The frame shows it unless the gain it needs is above
    // kMostGain.
    const std::vector<float>& shown() const { return shown_; }

    bool operator==(const LuminanceLimiter& other) const
    {
        return rising_ == other.rising_ && shown_ == other.shown_ && history_ == other.history_;
    }

private:
    struct Past {
        float age = 0.0f; // seconds since that frame
        std::vector<float> rising;
        bool operator==(const Past& other) const { return age == other.age && rising == other.rising; }
    };
    std::vector<float> rising_; // r: the targets within the rise limit
    std::vector<Past> history_; // r of the frames the fall limit still holds, oldest first
    std::vector<float> shown_;
};

// A gain on linear light as the factor on 8-bit sRGB values that gives it
// (the display curve taken as a power of 2.2), split for the pass's two
// blends: `darken` the factor up to 1 (0 to 255, 255 for 1), `brighten` what
// it has above 1 (0 to 255 for 0 to 1 more).
struct GainBytes {
    std::uint8_t darken = 255;
    std::uint8_t brighten = 0;
};
GainBytes gainBytes(float gain);

} // namespace flashlimit
