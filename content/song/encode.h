// encode.h: writes the finished song as Ogg Vorbis (libvorbisenc), and as a
// plain 16-bit WAV for listening and inspection. Used by main.cpp.
// Deterministic: a fixed stream serial number and fixed comments, so the same
// samples always give the same file.
#pragma once

#include <string>

#include "content/song/dsp.h"

namespace song {

// Quality is libvorbis' VBR scale (-0.1 .. 1.0). False when the file cannot
// be written or the encoder refuses the settings.
bool writeOgg(const std::string& path, const Stereo& s, float quality);
bool writeWav(const std::string& path, const Stereo& s, std::size_t from, std::size_t to);

} // namespace song
