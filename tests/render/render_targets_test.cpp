// RenderTargets on real Mesa: sizes and formats of what init makes, the grain
// textures as uploaded, the bind operations, the status log lines, release.
#include "gl_support.h"

#include "render/gl_extensions.h"
#include "render/noise.h"
#include "render/render_targets.h"
#include "render/screen_quads.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

using namespace rendertest;

namespace {

// Takes RenderTargets through init, bind and release in a live GL context and asks GL itself for
// the result: texture and renderbuffer parameters, bindings, viewport, pixels, and the captured
// log. The inherited fixture supplies `targets` and destroys it after each test; further targets,
// textures or framebuffers that a test makes are its own to delete. Tests that check noise values
// first reset the shared noiseGenerator, because init draws from wherever it stands. Tests that
// swap an entry of GlExtensions put it back before they end, since those entries are shared too.
class RenderTargetsTest : public EngineTest {
protected:
    // Leaves the renderbuffer bound. A failed query does not write to value, so the -1 comes back
    // and cannot pass for a real size.
    GLint renderbufferParameter(GLuint renderbuffer, GLenum parameter)
    {
        GLint value = -1;
        GlExtensions::glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, renderbuffer);
        GlExtensions::glGetRenderbufferParameterivEXT(GL_RENDERBUFFER_EXT, parameter, &value);
        return value;
    }

    // All 25 noise textures, each as tightly packed grey bytes.
    std::vector<std::vector<unsigned char>> noisePictures(const RenderTargets& from)
    {
        std::vector<std::vector<unsigned char>> pictures;
        for (GLuint texture : from.noiseTextures)
            pictures.push_back(readTexture(GL_TEXTURE_RECTANGLE_ARB, texture, GL_LUMINANCE, 1));
        return pictures;
    }

    // init, with the driver report it logs dropped.
    void initQuietly(int width, int height)
    {
        // Emptying the log here means that a later takeLog() holds only what the test itself
        // caused.
        initTargets(targets, width, height);
        takeLog();
    }
};

TEST_F(RenderTargetsTest, SizesAndFormatsAt1366x768)
{
    initTargets(targets, 1366, 768);

    struct Expected {
        GLuint texture;
        GLint width, height, format;
    };
    // The legacy internal format 4 (RGBA) for the scene; the grey noise in
    // one luminance byte per texel.
    std::vector<Expected> textures = {{targets.screenTexture, 1366, 768, 4}, {targets.smallScreenTexture, 683, 384, 4}};
    // 1366 * 3 / 4 is 1024.5, cut to 1024. All noise textures share one size and format.
    for (GLuint noise : targets.noiseTextures)
        textures.push_back({noise, 1024, 576, GL_LUMINANCE8});

    for (const Expected& e : textures) {
        // Name 0 is GL's default texture, so going on with it would query an object that init did
        // not make.
        ASSERT_NE(e.texture, 0u);
        EXPECT_EQ(textureLevelParameter(GL_TEXTURE_RECTANGLE_ARB, e.texture, GL_TEXTURE_WIDTH), e.width);
        EXPECT_EQ(textureLevelParameter(GL_TEXTURE_RECTANGLE_ARB, e.texture, GL_TEXTURE_HEIGHT), e.height);
        EXPECT_EQ(textureLevelParameter(GL_TEXTURE_RECTANGLE_ARB, e.texture, GL_TEXTURE_INTERNAL_FORMAT), e.format);
        GLint value = 0;
        // This query has no texture argument and reads whatever is bound to the target. It relies
        // on textureLevelParameter above leaving e.texture bound.
        glGetTexParameteriv(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MIN_FILTER, &value);
        EXPECT_EQ(value, GL_LINEAR);
        glGetTexParameteriv(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MAG_FILTER, &value);
        EXPECT_EQ(value, GL_LINEAR);
        // A rectangle texture starts out with GL_CLAMP_TO_EDGE, so finding GL_CLAMP shows that the
        // wrap mode was set explicitly.
        glGetTexParameteriv(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_S, &value);
        EXPECT_EQ(value, GL_CLAMP);
        glGetTexParameteriv(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_T, &value);
        EXPECT_EQ(value, GL_CLAMP);
    }

    // Each depth buffer has the size of the colour texture it is used with, full or half.
    EXPECT_EQ(renderbufferParameter(targets.screenDepthBuffer, GL_RENDERBUFFER_WIDTH_EXT), 1366);
    EXPECT_EQ(renderbufferParameter(targets.screenDepthBuffer, GL_RENDERBUFFER_HEIGHT_EXT), 768);
    EXPECT_EQ(renderbufferParameter(targets.smallScreenDepthBuffer, GL_RENDERBUFFER_WIDTH_EXT), 683);
    EXPECT_EQ(renderbufferParameter(targets.smallScreenDepthBuffer, GL_RENDERBUFFER_HEIGHT_EXT), 384);
    // The full-size buffer is checked by its format and the half-size one by its depth bits; both
    // come to 24 bits.
    EXPECT_EQ(renderbufferParameter(targets.screenDepthBuffer, GL_RENDERBUFFER_INTERNAL_FORMAT_EXT),
              GL_DEPTH_COMPONENT24);
    EXPECT_EQ(renderbufferParameter(targets.smallScreenDepthBuffer, GL_RENDERBUFFER_DEPTH_SIZE_EXT), 24);

    // init leaves the window's framebuffer bound and the engine's unpack
    // alignment as it found it.
    GLint framebuffer = -1;
    // The expected answer is 0, so the variable starts at -1 to make a query that wrote nothing
    // fail.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &framebuffer);
    EXPECT_EQ(framebuffer, 0);
    GLint alignment = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 4);
    // GL keeps an error flag until it is read, so this one check covers the calls made before it.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RenderTargetsTest, NoiseIsTheGeneratorsSequenceAsUploadedAt1400x1050)
{
    // Rows of 1050 bytes: a four-byte row alignment would skew every row.
    noiseGenerator = NoiseGenerator{};
    // The generator has to be reset before this call, because init is where the grain is drawn and
    // uploaded.
    initTargets(targets, 1400, 1050);

    // The reference is the RGB picture of three equal bytes per pixel; the
    // textures keep one grey byte per texel.
    NoiseGenerator reference;
    std::vector<unsigned char> expected(noiseBufferSize(1050, 787));
    // The reference is filled for every index, even those not compared, to stay in step with init.
    // The last texture starts only after 24 pictures of 826350 draws each.
    for (int index = 0; index < kNoiseTextureCount; ++index) {
        fillNoise(expected.data(), 1050, 787, reference);
        // Checking the first and last is enough to see fresh values per
        // texture and the exact layout; reading all 25 back is slow.
        if (index != 0 && index != kNoiseTextureCount - 1)
            continue;
        const std::vector<unsigned char> uploaded =
            readTexture(GL_TEXTURE_RECTANGLE_ARB, targets.noiseTextures[index], GL_LUMINANCE, 1);
        // A wrong size ends the test here, before the loop indexes expected by it.
        ASSERT_EQ(uploaded.size(), 1050u * 787u);
        std::size_t mismatches = 0;
        // Texel p is compared with the first of the three equal bytes of pixel p. Differences are
        // counted and reported once per texture instead of once per texel.
        for (std::size_t p = 0; p < uploaded.size(); ++p)
            mismatches += uploaded[p] != expected[p * 3] ? 1 : 0;
        EXPECT_EQ(mismatches, 0u) << "noise texture " << index;
    }
}

// Without the fill (the shader-cache helpers) the textures are made as ever,
// of the same size and format, with every texel zero.
TEST_F(RenderTargetsTest, UnfilledNoiseTexturesAreBlank)
{
    // The flag must be cleared before init, which makes the textures and decides on their
    // contents.
    targets.fillNoise = false;
    initTargets(targets, 640, 360);
    for (int index : {0, kNoiseTextureCount - 1}) {
        const std::vector<unsigned char> texels =
            readTexture(GL_TEXTURE_RECTANGLE_ARB, targets.noiseTextures[index], GL_LUMINANCE, 1);
        ASSERT_EQ(texels.size(), 480u * 270u);
        // 640 x 360 gives 480 x 270 noise, so 129600 zeros are expected. The cast matches the
        // signed count that std::count returns.
        EXPECT_EQ(std::count(texels.begin(), texels.end(), 0), static_cast<std::ptrdiff_t>(texels.size()))
            << "noise texture " << index;
    }
}

TEST_F(RenderTargetsTest, NoiseSamplesAsGreyRgbWithFullAlpha)
{
    // What the grain pass sees: each texel drawn at its centre onto an RGBA
    // target reads (g, g, g, 255), the picture an RGB texture of three equal
    // bytes gave.
    noiseGenerator = NoiseGenerator{};
    initTargets(targets, 1400, 1050);
    NoiseGenerator reference;
    std::vector<unsigned char> expected(noiseBufferSize(1050, 787));
    fillNoise(expected.data(), 1050, 787, reference);

    // The 1400 x 1050 screen texture is large enough to hold the 1050 x 787 quad drawn into it.
    targets.bindScreenFBO(targets.screenTexture);
    // This has to follow the bind, which sets the viewport to the full target. With the viewport
    // as large as the quad, each pixel centre falls on a texel centre, so linear filtering does
    // not mix neighbours.
    glViewport(0, 0, 1050, 787);
    // Blending off and white as the current colour let the texel reach the target unchanged.
    glDisable(GL_BLEND);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, targets.noiseTextures[0]);
    drawRectQuad(1050, 787, false, false);
    // The read must come before the window framebuffer is bound again, as it takes whichever
    // framebuffer is current.
    const std::vector<Rgba> drawn = readPixels(1050, 787);
    targets.bindWindowFramebuffer();

    std::size_t mismatches = 0;
    for (std::size_t p = 0; p < drawn.size(); ++p) {
        const unsigned char g = expected[p * 3];
        const Rgba& c = drawn[p];
        // GL samples a luminance texel L as (L, L, L, 1), hence three equal channels and an alpha
        // of 255.
        mismatches += c.r != g || c.g != g || c.b != g || c.a != 255 ? 1 : 0;
    }
    EXPECT_EQ(mismatches, 0u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RenderTargetsTest, NoiseIsTheSameOnEveryRunAtOneSizeAndDiffersAtAnother)
{
    // A fresh generator stands for a fresh process.
    noiseGenerator = NoiseGenerator{};
    initTargets(targets, 64, 48);
    const auto first = noisePictures(targets);

    noiseGenerator = NoiseGenerator{};
    // A second object keeps the first one's textures alive. The fixture does not know it, so it is
    // destroyed at the end of the test.
    RenderTargets again;
    initTargets(again, 64, 48);
    const auto second = noisePictures(again);

    noiseGenerator = NoiseGenerator{};
    RenderTargets wider;
    initTargets(wider, 72, 48);
    const auto third = noisePictures(wider);

    EXPECT_TRUE(first == second);
    // Textures of one init continue a single sequence, so neighbours differ.
    EXPECT_NE(first[0], first[1]);
    ASSERT_EQ(first[0].size(), 48u * 36u);
    ASSERT_EQ(third[0].size(), 54u * 36u);
    // Same draws, rows of another length: the second rows already differ.
    const std::size_t row = 48;
    // Both first rows begin with the same 48 draws. The second row of the narrower picture then
    // starts at draw 49, that of the 54-wide one at draw 55.
    EXPECT_TRUE(std::equal(first[0].begin(), first[0].begin() + row, third[0].begin()));
    EXPECT_FALSE(std::equal(first[0].begin() + row, first[0].begin() + 2 * row, third[0].begin() + 54));

    destroyTargets(again);
    destroyTargets(wider);
}

TEST_F(RenderTargetsTest, BindsDrawIntoTheGivenTextureAtTheTargetSize)
{
    initQuietly(40, 30);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);

    struct Case {
        const char* label;
        bool small;
        GLint width, height;
    };
    for (const Case& c : {Case{"full", false, 40, 30}, Case{"half", true, 20, 15}}) {
        SCOPED_TRACE(c.label);
        if (c.small)
            targets.bindSmallScreenFBO(targets.smallScreenTexture);
        else
            targets.bindScreenFBO(targets.screenTexture);
        // glClear is not limited by the viewport, so the pixels read below would not reveal a
        // wrong one; it is checked separately.
        GLint viewport[4] = {};
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[0], 0);
        EXPECT_EQ(viewport[1], 0);
        EXPECT_EQ(viewport[2], c.width);
        EXPECT_EQ(viewport[3], c.height);

        glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        targets.bindWindowFramebuffer();

        const GLuint texture = c.small ? targets.smallScreenTexture : targets.screenTexture;
        // Reading the texture itself, not the framebuffer, shows that the drawing landed in the
        // texture given to the bind.
        const std::vector<unsigned char> texels = readTexture(GL_TEXTURE_RECTANGLE_ARB, texture, GL_RGBA, 4);
        ASSERT_EQ(texels.size(), static_cast<std::size_t>(c.width * c.height * 4));
        // 0.2, 0.4 and 0.6 of 255 are 51, 102 and 153, with one step allowed for rounding. The
        // first two are the red and green of the first texel; size - 2 is the blue of the last, so
        // both ends of the image are covered.
        EXPECT_NEAR(texels[0], 51, 1);
        EXPECT_NEAR(texels[1], 102, 1);
        EXPECT_NEAR(texels[texels.size() - 2], 153, 1);
    }
    // The clear colour belongs to the GL context, which outlives this test, so it is set back to
    // black.
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    // An empty log means both binds found their framebuffer complete.
    EXPECT_TRUE(takeLog().empty());
}

TEST_F(RenderTargetsTest, WindowFramebufferGetsTheEnginesViewportBack)
{
    initQuietly(40, 30);
    targets.bindScreenFBO(targets.screenTexture);
    // The bind before left a 40 x 30 viewport, so the 64 x 48 found below must have been set by
    // this call.
    targets.bindWindowFramebuffer();
    GLint framebuffer = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &framebuffer);
    EXPECT_EQ(framebuffer, 0);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // The engine's 64 x 48 window at 4:3.
    EXPECT_EQ(viewport[2], 64);
    EXPECT_EQ(viewport[3], 48);
}

TEST_F(RenderTargetsTest, ATextureOfAnotherSizeStillRendersOnMesa)
{
    // Mesa allows attachments of different sizes, so nothing is logged and
    // the frame goes on; the viewport is still the target's.
    initQuietly(40, 30);
    GLuint other = 0;
    // Only the colour image is 16 x 8; the framebuffer keeps its 40 x 30 depth buffer, which makes
    // the sizes differ.
    targets.createRectTexture(other, 16, 8);
    targets.bindScreenFBO(other);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    // Read while the 16 x 8 texture is still attached and current.
    const std::vector<Rgba> pixels = readPixels(16, 8);
    targets.bindWindowFramebuffer();
    EXPECT_EQ(pixels[0], (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(takeLog(), "");
    glDeleteTextures(1, &other);
}

TEST_F(RenderTargetsTest, CreateRectTextureLeavesItBoundToTheActiveUnit)
{
    initQuietly(40, 30);
    GLuint texture = 0;
    targets.createRectTexture(texture, 10, 6);
    GLint bound = 0;
    // Asked before textureLevelParameter is called, as that works on the texture it is given and
    // could hide a missing bind.
    glGetIntegerv(GL_TEXTURE_BINDING_RECTANGLE_ARB, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), texture);
    EXPECT_EQ(textureLevelParameter(GL_TEXTURE_RECTANGLE_ARB, texture, GL_TEXTURE_WIDTH), 10);
    glDeleteTextures(1, &texture);
}

TEST_F(RenderTargetsTest, StatusesMesaReallyReportsAreLoggedWithTheLabel)
{
    initQuietly(40, 30);
    GLuint framebuffer = 0;
    GlExtensions::glGenFramebuffersEXT(1, &framebuffer);
    GlExtensions::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
    // The check looks at the framebuffer currently bound, here a new one without any attachment.
    targets.checkFramebufferStatus("nothing attached");
    EXPECT_EQ(takeLog(), "nothing attached: GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT - "
                         "Framebuffer incomplete,missing attachment\n");

    GLuint empty = 0;
    // GL accepts a 0 x 0 texture, but an image without area cannot complete an attachment, so the
    // status moves from missing to incomplete attachment.
    targets.createRectTexture(empty, 0, 0);
    GlExtensions::glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_RECTANGLE_ARB,
                                            empty, 0);
    targets.checkFramebufferStatus("empty image");
    EXPECT_EQ(takeLog(), "empty image: GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT - Framebuffer "
                         "incomplete,incomplete attachment\n");

    targets.bindWindowFramebuffer();
    GlExtensions::glDeleteFramebuffersEXT(1, &framebuffer);
    glDeleteTextures(1, &empty);
}

GLenum g_status = 0;
GLenum reportStatus(GLenum)
{
    return g_status;
}

TEST_F(RenderTargetsTest, EveryLoggedStatusHasItsLine)
{
    // Statuses Mesa never reports, answered by a stand-in for the one query.
    initQuietly(40, 30);
    struct Row {
        GLenum status;
        const char* line;
    };
    // A complete framebuffer logs nothing. The last three values have no line of their own and
    // share the unresolved one; 0 is what GL answers when the status query itself fails.
    const Row rows[] = {
        {GL_FRAMEBUFFER_COMPLETE_EXT, ""},
        {GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT,
         "L: GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT - Framebuffer incomplete,incomplete attachment\n"},
        {GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT,
         "L: GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT - Framebuffer incomplete,missing attachment\n"},
        {GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT, "L: GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT - Framebuffer "
                                                   "incomplete,attached images must have same dimensions\n"},
        {GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT,
         "L: GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT - Framebuffer incomplete,attached images must have same format\n"},
        {GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT,
         "L: GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT - Framebuffer incomplete,missing draw buffer\n"},
        {GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER_EXT,
         "L: GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER_EXT - Framebuffer incomplete,missing read buffer\n"},
        {0x8CD8, "L: UNRESOLVED FRAMEBUFFER ERROR - Check ext loading\n"},
        {0, "L: UNRESOLVED FRAMEBUFFER ERROR - Check ext loading\n"},
        {GL_FRAMEBUFFER_UNDEFINED, "L: UNRESOLVED FRAMEBUFFER ERROR - Check ext loading\n"},
    };
    // Kept so that the real query can be put back; later checks in the process go through the same
    // entry.
    const auto real = GlExtensions::glCheckFramebufferStatusEXT;
    GlExtensions::glCheckFramebufferStatusEXT = reportStatus;
    for (const Row& row : rows) {
        g_status = row.status;
        targets.checkFramebufferStatus("L");
        // An expectation that fails here lets the loop go on, so the real function is still
        // restored afterwards.
        EXPECT_EQ(takeLog(), row.line) << std::hex << row.status;
    }
    // The bind operations label their own checks.
    g_status = GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT;
    // The binding itself is real; only the status answer is replaced, so each bind logs once under
    // its own name.
    targets.bindScreenFBO(targets.screenTexture);
    targets.bindSmallScreenFBO(targets.smallScreenTexture);
    GlExtensions::glCheckFramebufferStatusEXT = real;
    targets.bindWindowFramebuffer();
    const std::string log = takeLog();
    EXPECT_EQ(log, "bindScreenFBO: GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT - Framebuffer "
                   "incomplete,attached images must have same dimensions\n"
                   "bindSmallScreenFBO: GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT - Framebuffer "
                   "incomplete,attached images must have same dimensions\n");
    // A bad status goes to the log only and raises no message box.
    EXPECT_TRUE(takeBoxes().empty());
}

TEST_F(RenderTargetsTest, ReleaseWithoutInitIssuesNoGlCall)
{
    // A real name deleted by mistake would show; the slots are poisoned so
    // that any call through them crashes the test.
    RenderTargets never;
    const auto deleteFramebuffers = GlExtensions::glDeleteFramebuffersEXT;
    const auto deleteRenderbuffers = GlExtensions::glDeleteRenderbuffersEXT;
    GlExtensions::glDeleteFramebuffersEXT = nullptr;
    GlExtensions::glDeleteRenderbuffersEXT = nullptr;
    never.release();
    // Put back straight after the call, before anything else needs to delete through these
    // entries.
    GlExtensions::glDeleteFramebuffersEXT = deleteFramebuffers;
    GlExtensions::glDeleteRenderbuffersEXT = deleteRenderbuffers;
    EXPECT_FALSE(never.initialised);
    EXPECT_EQ(takeLog(), "");
}

TEST_F(RenderTargetsTest, ReleaseDeletesFramebuffersAndRenderbuffersOnly)
{
    initQuietly(40, 30);
    // The names are copied first because release() sets the fields to 0. GL answers false for name
    // 0, so asking with the fields afterwards would pass even if nothing had been deleted.
    const GLuint framebuffers[] = {targets.screenFramebuffer, targets.smallScreenFramebuffer};
    const GLuint renderbuffers[] = {targets.screenDepthBuffer, targets.smallScreenDepthBuffer};
    targets.release();
    for (GLuint name : framebuffers)
        EXPECT_FALSE(GlExtensions::glIsFramebufferEXT(name)) << name;
    for (GLuint name : renderbuffers)
        EXPECT_FALSE(GlExtensions::glIsRenderbufferEXT(name)) << name;
    // Textures outlive release(); the fixture's destroyTargets removes them after the test.
    EXPECT_TRUE(glIsTexture(targets.screenTexture));
    EXPECT_TRUE(glIsTexture(targets.noiseTextures[0]));
    // The flag stays true after a release, so it does not tell whether the framebuffers still
    // exist.
    EXPECT_TRUE(targets.initialised);
    // A second release finds nothing left to delete.
    targets.release();
    EXPECT_EQ(targets.screenFramebuffer, 0u);
}

} // namespace
