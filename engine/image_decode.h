// image_decode.h: one image file's bytes to RGBA8 pixels, for the engine's
// texture upload (engine/textures.cpp) and the archive fuzzer.
//
// stb_image does the decoding. Before a JPEG reaches it, its Huffman tables
// are checked: the system's stb_image 2.27 writes past its tables when a
// damaged file declares more than 256 codes in one, so such a file is refused
// here with a reason instead. No GL, no archive.
#pragma once

#include <cstddef>
#include <string>

namespace lumarack {

// False when the bytes are a JPEG (they start with the SOI marker) holding a
// Huffman table segment that declares more than 256 codes in a table; true
// for everything else, which the decoder itself judges.
bool jpegHuffmanTablesFit(const unsigned char* bytes, std::size_t size);

// The image as width * height RGBA pixels, top row first, or null with a
// short reason in `error`. Free the pixels with freeImage.
unsigned char* decodeImage(const unsigned char* bytes, std::size_t size, int& width, int& height,
                           std::string& error);
void freeImage(unsigned char* pixels);

} // namespace lumarack
