// image_decode.cpp: see image_decode.h.
#include "engine/image_decode.h"

// stb_image's decoders are compiled here from Debian's header, static to this
// file, rather than called in the system's libstb: so they are built with this
// tree's flags (the sanitizer pass and the fuzzer instrument them as they do
// our own code, so an overrun in them is seen there), and with -fwrapv (see
// engine/CMakeLists.txt), because on a damaged JPEG their integer arithmetic
// overflows: the DC predictor adds up whatever differences the scan holds and
// is multiplied by the quantiser (stbi__jpeg_decode_block), which no check of
// the headers can bound. With -fwrapv that wraps, as libjpeg-turbo computes
// the same sum on purpose, and the damaged image decodes to wrong pixels
// instead of undefined behaviour.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb_image.h>
#pragma GCC diagnostic pop

#include <stb_image_resize.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace lumarack {

namespace {

// A byte of the file, 0 past its end: stb_image reads a cut-short file the
// same way, so the check sees the tables the decoder will build.
unsigned byteAt(const unsigned char* bytes, std::size_t size, std::size_t at)
{
    return at < size ? bytes[at] : 0u;
}

// Whether the sixteen counts of a Huffman table starting at `at` describe a
// table the decoder can build: at most 256 codes in all (its arrays hold 256),
// and canonical codes that fit their lengths (at each length no more codes
// than that many bits can number, after the shorter ones).
bool huffmanTableFits(const unsigned char* bytes, std::size_t size, std::size_t at, unsigned& codes)
{
    codes = 0;
    unsigned long code = 0; // the next code, at the current length
    for (std::size_t length = 1; length <= 16; ++length) {
        const unsigned count = byteAt(bytes, size, at + length);
        codes += count;
        code += count;
        if (code > (1ul << length))
            return false;
        code <<= 1;
    }
    return codes <= 256;
}

// Whether every table of the DHT segment whose length field starts at `at`
// fits. The walk follows the decoder's: a table is a class/id byte, sixteen
// counts and as many code values as the counts add up to, and tables follow
// each other until the segment's length is used up.
bool huffmanSegmentFits(const unsigned char* bytes, std::size_t size, std::size_t at)
{
    long left = static_cast<long>(byteAt(bytes, size, at) << 8 | byteAt(bytes, size, at + 1)) - 2;
    std::size_t table = at + 2;
    while (left > 0) {
        unsigned codes = 0;
        if (!huffmanTableFits(bytes, size, table, codes))
            return false;
        left -= 17 + static_cast<long>(codes);
        table += 17 + codes;
    }
    return true;
}

// Whether stb_image takes the bytes for a JPEG: it finds its markers after
// any number of 0xFF fill bytes, the first one too, so "FF FF D8" starts a
// JPEG as "FF D8" does.
bool startsLikeJpeg(const unsigned char* bytes, std::size_t size)
{
    if (size < 2 || bytes[0] != 0xFF)
        return false;
    std::size_t at = 1;
    while (at < size && bytes[at] == 0xFF)
        ++at;
    return at < size && bytes[at] == 0xD8;
}

} // namespace

bool jpegHuffmanTablesFit(const unsigned char* bytes, std::size_t size)
{
    if (!startsLikeJpeg(bytes, size))
        return true;
    // Every DHT segment the decoder could read is checked. It reads one only
    // right after the bytes FF C4, and finds markers by looking for 0xFF and
    // skipping fill bytes, so the walk does the same from the start: scan
    // data and junk between segments are stepped over a byte at a time, a
    // segment with a length is skipped as the decoder skips it, and the
    // walk ends where the decoder's reading does (EOI, or the end of the
    // bytes). Where the walk and the decoder could part (inside a damaged
    // scan), the walk goes on and so checks more, never less.
    std::size_t at = 0;
    while (at + 1 < size) {
        if (bytes[at] != 0xFF || bytes[at + 1] == 0xFF) {
            ++at;
            continue;
        }
        const unsigned marker = bytes[at + 1];
        at += 2;
        // SOI, stuffed zero, TEM and restart markers carry no length.
        if (marker == 0xD8 || marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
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

bool statedImageSize(const unsigned char* bytes, std::size_t size, int& width, int& height)
{
    int channels = 0;
    width = 0;
    height = 0;
    // Reading the header builds the Huffman tables that come before the frame,
    // so a damaged one is refused here too.
    return bytes != nullptr && size > 0 && size <= static_cast<std::size_t>(INT_MAX) &&
           jpegHuffmanTablesFit(bytes, size) &&
           stbi_info_from_memory(bytes, static_cast<int>(size), &width, &height, &channels) != 0;
}

unsigned char* decodeImage(const unsigned char* bytes, std::size_t size, const ImageLimits& limits, int& width,
                           int& height, std::string& error, std::string& note)
{
    width = 0;
    height = 0;
    note.clear();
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
    int statedWidth = 0;
    int statedHeight = 0;
    int channels = 0;
    if (stbi_info_from_memory(bytes, static_cast<int>(size), &statedWidth, &statedHeight, &channels) != 0 &&
        static_cast<long long>(statedWidth) * statedHeight > limits.maxPixels) {
        error = "it is " + std::to_string(statedWidth) + " x " + std::to_string(statedHeight) +
                " pixels, more than the " + std::to_string(limits.maxPixels) + " an image may have";
        return nullptr;
    }
    unsigned char* pixels = stbi_load_from_memory(bytes, static_cast<int>(size), &width, &height, &channels, 4);
    if (pixels == nullptr) {
        const char* reason = stbi_failure_reason();
        error = reason != nullptr && reason[0] != '\0' ? reason : "it is not an image the decoder reads";
        return nullptr;
    }
    // stb answers pixels for some headers that state no size at all (a bare
    // "P5"): there is nothing to show, and a reader of the last pixel would
    // read before the buffer.
    if (width <= 0 || height <= 0) {
        stbi_image_free(pixels);
        error = "it holds no pixels";
        return nullptr;
    }
    if (width <= limits.maxSide && height <= limits.maxSide)
        return pixels;

    const double scale = static_cast<double>(limits.maxSide) / std::max(width, height);
    const int fitWidth = std::clamp(static_cast<int>(std::lround(width * scale)), 1, limits.maxSide);
    const int fitHeight = std::clamp(static_cast<int>(std::lround(height * scale)), 1, limits.maxSide);
    auto* fitted = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(fitWidth) * fitHeight * 4));
    if (fitted == nullptr || stbir_resize_uint8(pixels, width, height, 0, fitted, fitWidth, fitHeight, 0, 4) == 0) {
        std::free(fitted);
        stbi_image_free(pixels);
        error = "it could not be shrunk to the graphics driver's largest texture";
        width = 0;
        height = 0;
        return nullptr;
    }
    note = "it is " + std::to_string(width) + " x " + std::to_string(height) + ", larger than the " +
           std::to_string(limits.maxSide) + " pixels a side the graphics driver takes; it is shrunk to " +
           std::to_string(fitWidth) + " x " + std::to_string(fitHeight);
    stbi_image_free(pixels);
    width = fitWidth;
    height = fitHeight;
    return fitted;
}

void freeImage(unsigned char* pixels)
{
    // stb_image's buffers and the shrunk ones both come from malloc.
    std::free(pixels);
}

} // namespace lumarack
