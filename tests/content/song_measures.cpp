/*
 * Turns song1.ogg into float samples once per process and measures spans of such samples: gated
 * loudness, power per frequency bin, and one band's share of that power. Both measuring functions
 * turn seconds into sample positions through the same clamping helper, so spans that run past the
 * samples are cut rather than read out of bounds. Loudness filters left and right separately and
 * adds their energy, while the spectrum reads only the mono mix. The band share works on a
 * finished spectrum and needs the same rate the spectrum was made with.
 */
#include "song_measures.h"

#include "pak.h"

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace songmeasures {
namespace {

// A second-order filter whose coefficients are already divided by a0. z1 and z2 carry its history,
// so each channel needs its own instance, fed in sample order.
struct Biquad {
    double b0, b1, b2, a1, a2;
    double z1 = 0.0, z2 = 0.0;
    double tick(double x)
    {
        const double y = b0 * x + z1;
        // z1 must take the old z2 before the next line replaces it.
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// The K-weighting filter's two stages (a high shelf and a high-pass),
// designed for the sample rate from the standard's analogue prototype.
void kWeighting(int rate, Biquad& shelf, Biquad& highpass)
{
    const double pi = std::acos(-1.0);
    // The standard's analogue prototypes (a high shelf of +4 dB near 1.7 kHz
    // and a high-pass near 38 Hz), by the bilinear transform with the
    // frequencies prewarped: at 48 kHz these are the standard's own
    // coefficients.
    {
        const double vh = std::pow(10.0, 3.999843853973347 / 20.0), vb = std::pow(vh, 0.4996667741545416);
        const double q = 0.7071752369554196, k = std::tan(pi * 1681.974450955533 / rate);
        const double a0 = 1.0 + k / q + k * k;
        // The gain is 1 at 0 Hz and rises to vh, about 1.58, at half the sample rate.
        shelf = {(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
                 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
    }
    {
        const double q = 0.5003270373238773, k = std::tan(pi * 38.13547087602444 / rate);
        const double a0 = 1.0 + k / q + k * k;
        // The numerator sums to zero, so a constant offset in the samples adds nothing to the
        // loudness.
        highpass = {1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
    }
}

std::size_t frameAt(const Pcm& pcm, double seconds)
{
    const double f = std::max(0.0, seconds) * pcm.rate;
    return std::min(pcm.mono.size(), static_cast<std::size_t>(f));
}

} // namespace

const Pcm& song()
{
    // A failed decode is kept too: later calls return the same empty result without another try.
    static const Pcm s = [] {
        Pcm out;
        const std::vector<unsigned char> bytes = pak::read("song1.ogg");
        int channels = 0;
        short* data = nullptr;
        const int frames = bytes.empty() ? -1
                                         : stb_vorbis_decode_memory(bytes.data(), static_cast<int>(bytes.size()),
                                                                    &channels, &out.rate, &data);
        // The rate goes back to 0 because the decoder may already have written it.
        if (frames <= 0 || channels < 1) {
            out.rate = 0;
            return out;
        }
        for (int i = 0; i < frames; ++i) {
            const float l = data[i * channels] / 32768.0f;
            // A one-channel file repeats its sample on the right, so all three vectors keep equal
            // length.
            const float r = data[i * channels + (channels > 1 ? 1 : 0)] / 32768.0f;
            out.left.push_back(l);
            out.right.push_back(r);
            out.mono.push_back(0.5f * (l + r));
        }
        std::free(data);
        return out;
    }();
    return s;
}

double loudnessLufs(const Pcm& pcm, double from, double to)
{
    const std::size_t a = frameAt(pcm, from), b = frameAt(pcm, to);
    // This also catches a rate of 0, where both positions are 0, before it could make the block
    // step 0 and the loop below endless.
    if (b <= a)
        return -70.0;
    // K-weighted energy per sample, both channels summed; the filters start
    // a second early so that they have settled when the span begins.
    const std::size_t warm = std::min(a, static_cast<std::size_t>(pcm.rate));
    std::vector<double> energy(b - a, 0.0);
    for (const std::vector<float>* x : {&pcm.left, &pcm.right}) {
        Biquad shelf{}, hp{};
        kWeighting(pcm.rate, shelf, hp);
        for (std::size_t i = a - warm; i < b; ++i) {
            const double y = hp.tick(shelf.tick((*x)[i]));
            if (i >= a)
                energy[i - a] += y * y;
        }
    }
    // 400 ms blocks every 100 ms, gated at -70 LUFS and then 10 LU under
    // the mean of what passed.
    const std::size_t block = static_cast<std::size_t>(0.4 * pcm.rate), step = block / 4;
    std::vector<double> prefix(energy.size() + 1, 0.0);
    for (std::size_t i = 0; i < energy.size(); ++i)
        prefix[i + 1] = prefix[i] + energy[i];
    std::vector<double> blocks;
    // A tail shorter than a block is dropped. At 48 kHz a block is 19200 samples and a step 4800,
    // so 3 s give 27 blocks; under 0.4 s there are none and the result is -70.
    for (std::size_t s = 0; s + block <= energy.size(); s += step)
        blocks.push_back((prefix[s + block] - prefix[s]) / static_cast<double>(block));
    auto lufs = [](double z) { return -0.691 + 10.0 * std::log10(std::max(z, 1e-20)); };
    auto gatedMean = [&](double gate) {
        double sum = 0.0;
        int n = 0;
        for (double z : blocks)
            if (lufs(z) > gate)
                sum += z, ++n;
        return n ? sum / n : 0.0;
    };
    const double ungated = gatedMean(-70.0);
    if (ungated <= 0.0)
        return -70.0;
    // An ungated -20 LUFS sets the second gate at -30; an ungated -65 leaves it at -70.
    return lufs(gatedMean(std::max(-70.0, lufs(ungated) - 10.0)));
}

std::vector<double> powerSpectrum(const Pcm& pcm, double from, double to, int size)
{
    std::vector<double> power(static_cast<std::size_t>(size / 2 + 1), 0.0);
    const std::size_t a = frameAt(pcm, from), b = frameAt(pcm, to);
    kiss_fftr_cfg cfg = kiss_fftr_alloc(size, 0, nullptr, nullptr);
    std::vector<float> frame(static_cast<std::size_t>(size));
    std::vector<kiss_fft_cpx> bins(static_cast<std::size_t>(size / 2 + 1));
    const double pi = std::acos(-1.0);
    // Frames do not overlap, and a span shorter than one frame leaves all bins at zero. The bins
    // hold a sum over the frames, so comparing spans of different length needs a division by the
    // frame count.
    for (std::size_t s = a; s + static_cast<std::size_t>(size) <= b; s += static_cast<std::size_t>(size)) {
        for (int i = 0; i < size; ++i)
            frame[static_cast<std::size_t>(i)] =
                pcm.mono[s + static_cast<std::size_t>(i)] * static_cast<float>(0.5 - 0.5 * std::cos(2 * pi * i / size));
        kiss_fftr(cfg, frame.data(), bins.data());
        for (std::size_t k = 0; k < bins.size(); ++k)
            power[k] += static_cast<double>(bins[k].r) * bins[k].r + static_cast<double>(bins[k].i) * bins[k].i;
    }
    kiss_fftr_free(cfg);
    return power;
}

double bandShare(const std::vector<double>& spectrum, int rate, double lo, double hi, double floorHz)
{
    // The frame size is recovered from the bin count: 2049 bins mean 4096 samples, about 10.8 Hz
    // per bin at 44.1 kHz.
    const double binHz = static_cast<double>(rate) / (2.0 * static_cast<double>(spectrum.size() - 1));
    double part = 0.0, total = 0.0;
    for (std::size_t k = 0; k < spectrum.size(); ++k) {
        const double f = static_cast<double>(k) * binHz;
        if (f >= floorHz)
            total += spectrum[k];
        // The floor does not limit the band itself, so lo has to be at least floorHz for the share
        // to stay within 0 and 1.
        if (f >= lo && f < hi)
            part += spectrum[k];
    }
    return total > 0.0 ? part / total : 0.0;
}

} // namespace songmeasures
