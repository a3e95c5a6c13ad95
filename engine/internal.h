// internal.h: what the engine's own modules share with each other (the window
// and archive core, the music). Not seen by the demo.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace lumarack::detail {

// The largest member each kind of file may be, checked while it is read,
// never taken from what the archive states: far above the show's own files
// (programs under 10 kB, images under 1 MB, the song under 3 MB), far below
// what would strain the machine.
constexpr std::size_t kMaxTextBytes = std::size_t{1} << 20;
constexpr std::size_t kMaxImageFileBytes = std::size_t{32} << 20;
constexpr std::size_t kMaxSongBytes = std::size_t{64} << 20;

// Reads a whole file of the open archive, at most `limit` bytes. False when
// the archive is not open, the name is missing, or reading fails; `bytes` is
// then empty and `problem` says why, in words that follow the file's name
// ("it is not in the data archive", "it is too large (more than 1 MB)",
// "it is encrypted", ...). Logs nothing.
bool readArchiveFile(const char* name, std::size_t limit, std::vector<unsigned char>& bytes, std::string& problem);

// Whether the open archive lists a regular file of that name, readable or
// not: a name that is listed but does not read is a damaged member.
bool archiveHasFile(const char* name);

// Implemented by the music module: stops the audio device and frees the song.
// Called by lrkShutDown; safe when no song was ever played.
void musicShutDown();

} // namespace lumarack::detail
