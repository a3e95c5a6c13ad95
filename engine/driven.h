// driven.h: driven mode of the engine, for tests and the offline renderer.
// Not part of the lrk calls. Call lumarack::enableDrivenMode() before lrkInitEx:
// the window is hidden and may be any size, no audio device is opened (the song
// is still decoded, so the spectrum is exact), the clock moves only when the
// caller sets it, and message boxes go to the platform's box sink instead of the
// screen (see platform/platform.h).
#pragma once

#include <string>

namespace lumarack {

void enableDrivenMode();
bool drivenMode();

// The next lrkUpdateTimer takes this position (ms, may be fractional; kept as
// given, lrkGetModulePosition truncates it) and this frame time (seconds, what
// lrkGetDeltaTime then answers).
void setDrivenClock(double positionMs, float frameSeconds);

// As if the key went down (or up) on the keyboard; `repeat` marks an
// auto-repeat of a held key.
void injectKey(int virtualKey, bool down, bool repeat = false);

// Where the log goes. The default sink writes to standard error and appends to
// $XDG_STATE_HOME/m3917/m3917.log. A sink replaces both; null restores them.
using LogSink = void (*)(const char* text, void* user);
void setLogSink(LogSink sink, void* user);

// Use this archive (a ZIP file or a directory) instead of looking the name
// passed to lrkInitEx up beside the executable and in the working directory.
// Null goes back to the lookup.
void setArchiveOverride(const char* path);

// Opens the data at `path` (a ZIP file or a directory) as lrkInitEx would and
// closes it again, so that a program can refuse unusable data before it shows
// anything. False with `problem` set to the same sentence lrkInitEx would
// report. Call before lrkInitEx; it leaves the archive override as it was.
bool checkArchive(const char* path, std::string& problem);

// Starts decoding song `number` on a worker thread (the file is read from the
// archive on the caller's thread first), so that the lrkPlaySong that follows
// finds it decoded instead of decoding it then. Nothing is logged here: what
// lrkPlaySong logs about the song, and when, is unchanged. Call after
// lrkInitEx; a song that cannot be read is left to lrkPlaySong.
void prefetchSong(int number);

// The music gain the last lrkSetVolume asked for, 0..1 (the audio callback
// ramps towards it). 1 before any call.
float musicVolume();

} // namespace lumarack

// --- Added for the offline renderer (tools/) ---

#include <cstdint>
#include <vector>

namespace lumarack {

// Decodes song number 1 ("song1.ogg") of the open archive anew, as the music
// module plays it: interleaved 16-bit samples, `channels` per frame, at
// `sampleRate` Hz. False (outputs emptied) when the archive is not open or the
// song is missing or does not decode. Logs nothing. Needs lrkInitEx first.
bool readSongPcm(std::vector<std::int16_t>& interleaved, int& channels, int& sampleRate);

} // namespace lumarack
