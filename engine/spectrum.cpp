// spectrum.cpp: see spectrum.h.
#include "engine/spectrum.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lumarack {

struct SpectrumAnalyzer::Impl {
    kiss_fftr_cfg plan = nullptr;
    float window[kFftSize];
    float input[kFftSize];
    kiss_fft_cpx output[kFftSize / 2 + 1];
    // 2 / sum(window): a Hann window keeps half of a sine's amplitude on
    // average, and a real sine splits its energy between bin k and bin -k.
    float scale = 0.0f;
};

SpectrumAnalyzer::SpectrumAnalyzer() : impl_(std::make_unique<Impl>())
{
    impl_->plan = kiss_fftr_alloc(kFftSize, 0, nullptr, nullptr);
    double sum = 0.0;
    for (int n = 0; n < kFftSize; ++n) {
        // The periodic Hann window: its bins line up with the FFT's.
        const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * n / kFftSize);
        impl_->window[n] = static_cast<float>(w);
        sum += w;
    }
    impl_->scale = static_cast<float>(2.0 / sum);
}

SpectrumAnalyzer::~SpectrumAnalyzer()
{
    kiss_fftr_free(impl_->plan);
}

void SpectrumAnalyzer::analyse(const float* signal, std::int64_t length, std::int64_t endSample, float* out, int count)
{
    if (out == nullptr || count <= 0)
        return;
    std::fill(out, out + count, 0.0f);
    if (impl_->plan == nullptr || signal == nullptr || length <= 0 || endSample < 0 || endSample >= length)
        return;

    const std::int64_t first = endSample - (kFftSize - 1);
    for (int n = 0; n < kFftSize; ++n) {
        const std::int64_t i = first + n;
        impl_->input[n] = i >= 0 ? signal[i] * impl_->window[n] : 0.0f;
    }
    kiss_fftr(impl_->plan, impl_->input, impl_->output);

    const int bins = std::min(count, kBins);
    for (int k = 0; k < bins; ++k) {
        const float re = impl_->output[k].r;
        const float im = impl_->output[k].i;
        out[k] = std::sqrt(re * re + im * im) * impl_->scale;
    }
}

} // namespace lumarack
