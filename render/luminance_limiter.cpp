// The reduced-flashing limit on brightening: see luminance_limiter.h.
#include "render/luminance_limiter.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace flashlimit {

namespace {

const std::array<float, 256>& linearTable()
{
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int i = 0; i < 256; ++i) {
            const float c = static_cast<float>(i) / 255.0f;
            t[static_cast<std::size_t>(i)] = c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
        }
        return t;
    }();
    return table;
}

} // namespace

void cellLuminance(const std::uint8_t* rgba, int width, int height, std::vector<float>& out)
{
    const std::size_t cells = static_cast<std::size_t>(kLimiterColumns) * kLimiterRows;
    out.assign(cells, 0.0f);
    if (rgba == nullptr || width <= 0 || height <= 0)
        return;
    std::vector<int> counts(cells, 0);
    const std::array<float, 256>& lin = linearTable();
    for (int y = 0; y < height; y += 2) {
        const std::size_t row = static_cast<std::size_t>(y) * kLimiterRows / static_cast<std::size_t>(height);
        const std::uint8_t* p = rgba + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4;
        for (int x = 0; x < width; x += 2) {
            const std::size_t column = static_cast<std::size_t>(x) * kLimiterColumns / static_cast<std::size_t>(width);
            const std::uint8_t* q = p + static_cast<std::size_t>(x) * 4;
            const std::size_t cell = row * kLimiterColumns + column;
            out[cell] += 0.2126f * lin[q[0]] + 0.7152f * lin[q[1]] + 0.0722f * lin[q[2]];
            ++counts[cell];
        }
    }
    for (std::size_t i = 0; i < cells; ++i)
        out[i] = counts[i] > 0 ? out[i] / static_cast<float>(counts[i]) : 0.0f;
}

void LuminanceLimiter::reset()
{
    shown_.clear();
}

void LuminanceLimiter::step(const std::vector<float>& target, float seconds, std::vector<float>& gain)
{
    const float rise = kRisePerSecond * std::clamp(seconds, 0.0f, kLongestStepSeconds);
    if (shown_.size() != target.size())
        shown_ = target; // the first frame, or a new grid: nothing to limit it by
    gain.resize(target.size());
    for (std::size_t i = 0; i < target.size(); ++i) {
        const float shown = std::min(target[i], shown_[i] + rise);
        shown_[i] = shown;
        gain[i] = target[i] > 0.0f ? std::clamp(shown / target[i], 0.0f, 1.0f) : 1.0f;
    }
}

std::uint8_t gainByte(float gain)
{
    const float factor = std::pow(std::clamp(gain, 0.0f, 1.0f), 1.0f / 2.2f);
    return static_cast<std::uint8_t>(std::lround(factor * 255.0f));
}

} // namespace flashlimit
