// The built-in blur programs on real Mesa: what "blurx" and "blury" make of
// known textures, read back from a render target.
#include "gl_support.h"

#include "render/gl_extensions.h"
#include "render/screen_quads.h"
#include "render/shader_manager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using namespace rendertest;

namespace {

// Draws known 8 x 8 textures through the two blur programs into a render target and compares the
// pixels read back with values worked out by hand. Each test fills `source` and calls drawThrough,
// which sets up the program, draws, reads back and resets the GL state it changed; the fixture
// deletes the texture afterwards. "blurx" gets rectangle textures and "blury" 2D ones, and the
// texture target decides which offset uniform and which quad are used.
constexpr int kSize = 8;

class BlurTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        initTargets(targets, kSize, kSize);
        manager = ShaderManager::create();
        takeLog();
        // With blending on, the target would hold a mix with the clear colour instead of the
        // program's own output.
        glDisable(GL_BLEND);
    }
    void TearDown() override
    {
        ShaderProgram::unbind();
        // GL ignores the name 0, so this also holds for a test that stopped before making its
        // texture.
        glDeleteTextures(1, &source);
        EngineTest::TearDown();
    }

    // Draws `program` over the whole target with the source bound on unit 0.
    std::vector<Rgba> drawThrough(const char* program, GLenum target, float offset, float alpha, const float colour[4])
    {
        ShaderProgram* blur = manager->getShader(program);
        glBindTexture(target, source);
        blur->bind();
        EXPECT_TRUE(blur->setUniform1i("tex", 0));
        // Rectangle textures are addressed in texels, 2D ones from 0 to 1: a step of one texel is
        // 1.0 for xoff but 1/8 = 0.125 for yoff.
        EXPECT_TRUE(blur->setUniform1f(target == GL_TEXTURE_2D ? "yoff" : "xoff", offset));
        EXPECT_TRUE(blur->setUniform1f("alpha", alpha));
        glColor4fv(colour);
        targets.bindScreenFBO(targets.screenTexture);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        if (target == GL_TEXTURE_2D)
            drawScreenQuad(false, false);
        else
            drawRectQuad(kSize, kSize, false, false);
        // Has to come before the window framebuffer is bound again, while the target is still the
        // one being read.
        std::vector<Rgba> pixels = readPixels(kSize, kSize);
        targets.bindWindowFramebuffer();
        ShaderProgram::unbind();
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        return pixels;
    }

    ShaderManager* manager = nullptr;
    GLuint source = 0;
};

const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};

// Red grows with the column and green with the row, up to 7 * 30 + 10 = 220, so a shifted or
// flipped picture shows. Alpha is 200, not 255, so that its scaling can be seen too.
std::vector<Rgba> pattern()
{
    std::vector<Rgba> texels;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x)
            texels.push_back({static_cast<unsigned char>(x * 30 + 10), static_cast<unsigned char>(y * 30 + 10),
                              static_cast<unsigned char>((x * y * 7) % 256), 200});
    }
    return texels;
}

// Products passed as int lose their fraction: 7 * 0.125 = 0.875 arrives as 0 while the framebuffer
// may hold 1. The tolerance of 1 covers this.
void expectNear(const Rgba& got, int r, int g, int b, int a, const char* where)
{
    EXPECT_NEAR(got.r, r, 1) << where;
    EXPECT_NEAR(got.g, g, 1) << where;
    EXPECT_NEAR(got.b, b, 1) << where;
    EXPECT_NEAR(got.a, a, 1) << where;
}

TEST_F(BlurTest, BlurXWithoutOffsetGivesTheSourceTimesAlphaAndColour)
{
    const std::vector<Rgba> texels = pattern();
    source = makeTexture(GL_TEXTURE_RECTANGLE_ARB, kSize, kSize, texels, GL_CLAMP);

    const std::vector<Rgba> same = drawThrough("blurx", GL_TEXTURE_RECTANGLE_ARB, 0.0f, 1.0f, kWhite);
    for (std::size_t i = 0; i < texels.size(); ++i)
        expectNear(same[i], texels[i].r, texels[i].g, texels[i].b, texels[i].a, "alpha 1");

    const float tint[4] = {1.0f, 0.5f, 0.25f, 1.0f};
    const std::vector<Rgba> scaled = drawThrough("blurx", GL_TEXTURE_RECTANGLE_ARB, 0.0f, 0.5f, tint);
    // The factors are alpha times tint: 0.5 * 1, 0.5 * 0.5, 0.5 * 0.25 and 0.5 * 1.
    for (std::size_t i = 0; i < texels.size(); ++i)
        expectNear(scaled[i], texels[i].r * 0.5, texels[i].g * 0.25, texels[i].b * 0.125, texels[i].a * 0.5,
                   "alpha 0.5, tinted");
}

TEST_F(BlurTest, BlurXSpreadsOneTexelOverItsEightNeighboursAndLeavesTheCentre)
{
    std::vector<Rgba> texels(kSize * kSize, Rgba{0, 0, 0, 0});
    texels[3 * kSize + 3] = {255, 255, 255, 255};
    source = makeTexture(GL_TEXTURE_RECTANGLE_ARB, kSize, kSize, texels, GL_CLAMP);

    const std::vector<Rgba> pixels = drawThrough("blurx", GL_TEXTURE_RECTANGLE_ARB, 1.0f, 1.0f, kWhite);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            // The lit texel is expected in the same row of the window, as the rectangle quad does
            // not flip the picture; the 2D quad in the last test does.
            const bool ring = std::abs(x - 3) <= 1 && std::abs(y - 3) <= 1 && !(x == 3 && y == 3);
            const int expected = ring ? 32 : 0; // 255 * 0.125
            EXPECT_NEAR(pixels[y * kSize + x].r, expected, 1) << x << "," << y;
            EXPECT_NEAR(pixels[y * kSize + x].a, expected, 1) << x << "," << y;
        }
    }
}

TEST_F(BlurTest, BlurYBrightensAFlatSourceByOnePointTwo)
{
    // 200 * 1.2 = 240 stays below 255, so no channel clamps and hides a wrong factor. On a flat
    // texture that repeats, the offset must make no difference.
    const std::vector<Rgba> texels(kSize * kSize, Rgba{100, 50, 200, 100});
    source = makeTexture(GL_TEXTURE_2D, kSize, kSize, texels, GL_REPEAT);

    for (float yoff : {0.0f, 0.125f}) {
        SCOPED_TRACE(yoff);
        const std::vector<Rgba> pixels = drawThrough("blury", GL_TEXTURE_2D, yoff, 1.0f, kWhite);
        for (const Rgba& pixel : pixels)
            expectNear(pixel, 120, 60, 240, 120, "flat");
    }
    // Before the framebuffer clamps: alpha and colour scale the 1.2.
    const float half[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    // 1.2 * 0.5 * 0.5 = 0.3, so 100, 50, 200, 100 become 30, 15, 60, 30.
    const std::vector<Rgba> pixels = drawThrough("blury", GL_TEXTURE_2D, 0.0f, 0.5f, half);
    expectNear(pixels[0], 30, 15, 60, 30, "alpha and colour 0.5");
}

TEST_F(BlurTest, BlurYWeighsItsFiveVerticalTaps)
{
    // One bright row; yoff of one row: the rows around it get the weights.
    std::vector<Rgba> texels(kSize * kSize, Rgba{0, 0, 0, 0});
    for (int x = 0; x < kSize; ++x)
        texels[4 * kSize + x] = {200, 200, 200, 200};
    source = makeTexture(GL_TEXTURE_2D, kSize, kSize, texels, GL_REPEAT);

    // From 200, the expected rows mean weights of 0.5 in the centre, 0.25 one row away and 0.1 two
    // rows away; 0.5 + 2 * 0.25 + 2 * 0.1 is the 1.2 of the flat test.
    const std::vector<Rgba> pixels = drawThrough("blury", GL_TEXTURE_2D, 1.0f / kSize, 1.0f, kWhite);
    // The 2D quad puts texture row 7 at the bottom: window row y shows
    // texture row 7 - y, so texture row 4 lands on window row 3.
    const int expected[kSize] = {0, 20, 50, 100, 50, 20, 0, 0};
    // The source row is uniform, so one column stands for all.
    for (int y = 0; y < kSize; ++y)
        EXPECT_NEAR(pixels[y * kSize + 2].r, expected[y], 1) << "window row " << y;
}

} // namespace
