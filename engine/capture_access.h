// capture_access.h: what the offline renderer (tools/) and the host's tests
// read from the engine beyond the lrk calls: the song's samples, so that a
// video's sound is the very song the show plays, and the music's gain.
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

namespace lumarack {

// Decodes song number 1 ("song1.ogg") of the open archive anew, as the music
// module plays it: interleaved 16-bit samples, `channels` per frame, at
// `sampleRate` Hz. False (outputs emptied) when the archive is not open or the
// song is missing or does not decode. Logs nothing. Needs lrkInitEx first.
bool readSongPcm(std::vector<std::int16_t>& interleaved, int& channels, int& sampleRate);

// The music gain the last lrkSetVolume asked for, 0..1 (the audio callback
// ramps towards it). 1 before any call.
float musicVolume();

} // namespace lumarack
