// internal.h: what the engine's own modules share with each other, and the
// teardown hooks the start-up and shutdown order (lifecycle.cpp) runs. Not seen
// by the demo; tests and the archive fuzzer reach in through it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct SDL_Window;

namespace lumarack::detail {

// --- Window (window.cpp) ---

// The engine's window, null before lrkInitEx and after lrkShutDown.
SDL_Window* engineWindow();
// True while a GL context of the engine's is current.
bool glReady();

// --- Archive (archive.cpp) ---

// The largest member each kind of file may be, checked while it is read,
// never taken from what the archive states: far above the show's own files
// (programs under 10 kB, images under 1 MB, the song under 3 MB), far below
// what would strain the machine.
constexpr std::size_t kMaxTextBytes = std::size_t{1} << 20;
constexpr std::size_t kMaxImageFileBytes = std::size_t{32} << 20;
constexpr std::size_t kMaxSongBytes = std::size_t{64} << 20;

// Opens `archiveName` (or the override) and answers true, or fills `problem`
// with the text of the message box and answers false.
bool openArchive(const char* archiveName, std::string& problem);
void closeArchive();
// Every file of the open archive whose name ends in .jpg or .png (any case),
// subdirectories included, as "dir/name.png".
std::vector<std::string> archiveImageNames();

// Reads a whole file of the open archive, at most `limit` bytes. False when
// the archive is not open, the name is missing, or reading fails; `bytes` is
// then empty and `problem` says why, in words that follow the file's name
// ("it is not in the data archive", "it is too large (more than 1 MB)",
// "it is encrypted", ...). Logs nothing.
bool readArchiveFile(const char* name, std::size_t limit, std::vector<unsigned char>& bytes, std::string& problem);

// Whether the open archive lists a regular file of that name, readable or
// not: a name that is listed but does not read is a damaged member.
bool archiveHasFile(const char* name);

// --- Teardown hooks, called by lrkShutDown ---

// Texts and Texture objects stay valid (callers may keep the pointers); only
// the caches forget them.
void releaseTextures();
void forgetTexts();
void forgetEffects();
void resetKeys();
// Stops the audio device and frees the song; safe when no song was ever played.
void musicShutDown();

// --- Log (log.cpp) ---

// True while lrkMsg writes to standard error (no sink installed).
bool logGoesToStderr();
// The size past which the log file is moved aside (m3917.log.1) and begun
// afresh; 0 or less restores the default (1 MiB).
void setLogSizeLimit(long bytes);

} // namespace lumarack::detail
