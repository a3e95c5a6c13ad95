// The supersampled frame on real Mesa: a frame drawn into the N-times target
// reduces into the window as the linear-light mean of each pixel's N x N
// samples, the engine's viewport follows the factor, and factor 1 leaves the
// window as the frame's own target.
#include "gl_support.h"

#include "engine/lumarack.h"
#include "render/screen_size.h"
#include "render/supersample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace rendertest;

namespace {

// The hidden window gl_support opens.
constexpr int kWindowWidth = 64;
constexpr int kWindowHeight = 48;

double srgbToLinear(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double linearToSrgb(double c)
{
    return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
}

// The byte a mean of these sample bytes should give, taken in linear light.
int linearMeanByte(const std::vector<int>& samples)
{
    double sum = 0.0;
    for (int s : samples)
        sum += srgbToLinear(s / 255.0);
    return static_cast<int>(std::lround(linearToSrgb(sum / samples.size()) * 255.0));
}

class SupersampleTest : public EngineTest {
protected:
    // The targets' init loads the framebuffer entry points.
    void SetUp() override
    {
        EngineTest::SetUp();
        initTargets(targets, kWindowWidth, kWindowHeight);
        takeLog();
    }
    void TearDown() override
    {
        setSupersampleFactor(1);
        releaseSupersample();
        lrkSetViewportScale(1);
        EngineTest::TearDown();
    }

    // Draws grey levels given per sample (x, y of the enlarged frame) into the
    // frame between begin and end; the window's pixels after the reduction.
    std::vector<Rgba> drawFrame(int factor, const std::function<int(int, int)>& level)
    {
        setSupersampleFactor(factor);
        beginSupersampledFrame();
        const int width = kWindowWidth * factor;
        const int height = kWindowHeight * factor;
        std::vector<unsigned char> bytes;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const auto v = static_cast<unsigned char>(level(x, y));
                bytes.insert(bytes.end(), {v, v, v, 255});
            }
        }
        glDisable(GL_BLEND);
        glDisable(GL_TEXTURE_2D);
        glViewport(0, 0, width, height);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glRasterPos2f(-1.0f, -1.0f);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glDrawPixels(width, height, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
        endSupersampledFrame();
        glReadBuffer(GL_BACK);
        return readPixels(kWindowWidth, kWindowHeight);
    }
};

struct PatternCase {
    const char* name;
    int factor;
    std::function<int(int, int)> level; // the sample's grey byte
    std::vector<int> block;             // the bytes of one pixel's N x N samples
};

TEST_F(SupersampleTest, EachPixelIsTheLinearLightMeanOfItsSamples)
{
    const std::vector<PatternCase> cases = {
        // An edge every other sample: half the light, 188, not the bytes' 128.
        {"stripes at 2x", 2, [](int x, int) { return x % 2 == 0 ? 255 : 0; }, {255, 0, 255, 0}},
        // One lit sample in four.
        {"one in four at 2x", 2, [](int x, int y) { return x % 2 == 0 && y % 2 == 0 ? 255 : 0; }, {255, 0, 0, 0}},
        // A flat grey stays itself through decode and encode.
        {"flat grey at 3x", 3, [](int, int) { return 128; }, {128, 128, 128, 128, 128, 128, 128, 128, 128}},
        // A ramp across each 4 x 4 block: sixteen distinct levels.
        {"ramp at 4x",
         4,
         [](int x, int y) { return (x % 4) * 60 + (y % 4) * 5; },
         {0, 60, 120, 180, 5, 65, 125, 185, 10, 70, 130, 190, 15, 75, 135, 195}},
    };
    for (const PatternCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int want = linearMeanByte(c.block);
        const std::vector<Rgba> pixels = drawFrame(c.factor, c.level);
        int wrong = 0;
        for (const Rgba& p : pixels) {
            if (std::abs(p.r - want) > 1 || p.g != p.r || p.b != p.r || p.a != 255)
                ++wrong;
        }
        EXPECT_EQ(wrong, 0) << "want " << want << " everywhere; the first pixel is " << int(pixels[0].r);
    }
}

TEST_F(SupersampleTest, AMeanBetweenBytesIsDitheredNotRounded)
{
    // Samples of 100 and 101 by turns: every pixel's mean lies between the
    // two bytes. Rounded, the window would be one flat level; dithered, both
    // levels appear and their average over the window is the mean itself.
    const std::vector<Rgba> pixels = drawFrame(2, [](int x, int) { return 100 + x % 2; });
    const double want = linearToSrgb((srgbToLinear(100 / 255.0) + srgbToLinear(101 / 255.0)) / 2.0) * 255.0;
    double sum = 0.0;
    int low = 0;
    int high = 0;
    for (const Rgba& p : pixels) {
        sum += p.r;
        low += p.r == 100 ? 1 : 0;
        high += p.r == 101 ? 1 : 0;
        EXPECT_TRUE(p.r >= 99 && p.r <= 102) << int(p.r);
    }
    EXPECT_GT(low, static_cast<int>(pixels.size()) / 5);
    EXPECT_GT(high, static_cast<int>(pixels.size()) / 5);
    EXPECT_NEAR(sum / pixels.size(), want, 0.15);
}

TEST_F(SupersampleTest, OnlyEachPixelsOwnSamplesCount)
{
    // The left half of the enlarged frame white, the right black: the
    // reduction must not blur across the pixel boundary at the middle.
    const std::vector<Rgba> pixels = drawFrame(2, [](int x, int) { return x < kWindowWidth ? 255 : 0; });
    for (int y = 0; y < kWindowHeight; ++y) {
        for (int x = 0; x < kWindowWidth; ++x) {
            const int want = x < kWindowWidth / 2 ? 255 : 0;
            ASSERT_EQ(pixels[y * kWindowWidth + x].r, want) << "pixel " << x << "," << y;
        }
    }
}

TEST_F(SupersampleTest, TheFrameDrawsIntoTheEnlargedTargetWithAScaledViewport)
{
    setSupersampleFactor(3);
    EXPECT_EQ(frameFramebuffer(), 0u);
    beginSupersampledFrame();
    EXPECT_NE(frameFramebuffer(), 0u);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], kWindowWidth * 3);
    EXPECT_EQ(viewport[3], kWindowHeight * 3);
    // The targets' window pass comes back to the enlarged target.
    targets.bindWindowFramebuffer();
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
    EXPECT_EQ(static_cast<unsigned>(bound), frameFramebuffer());
    endSupersampledFrame();
    EXPECT_EQ(frameFramebuffer(), 0u);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
    EXPECT_EQ(bound, 0);
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], kWindowWidth);
    EXPECT_EQ(viewport[3], kWindowHeight);
    EXPECT_EQ(takeLog(), "");
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(SupersampleTest, FactorOneLeavesTheWindowAsTheTarget)
{
    setSupersampleFactor(1);
    beginSupersampledFrame();
    EXPECT_EQ(frameFramebuffer(), 0u);
    GLint bound = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
    EXPECT_EQ(bound, 0);
    endSupersampledFrame();
    EXPECT_EQ(takeLog(), "");
}

TEST(SupersampleFactor, OutOfRangeFactorsMeanNone)
{
    setScreenSize(100, 50);
    for (const int factor : {0, -2, 5, 17}) {
        setSupersampleFactor(factor);
        EXPECT_EQ(supersampleFactor(), 1) << factor;
        EXPECT_EQ(screenWidth(), 100) << factor;
    }
    setSupersampleFactor(4);
    EXPECT_EQ(screenWidth(), 400);
    EXPECT_EQ(screenHeight(), 200);
    setSupersampleFactor(1);
    setScreenSize(0, 0);
}

} // namespace
