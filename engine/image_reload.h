// image_reload.h: one of the archive's images decoded again and put in place
// of its texture while the show runs, for the hot reload of a data directory
// (host/data_reload.h). Not part of the lrk calls.
//
// The Texture object lrkGetTexture answered stays the same, so whatever holds
// it draws the new picture; it gets a new GL name (the old one is deleted
// after the new one is made), so a cache keyed by the name sees the change.
// Decoded as lrkUploadTextures decodes (the same caps and shrinking), on the
// calling thread, which must hold the GL context.
//
// Public engine header: host/ may include it (listed in
// LUMARACK_PUBLIC_HEADERS in engine/CMakeLists.txt).
#pragma once

#include <string>

namespace lumarack {

// False, with `problem` saying why, when `name` has no texture yet or its
// file cannot be read or decoded; the old picture then stays.
bool reloadImage(const std::string& name, std::string& problem);

} // namespace lumarack
