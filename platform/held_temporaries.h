// held_temporaries.h: the temporary files the process has made and not yet
// renamed into place or removed, so that a process ending abruptly (a lost X
// server, a second termination signal, a crash under an address-space limit)
// removes them instead of leaving ".m3917-XXXXXX" files in the user's folder.
//
// files.cpp holds each temporary it makes and lets go of it once it is
// renamed or removed; code that removes one itself calls discardTemporary.
// The abrupt ends (termination.cpp, display_connection.cpp) call
// removeHeldTemporaries, which is async-signal-safe. A few at a time are
// held (one per PNG worker, the video); past that a temporary is simply not
// held, as before.
#pragma once

#include <string>

namespace platform {

void holdTemporary(const std::string& path);
void releaseTemporary(const std::string& path);

// Removes `path` and lets go of it.
void discardTemporary(const std::string& path);

// Removes every held temporary. Async-signal-safe.
void removeHeldTemporaries();

} // namespace platform
