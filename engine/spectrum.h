// spectrum.h: the 512-bin magnitude spectrum of a mono signal, on kissfft.
//
// One analysis is a 1024-sample real FFT with a Hann window over the samples
// ending at a given sample (that sample included). Samples before the start of
// the signal read as silence; a window ending at or past the signal's end gives
// all zeros, as does an empty signal. Bin k is k * rate / 1024 Hz, k = 0..511.
//
// Scale: each magnitude is |X[k]| * 2 / sum(window), so a full-scale sine
// (amplitude 1.0) centred on a bin reads 1.0 in that bin (a little less, down to
// about 0.85, between bins); silence reads 0.
//
// The FFT plan and the window are made once, in the constructor; analyse()
// allocates nothing. Not thread-safe: one analyser per thread. Called by the
// music module once per frame on the main thread.
//
// Private to engine/: only the engine and its tests, fuzzer and benchmarks
// include it (scripts/check-layers.sh fails on any other).
#pragma once

#include <cstdint>
#include <memory>

namespace lumarack {

class SpectrumAnalyzer {
public:
    static constexpr int kFftSize = 1024;
    static constexpr int kBins = kFftSize / 2;

    SpectrumAnalyzer();
    ~SpectrumAnalyzer();
    SpectrumAnalyzer(const SpectrumAnalyzer&) = delete;
    SpectrumAnalyzer& operator=(const SpectrumAnalyzer&) = delete;

    // Writes min(count, 512) magnitudes to `out` and zeros to the rest of its
    // `count` entries. `signal` holds `length` samples; the window ends at
    // sample `endSample`.
    void analyse(const float* signal, std::int64_t length, std::int64_t endSample, float* out, int count);

private:
    struct Impl; // the kissfft plan and the buffers, kept out of this header
    std::unique_ptr<Impl> impl_;
};

} // namespace lumarack
