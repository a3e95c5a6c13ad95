// song.h: a song decoded once from Ogg Vorbis bytes into memory.
//
// Holds the interleaved 16-bit samples the audio callback plays and a mono mix
// (the channels averaged, floats in -1..1) that the spectrum reads, so the
// spectrum is computed from the same samples live, offline and in tests. No
// SDL, no archive: the music module reads the bytes and owns the Song.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lumarack {

struct Song {
    int sampleRate = 0;
    int channels = 0;
    std::vector<std::int16_t> interleaved; // frames() * channels samples
    std::vector<float> mono;               // frames() samples
    // Empty when the whole stream decoded; otherwise what was wrong with it
    // (cut short, or a damaged page that ended the decoding early). What did
    // decode is kept and plays.
    std::string damage;

    std::int64_t frames() const { return static_cast<std::int64_t>(mono.size()); }
    double lengthMs() const { return sampleRate > 0 ? frames() * 1000.0 / sampleRate : 0.0; }
    bool empty() const { return mono.empty(); }
};

// Decodes a whole Ogg Vorbis file. False (with `song` emptied and a short
// reason in `error`) when the bytes are not a decodable Vorbis stream or hold
// no samples. A stream that decodes only in part is kept, with `song.damage`
// saying why it ends early.
bool decodeSong(const unsigned char* bytes, std::size_t size, Song& song, std::string& error);

} // namespace lumarack
