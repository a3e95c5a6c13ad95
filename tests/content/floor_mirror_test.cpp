// The blobs' mirror floor on Mesa (run under Xvfb), the program drawn as
// data.pak holds it with the uniforms the effect would set: the bodies rest
// on the polished floor, so their mirror images meet them. A reflection that
// stands apart from its body, a bright image with a dark band of floor
// between it and the body above, reads as a disc painted on the floor rather
// than as the body's reflection.
//
// Measured per column of the frame: the bright runs (rows well above the
// floor's level) from the top down; a column crosses a body when it has one,
// and shows a detached image when a second bright run follows the first
// after a dark gap of more than 6 % of the frame's height.
#include "program_rig.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int kW = 320;
constexpr int kH = 180;

// One engine window and one off-screen target for the whole test program.
class FloorMirror : public ProgramRig {
protected:
    static void SetUpTestSuite() { open(kW, kH); }

    // Draws the program as the effect would at state o and music time ms (beat
    // phase from the song's beat grid, a middling level), with no detail
    // texture, and reads back the Rec. 601 luma of each pixel, rows bottom up.
    static std::vector<float> luma(GLuint program, int o, int ms)
    {
        const std::vector<unsigned char> px = draw(program, o, ms);
        std::vector<float> y(static_cast<std::size_t>(kW) * kH);
        for (std::size_t i = 0; i < y.size(); ++i)
            y[i] = 0.299f * px[4 * i] + 0.587f * px[4 * i + 1] + 0.114f * px[4 * i + 2];
        return y;
    }
};

struct Images {
    int crossing = 0; // columns with a bright run (a body or its image)
    int detached = 0; // of them, columns whose second run is cut off by a dark gap
};

// Bright is over 40 % of the level the brightest 1 % of the frame reach; a
// run counts from 2 % of the frame's height.
Images imagesOf(const std::vector<float>& y)
{
    std::vector<float> sorted(y);
    std::sort(sorted.begin(), sorted.end());
    const float bright = 0.4f * sorted[sorted.size() * 99 / 100];
    const int shortest = static_cast<int>(std::ceil(0.02 * kH));
    const int widestGap = static_cast<int>(0.06 * kH);
    Images images;
    for (int x = 0; x < kW; ++x) {
        std::vector<std::pair<int, int>> runs; // [first, end) rows from the top
        int row = 0;
        while (row < kH) {
            auto lit = [&](int r) { return y[static_cast<std::size_t>(kH - 1 - r) * kW + x] > bright; };
            if (!lit(row)) {
                ++row;
                continue;
            }
            const int first = row;
            while (row < kH && lit(row))
                ++row;
            if (row - first >= shortest)
                runs.emplace_back(first, row);
        }
        if (runs.empty())
            continue;
        ++images.crossing;
        if (runs.size() >= 2 && runs[1].first - runs[0].second > widestGap)
            ++images.detached;
    }
    return images;
}

struct Moment {
    int state, ms;
};

// Two skins of the blobs (molten glass, luminous slime), each at two
// moments where the camera looks down on bodies low over the floor. (The
// chrome's undersides mirror the dark floor, so there a dark band between a
// body and its image is the body's own.)
const Moment kMoments[] = {{32, 120081}, {32, 121000}, {41, 135300}, {41, 136500}};

TEST_F(FloorMirror, TheBlobsMeetTheirImagesInTheFloor)
{
    ASSERT_TRUE(ready) << "no GL target";
    const GLuint program = programOf("raymarch5.glsl");
    ASSERT_NE(program, 0u) << "raymarch5.glsl does not build";
    for (const Moment& m : kMoments) {
        const Images images = imagesOf(luma(program, m.state, m.ms));
        // Something bright is in the frame, or the figure below says nothing.
        ASSERT_GT(images.crossing, kW / 10) << "state " << m.state << " at " << m.ms << " ms";
        EXPECT_LT(images.detached, images.crossing * 0.2)
            << "state " << m.state << " at " << m.ms << " ms: " << images.detached << " of " << images.crossing
            << " columns show an image cut off from its body";
    }
}

} // namespace
