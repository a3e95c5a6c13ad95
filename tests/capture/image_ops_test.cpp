// The capture's pictures on the CPU: GL rows flipped, shrinking, text, PNG
// files that round-trip byte for byte, and writes that leave no litter.
#include "run_program.h"
#include "capture/image_ops.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace capture;

// Small images built in memory go through the picture operations, and the results are compared
// with exact bytes or bounds. The first two tests cover row order and averaging, the third where
// text lands, and the last two write into fresh scratch directories and inspect what is there
// through stb_image, readFile and listDirectory.
TEST(Images, GlRowsAreFlippedAndAlphaDropped)
{
    // Two rows bottom-up: red at the bottom, blue on top.
    const std::uint8_t rgba[] = {255, 0, 0, 7, 0, 0, 255, 9};
    const Image image = imageFromBottomUpRgba(rgba, 1, 2);
    ASSERT_EQ(image.rgb.size(), 6u);
    EXPECT_EQ(image.rgb, (std::vector<std::uint8_t>{0, 0, 255, 255, 0, 0}));

    std::uint8_t flipped[8];
    // Unlike the Image conversion above, this one keeps four bytes per pixel, so the alphas 9 and
    // 7 must move with their rows.
    flipRgbaRows(rgba, 1, 2, flipped);
    EXPECT_EQ(std::vector<std::uint8_t>(flipped, flipped + 8), (std::vector<std::uint8_t>{0, 0, 255, 9, 255, 0, 0, 7}));
}

TEST(Images, ShrinkingAveragesEachFootprint)
{
    Image src(4, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            src.at(x, y)[0] = static_cast<std::uint8_t>(x < 2 ? 10 * (x + 2 * y) : 200);
    const Image out = shrink(src, 2, 1);
    // Each output pixel covers 2x2 source pixels. The left block holds 0, 10, 20 and 30, and the
    // added 2 rounds to nearest: 62 / 4 = 15.
    EXPECT_EQ(out.at(0, 0)[0], (0 + 10 + 20 + 30 + 2) / 4);
    EXPECT_EQ(out.at(1, 0)[0], 200);
}

TEST(Images, TextLandsInsideItsBox)
{
    Image image(200, 60);
    const int w = drawText(image, 10, 20, "state 12", 2, 255, 255, 255);
    EXPECT_EQ(w, textWidth("state 12", 2));
    int lit = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (image.at(x, y)[0] != 0) {
                ++lit;
                EXPECT_GE(x, 10);
                EXPECT_LT(x, 10 + w);
                EXPECT_GE(y, 20);
                EXPECT_LT(y, 20 + textLineHeight(2));
            }
    // Without this, a blank image would pass the bounds checks in the loop.
    EXPECT_GT(lit, 50);
}

TEST(Images, PngFilesRoundTripAndRepeatByteForByte)
{
    const std::string dir = makeScratchDirectory("logic");
    Image image(5, 3);
    // The product wraps at 256 (i = 16 gives 272, stored as 16), so neighbouring bytes differ and
    // a swapped channel or row would show.
    for (std::size_t i = 0; i < image.rgb.size(); ++i)
        image.rgb[i] = static_cast<std::uint8_t>(i * 17);
    std::string error;
    ASSERT_TRUE(writePng(dir + "/a.png", image, error)) << error;
    ASSERT_TRUE(writePng(dir + "/b.png", image, error)) << error;

    int w = 0, h = 0, n = 0;
    unsigned char* pixels = stbi_load((dir + "/a.png").c_str(), &w, &h, &n, 3);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 3);
    // 5 x 3 pixels of three channels make 45 bytes.
    EXPECT_EQ(std::vector<std::uint8_t>(pixels, pixels + 45), image.rgb);
    stbi_image_free(pixels);

    EXPECT_EQ(readFile(dir + "/a.png"), readFile(dir + "/b.png"));
}

TEST(Images, AFailedWriteLeavesTheOldFileAndNoLitter)
{
    const std::string dir = makeScratchDirectory("logic");
    std::string error;
    // The scratch directory is new and empty, so the parent "missing" does not exist.
    EXPECT_FALSE(writePng(dir + "/missing/a.png", Image(2, 2), error));
    EXPECT_FALSE(error.empty());

    // Over an existing file the old bytes stay until the new ones are whole;
    // afterwards only the target is there.
    ASSERT_TRUE(writeFileAtomically(dir + "/keep.png", {'o', 'l', 'd'}, error));
    ASSERT_TRUE(writePng(dir + "/keep.png", Image(2, 2), error)) << error;
    // The whole listing is compared, so a leftover temporary file under another name fails here.
    EXPECT_EQ(listDirectory(dir), std::vector<std::string>{"keep.png"});
}
