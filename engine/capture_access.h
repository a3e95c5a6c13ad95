// capture_access.h: what the offline renderer (capture/) and the host's tests
// read from the engine beyond the lrk calls: the song's samples, so that a
// video's sound is the very song the show plays, and the music's gain. Both
// live with the music (music.cpp). Main thread only.
//
// Public engine header: host/, warmup/ and capture/ may include it (listed in
// LUMARACK_PUBLIC_HEADERS in engine/CMakeLists.txt).
#pragma once

#include <cstdint>
#include <vector>

namespace lumarack {

// The samples of song number 1 ("song1.ogg") as lrkPlaySong decoded it for
// the show, so the song is not decoded a second time: interleaved 16-bit
// samples, `channels` per frame (1 or 2: a song of more channels gives their
// mix, as it plays), at `sampleRate` Hz, from the song's start up
// to where it was decoded (all of it, or as far as decodeSongsUntil asked,
// music.h). False (outputs emptied) when lrkPlaySong(1) has no song to play.
// Logs nothing.
bool readSongPcm(std::vector<std::int16_t>& interleaved, int& channels, int& sampleRate);

// The music gain the last lrkSetVolume asked for, 0..1 (the audio callback
// ramps towards it). 1 before any call.
float musicVolume();

} // namespace lumarack
