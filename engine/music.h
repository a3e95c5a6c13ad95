// music.h: what the music module offers beyond the lrk calls. Called by the
// host's start-up and the offline renderer's show driver, on the main thread.
//
// Public engine header: host/, warmup/ and capture/ may include it (listed in
// LUMARACK_PUBLIC_HEADERS in engine/CMakeLists.txt).
#pragma once

namespace lumarack {

// Starts decoding song `number` on a worker thread (the file is read from the
// archive on the caller's thread first), so that the lrkPlaySong that follows
// finds it decoded instead of decoding it then. Nothing is logged here: what
// lrkPlaySong logs about the song, and when, is unchanged. Call after
// lrkInitEx; a song that cannot be read is left to lrkPlaySong.
void prefetchSong(int number);

// Songs decoded from now on are decoded only from their start up to `seconds`
// (a negative value: whole, up to the length limit of song.h). The offline
// renderer asks for what its range needs, so that a short video of a long song
// does not decode all of it. Call before lrkInitEx; lrkShutDown sets it back.
void decodeSongsUntil(double seconds);

} // namespace lumarack
