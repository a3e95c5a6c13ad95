// song.cpp: see song.h.
#include "engine/song.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

namespace lumarack {

namespace {

// Whether the bytes end with a whole Ogg page that closes the stream (its
// end-of-stream flag set). A download cut short ends inside a page, or after
// a page that is not the last.
bool endsWithLastPage(const unsigned char* bytes, std::size_t size) {
    constexpr std::size_t kHeader = 27;
    if (size < kHeader) return false;
    for (std::size_t at = size - kHeader + 1; at-- > 0;) {
        if (bytes[at] != 'O' || bytes[at + 1] != 'g' || bytes[at + 2] != 'g' || bytes[at + 3] != 'S' ||
            bytes[at + 4] != 0)
            continue;
        const std::size_t segments = bytes[at + 26];
        if (at + kHeader + segments > size) return false;
        std::size_t body = 0;
        for (std::size_t i = 0; i < segments; ++i) body += bytes[at + kHeader + i];
        const bool whole = at + kHeader + segments + body == size;
        const bool endOfStream = (bytes[at + 5] & 0x04) != 0;
        return whole && endOfStream;
    }
    return false;
}

// The stream's length in frames as its last page states it, 0 if unknown.
long statedFrames(const unsigned char* bytes, std::size_t size) {
    int openError = 0;
    stb_vorbis* vorbis = stb_vorbis_open_memory(bytes, static_cast<int>(size), &openError, nullptr);
    if (vorbis == nullptr) return 0;
    const unsigned int frames = stb_vorbis_stream_length_in_samples(vorbis);
    stb_vorbis_close(vorbis);
    return static_cast<long>(frames);
}

std::string describeDamage(const unsigned char* bytes, std::size_t size, long decodedFrames, int rate) {
    char text[160];
    const double decodedSeconds = static_cast<double>(decodedFrames) / rate;
    if (!endsWithLastPage(bytes, size)) {
        std::snprintf(text, sizeof text, "the file is cut short after %.1f s", decodedSeconds);
        return text;
    }
    const long stated = statedFrames(bytes, size);
    if (stated > decodedFrames) {
        std::snprintf(text, sizeof text, "a damaged page ends the decoding after %.1f s of %.1f s",
                      decodedSeconds, static_cast<double>(stated) / rate);
        return text;
    }
    return {};
}

} // namespace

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
    song.damage = describeDamage(bytes, size, frames, rate);
    return true;
}

} // namespace lumarack
