// image_decode.h: one image file's bytes to RGBA8 pixels, for the engine's
// texture upload (engine/textures.cpp) and the archive fuzzer, within limits
// of size that keep a hostile file from taking the machine's memory.
//
// stb_image does the decoding, compiled into image_decode.cpp (see there).
// Before a JPEG reaches it, its Huffman tables are checked: stb_image 2.27
// writes past its tables when a damaged file declares more than 256 codes in
// one, so such a file is refused here with a reason instead. No GL, no archive.
//
// Private to engine/: only the engine and its tests, fuzzer and benchmarks
// include it (scripts/check-layers.sh fails on any other).
#pragma once

#include <cstddef>
#include <string>

namespace lumarack {

// False when the bytes are a JPEG as stb_image finds one (the SOI marker,
// after any 0xFF fill bytes) holding a Huffman table segment that declares
// more than 256 codes in a table, or codes that do not fit their lengths;
// true for everything else, which the decoder itself judges.
bool jpegHuffmanTablesFit(const unsigned char* bytes, std::size_t size);

// What an image may be. Its header is read first: one of more pixels than
// `maxPixels` is refused before any of it is decoded (a 60-byte PNG can say
// 16384 x 16384, a gigabyte of pixels); one wider or taller than `maxSide`
// (the GL's largest texture) is shrunk to fit, keeping its proportions.
struct ImageLimits {
    long long maxPixels = 4096LL * 4096LL;
    int maxSide = 16384;
};

// The width and height an image's header states, without decoding it; false
// when the bytes are no image the decoder knows.
bool statedImageSize(const unsigned char* bytes, std::size_t size, int& width, int& height);

// The image as width * height RGBA pixels, top row first, or null with a
// short reason in `error`. When it had to be shrunk, `note` says from what
// to what. Free the pixels with freeImage.
unsigned char* decodeImage(const unsigned char* bytes, std::size_t size, const ImageLimits& limits, int& width,
                           int& height, std::string& error, std::string& note);
void freeImage(unsigned char* pixels);

} // namespace lumarack
