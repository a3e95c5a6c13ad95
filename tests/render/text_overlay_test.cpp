// The text overlay on real Mesa: the box and its text land at the viewport's
// top left, nothing else changes, no lines draw nothing, and the GL state the
// frame left is the same afterwards. The layout alone, without GL, from a
// table.
#include "gl_support.h"

#include "render/gl_extensions.h"
#include "render/hud_font.h"
#include "render/text_overlay.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

using namespace rendertest;
using TextBox = text_overlay::Box;
using text_overlay::layoutBox;

namespace {

// The target and the viewport share this size, so pixel coordinates, box coordinates and the
// arguments given to layoutBox all line up without scaling.
constexpr int kWidth = 320;
constexpr int kHeight = 120;
// Every channel is below 180 and red and blue are well above zero, so an untouched pixel can pass
// for neither light text (above 180) nor the dark box (red below 20, blue below 80).
const Rgba kGround{40, 90, 160, 255};

TEST(TextOverlayLayout, TopLeftCutToTheViewport)
{
    // Expectations are built from the atlas's cell size, so a font with other cells needs no new
    // numbers. The fixed parts are a margin of 6 from the viewport's edge and 8 added to the
    // text's width and height.
    const int cw = hud_font::kAtlas.cellWidth;
    const int ch = hud_font::kAtlas.cellHeight;
    struct Case {
        const char* label;
        std::vector<std::string> lines;
        int viewX, viewY, viewW, viewH;
        TextBox expected;
    };
    // y counts upwards from the bottom, so one line in a height of 480 sits at 480 - 6 - (ch + 8).
    // Two margins and the padding take 20 from each dimension: with cells 8 wide, a viewport of
    // 100 would hold (100 - 20) / 8 = 10 characters and the box would be 88 wide. A height of 20 +
    // 3 * ch holds exactly three of the 40 lines, which brings y down to 6. In the 4K case the
    // cells double, but the 6 and the 8 do not.
    const std::vector<Case> cases = {
        {"no lines", {}, 0, 0, 640, 480, {}},
        {"empty lines", {"", ""}, 0, 0, 640, 480, {}},
        {"one line", {"abc"}, 0, 0, 640, 480, {6, 480 - 6 - (ch + 8), 3 * cw + 8, ch + 8}},
        {"as wide as the longest line",
         {"ab", "abcde"},
         0,
         0,
         640,
         480,
         {6, 480 - 6 - (2 * ch + 8), 5 * cw + 8, 2 * ch + 8}},
        {"inside a letterboxed viewport", {"abc"}, 0, 60, 640, 360, {6, 60 + 360 - 6 - (ch + 8), 3 * cw + 8, ch + 8}},
        {"cut to the viewport's width",
         {std::string(500, 'x')},
         0,
         0,
         100,
         480,
         {6, 480 - 6 - (ch + 8), ((100 - 20) / cw) * cw + 8, ch + 8}},
        {"only the lines that fit its height",
         std::vector<std::string>(40, "x"),
         0,
         0,
         640,
         20 + 3 * ch,
         {6, 6, cw + 8, 3 * ch + 8}},
        {"a viewport too small for a character", {"abc"}, 0, 0, 10, 10, {}},
        {"doubled on a 4K screen", {"abc"}, 0, 0, 3840, 2160, {6, 2160 - 6 - (2 * ch + 8), 3 * 2 * cw + 8, 2 * ch + 8}},
    };
    for (const Case& c : cases) {
        const TextBox got = layoutBox(c.lines, c.viewX, c.viewY, c.viewW, c.viewH);
        // For an empty box only its emptiness is promised; its position is not compared.
        if (c.expected.empty()) {
            EXPECT_TRUE(got.empty()) << c.label;
            continue;
        }
        EXPECT_EQ(got.x, c.expected.x) << c.label;
        EXPECT_EQ(got.y, c.expected.y) << c.label;
        EXPECT_EQ(got.width, c.expected.width) << c.label;
        EXPECT_EQ(got.height, c.expected.height) << c.label;
    }
}

// Gives each test a bound screen target with a matching viewport, and one overlay that is made on
// first use and kept for the test's later draws.
class TextOverlayGl : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        initTargets(targets, kWidth, kHeight);
        takeLog();
        targets.bindScreenFBO(targets.screenTexture);
        // draw() is given only the lines, so this viewport is what its box is later compared
        // against, as layoutBox(lines, 0, 0, kWidth, kHeight).
        glViewport(0, 0, kWidth, kHeight);
    }
    void TearDown() override
    {
        // The overlay has to go before the base class tears down. Left to the fixture's
        // destructor, it would be destroyed after TearDown had finished.
        overlay.reset();
        targets.bindWindowFramebuffer();
        EngineTest::TearDown();
    }

    // Clears the whole target to kGround, draws the lines over it and returns every pixel, with
    // the overlay's box in the out parameter. Since each call clears first, whatever differs from
    // kGround was drawn by that call.
    std::vector<Rgba> drawOnGround(const std::vector<std::string>& lines, TextBox& box)
    {
        glClearColor(kGround.r / 255.0f, kGround.g / 255.0f, kGround.b / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        if (!overlay)
            overlay = std::make_unique<TextOverlay>();
        box = overlay->draw(lines);
        return readPixels(kWidth, kHeight);
    }

    // The right and top edges are exclusive: a box at x 6 with width 20 covers columns 6 to 25.
    static bool inside(const TextBox& b, int x, int y)
    {
        return x >= b.x && x < b.x + b.width && y >= b.y && y < b.y + b.height;
    }

    std::unique_ptr<TextOverlay> overlay;
};

TEST_F(TextOverlayGl, DrawsTheBoxAndTextAtTheTopLeftOnly)
{
    TextBox box;
    const std::vector<Rgba> pixels = drawOnGround({"61000 ms  bar 35:2", "state 14"}, box);
    const TextBox expected = layoutBox({"61000 ms  bar 35:2", "state 14"}, 0, 0, kWidth, kHeight);
    ASSERT_FALSE(box.empty());
    EXPECT_EQ(box.x, expected.x);
    EXPECT_EQ(box.y, expected.y);
    EXPECT_EQ(box.width, expected.width);
    EXPECT_EQ(box.height, expected.height);
    // Checked without layoutBox, so that a mistake shared by draw() and layoutBox would still
    // show: the top edge must be at 120 - 6 = 114.
    EXPECT_EQ(box.y + box.height, kHeight - 6) << "the box's top is a margin below the viewport's";
    int changedOutside = 0;
    int dark = 0;
    int light = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const Rgba p = pixels[static_cast<std::size_t>(y) * kWidth + x];
            if (!inside(box, x, y)) {
                // Compared exactly, with no tolerance: a single altered pixel outside the box
                // fails the test.
                changedOutside += p == kGround ? 0 : 1;
                continue;
            }
            // The box darkens the ground; the text is lighter than it was.
            if (p.r < kGround.r / 2 && p.b < kGround.b / 2)
                ++dark;
            if (p.r > 180 && p.g > 180)
                ++light;
        }
    }
    EXPECT_EQ(changedOutside, 0);
    EXPECT_GT(dark, box.width * box.height / 2) << "most of the box is its dark ground";
    EXPECT_GT(light, 100) << "the characters are drawn light";
}

TEST_F(TextOverlayGl, DifferentTextDifferentPixels)
{
    TextBox a;
    TextBox b;
    const std::vector<Rgba> one = drawOnGround({"1111"}, a);
    const std::vector<Rgba> seven = drawOnGround({"7777"}, b);
    // Both texts have four characters, so the boxes are equally wide and the difference below has
    // to come from the glyphs themselves.
    ASSERT_EQ(a.width, b.width);
    EXPECT_NE(one, seven);
    // The same text twice gives the same pixels.
    TextBox c;
    // Drawn after "7777" with the same overlay, so this also shows that nothing of the previous
    // text stays behind.
    EXPECT_EQ(drawOnGround({"1111"}, c), one);
}

TEST_F(TextOverlayGl, NoLinesDrawNothing)
{
    TextBox box;
    const std::vector<Rgba> pixels = drawOnGround({}, box);
    EXPECT_TRUE(box.empty());
    // ASSERT stops at the first wrong pixel; EXPECT could report up to 320 * 120 = 38400 failures.
    for (const Rgba& p : pixels)
        ASSERT_EQ(p, kGround);
}

TEST_F(TextOverlayGl, LeavesTheFramesStateAsItWas)
{
    // What a frame's passes may leave: depth test on, blending off, another
    // texture unit active with a texture bound, a 3D projection.
    GLuint texture = makeTexture(GL_TEXTURE_2D, 1, 1, {{1, 2, 3, 4}}, GL_CLAMP_TO_EDGE);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    // The unit is chosen before the bind because glBindTexture acts on the active unit. The
    // texture thus belongs to unit 1, which must be active again when the binding is queried
    // below.
    GlExtensions::glActiveTextureARB(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, texture);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Neither matrix is the identity, so an overlay that loaded its own and reset them to identity
    // afterwards would be caught.
    glFrustum(-1, 1, -1, 1, 1, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(1.0f, 2.0f, -3.0f);
    std::array<GLfloat, 16> projectionBefore{};
    std::array<GLfloat, 16> modelviewBefore{};
    glGetFloatv(GL_PROJECTION_MATRIX, projectionBefore.data());
    glGetFloatv(GL_MODELVIEW_MATRIX, modelviewBefore.data());

    TextBox box;
    (void)drawOnGround({"state"}, box);
    // Without this the test could pass because nothing was drawn and so no state was touched.
    ASSERT_FALSE(box.empty());

    std::array<GLfloat, 16> projection{};
    std::array<GLfloat, 16> modelview{};
    glGetFloatv(GL_PROJECTION_MATRIX, projection.data());
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview.data());
    GLint unit = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    // The values must be equal to the last bit, which holds when the matrices are saved and
    // restored, not when they are undone by inverse transforms.
    EXPECT_EQ(projection, projectionBefore);
    EXPECT_EQ(modelview, modelviewBefore);
    EXPECT_EQ(mode, GL_MODELVIEW);
    EXPECT_EQ(unit, GL_TEXTURE1);
    EXPECT_EQ(static_cast<GLuint>(bound), texture);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Undoes the test's own unit and depth settings once they have been checked.
    GlExtensions::glActiveTextureARB(GL_TEXTURE0);
    glDisable(GL_DEPTH_TEST);
    glDeleteTextures(1, &texture);
}

} // namespace
