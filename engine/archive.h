// archive.h: which data archive lrkInitEx opens, for programs given a path on
// their command line and for tests with an archive of their own.
//
// Public engine header: host/, warmup/ and capture/ may include it (listed in
// LUMARACK_PUBLIC_HEADERS in engine/CMakeLists.txt).
#pragma once

#include <string>
#include <vector>

namespace lumarack {

// Use this archive (a ZIP file or a directory) instead of looking the name
// passed to lrkInitEx up beside the executable and in the working directory.
// Null goes back to the lookup.
void setArchiveOverride(const char* path);

// The files of which an archive must hold at least one at its top level (the
// show's own), so that data that is not the show's, such as /usr, is refused,
// the names listed in the reason, instead of playing a show with every file
// missing. Empty, as it starts: any file at the top level will do.
void setArchiveRequiredFiles(const std::vector<std::string>& names);

// Opens the data at `path` (a ZIP file or a directory) as lrkInitEx would and
// closes it again, so that a program can refuse unusable data before it shows
// anything. False with `problem` set to the same sentence lrkInitEx would
// report. Call before lrkInitEx; it leaves the archive override as it was.
bool checkArchive(const char* path, std::string& problem);

} // namespace lumarack
