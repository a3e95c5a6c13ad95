// music.h: what the music module offers beyond the lrk calls. Called by the
// host's start-up and the offline renderer's show driver, on the main thread.
//
// Public engine header: host/, warmup/ and capture/ may include it (listed in
// LUMARACK_PUBLIC_HEADERS in engine/CMakeLists.txt).
#pragma once

#include <string>
#include <vector>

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

// The author's transport (host/show_frame.cpp). `rate` 1 plays the song
// as ever; 0 holds the clock at `fromMs` with the sound paused; any other
// rate runs the clock at that speed from `fromMs` with the sound paused
// (it is not resampled). Back at 1 the song plays on from where the clock
// stands, faded in as after a seek. The sound fades out within one buffer.
// In driven mode the caller's clock rules and this does nothing.
void setMusicRate(double rate, double fromMs);

// Moves the clock and the song to `ms` (not below 0), at whatever rate is
// set; the sound restarts there within one buffer, faded as after any seek.
// In driven mode it sets the driven position.
void seekMusic(double ms);

// The clock as lrkGetModulePosition, lrkGetDeltaTime and lrkGetSpectrum
// answer it until the next lrkUpdateTimer: for stepping the show through
// frames it does not draw (a seek), and for the frame a seek lands on.
void setFrameClock(double positionMs, float frameSeconds);

// The clock's position as this frame sampled it (ms, fractional).
double framePositionMs();

// The hot reload of the song (host/data_reload.h): starts decoding `bytes`,
// the song file saved while the show plays, on a worker thread; never waits.
// A call while one is still decoding replaces it (decoded when that one is
// done). The show plays the old song meanwhile.
void reloadSong(std::vector<unsigned char> bytes);

// Once a frame: 0 when there is nothing to take (none, or still decoding);
// 1 when the new song now plays on from the clock's position (the sound
// fades over the seek's short fade; the clock does not move); -1 when it did
// not decode, or has another sample rate than the song playing (the clock
// counts its frames: that needs a restart), and the old song plays on, with
// `problem` saying why.
int takeReloadedSong(std::string& problem);

} // namespace lumarack
