// The backgrounds as the show decodes them from data.pak keep their grain: a
// slow gradient of a sky must not come out of the JPEG as rows of equal
// values (a staircase the eye sees as bands, and that the compositing then
// carries into the picture). The same holds for the two images that multiply
// the whole picture towards its edges, the foreground's vignette and the
// flare's alpha, where they darken it by an eighth or more: flat bands there
// crush the scene's shading into steps (a multiplier that darkens by less
// moves a value by under a level and steps nothing). The measure is the one the picture figures
// use on whole frames (content/inspect/picture_figures.py, "plateau"): a run of equal values down a column is a step
// when the values above and below it differ from it by 1 to 8 levels in opposite directions (the gradient goes on
// through it; a larger jump is an edge); a plateau is 8 side-by-side columns
// in steps of at least that many rows.
#include "pak.h"

#include <gtest/gtest.h>

#include <stb_image.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kStepMax = 8;
constexpr int kBandWidth = 8;
constexpr int kPlateauBar = 3;

// One channel of an image, rows from the top.
struct Plane {
    int width = 0, height = 0;
    std::vector<int> values;
    int at(int x, int y) const { return values[static_cast<std::size_t>(y) * width + x]; }
};

// Per pixel, the height of the step it lies in, else 0.
std::vector<int> stepHeights(const Plane& p)
{
    std::vector<int> heights(p.values.size(), 0);
    for (int x = 0; x < p.width; ++x) {
        int start = 0;
        while (start < p.height) {
            int end = start + 1;
            while (end < p.height && p.at(x, end) == p.at(x, start))
                ++end;
            if (start > 0 && end < p.height && end - start >= 2) {
                const int up = p.at(x, start - 1) - p.at(x, start);
                const int down = p.at(x, end) - p.at(x, start);
                const bool steps = std::abs(up) >= 1 && std::abs(up) <= kStepMax && std::abs(down) >= 1 &&
                                   std::abs(down) <= kStepMax && (up > 0) != (down > 0);
                if (steps)
                    for (int y = start; y < end; ++y)
                        heights[static_cast<std::size_t>(y) * p.width + x] = end - start;
            }
            start = end;
        }
    }
    return heights;
}

struct Plateau {
    int rows = 0, x = 0, y = 0; // the tallest, and where its band starts
};

// Only pixels whose value lies in [low, high] count.
Plateau tallestPlateau(const Plane& p, int low = 0, int high = 255)
{
    std::vector<int> heights = stepHeights(p);
    for (std::size_t i = 0; i < heights.size(); ++i)
        if (p.values[i] < low || p.values[i] > high)
            heights[i] = 0;
    Plateau best;
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x + kBandWidth <= p.width; ++x) {
            int least = heights[static_cast<std::size_t>(y) * p.width + x];
            for (int k = 1; k < kBandWidth && least > best.rows; ++k)
                least = std::min(least, heights[static_cast<std::size_t>(y) * p.width + x + k]);
            if (least > best.rows)
                best = {least, x, y};
        }
    }
    return best;
}

// Channel c (0..3, RGBA) of a member of data.pak as stb decodes it (the
// engine's decoder).
Plane decodedChannel(const std::string& name, int c)
{
    Plane p;
    const std::vector<unsigned char> bytes = pak::read(name);
    if (bytes.empty())
        return p;
    int channels = 0;
    unsigned char* px =
        stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &p.width, &p.height, &channels, 4);
    if (!px)
        return Plane{};
    p.values.resize(static_cast<std::size_t>(p.width) * p.height);
    for (std::size_t i = 0; i < p.values.size(); ++i)
        p.values[i] = px[i * 4 + static_cast<std::size_t>(c)];
    stbi_image_free(px);
    return p;
}

// A fixture of `width` columns: value(y) at every column.
template <typename Fn>
Plane columnsOf(int width, int height, Fn&& value)
{
    Plane p{width, height, std::vector<int>(static_cast<std::size_t>(width) * height)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p.values[static_cast<std::size_t>(y) * width + x] = value(x, y);
    return p;
}

TEST(BackgroundGrain, MeasureFindsTheStaircaseOfAnUnditheredRamp)
{
    struct Case {
        const char* what;
        int (*value)(int x, int y);
        int rows; // the tallest plateau expected
    };
    const Case cases[] = {
        // A ramp of a tenth of a level a row, rounded: steps of 10 rows.
        {"undithered ramp", [](int, int y) { return y / 10; }, 10},
        // The same falling: still a staircase.
        {"falling ramp", [](int, int y) { return 60 - y / 10; }, 10},
        // Flat: no gradient runs through it, so no step.
        {"flat", [](int, int) { return 20; }, 0},
        // Bands of 12 rows between jumps of 30 levels: edges, not steps.
        {"hard bands", [](int, int y) { return (y / 12) * 30; }, 0},
        // A staircase in only 7 columns of every 8 is one column's
        // coincidence short of a band.
        {"gaps every 8 columns", [](int x, int y) { return x % 8 == 7 ? (y * 7) % 5 : y / 10; }, 0},
        // The ramp with a level added on every other pixel, checkerwise:
        // no two rows alike in any column.
        {"checker-dithered ramp", [](int x, int y) { return y / 10 + (x + y) % 2; }, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tallestPlateau(columnsOf(64, 120, c.value)).rows, c.rows) << c.what;
}

TEST(BackgroundGrain, DecodedSkiesAndMultipliersHaveNoPlateauOverThreeRows)
{
    const char* const channelNames[] = {"red", "green", "blue", "alpha"};
    const struct {
        const char* name;
        int first, last; // the channels that matter
        int low, high;   // the values that matter
    } images[] = {
        {"bg.jpg", 0, 2, 0, 255},
        {"bg2.jpg", 0, 2, 0, 255},
        {"bg3.jpg", 0, 2, 0, 255},
        {"bg4.jpg", 0, 2, 0, 255},
        // Multiplies the picture; at 223 and under it darkens by an eighth.
        {"fg.jpg", 0, 2, 0, 223},
        // Only its alpha is used: the picture is darkened by it.
        {"flare.png", 3, 3, 32, 255},
    };
    for (const auto& image : images) {
        for (int c = image.first; c <= image.last; ++c) {
            const Plane p = decodedChannel(image.name, c);
            ASSERT_GT(p.width, 0) << image.name;
            const Plateau t = tallestPlateau(p, image.low, image.high);
            EXPECT_LE(t.rows, kPlateauBar)
                << image.name << " " << channelNames[c] << ": " << t.rows << " rows of equal values from row " << t.y
                << ", columns " << t.x << " to " << t.x + kBandWidth - 1;
        }
    }
}

} // namespace
