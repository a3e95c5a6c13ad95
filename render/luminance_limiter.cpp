// The reduced-flashing limit on brightening: see luminance_limiter.h.
#include "render/luminance_limiter.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace flashlimit {

namespace {

// Built once, on the first call, so that cellLight does a lookup for each sampled channel instead
// of a pow.
const std::array<float, 256>& linearTable()
{
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int i = 0; i < 256; ++i) {
            const float c = static_cast<float>(i) / 255.0f;
            // The sRGB decoding curve: bytes 0 to 10 fall on its straight part, the rest on the
            // power part. Byte 128 gives about 0.216.
            t[static_cast<std::size_t>(i)] = c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
        }
        return t;
    }();
    return table;
}

} // namespace

void cellLight(const std::uint8_t* rgba, int width, int height, std::vector<float>& out)
{
    const std::size_t cells = static_cast<std::size_t>(kLimiterColumns) * kLimiterRows;
    // Sized and zeroed before the input is checked, so a null or empty frame still yields a full
    // grid, all black.
    out.assign(kLimiterValues, 0.0f);
    if (rgba == nullptr || width <= 0 || height <= 0)
        return;
    std::vector<int> counts(cells, 0);
    const std::array<float, 256>& lin = linearTable();
    for (int y = 0; y < height; y += 2) {
        // Multiplying before dividing keeps the row within 0 to 47: at height 1080, y = 540 gives
        // 24 and y = 1078 gives 47.
        const std::size_t row = static_cast<std::size_t>(y) * kLimiterRows / static_cast<std::size_t>(height);
        const std::uint8_t* p = rgba + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4;
        for (int x = 0; x < width; x += 2) {
            const std::size_t column = static_cast<std::size_t>(x) * kLimiterColumns / static_cast<std::size_t>(width);
            const std::uint8_t* q = p + static_cast<std::size_t>(x) * 4;
            const std::size_t cell = row * kLimiterColumns + column;
            for (std::size_t c = 0; c < kLimiterChannels; ++c)
                out[cell * kLimiterChannels + c] += lin[q[c]];
            ++counts[cell];
        }
    }
    for (std::size_t i = 0; i < kLimiterValues; ++i) {
        // A small frame can leave cells without a sample: at width 48 only the even columns get
        // any. Those cells stay 0 instead of dividing by zero.
        const int n = counts[i / kLimiterChannels];
        out[i] = n > 0 ? out[i] / static_cast<float>(n) : 0.0f;
    }
}

void LuminanceLimiter::reset()
{
    rising_.clear();
    history_.clear();
    shown_.clear();
}

void LuminanceLimiter::step(const std::vector<float>& target, float seconds, std::vector<float>& gain)
{
    const float step = std::clamp(seconds, 0.0f, kLongestStepSeconds);
    // After reset rising_ is empty, so the sizes differ and the next frame is taken as it is.
    if (rising_.size() != target.size()) {
        // The first frame, or a new grid: nothing to limit it by.
        reset();
        rising_ = target;
    } else {
        // At most 0.015 a step, since the step is clamped to 0.1 s. A drop in the target is
        // followed at once here; the history below slows it.
        const float rise = kRisePerSecond * step;
        for (std::size_t i = 0; i < target.size(); ++i)
            rising_[i] = std::min(target[i], rising_[i] + rise);
    }

    // A frame whose r, less its fall since, can no longer be above 0 is let go.
    for (Past& past : history_)
        past.age += step;
    // All entries age together, so the front is the oldest and the loop can stop at the first one
    // kept. An entry lasts about 1.67 s.
    while (!history_.empty() && kFallPerSecond * history_.front().age >= 1.0f)
        history_.erase(history_.begin());
    history_.push_back(Past{0.0f, rising_});

    shown_ = rising_;
    // The highest decayed value wins: an r of 0.8 from half a second ago still holds the cell at
    // 0.5.
    for (const Past& past : history_) {
        const float fall = kFallPerSecond * past.age;
        for (std::size_t i = 0; i < shown_.size(); ++i)
            shown_[i] = std::max(shown_[i], past.rising[i] - fall);
    }
    gain.resize(target.size());
    // A black target has no usable ratio and gets 1. A target of 0.1 with 0.5 shown would need 5
    // and is held to 4.
    for (std::size_t i = 0; i < target.size(); ++i)
        gain[i] = target[i] > 0.0f ? std::clamp(shown_[i] / target[i], 0.0f, kMostGain) : 1.0f;
}

GainBytes gainBytes(float gain)
{
    // The clamp keeps the factor below 2, so its excess over 1 fits in a byte. A gain of 4 gives
    // about 1.878, so darken 255 and brighten 224; a gain of 0.25 gives darken 136 and brighten 0.
    const float factor = std::pow(std::clamp(gain, 0.0f, kMostGain), 1.0f / 2.2f);
    GainBytes b;
    b.darken = static_cast<std::uint8_t>(std::lround(std::min(factor, 1.0f) * 255.0f));
    b.brighten = static_cast<std::uint8_t>(std::lround(std::clamp(factor - 1.0f, 0.0f, 1.0f) * 255.0f));
    return b;
}

} // namespace flashlimit
