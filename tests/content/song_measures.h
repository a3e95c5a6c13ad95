// song_measures.h: the figures a mix is judged by, measured on decoded
// samples: the song from data.pak as the engine decodes it, integrated
// loudness (ITU-R BS.1770: K-weighted, gated) over a span, and the share of
// a span's power in a band of frequencies. Used by the song's mix tests.
// Pure computation on samples; times in seconds.
#pragma once

#include <vector>

namespace songmeasures {

struct Pcm {
    int rate = 0;
    std::vector<float> left, right, mono;
};

// song1.ogg from the build's data.pak, decoded with stb_vorbis; empty when
// it cannot be read.
const Pcm& song();

// Integrated loudness of [from, to) in LUFS (-70 for silence).
double loudnessLufs(const Pcm& pcm, double from, double to);

// The mono power spectrum of [from, to) averaged over Hann-windowed frames
// of `size` samples; bin k is k * rate / size Hz.
std::vector<double> powerSpectrum(const Pcm& pcm, double from, double to, int size = 4096);

// Power in [lo, hi) Hz over the power above `floorHz`.
double bandShare(const std::vector<double>& spectrum, int rate, double lo, double hi, double floorHz);

} // namespace songmeasures
