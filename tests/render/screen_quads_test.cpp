// The screen quads on real Mesa: which texel lands on which pixel, for every
// flip and offset, and the GL state each function leaves behind.
#include "gl_support.h"

#include "render/screen_quads.h"
#include "render/shader_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

using namespace rendertest;

namespace {

// Draws a textured quad over an 8 x 8 offscreen target, reads the pixels back and compares them
// with the texel that arithmetic predicts for that spot. The pixel tests set the fixture's
// `target` and `texture` first, since draw() binds them before it runs the quad and returns the
// pixels, bottom row first. Because a texel's colour encodes its column and row, a wrong pixel
// shows which texel was sampled instead. The last test skips draw() and checks only the GL state
// that the quad functions leave.
constexpr int kView = 8;

// A texel's colour names its position: red is the column, green the row.
Rgba texelColour(int x, int y)
{
    // Textures here are at most 8 texels wide and high, so the largest channel is 20 + 7 * 25 =
    // 195 and fits a byte. Alpha 255 keeps a texel distinct from a cleared pixel, whose alpha is
    // 0.
    return {static_cast<unsigned char>(20 + x * 25), static_cast<unsigned char>(20 + y * 25), 77, 255};
}

// Row 0 comes first, which GL takes as t = 0, so the green value 20 marks the row at the lowest t.
std::vector<Rgba> namedTexels(int width, int height)
{
    std::vector<Rgba> texels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            texels.push_back(texelColour(x, y));
    }
    return texels;
}

class ScreenQuadsTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        initTargets(targets, kView, kView);
        // Throws away what the set-up has logged so far.
        takeLog();
        // With no program, no blending and a white colour, the fixed pipeline writes the texel's
        // colour unchanged, which the exact comparisons need.
        ShaderProgram::unbind();
        glDisable(GL_BLEND);
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    }
    void TearDown() override
    {
        // GL ignores the name 0, so a test that never makes a texture can end here too.
        glDeleteTextures(1, &texture);
        EngineTest::TearDown();
    }

    std::vector<Rgba> draw(const std::function<void()>& quad)
    {
        targets.bindScreenFBO(targets.screenTexture);
        // Transparent black marks pixels that the quad did not cover.
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glBindTexture(target, texture);
        quad();
        // The read must come before the window framebuffer is bound again, or it would not see the
        // offscreen target.
        std::vector<Rgba> pixels = readPixels(kView, kView);
        targets.bindWindowFramebuffer();
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        return pixels;
    }

    // Every pixel shows the texel `expected` gives for its centre, or is left
    // clear where it gives no texel.
    void expectTexels(const std::vector<Rgba>& pixels, const std::function<bool(int, int, int&, int&)>& expected)
    {
        for (int y = 0; y < kView; ++y) {
            for (int x = 0; x < kView; ++x) {
                int s = 0;
                int t = 0;
                const Rgba want = expected(x, y, s, t) ? texelColour(s, t) : Rgba{0, 0, 0, 0};
                EXPECT_EQ(pixels[y * kView + x], want) << "pixel " << x << "," << y;
            }
        }
    }

    GLenum target = GL_TEXTURE_2D;
    GLuint texture = 0;
};

struct FlipCase {
    bool flipX, flipY;
};
// The four combinations of the two flips, so that a flip on one axis that disturbs the other is
// noticed.
const FlipCase kFlips[] = {{false, false}, {true, false}, {false, true}, {true, true}};

TEST_F(ScreenQuadsTest, ScreenQuadPutsTheTopTexelRowAtTheBottomUnlessFlipped)
{
    target = GL_TEXTURE_2D;
    texture = makeTexture(target, 2, 2, namedTexels(2, 2), GL_REPEAT);
    for (const FlipCase& f : kFlips) {
        SCOPED_TRACE(::testing::Message() << "flipX " << f.flipX << " flipY " << f.flipY);
        const auto pixels = draw([&] { drawScreenQuad(f.flipX, f.flipY); });
        expectTexels(pixels, [&](int x, int y, int& s, int& t) {
            // Each texel covers 4 x 4 pixels. Pixel (1, 6) lies in the left and upper half, so it
            // shows texel (0, 0) unflipped and (0, 1) with flipY.
            s = x < kView / 2 ? 0 : 1;
            t = y < kView / 2 ? 1 : 0;
            if (f.flipX)
                s = 1 - s;
            if (f.flipY)
                t = 1 - t;
            return true;
        });
    }
}

TEST_F(ScreenQuadsTest, ScreenQuadOffsetMovesARepeatingPictureByAQuarter)
{
    target = GL_TEXTURE_2D;
    // GL_REPEAT matters here: the coordinates above 1 must wrap round to the first row.
    texture = makeTexture(target, 1, 4, namedTexels(1, 4), GL_REPEAT);
    // dv 0.25: t runs from 1.25 at the bottom to 0.25 at the top.
    const auto pixels = draw([] { drawScreenQuadOffset(false, false, 0.0f, 0.25f); });
    expectTexels(pixels, [](int, int y, int& s, int& t) {
        // Takes t at the pixel's centre and drops the whole part, as repeating does. Row 0 gives
        // 1.1875, then 0.1875 * 4 = 0.75, so texel 0; row 2 gives 0.9375, so texel 3. From the
        // bottom up the rows show 0, 0, 3, 3, 2, 2, 1, 1.
        const double tc = 1.25 - (y + 0.5) / kView;
        s = 0;
        t = static_cast<int>((tc - std::floor(tc)) * 4);
        return true;
    });
}

TEST_F(ScreenQuadsTest, RectQuadSamplesTexelsZeroToWAndHFromTheBottom)
{
    target = GL_TEXTURE_RECTANGLE_ARB;
    // Rectangle textures are addressed in texels rather than from 0 to 1, and they do not allow
    // GL_REPEAT.
    texture = makeTexture(target, 8, 8, namedTexels(8, 8), GL_CLAMP);
    for (const FlipCase& f : kFlips) {
        SCOPED_TRACE(::testing::Message() << "flipX " << f.flipX << " flipY " << f.flipY);
        // A 4 x 2 region of the 8 x 8 texture stretched over the viewport.
        const auto pixels = draw([&] { drawRectQuad(4, 2, f.flipX, f.flipY); });
        expectTexels(pixels, [&](int x, int y, int& s, int& t) {
            // Four texels across make 2 pixels each, and two up make 4 pixels each. Pixel (5, 6)
            // shows texel (2, 1), or (1, 0) with both flips, so a flip mirrors within the 4 x 2
            // region and not the whole texture.
            s = x / 2;
            t = y / 4;
            if (f.flipX)
                s = 3 - s;
            if (f.flipY)
                t = 1 - t;
            return true;
        });
    }
}

TEST_F(ScreenQuadsTest, RectQuadOffsetShiftsTheTexelsByDuAndDv)
{
    target = GL_TEXTURE_RECTANGLE_ARB;
    texture = makeTexture(target, 8, 8, namedTexels(8, 8), GL_CLAMP);
    // Offset (3, -2): texels from (3, -2) to (w + 3, h - 2); beyond the edge
    // the nearest texel repeats.
    const auto pixels = draw([] { drawRectQuadOffset(8, 8, false, false, 0.0f, 3.0f, -2.0f); });
    expectTexels(pixels, [](int x, int y, int& s, int& t) {
        // At one texel per pixel, column 4 reaches texel 7 and columns 5 to 7 repeat it. Likewise
        // rows 0 to 2 all show texel row 0.
        s = std::min(x + 3, 7);
        t = std::max(y - 2, 0);
        return true;
    });
}

TEST_F(ScreenQuadsTest, RectQuadMarginMovesTheCornersInward)
{
    target = GL_TEXTURE_RECTANGLE_ARB;
    texture = makeTexture(target, 8, 8, namedTexels(8, 8), GL_CLAMP);
    const auto pixels = draw([] { drawRectQuadOffset(8, 8, false, false, 0.25f, 0.0f, 0.0f); });
    for (int y = 0; y < kView; ++y) {
        for (int x = 0; x < kView; ++x) {
            // A margin of 0.25 takes 2 of the 8 pixels off each side, which leaves pixels 2 to 5.
            // Alpha alone tells covered from clear.
            const bool inside = x >= 2 && x < 6 && y >= 2 && y < 6;
            EXPECT_EQ(pixels[y * kView + x].a, inside ? 255 : 0) << x << "," << y;
        }
    }
    // The unflipped range starts at the margin value and ends at w.
    EXPECT_EQ(pixels[2 * kView + 2], texelColour(1, 1));
    // The range 0.25 to 8 spreads over 4 pixels, 1.9375 texels each. The first centre falls at
    // about 1.22, texel 1, and the last at about 7.03, texel 7.
    EXPECT_EQ(pixels[5 * kView + 5], texelColour(7, 7));
}

// One quad function with the state expected after it, given the state the loop sets before the
// call.
struct StateCase {
    const char* label;
    std::function<void()> draw;
    bool writesDepthAfter; // with depth writes off before the call
    bool texture2DAfter;
};

TEST_F(ScreenQuadsTest, LeaveDepthTestOffAndTheirTargetAsDocumented)
{
    const StateCase cases[] = {
        {"drawScreenQuad", [] { drawScreenQuad(false, false); }, false, true},
        {"drawScreenQuadOffset", [] { drawScreenQuadOffset(false, false, 0.0f, 0.0f); }, true, true},
        {"drawRectQuad", [] { drawRectQuad(4, 4, false, false); }, false, false},
        {"drawRectQuadOffset", [] { drawRectQuadOffset(4, 4, false, false, 0.0f, 1.0f, 1.0f); }, false, false},
    };
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Starts from the opposite of what the call should leave: depth test on, both texture
        // targets off and a shifted modelview. A function that does not touch these would fail
        // where a change is expected.
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_TEXTURE_RECTANGLE_ARB);
        glMatrixMode(GL_MODELVIEW);
        glTranslatef(5.0f, 0.0f, 0.0f);
        c.draw();

        EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
        GLboolean depthWrites = GL_TRUE;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
        // Only drawScreenQuadOffset turns depth writes on; the other three keep the mask they
        // found.
        EXPECT_EQ(depthWrites == GL_TRUE, c.writesDepthAfter);
        EXPECT_EQ(glIsEnabled(GL_TEXTURE_2D) == GL_TRUE, c.texture2DAfter);
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_RECTANGLE_ARB));

        GLint mode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        EXPECT_EQ(mode, GL_MODELVIEW);
        GLfloat modelview[16] = {};
        glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
        // Indices 0, 5, 10 and 15 are the diagonal, so this is the identity; the translation above
        // would show as 5 at index 12.
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(modelview[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
        // The engine's 3D projection again, not the 2D one: a perspective
        // matrix has -1 in its w row.
        GLfloat projection[16] = {};
        glGetFloatv(GL_PROJECTION_MATRIX, projection);
        // GL stores matrices by column, so index 11 is the third column's w entry, which is 0 in
        // an orthographic matrix.
        EXPECT_EQ(projection[11], -1.0f);
    }
    // The last case leaves depth writes off, so they are switched on again here.
    glDepthMask(GL_TRUE);
    glDisable(GL_TEXTURE_2D);
}

} // namespace
