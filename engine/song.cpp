// song.cpp: see song.h.
#include "engine/song.h"

#include <climits>
#include <cstdlib>

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

namespace lumarack {

bool decodeSong(const unsigned char* bytes, std::size_t size, Song& song, std::string& error) {
    song = Song{};
    if (bytes == nullptr || size == 0) {
        error = "the file is empty";
        return false;
    }
    if (size > static_cast<std::size_t>(INT_MAX)) {
        error = "the file is too large";
        return false;
    }
    int channels = 0;
    int rate = 0;
    short* samples = nullptr;
    const int frames = stb_vorbis_decode_memory(bytes, static_cast<int>(size), &channels, &rate, &samples);
    if (frames < 0 || samples == nullptr) {
        std::free(samples);
        error = "not an Ogg Vorbis stream";
        return false;
    }
    if (frames == 0 || channels <= 0 || rate <= 0) {
        std::free(samples);
        error = "no samples";
        return false;
    }

    const std::size_t count = static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels);
    song.sampleRate = rate;
    song.channels = channels;
    song.interleaved.assign(samples, samples + count);
    std::free(samples);

    song.mono.resize(static_cast<std::size_t>(frames));
    const float scale = 1.0f / (32768.0f * static_cast<float>(channels));
    for (std::size_t f = 0; f < song.mono.size(); ++f) {
        int sum = 0;
        for (int c = 0; c < channels; ++c) sum += song.interleaved[f * channels + c];
        song.mono[f] = static_cast<float>(sum) * scale;
    }
    return true;
}

} // namespace lumarack
