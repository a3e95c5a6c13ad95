#include "demo/spectrum_meter.h"

#include "engine/lumarack.h"

#include <algorithm>

namespace {
constexpr int kSpectrumBins = 512;
// The last bin is left out of the sum.
constexpr int kSummedBins = kSpectrumBins - 1;
constexpr double kFallPerSecond = 2.5;
} // namespace

SpectrumMeter::SpectrumMeter(std::int32_t historyLength)
    : historyLength(std::max<std::int32_t>(historyLength, 1)),
      history(static_cast<std::size_t>(this->historyLength), 0.0f)
{}

float SpectrumMeter::sample()
{
    float spectrum[kSpectrumBins] = {};
    lrkGetSpectrum(spectrum, kSpectrumBins);

    double sum = 0.0;
    for (int i = 0; i < kSummedBins; ++i)
        sum += spectrum[i];

    for (std::int32_t i = 0; i + 1 < historyLength; ++i)
        history[i] = history[i + 1];
    history[historyLength - 1] = static_cast<float>(sum);

    // Weighted terms added up rather than a total divided at the end: each term
    // is a float product, accumulated in double.
    const float weight = static_cast<float>(1.0 / historyLength);
    double average = 0.0;
    for (std::int32_t i = 0; i < historyLength; ++i)
        average += weight * history[i];
    return static_cast<float>(average);
}

float SpectrumMeter::level()
{
    peakLevel = static_cast<float>(peakLevel - kFallPerSecond * lrkGetDeltaTime());
    const float s = sample();
    if (s > peakLevel)
        peakLevel = s;
    return peakLevel;
}
