// The checks the engine makes before handing damaged bytes to the system's
// image and song decoders: the inputs the archive fuzzer found (kept in
// fuzz/regressions/) and small hand-made files that isolate each fault.
// Under the sanitizer pass these would report the decoders' overruns and bad
// frees if a check let the bytes through.
#include "engine/image_decode.h"
#include "engine/song.h"

#include "zip_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes readRegression(const std::string& name)
{
    std::ifstream in(std::string(M3917_FUZZ_REGRESSIONS) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// SOI, then one DHT segment holding one table with these sixteen counts (of
// codes of length 1 to 16), followed by as many code values, then EOI.
Bytes jpegWithHuffmanCounts(const std::vector<unsigned>& counts)
{
    Bytes b{0xFF, 0xD8, 0xFF, 0xC4};
    unsigned codes = 0;
    for (unsigned count : counts)
        codes += count;
    const unsigned length = 2 + 17 + codes;
    b.push_back(static_cast<unsigned char>(length >> 8));
    b.push_back(static_cast<unsigned char>(length & 0xFF));
    b.push_back(0x10); // AC table 0
    for (std::size_t i = 0; i < 16; ++i)
        b.push_back(static_cast<unsigned char>(i < counts.size() ? counts[i] : 0));
    b.insert(b.end(), codes, 0x01);
    b.insert(b.end(), {0xFF, 0xD9});
    return b;
}

// A table of `codes` codes, the longest first (up to 255 of length 16, then
// 15, ...), so that their lengths fit and only the count is in question.
Bytes jpegWithHuffmanTable(unsigned codes)
{
    std::vector<unsigned> counts(16, 0);
    for (std::size_t i = 16; i-- > 0 && codes > 0;) {
        counts[i] = std::min(codes, 255u);
        codes -= counts[i];
    }
    return jpegWithHuffmanCounts(counts);
}

Bytes withFillBytesFirst(Bytes bytes, std::size_t count)
{
    bytes.insert(bytes.begin(), count, 0xFF);
    return bytes;
}

} // namespace

// Every table the decoder could build is checked: at most 256 codes, code
// lengths that fit, wherever the decoder would find the segment.
TEST(ImageGuard, JpegHuffmanTablesTheDecoderCannotBuildAreRefused)
{
    Bytes afterScan = jpegWithHuffmanTable(300);
    // The same table after a scan whose data holds a stuffed 0xFF: the walk
    // must step through scan data to find it.
    const Bytes scan{0xFF, 0xDA, 0x00, 0x02, 0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD0, 0x56};
    afterScan.insert(afterScan.begin() + 2, scan.begin(), scan.end());
    Bytes cutShort = jpegWithHuffmanTable(200);
    cutShort.resize(30); // the counts are there, the values are not
    // Junk between segments is passed over a byte at a time, as the decoder does.
    Bytes afterJunk = jpegWithHuffmanTable(300);
    afterJunk.insert(afterJunk.begin() + 2, {0x00, 0x12, 0xFF});

    struct Case {
        const char* name;
        Bytes bytes;
        bool fits;
    };
    const Case cases[] = {
        {"256 codes", jpegWithHuffmanTable(256), true},
        {"257 codes", jpegWithHuffmanTable(257), false},
        {"a damaged table after a scan", afterScan, false},
        {"a damaged table after junk", afterJunk, false},
        {"cut short inside the values", cutShort, true},
        {"not a JPEG", Bytes{0x89, 'P', 'N', 'G', 0xFF, 0xC4, 0xFF, 0xFF}, true},
        {"the fuzzer's input", readRegression("stb-image-huffman-size-list.jpg"), false},
        // The decoder takes "FF FF D8" for the start of a JPEG.
        {"257 codes after a fill byte", withFillBytesFirst(jpegWithHuffmanTable(257), 1), false},
        {"257 codes after three fill bytes", withFillBytesFirst(jpegWithHuffmanTable(257), 3), false},
        {"256 codes after a fill byte", withFillBytesFirst(jpegWithHuffmanTable(256), 1), true},
        {"fill bytes, then no SOI", Bytes{0xFF, 0xFF, 0x12, 0xFF, 0xC4, 0x00, 0x13, 0x10, 0xFF}, true},
        {"the fuzzer's input after a fill byte", readRegression("stb-image-huffman-after-fill-bytes.jpg"), false},
        // Canonical codes: n codes of length L fit while they number at most
        // 2^L, less what the shorter codes took.
        {"two codes of length 1", jpegWithHuffmanCounts({2}), true},
        {"three codes of length 1", jpegWithHuffmanCounts({3}), false},
        {"one of length 1, two of length 2", jpegWithHuffmanCounts({1, 2}), true},
        {"one of length 1, three of length 2", jpegWithHuffmanCounts({1, 3}), false},
        {"the standard luminance DC table", jpegWithHuffmanCounts({0, 1, 5, 1, 1, 1, 1, 1, 1}), true},
        {"65 codes of length 6", jpegWithHuffmanCounts({0, 0, 0, 0, 0, 65}), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lumarack::jpegHuffmanTablesFit(c.bytes.data(), c.bytes.size()), c.fits) << c.name;
}

// Reading an image's size reads the tables before the frame too, so it is
// refused there as well rather than handed to the decoder.
TEST(ImageGuard, TheStatedSizeOfAJpegWithADamagedTableIsNotRead)
{
    const Bytes damaged = readRegression("stb-image-huffman-after-fill-bytes.jpg");
    int width = -1;
    int height = -1;
    EXPECT_FALSE(lumarack::statedImageSize(damaged.data(), damaged.size(), width, height));

    // The same file with a table of 256 codes states its 8 x 8.
    Bytes sound = damaged;
    const std::size_t counts = 3 + 4 + 1; // FF FF D8, FF C4 and the length, the class
    sound[counts + 14] = 1;               // 255 of length 16 and 1 of length 15
    sound.erase(sound.begin() + counts + 16 + 256, sound.begin() + counts + 16 + 300);
    const unsigned length = 2 + 17 + 256;
    sound[5] = static_cast<unsigned char>(length >> 8);
    sound[6] = static_cast<unsigned char>(length & 0xFF);
    ASSERT_TRUE(lumarack::jpegHuffmanTablesFit(sound.data(), sound.size()));
    EXPECT_TRUE(lumarack::statedImageSize(sound.data(), sound.size(), width, height));
    EXPECT_EQ(width, 8);
    EXPECT_EQ(height, 8);
}

// A scan whose DC differences add up past what an int holds once multiplied
// by the quantiser: with 16-bit quantisers in two blocks, with 8-bit ones in
// 264. The decoder's arithmetic wraps (it is built with -fwrapv). clang's
// UndefinedBehaviorSanitizer (the fuzzer's build, or a sanitizer tree built
// with clang) ends the test at the multiplication without it; gcc computes
// that product in 16 bits and reports nothing either way. The picture is
// wrong but whole: it decodes at its stated size.
TEST(ImageGuard, JpegsWhoseDcPredictorOverflowsDecodeWithoutUndefinedBehaviour)
{
    struct Case {
        const char* file;
        int width;
        int height;
    };
    const Case cases[] = {
        {"stb-image-dc-predictor-overflow.jpg", 64, 8},
        {"stb-image-dc-predictor-overflow-8bit.jpg", 264 * 8, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Bytes bytes = readRegression(c.file);
        int width = 0;
        int height = 0;
        std::string error;
        std::string note;
        lumarack::ImageLimits limits;
        unsigned char* pixels = lumarack::decodeImage(bytes.data(), bytes.size(), limits, width, height, error, note);
        ASSERT_NE(pixels, nullptr) << error;
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        lumarack::freeImage(pixels);
    }
}

TEST(ImageGuard, ARefusedJpegDecodesToNothingWithItsReason)
{
    const Bytes bytes = readRegression("stb-image-huffman-size-list.jpg");
    int width = -1;
    int height = -1;
    std::string error;
    std::string note;
    const lumarack::ImageLimits limits;
    EXPECT_EQ(lumarack::decodeImage(bytes.data(), bytes.size(), limits, width, height, error, note), nullptr);
    EXPECT_EQ(error, "a Huffman table of the JPEG is damaged");
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);

    // Bytes the decoder refuses itself still come with a reason.
    const Bytes text{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    error.clear();
    EXPECT_EQ(lumarack::decodeImage(text.data(), text.size(), limits, width, height, error, note), nullptr);
    EXPECT_FALSE(error.empty());
}

Bytes solidPngBytes(int width, int height, bool withRows = true)
{
    const std::string png = solidPng(width, height, withRows);
    return Bytes(png.begin(), png.end());
}

// Images within the limits decode as they are; one wider or taller than the
// driver's largest texture is shrunk to fit, keeping proportions and colour;
// one of too many pixels is refused from its header, before any decoding.
TEST(ImageGuard, SizesAreCheckedAgainstTheLimits)
{
    struct Case {
        const char* label;
        Bytes png;
        lumarack::ImageLimits limits;
        int width; // 0: refused
        int height;
        const char* words; // in the note (shrunk) or the error (refused)
    };
    const Case cases[] = {
        {"within", solidPngBytes(8, 4), {4096LL * 4096, 16}, 8, 4, ""},
        {"20000 x 1 for 16384",
         solidPngBytes(20000, 1),
         {4096LL * 4096, 16384},
         16384,
         1,
         "it is 20000 x 1, larger than the 16384 pixels a side the graphics driver takes; it is shrunk to 16384 x 1"},
        {"300 x 100 for 64", solidPngBytes(300, 100), {4096LL * 4096, 64}, 64, 21, "shrunk to 64 x 21"},
        {"1 x 300 for 64", solidPngBytes(1, 300), {4096LL * 4096, 64}, 1, 64, "shrunk to 1 x 64"},
        {"16384 x 16384 stated",
         solidPngBytes(16384, 16384, false),
         {4096LL * 4096, 16384},
         0,
         0,
         "it is 16384 x 16384 pixels, more than the 16777216 an image may have"},
        {"a bare PGM header", Bytes{'P', '5'}, {4096LL * 4096, 16384}, 0, 0, "it holds no pixels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        int width = -1;
        int height = -1;
        std::string error;
        std::string note;
        unsigned char* pixels = lumarack::decodeImage(c.png.data(), c.png.size(), c.limits, width, height, error, note);
        if (c.width == 0) {
            EXPECT_EQ(pixels, nullptr);
            EXPECT_EQ(error, c.words);
            continue;
        }
        ASSERT_NE(pixels, nullptr) << error;
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        EXPECT_NE(note.find(c.words), std::string::npos) << note;
        EXPECT_EQ(note.empty(), c.words[0] == '\0') << note;
        const std::size_t last = (static_cast<std::size_t>(width) * height - 1) * 4;
        for (std::size_t at : {std::size_t{0}, last})
            EXPECT_EQ(Bytes(pixels + at, pixels + at + 4), (Bytes{200, 100, 50, 255})) << "pixel at " << at / 4;
        lumarack::freeImage(pixels);
    }
}

TEST(SongGuard, TheFuzzersDamagedCommentHeadersAreRefused)
{
    // One declares comments of about 2^31 bytes (a stall of seconds), the
    // other more comments than follow (a free of pointers never set). The
    // hand-made cases are in the music tests.
    const Bytes fromFuzzer = readRegression("stb-vorbis-comment-length-stall.ogg");
    const Bytes unsetFree = readRegression("stb-vorbis-free-of-unset-comment.ogg");

    lumarack::Song song;
    std::string error;
    for (const Bytes* bytes : {&fromFuzzer, &unsetFree}) {
        error.clear();
        EXPECT_FALSE(lumarack::decodeSong(bytes->data(), bytes->size(), song, error));
        EXPECT_EQ(error, "its comment header is damaged");
        EXPECT_TRUE(song.empty());
    }
}
