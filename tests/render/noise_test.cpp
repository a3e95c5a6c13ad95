// The film grain with no GL context: the generator's sequence, the buffers it
// fills (also on threads) and the target sizes they are made for.
#include "render/noise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

TEST(NoiseGenerator, FollowsTheClassicSequenceFromSeedOne)
{
    // The first values of the well-known C runtime rand() seeded with 1.
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    NoiseGenerator generator;
    for (int value : expected)
        EXPECT_EQ(generator.next(), value);
}

TEST(NoiseGenerator, StaysWithinFifteenBitsOverALongRun)
{
    NoiseGenerator generator;
    int low = 32767;
    int high = 0;
    for (int i = 0; i < 200000; ++i) {
        const int value = generator.next();
        low = std::min(low, value);
        high = std::max(high, value);
    }
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 32767);
}

TEST(NoiseBuffer, GreyPixelsOfValueModulo255InBufferOrder)
{
    std::vector<unsigned char> pixels(noiseBufferSize(4, 3));
    ASSERT_EQ(pixels.size(), 36u);
    NoiseGenerator generator;
    fillNoise(pixels.data(), 4, 3, generator);
    // 41, 18467, 6334, 26500, 19169 modulo 255.
    const unsigned char firstGreys[] = {41, 107, 214, 235, 44};
    for (std::size_t p = 0; p < std::size(firstGreys); ++p) {
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_EQ(pixels[p * 3 + channel], firstGreys[p]) << "pixel " << p;
    }
    // Twelve pixels took twelve draws: the next one is the thirteenth.
    NoiseGenerator reference;
    for (int i = 0; i < 12; ++i)
        reference.next();
    EXPECT_EQ(generator.next(), reference.next());
}

TEST(NoiseBuffer, GreyBufferHoldsTheSameValuesOneBytePerPixel)
{
    // What the one-channel textures are uploaded from: every third byte of
    // the RGB buffer, and the generator left at the same draw. An odd width
    // keeps rows off any word boundary.
    const int width = 7;
    const int height = 5;
    std::vector<unsigned char> rgb(noiseBufferSize(width, height));
    std::vector<unsigned char> grey(rgb.size() / 3);
    NoiseGenerator forRgb;
    NoiseGenerator forGrey;
    for (int picture = 0; picture < 2; ++picture) {
        fillNoise(rgb.data(), width, height, forRgb);
        fillGreyNoise(grey.data(), width, height, forGrey);
        for (std::size_t p = 0; p < grey.size(); ++p)
            ASSERT_EQ(grey[p], rgb[p * 3]) << "picture " << picture << ", pixel " << p;
        EXPECT_EQ(forGrey.state(), forRgb.state());
    }
}

TEST(NoiseBuffer, BandsOnThreadsGiveTheSameBytesAndEndTheGeneratorAlike)
{
    // Sizes whose pixels do not split evenly into the bands, and more bands
    // than a tiny picture has pixels.
    struct Size {
        int width, height, threads;
    };
    for (const Size& size : {Size{1050, 787, 8}, Size{97, 13, 3}, Size{2, 1, 8}, Size{64, 48, 1}}) {
        const std::size_t bytes = noiseBufferSize(size.width, size.height) / 3;
        std::vector<unsigned char> serial(bytes), banded(bytes);
        NoiseGenerator one;
        NoiseGenerator other;
        for (int picture = 0; picture < 2; ++picture) {
            fillGreyNoise(serial.data(), size.width, size.height, one);
            fillGreyNoiseInBands(banded.data(), size.width, size.height, other, size.threads);
            EXPECT_TRUE(serial == banded) << size.width << " x " << size.height << ", picture " << picture;
            EXPECT_EQ(other.state(), one.state()) << size.width << " x " << size.height;
        }
    }
}

TEST(NoiseGenerator, SkipIsThatManyDraws)
{
    for (std::uint64_t steps : {0ull, 1ull, 2ull, 3ull, 1000ull, 826875ull}) {
        NoiseGenerator drawn;
        for (std::uint64_t i = 0; i < steps; ++i)
            drawn.next();
        NoiseGenerator skipped;
        skipped.skip(steps);
        EXPECT_EQ(skipped.state(), drawn.state()) << steps;
    }
}

TEST(NoiseBuffer, NeverHolds255)
{
    const int width = 300;
    const int height = 200;
    std::vector<unsigned char> pixels(noiseBufferSize(width, height));
    NoiseGenerator generator;
    fillNoise(pixels.data(), width, height, generator);
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 255), 0);
    EXPECT_GT(std::count(pixels.begin(), pixels.end(), 254), 0);
}

TEST(NoiseBuffer, RowsOfOddWidthArePackedWithoutPadding)
{
    // 1400 x 1050 screens: 1050 x 787 noise, rows of 3150 bytes (not a
    // multiple of 4), and exactly NW * NH * 3 bytes in all.
    const TargetSizes sizes = targetSizes(1400, 1050);
    ASSERT_EQ(sizes.noiseWidth, 1050);
    ASSERT_EQ(sizes.noiseHeight, 787);
    EXPECT_EQ(noiseBufferSize(sizes.noiseWidth, sizes.noiseHeight), 3150u * 787u);
}

TEST(NoiseBuffer, SameSizeSameBytesOtherWidthOtherPicture)
{
    auto picture = [](int width, int height) {
        std::vector<unsigned char> pixels(noiseBufferSize(width, height));
        NoiseGenerator generator;
        fillNoise(pixels.data(), width, height, generator);
        return pixels;
    };
    EXPECT_EQ(picture(48, 36), picture(48, 36));
    // The same draws split into shorter rows: the second row of the narrower
    // picture starts with what the wider one has further along its first row.
    const std::vector<unsigned char> wide = picture(48, 36);
    const std::vector<unsigned char> narrow = picture(40, 36);
    const std::size_t wideRow = 48 * 3;
    const std::size_t narrowRow = 40 * 3;
    EXPECT_FALSE(std::equal(wide.begin() + wideRow, wide.begin() + 2 * wideRow, narrow.begin() + narrowRow));
}

TEST(NoiseBuffer, EmptyForNoPixels)
{
    EXPECT_EQ(noiseBufferSize(0, 10), 0u);
    EXPECT_EQ(noiseBufferSize(10, -1), 0u);
}

struct SizeCase {
    int width, height;
    TargetSizes expected;
};

TEST(TargetSizes, HalvesTruncateAndNoiseIsThreeQuarters)
{
    const SizeCase cases[] = {
        {1366, 768, {683, 384, 1024, 576}},
        {1400, 1050, {700, 525, 1050, 787}},
        {1920, 1080, {960, 540, 1440, 810}},
        {1025, 769, {512, 384, 768, 576}},
        {1, 1, {0, 0, 0, 0}},
    };
    for (const SizeCase& c : cases) {
        const TargetSizes sizes = targetSizes(c.width, c.height);
        EXPECT_EQ(sizes.smallWidth, c.expected.smallWidth) << c.width << "x" << c.height;
        EXPECT_EQ(sizes.smallHeight, c.expected.smallHeight) << c.width << "x" << c.height;
        EXPECT_EQ(sizes.noiseWidth, c.expected.noiseWidth) << c.width << "x" << c.height;
        EXPECT_EQ(sizes.noiseHeight, c.expected.noiseHeight) << c.width << "x" << c.height;
    }
}

} // namespace
