// ogg_fixture.h: small songs for the music tests, encoded to Ogg Vorbis with
// libvorbisenc in memory, and helpers to put them where the engine looks.
#pragma once

#include <string>
#include <vector>

namespace musictest {

constexpr int kRate = 44100;

// Encodes interleaved float samples (-1..1) to the bytes of an Ogg Vorbis file,
// one logical stream with that serial number. `quality` is libvorbisenc's
// (-0.1..1); the default keeps the codec's noise far below what tests compare.
std::vector<unsigned char> encodeOgg(const std::vector<float>& interleaved, int channels, int rate = kRate,
                                     float quality = 0.9f, int serial = 3917);

// `seconds` of silence with `channels` channels, interleaved.
std::vector<float> silence(double seconds, int channels, int rate = kRate);

// The bytes of several Ogg files one after another: a chained file.
std::vector<unsigned char> chain(const std::vector<std::vector<unsigned char>>& files);

// `seconds` of a sine at `hz` with `amplitude`, mono.
std::vector<float> sine(double hz, double amplitude, double seconds, int rate = kRate);

// `seconds` of silence with a click (a 1 ms burst of a loud 4 kHz tone)
// starting at each of `clickMs`, mono.
std::vector<float> clicks(const std::vector<double>& clickMs, double seconds, int rate = kRate);

// Makes an empty directory under the test's temporary area and returns it.
std::string freshDirectory(const std::string& name);

// Writes bytes to a file; throws on failure.
void writeFile(const std::string& path, const std::vector<unsigned char>& bytes);
std::vector<unsigned char> readFile(const std::string& path);

} // namespace musictest
