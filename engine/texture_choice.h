// texture_choice.h: which of the archive's images lrkUploadTextures makes into
// textures. Not part of the lrk calls. The shader-cache helper
// (warmup/cache_warmer.cpp) draws a few of the show's passes and needs only the
// images those bind; decoding the others would only delay it. Set before the
// upload; the engine's start-up does not reset it.
//
// Public engine header: host/, warmup/ and capture/ may include it (listed in
// LUMARACK_PUBLIC_HEADERS in engine/CMakeLists.txt).
#pragma once

#include <optional>
#include <set>
#include <string>

namespace lumarack {

// Only these names are uploaded; nullopt (the default) uploads every image.
void uploadOnlyImages(std::optional<std::set<std::string>> names);

} // namespace lumarack
