// The mipmap levels the engine builds for its textures: GL's sizes down to
// 1 x 1, each texel of a halving the mean of the four above it, every channel
// on its own (alpha neither weights the colours nor is weighted).
#include "engine/mip_chain.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

namespace {

using lumarack::MipLevel;
using lumarack::smallerMipLevels;

TEST(MipChain, LevelsHalveEachSideDownToOnePixelAsGlNumbersThem)
{
    struct Case {
        int width, height;
        std::vector<std::pair<int, int>> sizes;
    };
    // Each side is halved on its own, rounding down and stopping at 1: 27 gives 13, and 3 x 1
    // gives 1 x 1. The source image is not part of the list, so a 1 x 1 image expects no levels at
    // all.
    const Case cases[] = {
        {1536,
         864,
         {{768, 432}, {384, 216}, {192, 108}, {96, 54}, {48, 27}, {24, 13}, {12, 6}, {6, 3}, {3, 1}, {1, 1}}},
        {1023, 517, {{511, 258}, {255, 129}, {127, 64}, {63, 32}, {31, 16}, {15, 8}, {7, 4}, {3, 2}, {1, 1}}},
        {1, 7, {{1, 3}, {1, 1}}},
        {1, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        // Four bytes a texel; the value 90 is arbitrary, as only sizes are checked here.
        const std::vector<unsigned char> image(static_cast<std::size_t>(c.width) * c.height * 4, 90);
        const std::vector<MipLevel> levels = smallerMipLevels(image.data(), c.width, c.height);
        // Stops here on a wrong count, as the loop uses the same index for the expected sizes.
        ASSERT_EQ(levels.size(), c.sizes.size());
        for (std::size_t i = 0; i < levels.size(); ++i) {
            // The source is level 0 in GL's numbering, so entry i is reported as level i + 1.
            EXPECT_EQ(levels[i].width, c.sizes[i].first) << "level " << i + 1;
            EXPECT_EQ(levels[i].height, c.sizes[i].second) << "level " << i + 1;
            EXPECT_EQ(levels[i].rgba.size(), static_cast<std::size_t>(levels[i].width) * levels[i].height * 4);
        }
    }
}

TEST(MipChain, ASolidImageKeepsItsColourAndAlphaInEveryLevel)
{
    // Transparent and half-transparent colours too: a filter weighting by
    // alpha or working in another colour space would move them.
    for (const auto& colour : {std::vector<unsigned char>{200, 17, 90, 0}, {3, 250, 128, 77}, {255, 255, 255, 255}}) {
        // The chain is 22 x 15, 11 x 7, 5 x 3, 2 x 1, 1 x 1, so it meets odd widths and odd
        // heights, where two by two blocks do not cover the image evenly.
        const int width = 45, height = 30;
        std::vector<unsigned char> image;
        for (int i = 0; i < width * height; ++i)
            image.insert(image.end(), colour.begin(), colour.end());
        for (const MipLevel& level : smallerMipLevels(image.data(), width, height)) {
            // The channels are interleaved, so i % 4 picks the channel. Equality is exact: a
            // rounding loss of 1 in any level fails.
            for (std::size_t i = 0; i < level.rgba.size(); ++i)
                ASSERT_EQ(level.rgba[i], colour[i % 4]) << level.width << " x " << level.height << ", value " << i;
        }
    }
}

TEST(MipChain, AnEvenHalvingIsTheMeanOfEachTwoByTwoBlockChannelByChannel)
{
    // Both sides are even, so each texel of the first level has exactly four source texels and the
    // plain mean applies.
    const int width = 64, height = 40;
    // The fixed seed gives the same image on every run, and masking the raw output avoids the
    // standard distributions, whose results differ between libraries.
    std::mt19937 random(7);
    std::vector<unsigned char> image(static_cast<std::size_t>(width) * height * 4);
    for (unsigned char& value : image)
        value = static_cast<unsigned char>(random() & 255);
    const std::vector<MipLevel> levels = smallerMipLevels(image.data(), width, height);
    ASSERT_FALSE(levels.empty());
    const MipLevel& half = levels.front();
    ASSERT_EQ(half.width, 32);
    ASSERT_EQ(half.height, 20);
    auto at = [&](int x, int y, int c) { return int(image[(static_cast<std::size_t>(y) * width + x) * 4 + c]); };
    int worst = 0;
    for (int y = 0; y < half.height; ++y) {
        for (int x = 0; x < half.width; ++x) {
            for (int c = 0; c < 4; ++c) {
                // Dividing by 4.0 keeps the quarters: 10, 10, 11 and 11 give 10.5, not 10.
                const double mean = (at(2 * x, 2 * y, c) + at(2 * x + 1, 2 * y, c) + at(2 * x, 2 * y + 1, c) +
                                     at(2 * x + 1, 2 * y + 1, c)) /
                                    4.0;
                const int got = half.rgba[(static_cast<std::size_t>(y) * half.width + x) * 4 + c];
                // Means come in steps of 0.25, so the bound allows rounding either way but no
                // more: for 10.25 both 10 and 11 pass, while 9 is 1.25 off and fails.
                EXPECT_LE(std::abs(got - mean), 0.75) << "texel " << x << ", " << y << " channel " << c;
                // Adding 0.5 before the cut rounds halves up, so a result of 10 for a mean of 10.5
                // counts as 1 off.
                worst = std::max(worst, std::abs(got - int(mean + 0.5)));
            }
        }
    }
    EXPECT_LE(worst, 1);
}

} // namespace
