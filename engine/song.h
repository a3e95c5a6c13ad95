// song.h: a song decoded once from Ogg Vorbis bytes into memory.
//
// Holds the interleaved 16-bit samples the audio callback plays and a mono mix
// (the channels averaged, floats in -1..1) that the spectrum reads, so the
// spectrum is computed from the same samples live, offline and in tests. No
// SDL, no archive: the music module reads the bytes and owns the Song; the
// offline renderer's sound is taken from it too (capture_access.h).
//
// The decoding is bounded: at most kMaxSongSeconds of sound (fewer at high
// rates or many channels, so that the samples never pass kMaxSongSamples),
// whatever length the file claims; a few hundred kilobytes of Vorbis can hold
// hours of silence. Chained streams (several Vorbis streams one after
// another in one file) play one after another when they share rate and
// channels.
//
// Private to engine/: only the engine and its tests, fuzzer and benchmarks
// include it (scripts/check-layers.sh fails on any other).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lumarack {

// The longest song decoded: far beyond the show's two minutes and a bit.
constexpr int kMaxSongSeconds = 600;
// The most samples (frames times channels) a song may hold: ten minutes of
// 48 kHz stereo, about 110 MB as 16-bit samples and as much again as the mono
// mix.
constexpr std::int64_t kMaxSongSamples = std::int64_t{kMaxSongSeconds} * 48000 * 2;
// The most chained streams decoded: each comes with its own headers and
// codebooks to set up, so a file of thousands of tiny ones costs seconds and
// a hundred megabytes for a few seconds of sound. A song of separate tracks
// has a few; past this the rest is silence, said in the song's cut.
constexpr int kMaxSongStreams = 64;
// The sample rates a song may have: what sound cards and the video encoders
// take. A Vorbis header may state anything from 1 Hz to 4 GHz.
constexpr int kMinSongRate = 8000;
constexpr int kMaxSongRate = 192000;

struct Song {
    int sampleRate = 0;
    int channels = 0;
    std::vector<std::int16_t> interleaved; // frames() * channels samples
    std::vector<float> mono;               // frames() samples
    // Empty when the whole stream decoded; otherwise what was wrong with it
    // (cut short, or a damaged page that ended the decoding early). What did
    // decode is kept and plays.
    std::string damage;
    // Empty unless the song was cut where the file goes on although it is not
    // damaged: at the length limit, or at a chained stream that cannot follow
    // the one before it. Says so in words that follow the file's name.
    std::string cutOff;
    // The number of chained streams that decoded (1 for a plain file).
    int streams = 0;
    // True when the decoding stopped at the caller's `untilSeconds` with more
    // of the song left: frames() then says nothing about the song's length.
    bool partial = false;

    std::int64_t frames() const { return static_cast<std::int64_t>(mono.size()); }
    double lengthMs() const { return sampleRate > 0 ? frames() * 1000.0 / sampleRate : 0.0; }
    bool empty() const { return mono.empty(); }
};

// Decodes an Ogg Vorbis file, from its start up to `untilSeconds` (a negative
// value: all of it), never past the limits above. False (with `song` emptied
// and a short reason in `error`) when the bytes are not a decodable Vorbis
// stream, hold no samples or state a rate outside the range above. A stream that decodes only in part is kept, with
// `song.damage` or `song.cutOff` saying why it ends early.
bool decodeSong(const unsigned char* bytes, std::size_t size, Song& song, std::string& error,
                double untilSeconds = -1.0);

} // namespace lumarack
