// The engine's context and hidden window in driven mode on Mesa: what was
// drawn reads back, the title, the letterboxed viewport and the projections,
// and the GL lookup, icon and swap on the engine's window.
#include "engine/letterbox.h"
#include "engine_gl_fixture.h"
#include "engine/lumarack.h"
#include "platform/platform.h"

#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace enginetest;

namespace {

// Opens the engine on a plain directory with one dummy file, since only the window and its GL
// context matter here, then checks window state, pixels and matrices after engine calls. Drawing
// is judged by reading pixels back, because the window stays hidden. The viewport cases take the
// expected rectangle from letterboxViewport and compare it with GL's state and with every pixel.
// The projection calls must leave the modelview matrix selected, or a glLoadIdentity that follows
// would wipe out the projection just set.
TEST_F(EngineGl, CompatibilityContextOnAHiddenWindowOfAnySizeReadsBackWhatWasDrawn)
{
    writeFile(dir_.file("src/x.txt"), "x");
    // Larger than the 1920 x 1080 screen of the test server.
    openOn(dir_.file("src"), 2200, 1300);
    EXPECT_NE(SDL_GetWindowFlags(static_cast<SDL_Window*>(lrkGetHWND())) & SDL_WINDOW_HIDDEN, 0u);
    // Both handles are the same pointer here.
    EXPECT_EQ(lrkGetHDC(), lrkGetHWND());
    EXPECT_NE(glGetString(GL_EXTENSIONS), nullptr) << "needs a compatibility context";
    GLint profile = 0;
    glGetIntegerv(0x9126 /* GL_CONTEXT_PROFILE_MASK */, &profile);
    EXPECT_NE(profile & 0x2 /* COMPATIBILITY */, 0);

    glViewport(0, 0, 2200, 1300);
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // Two opposite corners and the centre. Of 255, the shares 0.2, 0.4 and 0.6 are 51, 102 and
    // 153.
    for (auto [x, y] : {std::pair{0, 0}, std::pair{2199, 1299}, std::pair{1100, 650}}) {
        const std::vector<unsigned char> px = readPixels(x, y, 1, 1);
        EXPECT_EQ(px, (std::vector<unsigned char>{51, 102, 153, 255})) << x << "," << y;
    }
}

TEST_F(EngineGl, WindowTitleIsSet)
{
    writeFile(dir_.file("src/x.txt"), "x");
    openOn(dir_.file("src"));
    lrkSetWindowTitle("M3917");
    EXPECT_STREQ(SDL_GetWindowTitle(static_cast<SDL_Window*>(lrkGetHWND())), "M3917");
}

struct ViewportCase {
    // All three go unchanged to openOn and to letterboxViewport, so a case does not state the
    // rectangle itself.
    int windowW, windowH, aspect;
};

class EngineViewport : public EngineGl, public ::testing::WithParamInterface<ViewportCase> {};

// The engine's viewport for each ratio, read back as pixels: a quad over
// (0, 0)-(1, 1) of the 2D projection fills it, the bars stay black.
TEST_P(EngineViewport, LetterboxedViewportIsWhatAFullQuadCovers)
{
    const ViewportCase c = GetParam();
    writeFile(dir_.file("src/x.txt"), "x");
    openOn(dir_.file("src"), c.windowW, c.windowH, c.aspect);
    const lumarack::ViewportRect want = lumarack::letterboxViewport(c.windowW, c.windowH, c.aspect);

    // A deliberately different viewport, so that the values read back can only come from
    // lrkResetViewport.
    glViewport(0, 0, 5, 5);
    lrkResetViewport();
    GLint vp[4] = {};
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[0], want.x);
    EXPECT_EQ(vp[1], want.y);
    EXPECT_EQ(vp[2], want.width);
    EXPECT_EQ(vp[3], want.height);

    // Framebuffer as lrkInitEx left it: black everywhere.
    glLoadIdentity();
    // An extent of 1 by 1 makes the unit square below span the whole viewport.
    lrkPerspective2D(1, 1);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW) << "the modelview matrix is selected after the projection";
    // Depth testing or a bound texture could change the quad's pixels, which must be pure white.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    glVertex2f(0, 0);
    glVertex2f(1, 0);
    glVertex2f(1, 1);
    glVertex2f(0, 1);
    glEnd();

    const std::vector<unsigned char> all = readPixels(0, 0, c.windowW, c.windowH);
    // Reads red alone, which is enough for a picture of black and white.
    auto at = [&](int x, int y) { return all[(static_cast<std::size_t>(y) * c.windowW + x) * 4]; };
    int wrong = 0;
    for (int y = 0; y < c.windowH; ++y)
        for (int x = 0; x < c.windowW; ++x) {
            const bool inside = x >= want.x && x < want.x + want.width && y >= want.y && y < want.y + want.height;
            // Counting gives one report per case; a check per pixel could print 400 * 300 = 120000
            // failures.
            wrong += at(x, y) != (inside ? 255 : 0) ? 1 : 0;
        }
    EXPECT_EQ(wrong, 0) << "pixels off the " << want.width << "x" << want.height << " viewport at (" << want.x << ", "
                        << want.y << ")";
}

INSTANTIATE_TEST_SUITE_P(Windows, EngineViewport,
                         ::testing::Values(ViewportCase{400, 300, 0}, ViewportCase{400, 300, 1},
                                           ViewportCase{400, 300, 2}, ViewportCase{480, 200, 0},
                                           ViewportCase{480, 200, 1}, ViewportCase{480, 200, 2},
                                           ViewportCase{400, 300, -1}));

TEST_F(EngineGl, Perspective2DMapsItsExtentOntoTheViewportAnd3DComesBack)
{
    writeFile(dir_.file("src/x.txt"), "x");
    // Window and 2D extent are both 200 by 100, so one unit is one pixel.
    openOn(dir_.file("src"), 200, 100, -1);
    lrkPerspective2D(200, 100);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS); // the left half
    glVertex2f(0, 0);
    glVertex2f(100, 0);
    glVertex2f(100, 100);
    glVertex2f(0, 100);
    glEnd();
    // The quad ends at x = 100. Pixel 99 has its centre at 99.5, inside; pixel 100 has it at
    // 100.5, outside.
    EXPECT_EQ(readPixels(99, 50, 1, 1)[0], 255);
    EXPECT_EQ(readPixels(100, 50, 1, 1)[0], 0);

    lrkPerspective3D();
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    GLdouble projection[16] = {};
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    // GL stores matrices by column, so element 11 is the -1 that moves the negated depth into w;
    // an orthographic projection has 0 there.
    EXPECT_DOUBLE_EQ(projection[11], -1.0) << "a perspective projection";
    // Element 0 is element 5 divided by the aspect, so the quotient is 200 / 100 = 2.
    EXPECT_NEAR(projection[5] / projection[0], 2.0, 1e-9) << "aspect of the viewport";
}

TEST_F(EngineGl, GlLookupIconAndSwapWorkOnTheEnginesWindow)
{
    writeFile(dir_.file("src/x.txt"), "x");
    openOn(dir_.file("src"));
    EXPECT_NE(platform::getGlProcAddress("glGenerateMipmap"), nullptr);
    EXPECT_EQ(platform::getGlProcAddress(nullptr), nullptr);
    // Four bytes for each of 32 x 32 pixels, 4096 in all.
    const std::vector<unsigned char> icon(32 * 32 * 4, 200);
    platform::setWindowIcon(lrkGetHWND(), icon.data(), 32, 32);
    platform::setWindowIcon(nullptr, icon.data(), 32, 32); // no window: nothing happens
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    platform::swapBuffers(lrkGetHDC());
    // A null handle must be accepted too, and leave no GL error for the check below.
    platform::swapBuffers(nullptr);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
