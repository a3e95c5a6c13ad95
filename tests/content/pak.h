// pak.h: reads the build's data.pak (a ZIP file) through PhysFS, the way the
// engine does, so the content tests check what the show really loads.
#pragma once

#include <string>
#include <vector>

namespace pak {

// The archive's path (the build's data.pak).
const char* path();
// File names in the archive's root, sorted by name.
std::vector<std::string> list();
// The bytes of one file; empty when it is missing.
std::vector<unsigned char> read(const std::string& name);

} // namespace pak
