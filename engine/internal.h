// internal.h: what the engine's own modules share with each other (the window
// and archive core, the music). Not seen by the demo.
#pragma once

#include <cstddef>
#include <vector>

namespace lumarack::detail {

// Reads a whole file of the open archive. False when the archive is not open,
// the name is missing, or reading fails; `bytes` is then empty. Logs nothing.
bool readArchiveFile(const char* name, std::vector<unsigned char>& bytes);

// Whether the open archive lists a regular file of that name, readable or
// not: a name that is listed but does not read is a damaged member.
bool archiveHasFile(const char* name);

// Implemented by the music module: stops the audio device and frees the song.
// Called by lrkShutDown; safe when no song was ever played.
void musicShutDown();

} // namespace lumarack::detail
