// The start-up picture: where its banner and bar go for any window (pure
// layout), and what it draws, read back from a hidden window on Mesa, with
// the GL state the warm-up had set up left as it was.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "engine/archive.h"
#include "engine/driven.h"
#include "engine_test_support.h"
#include "host/lumarack.h"
#include "host/startup_picture.h"
#include "render/gl_extensions.h"

namespace {

// Edges may touch: x + width is one past the last pixel, so a rectangle that fills the outer one
// exactly still counts as inside.
bool inside(const PictureRect& inner, const PictureRect& outer)
{
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

TEST(StartupPictureLayout, BannerAndBarAreCentredInsideTheViewportKeepingTheBannersShape)
{
    // The sizes reach both ends of the scaling: at 64x48 the banner must shrink below its own 315
    // pixels, while 60 % of 3840 is 2304, far past the limit of 945.
    const std::array<std::array<int, 2>, 5> views = {{{1024, 768}, {640, 480}, {1920, 1080}, {64, 48}, {3840, 2160}}};
    for (const auto& [w, h] : views) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const StartupPictureLayout l = startupPictureLayout(w, h, 315, 100, 3, 10);
        const PictureRect view{0, 0, w, h};
        EXPECT_TRUE(inside(l.banner, view));
        EXPECT_TRUE(inside(l.bar, view));
        EXPECT_TRUE(inside(l.filled, l.bar));
        // y grows upwards, as in GL window coordinates, so the bar's top edge has to lie under the
        // banner's lower edge.
        EXPECT_LT(l.bar.y + l.bar.height, l.banner.y) << "the bar is below the banner";
        EXPECT_EQ(l.bar.width, l.banner.width);
        // Whole pixels bend the shape a little: 38 by 12 in the smallest window gives 3.17 instead
        // of 3.15.
        EXPECT_NEAR(double(l.banner.width) / l.banner.height, 3.15, 0.05);
        EXPECT_LE(l.banner.width, 3 * 315) << "blown up three times at most";
        EXPECT_LE(std::abs(l.banner.x - (w - l.banner.x - l.banner.width)), 1) << "centred across";
        // Banner and bar are centred together as one block, so the space under the bar is compared
        // with the space over the banner.
        const int below = l.bar.y;
        const int above = h - l.banner.y - l.banner.height;
        EXPECT_LE(std::abs(above - below), 2) << "centred up and down";
    }
    const StartupPictureLayout l = startupPictureLayout(1024, 768, 315, 100, 0, 10);
    EXPECT_EQ(l.banner.width, 614) << "60 % of the width, the tighter share here";
}

TEST(StartupPictureLayout, TheFillFollowsTheCountClampedAndNoPassesReadsAsDone)
{
    struct Case {
        int done, total;
        double share;
    };
    // Counts past either end are clamped: 60 of 48 is full and -3 of 48 is empty. A total of 0
    // must not be divided by.
    const Case cases[] = {{0, 48, 0.0}, {12, 48, 0.25}, {48, 48, 1.0}, {60, 48, 1.0}, {-3, 48, 0.0}, {0, 0, 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.done) + " of " + std::to_string(c.total));
        const StartupPictureLayout l = startupPictureLayout(1024, 768, 315, 100, c.done, c.total);
        // The frame's thickness is taken from the layout itself; the share then applies to the
        // width between both frame edges, within a pixel for rounding.
        const int border = l.filled.x - l.bar.x;
        const int inner = l.bar.width - 2 * border;
        EXPECT_GT(border, 0);
        EXPECT_NEAR(l.filled.width, c.share * inner, 1.0);
        EXPECT_EQ(l.filled.height, l.bar.height - 2 * border);
    }
    // A window without width must give empty rectangles.
    const StartupPictureLayout none = startupPictureLayout(0, 768, 315, 100, 1, 2);
    EXPECT_EQ(none.banner.width, 0);
    EXPECT_EQ(none.filled.width, 0);
}

// Each test gets its own window and GL context. The scratch directory is a member, so it outlives
// lrkShutDown in TearDown.
class StartupPictureGl : public ::testing::Test {
protected:
    void SetUp() override
    {
        lumarack::enableDrivenMode();
        // None of the show's files, but one: data without any is refused.
        enginetest::writeFile(dir.file("unused.txt"), "not a file of the show\n");
        lumarack::setArchiveOverride(dir.path().c_str());
        lrkInitEx(kWidth, kHeight, 32, false, false, false, false, 0, -1, "data.pak", 60);
        // These follow lrkInitEx because GL functions are looked up with a context current. If one
        // fails, the test body is skipped but TearDown still runs.
        ASSERT_TRUE(loadGlGroup(GlGroup::Multitexture));
        ASSERT_TRUE(loadGlGroup(GlGroup::Framebuffer));
        ASSERT_TRUE(loadGlGroup(GlGroup::Shader));
    }
    void TearDown() override { lrkShutDown(); }

    // Counts from the lower left corner, like the layout, so its coordinates can be passed
    // unchanged. The array starts as zeros, so a failed read looks black.
    std::array<unsigned char, 4> pixel(int x, int y) const
    {
        std::array<unsigned char, 4> px = {};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        return px;
    }

    static constexpr int kWidth = 320;
    static constexpr int kHeight = 240;
    enginetest::ScratchDir dir;
};

TEST_F(StartupPictureGl, DrawsTheBannerOnBlackAndABarFilledAsFarAsTheWarmUpGot)
{
    StartupPicture picture;
    // Whatever the window held before goes.
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    // Red puts 255 in the channel that the checks below expect to be 0, so leftover window content
    // shows up.
    glClear(GL_COLOR_BUFFER_BIT);
    picture.draw(1, 4);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    const StartupPictureLayout l = startupPictureLayout(kWidth, kHeight, 315, 100, 1, 4);
    EXPECT_EQ(pixel(2, 2)[0], 0) << "the window around the picture is black";
    EXPECT_EQ(pixel(kWidth - 3, kHeight - 3)[0], 0);

    // The banner is a picture, not black: some of its middle row is lit.
    int lit = 0;
    // Four bytes a pixel keep the row a multiple of GL's default pack alignment of 4, so no
    // padding is written past the vector.
    std::vector<unsigned char> row(static_cast<std::size_t>(l.banner.width) * 4);
    glReadPixels(l.banner.x, l.banner.y + l.banner.height / 2, l.banner.width, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                 row.data());
    for (int x = 0; x < l.banner.width; ++x)
        lit += row[x * 4] + row[x * 4 + 1] + row[x * 4 + 2] > 60 ? 1 : 0;
    // The banner is 192 pixels wide here, so at least 20 must be lit.
    EXPECT_GT(lit, l.banner.width / 10) << "no banner drawn";

    const int middle = l.bar.y + l.bar.height / 2;
    // The probes stay a pixel or two off the ends of the fill, clear of its exact edges.
    EXPECT_EQ(pixel(l.filled.x + 1, middle)[0], 255) << "the filled part is white";
    EXPECT_EQ(pixel(l.filled.x + l.filled.width - 2, middle)[0], 255);
    EXPECT_EQ(pixel(l.filled.x + l.filled.width + 2, middle)[0], 0) << "the rest is black";
    const auto frame = pixel(l.bar.x, middle);
    EXPECT_GT(frame[0], 60);
    EXPECT_LT(frame[0], 200) << "the frame is grey";

    // Done: filled to the end.
    picture.draw(4, 4);
    // Only the fill depends on the count, so the row in middle still runs through the bar.
    const StartupPictureLayout done = startupPictureLayout(kWidth, kHeight, 315, 100, 4, 4);
    EXPECT_EQ(pixel(done.filled.x + done.filled.width - 2, middle)[0], 255);
}

TEST_F(StartupPictureGl, LeavesTheWarmUpsStateAsItFoundIt)
{
    StartupPicture picture;
    // As the warm-up has it between passes: scissored to one texel, blending
    // on, texturing on the second unit, its own matrices and viewport.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 1, 1);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    // Texturing is enabled per unit, so the unit has to be selected before the glEnable that
    // follows.
    GlExtensions::glActiveTextureARB(GL_TEXTURE1);
    glEnable(GL_TEXTURE_2D);
    glViewport(3, 4, 50, 60);
    // Projection stays the current matrix mode, so that both the mode and the matrix can be
    // checked after the draw.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 7, 0, 9, -1, 1);
    glColor4f(0.25f, 0.5f, 0.75f, 1.0f);

    picture.draw(2, 3);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    GLint unit = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &unit);
    EXPECT_EQ(unit, GL_TEXTURE1);
    // glIsEnabled answers for the active unit, so this speaks for unit 1 only because the unit was
    // checked just before.
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D)) << "unit 1's texturing";
    GLint box[4] = {};
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(box[2], 1);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 3);
    EXPECT_EQ(viewport[3], 60);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_PROJECTION);
    GLfloat projection[16] = {};
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    // glOrtho puts 2 / (right - left) in the first element, here 2 / (7 - 0); an identity matrix
    // would give 1.
    EXPECT_FLOAT_EQ(projection[0], 2.0f / 7.0f);
    GLfloat colour[4] = {};
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_FLOAT_EQ(colour[1], 0.5f);
}

} // namespace
