// image_decode.cpp: see image_decode.h.
#include "engine/image_decode.h"

#include <stb_image.h>

#include <climits>

namespace lumarack {

namespace {

// A byte of the file, 0 past its end: stb_image reads a cut-short file the
// same way, so the check sees the tables the decoder will build.
unsigned byteAt(const unsigned char* bytes, std::size_t size, std::size_t at)
{
    return at < size ? bytes[at] : 0u;
}

// Whether every table of the DHT segment whose length field starts at `at`
// declares at most 256 codes. The walk follows the decoder's: a table is a
// class/id byte, sixteen counts and as many code values as the counts add
// up to, and tables follow each other until the segment's length is used up.
bool huffmanSegmentFits(const unsigned char* bytes, std::size_t size, std::size_t at)
{
    long left = static_cast<long>(byteAt(bytes, size, at) << 8 | byteAt(bytes, size, at + 1)) - 2;
    std::size_t table = at + 2;
    while (left > 0) {
        unsigned codes = 0;
        for (std::size_t i = 1; i <= 16; ++i)
            codes += byteAt(bytes, size, table + i);
        if (codes > 256)
            return false;
        left -= 17 + static_cast<long>(codes);
        table += 17 + codes;
    }
    return true;
}

} // namespace

bool jpegHuffmanTablesFit(const unsigned char* bytes, std::size_t size)
{
    if (size < 2 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        return true;
    // Markers are found the way the decoder finds them: by looking for 0xFF
    // and skipping fill bytes, so scan data and junk between segments are
    // stepped over a byte at a time.
    std::size_t at = 2;
    while (at + 1 < size) {
        if (bytes[at] != 0xFF || bytes[at + 1] == 0xFF) {
            ++at;
            continue;
        }
        const unsigned marker = bytes[at + 1];
        at += 2;
        // Stuffed zero, TEM and restart markers carry no length.
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        if (marker == 0xD9)
            return true;
        if (marker == 0xC4 && !huffmanSegmentFits(bytes, size, at))
            return false;
        const std::size_t length = byteAt(bytes, size, at) << 8 | byteAt(bytes, size, at + 1);
        at += length < 2 ? 2 : length;
    }
    return true;
}

unsigned char* decodeImage(const unsigned char* bytes, std::size_t size, int& width, int& height,
                           std::string& error)
{
    width = 0;
    height = 0;
    if (bytes == nullptr || size == 0) {
        error = "the file is empty";
        return nullptr;
    }
    if (size > static_cast<std::size_t>(INT_MAX)) {
        error = "the file is too large";
        return nullptr;
    }
    if (!jpegHuffmanTablesFit(bytes, size)) {
        error = "a Huffman table of the JPEG is damaged";
        return nullptr;
    }
    int channels = 0;
    unsigned char* pixels = stbi_load_from_memory(bytes, static_cast<int>(size), &width, &height, &channels, 4);
    if (pixels == nullptr) {
        const char* reason = stbi_failure_reason();
        error = reason != nullptr && reason[0] != '\0' ? reason : "it is not an image the decoder reads";
    }
    return pixels;
}

void freeImage(unsigned char* pixels)
{
    stbi_image_free(pixels);
}

} // namespace lumarack
