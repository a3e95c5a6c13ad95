// warm_cache_stamp.h: remembers that the GL driver's on-disk shader cache
// holds every pass of the show's warm-up for a kind of window, so that a later
// start starts no helper process (warmup/cache_warmer.h) only to find that out.
//
// The stamp, "shader-cache-warm" beside the show's log, names what the
// cached passes depend on: the driver's cache itself (its index file, which
// a cleared cache makes anew), the kind of window (warm_up's "like" targets
// give the same text), the data archive, this program, and the driver's
// libraries loaded into the process (which a driver update replaces). Any of
// them different, or the stamp missing or unreadable (only a regular file of
// at most 64 KiB is read; anything else is said in the log), and the cache
// counts as cold: the helpers start as on a first run, and the show's own
// warm-up is never skipped either way. Written by the show after a warm-up that its
// helpers (or the dialog's) filled completely; read at the dialog and at Play.
#pragma once

#include <string>

// Whether the stamp matches `kind` (the window's kind, see cache_warmer.cpp)
// and the archive `data`, and everything it names is as it was.
bool cacheStampMatches(const std::string& kind, const std::string& data);
// Writes the stamp (platform/files.h: made new beside it and renamed, nothing
// left on a failure); quietly does nothing when there is nothing to stamp (no
// state directory, no driver's cache index, no driver loaded), and says in
// the log why a stamp could not be written.
void writeCacheStamp(const std::string& kind, const std::string& data);

// The program the stamp names (by default this process's own file). The
// start-up benchmark, which runs the program's start-up, names the program,
// so that it reads and writes the very stamp the program does.
void setCacheStampProgram(const std::string& path);
