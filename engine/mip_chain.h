// mip_chain.h: the smaller levels of a texture's mipmap chain, made on the
// CPU from an image's RGBA pixels, for the engine's texture upload
// (engine/textures.cpp), which builds them on its decoding threads.
//
// Each level halves the one above it (a side of n becomes n / 2, at least 1,
// down to 1 x 1, as GL numbers them) with stb_image_resize's box filter,
// edges wrapping as the textures' GL_REPEAT does and every channel filtered
// on its own as the driver's own mipmap generation does. Made here, the levels
// cost the GL thread only their upload; the driver's generation compiles a
// drawing program for every kind of texture on every start. No GL.
//
// Private to engine/: only the engine and its tests, fuzzer and benchmarks
// include it (scripts/check-layers.sh fails on any other).
#pragma once

#include <vector>

namespace lumarack {

struct MipLevel {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba; // width * height pixels, top row first
};

// Levels 1 to the last (1 x 1) of an image of width x height RGBA pixels;
// empty for a 1 x 1 image, or when the filter fails (no memory).
std::vector<MipLevel> smallerMipLevels(const unsigned char* rgba, int width, int height);

} // namespace lumarack
