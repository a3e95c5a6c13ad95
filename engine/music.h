// music.h: what the music module offers beyond the lrk calls. Called by the
// host's start-up, on the main thread.
#pragma once

namespace lumarack {

// Starts decoding song `number` on a worker thread (the file is read from the
// archive on the caller's thread first), so that the lrkPlaySong that follows
// finds it decoded instead of decoding it then. Nothing is logged here: what
// lrkPlaySong logs about the song, and when, is unchanged. Call after
// lrkInitEx; a song that cannot be read is left to lrkPlaySong.
void prefetchSong(int number);

} // namespace lumarack
