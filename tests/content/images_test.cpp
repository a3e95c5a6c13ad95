// The nine images as the show loads them from data.pak: sizes, seams where
// they tile, the darkness and colour of the backgrounds, the foreground's
// white middle and the flare's alpha.
#include "pak.h"

#include <gtest/gtest.h>

#include <stb_image.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

struct Picture {
    int width = 0, height = 0, channels = 0; // channels as stored
    std::vector<float> rgba;                 // 0..1, always four per pixel
    const float* at(int x, int y) const { return &rgba[(static_cast<std::size_t>(y) * width + x) * 4]; }
};

Picture load(const std::string& name)
{
    Picture p;
    const std::vector<unsigned char> bytes = pak::read(name);
    if (bytes.empty())
        return p;
    unsigned char* px =
        stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &p.width, &p.height, &p.channels, 4);
    if (!px)
        return Picture{};
    p.rgba.resize(static_cast<std::size_t>(p.width) * p.height * 4);
    for (std::size_t i = 0; i < p.rgba.size(); ++i)
        p.rgba[i] = px[i] / 255.0f;
    stbi_image_free(px);
    return p;
}

float luma(const float* c)
{
    return 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2];
}

// Mean absolute colour difference between two rows (or columns).
float lineDifference(const Picture& p, bool rows, int a, int b)
{
    const int n = rows ? p.width : p.height;
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        const float* ca = rows ? p.at(i, a) : p.at(a, i);
        const float* cb = rows ? p.at(i, b) : p.at(b, i);
        for (int c = 0; c < 3; ++c)
            sum += std::fabs(ca[c] - cb[c]);
    }
    return static_cast<float>(sum / (n * 3.0));
}

// A seam is invisible when the step across the wrap (last line to first) is
// no larger than the image's ordinary step between neighbouring lines: on
// average, and at the eighths of the image, which fall on the same phase of
// any grid of a power-of-two period as the wrap does.
void expectSeamless(const Picture& p, bool rows, const std::string& name)
{
    const int n = rows ? p.height : p.width;
    double typical = 0.0;
    for (int i = 1; i < n; ++i)
        typical += lineDifference(p, rows, i - 1, i);
    typical /= (n - 1);
    double eighths = 0.0;
    for (int k = 1; k < 8; ++k)
        eighths += lineDifference(p, rows, k * n / 8 - 1, k * n / 8);
    typical = std::max(typical, eighths / 7.0);
    const float wrap = lineDifference(p, rows, n - 1, 0);
    EXPECT_LE(wrap, typical * 1.5 + 0.004)
        << name << (rows ? " top/bottom" : " left/right") << ": wrap " << wrap << " vs typical " << typical;
}

TEST(Images, AllNineDecodeAtAtLeast512Square)
{
    for (const char* name :
         {"bg.jpg", "bg2.jpg", "bg3.jpg", "bg4.jpg", "plasma.jpg", "grid.jpg", "cells.jpg", "flare.png", "fg.jpg"}) {
        const Picture p = load(name);
        EXPECT_GE(p.width, 512) << name;
        EXPECT_GE(p.height, 512) << name;
    }
}

TEST(Images, TilingImagesHaveNoSeams)
{
    // The backgrounds scroll vertically (and wrap horizontally at the quad's
    // edges under linear filtering); the detail textures repeat both ways.
    for (const char* name : {"bg.jpg", "bg2.jpg", "bg3.jpg", "bg4.jpg", "plasma.jpg", "grid.jpg", "cells.jpg"}) {
        const Picture p = load(name);
        ASSERT_GT(p.width, 0) << name;
        expectSeamless(p, true, name);
        expectSeamless(p, false, name);
    }
}

TEST(Images, SeamCheckSeesARealSeam)
{
    // The check above must fail on an image that does not tile: a background
    // whose lower half is taken from a quarter further down ends on a row
    // that does not continue into its first.
    const Picture p = load("bg2.jpg");
    ASSERT_GT(p.width, 0);
    Picture spliced = p;
    for (int y = p.height / 2; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            for (int c = 0; c < 4; ++c)
                spliced.rgba[(static_cast<std::size_t>(y) * p.width + x) * 4 + c] =
                    p.at(x, (y + p.height / 4) % p.height)[c];
    double typical = 0.0;
    for (int i = 1; i < p.height; ++i)
        typical += lineDifference(spliced, true, i - 1, i);
    typical /= (p.height - 1);
    EXPECT_GT(lineDifference(spliced, true, p.height - 1, 0), typical * 1.5 + 0.004);
}

TEST(Images, BackgroundsAreDarkAndInTheirStatesTint)
{
    struct Case {
        const char* name;
        std::array<float, 3> tint;
    };
    const Case cases[] = {{"bg.jpg", {56, 106, 215}},
                          {"bg2.jpg", {200, 100, 208}},
                          {"bg3.jpg", {245, 170, 53}},
                          {"bg4.jpg", {82, 210, 64}}};
    auto normalised = [](std::array<float, 3> c) {
        const float len = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
        for (float& v : c)
            v /= len;
        return c;
    };
    for (const Case& k : cases) {
        const Picture p = load(k.name);
        ASSERT_GT(p.width, 0) << k.name;
        std::array<double, 3> mean{};
        double brightness = 0.0;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                const float* c = p.at(x, y);
                for (int i = 0; i < 3; ++i)
                    mean[i] += c[i];
                brightness += luma(c);
            }
        const double count = static_cast<double>(p.width) * p.height;
        brightness /= count;
        EXPECT_LT(brightness, 0.2) << k.name << " is not dark";
        EXPECT_GT(brightness, 0.02) << k.name << " is black";
        // Its colour is nearer its own tint than any other state's.
        const std::array<float, 3> own =
            normalised({static_cast<float>(mean[0]), static_cast<float>(mean[1]), static_cast<float>(mean[2])});
        float bestDot = -1.0f;
        const char* best = "";
        for (const Case& other : cases) {
            const std::array<float, 3> t = normalised(other.tint);
            const float dot = own[0] * t[0] + own[1] * t[1] + own[2] * t[2];
            if (dot > bestDot)
                bestDot = dot, best = other.name;
        }
        EXPECT_STREQ(best, k.name) << "colour of " << k.name << " is nearest the tint of " << best;
        EXPECT_GT(bestDot, 0.97f) << k.name;
    }
}

TEST(Images, ForegroundIsWhiteInItsMiddleHalfAndDarkerAtTheCorners)
{
    const Picture p = load("fg.jpg");
    ASSERT_GT(p.width, 0);
    double middle = 0.0;
    int count = 0;
    for (int y = p.height / 4; y < p.height * 3 / 4; ++y)
        for (int x = p.width / 4; x < p.width * 3 / 4; ++x, ++count)
            middle += luma(p.at(x, y));
    middle /= count;
    EXPECT_GE(middle, 0.90) << "middle half";
    double corners = 0.0;
    const int s = p.width / 16;
    for (int y = 0; y < s; ++y)
        for (int x = 0; x < s; ++x)
            corners += luma(p.at(x, y)) + luma(p.at(p.width - 1 - x, y)) + luma(p.at(x, p.height - 1 - y)) +
                       luma(p.at(p.width - 1 - x, p.height - 1 - y));
    corners /= 4.0 * s * s;
    EXPECT_LT(corners, middle - 0.15) << "no vignette";
    EXPECT_GT(corners, 0.3) << "the vignette is not gentle";
}

TEST(Images, FlareHasAlphaThatIsHighAtTheEdgesAndLowInTheMiddle)
{
    const Picture p = load("flare.png");
    ASSERT_GT(p.width, 0);
    EXPECT_EQ(p.channels, 4) << "flare.png needs its alpha channel";
    auto meanAlpha = [&](int x0, int y0, int x1, int y1) {
        double a = 0.0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                a += p.at(x, y)[3];
        return a / ((x1 - x0) * static_cast<double>(y1 - y0));
    };
    const int w = p.width, h = p.height;
    const double centre = meanAlpha(w * 2 / 5, h * 2 / 5, w * 3 / 5, h * 3 / 5);
    const double corner = meanAlpha(0, 0, w / 10, h / 10);
    EXPECT_LT(centre, 0.15);
    EXPECT_GT(corner, 0.5);
    // Streaks: somewhere across the middle band the alpha rises clearly
    // above its surroundings.
    float streakPeak = 0.0f;
    for (int x = w / 5; x < w * 4 / 5; ++x)
        streakPeak = std::max(streakPeak, p.at(x, h / 2)[3]);
    EXPECT_GT(streakPeak, centre + 0.1);
}

} // namespace
