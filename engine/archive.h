// archive.h: which data archive lrkInitEx opens, for programs given a path on
// their command line and for tests with an archive of their own.
#pragma once

namespace lumarack {

// Use this archive (a ZIP file or a directory) instead of looking the name
// passed to lrkInitEx up beside the executable and in the working directory.
// Null goes back to the lookup.
void setArchiveOverride(const char* path);

} // namespace lumarack
