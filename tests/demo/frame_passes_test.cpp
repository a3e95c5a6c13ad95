// Whole frames of MainEffect::render on Mesa: what the scene program receives
// (read back from a probe program that writes its uniforms into pixels), the
// composite on the window against the blend equations, the GL state the frame
// leaves, the state report, and missing programs and images.
#include "demo/cue_tables.h"
#include "demo/frame_passes.h"
#include "demo/frame_values.h"
#include "engine/driven.h"
#include "expected_tables.h"
#include "frame_rig.h"
#include "engine/lumarack.h"
#include "platform/platform.h"
#include "render/gl_extensions.h"
#include "render/render_targets.h"
#include "render/shader_manager.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>

namespace frametest {
namespace {

int glErrors()
{
    int count = 0;
    while (glGetError() != GL_NO_ERROR && count < 100)
        ++count;
    return count;
}

::testing::AssertionResult sameColour(const Rgba& actual, const Rgba& expected)
{
    if (actual == expected)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << int(actual[0]) << ", " << int(actual[1]) << ", "
                                         << int(actual[2]) << ", " << int(actual[3]) << "), expected ("
                                         << int(expected[0]) << ", " << int(expected[1]) << ", " << int(expected[2])
                                         << ", " << int(expected[3]) << ")";
}

Rgba detailColour(int state)
{
    const char* name = detailTextureName(state, kExpectedShaderIds[state]);
    return name != nullptr ? imageColour(name) : kNoTexture;
}

TEST(FrameScene, UniformsAroundTheEndOfTheIntro)
{
    FrameRig rig({});
    // Frames through the intro, so that the beat clock has counted beats by
    // the time they start to show.
    for (int p = 0; p < 13900; p += 300)
        rig.frame(p, p / 138000.0f);
    ASSERT_GT(rig.twinBeats, 20);

    for (int p : {13999, 14000, 14001}) {
        SCOPED_TRACE("P = " + std::to_string(p));
        // The meter averages eight frames; at one position they settle.
        for (int i = 0; i < 8; ++i)
            rig.frame(p, p / 138000.0f);
        ASSERT_EQ(glErrors(), 0);

        const int a = rig.effect.introTrack.activeIndex();
        const int o = rig.effect.sceneTrack.activeIndex();
        // Frames 300 ms apart skip some 150-ms intro cues; whichever the track
        // reports is what "time" must contain.
        ASSERT_GT(a, 0);
        ASSERT_EQ(o, 0);
        const double L = rig.twinLevel * 0.75;
        ASSERT_GT(L, 1.0) << "the test song should be loud";
        const int B = p < 14000 ? 0 : rig.twinBeats;
        const double S = B + a;
        const double k = p > 14000 ? 1.0 : 0.0;

        EXPECT_EQ(rig.bandFloat(kBandScrw), 640.0f);
        EXPECT_EQ(rig.bandFloat(kBandScrh), 360.0f);
        EXPECT_EQ(rig.bandUint(kBandE), 0u);
        EXPECT_FLOAT_EQ(rig.bandFloat(kBandState), 0.2f);
        EXPECT_EQ(rig.bandFloat(kBandCurstate), 0.0f);
        EXPECT_FLOAT_EQ(rig.bandFloat(kBandBeat), p > 14000 ? rig.twinPhase : 0.0f);
        EXPECT_FLOAT_EQ(rig.bandFloat(kBandAlkuanalyzeri), p < 14000 ? float(L) : 0.0f);
        EXPECT_FLOAT_EQ(rig.bandFloat(kBandAnalyzer), float(L));
        EXPECT_EQ(rig.bandFloat(kBandBeatcount), float(B));
        EXPECT_EQ(rig.bandFloat(kBandOksennus), 0.0f);
        EXPECT_NEAR(rig.bandFloat(kBandTime), (p * 0.001 + S) * k + o + S + 0.2 * L, 2e-5);
        EXPECT_NEAR(rig.bandFloat(kBandTimenotick), p * 0.001, 1e-6);
        if (p > 14000) {
            EXPECT_GT(rig.twinPhase, 0.0f);
        }
    }
}

TEST(FrameScene, EveryStateGetsItsProgramImagesAndTintWithoutGlErrors)
{
    FrameRig rig({});
    ASSERT_EQ(glErrors(), 0);
    for (int o = 0; o < 49; ++o) {
        SCOPED_TRACE("state " + std::to_string(o));
        const int p = stateStart(o);
        rig.frame(p, p / 138000.0f);
        ASSERT_EQ(rig.effect.sceneTrack.activeIndex(), o);
        EXPECT_EQ(glErrors(), 0);

        EXPECT_EQ(rig.bandUint(kBandProgram), unsigned(kExpectedProgramFile[kExpectedShaderIds[o]]));
        EXPECT_TRUE(sameColour(rig.bandColour(kBandUnit0), detailColour(o)));
        EXPECT_TRUE(sameColour(rig.bandColour(kBandUnit1), imageColour(backgroundName(o))));
        const TintColour tint = tintForState(o);
        EXPECT_TRUE(sameColour(rig.bandColour(kBandColour), {tint.red, tint.green, tint.blue, 255}));
        EXPECT_EQ(rig.bandFloat(kBandCurstate), float(o));
        EXPECT_FLOAT_EQ(rig.bandFloat(kBandState), o % 4 == 0 ? 0.2f : 1.0f);
        EXPECT_EQ(rig.bandFloat(kBandOksennus), o % 4 == 3 ? 1.0f : 0.0f);
    }
}

TEST(FrameScene, LowResolutionDrawsIntoTheHalfSizeTarget)
{
    RigConfig config;
    config.width = 1279;
    config.height = 720;
    config.lowRes = true;
    FrameRig rig(config);

    // Marks the full-size target: a low-resolution frame must leave it alone.
    int fullWidth = 0, fullHeight = 0;
    rig.readRect(renderTargets.screenTexture, fullWidth, fullHeight);
    ASSERT_EQ(fullWidth, 1279);
    ASSERT_EQ(fullHeight, 720);
    const std::vector<std::uint8_t> mark(std::size_t(fullWidth) * fullHeight * 4, 7);
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, renderTargets.screenTexture);
    glTexSubImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, 0, 0, fullWidth, fullHeight, GL_RGBA, GL_UNSIGNED_BYTE, mark.data());
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);

    const int p = stateStart(5);
    rig.frame(p, p / 138000.0f);
    ASSERT_EQ(glErrors(), 0);

    EXPECT_EQ(rig.bandFloat(kBandScrw), 639.5f);
    EXPECT_EQ(rig.bandFloat(kBandScrh), 360.0f);

    int w = 0, h = 0;
    const std::vector<std::uint8_t> small = rig.readRect(renderTargets.smallScreenTexture, w, h);
    ASSERT_EQ(w, 639);
    ASSERT_EQ(h, 360);
    // The quad covered the whole small target: every texel right of the
    // probe's bands holds its fill, the corners included.
    int unfilled = 0;
    for (int y = 0; y < h; ++y)
        for (int x = kBandCount * kBandWidth; x < w; ++x) {
            const std::uint8_t* t = &small[(std::size_t(y) * w + x) * 4];
            if (!std::equal(t, t + 4, kProbeFill.begin()))
                ++unfilled;
        }
    EXPECT_EQ(unfilled, 0);

    const std::vector<std::uint8_t> full = rig.readRect(renderTargets.screenTexture, w, h);
    EXPECT_TRUE(full == mark) << "the full-size target was drawn into";
}

// The window after a frame of a flat probe scene (tint, alpha 0.6) over solid
// images, against the passes' blend equations.
struct CompositeCase {
    int state;
    bool lowRes;
    const char* why;
};

void PrintTo(const CompositeCase& c, std::ostream* out)
{
    *out << c.why;
}

class FrameComposite : public ::testing::TestWithParam<CompositeCase> {};

TEST_P(FrameComposite, WindowMatchesTheBlendEquations)
{
    const CompositeCase c = GetParam();
    SCOPED_TRACE(c.why);
    RigConfig config;
    config.scene = SceneProbe::FlatAlpha;
    config.lowRes = c.lowRes;
    FrameRig rig(config);

    // Inside the state, past the intro and inside the song, a little after the
    // pulse's start so that t gives the shadow a sideways offset too.
    const int p = c.state == 0 ? 14001 : stateStart(c.state) + 20;
    const float t = p / 138000.0f;
    for (int i = 0; i < 8; ++i)
        rig.frame(p, t);
    ASSERT_EQ(rig.effect.sceneTrack.activeIndex(), c.state);
    ASSERT_EQ(glErrors(), 0);

    const double L = rig.twinLevel * 0.75;
    ASSERT_GT(L, 1.0) << "the test song should be loud";
    const int id = kExpectedShaderIds[c.state];
    const double loud = std::clamp(L * 0.35, 0.0, 0.75);
    const double v = id == 7 ? (1.0 - loud) * 0.35 + 0.65 : 1.0;
    const double flareAlpha = (3 * c.state) % 4 == 0 ? 0.15 : loud;
    const Rgba bg = imageColour(backgroundName(c.state));
    const TintColour tint = tintForState(c.state);
    const double scene[3] = {tint.red / 255.0, tint.green / 255.0, tint.blue / 255.0};
    const double a = kSceneAlpha / 255.0;

    for (const auto& [fx, fy] : {std::pair{0.5, 0.5}, std::pair{0.75, 0.7}}) {
        const int x = int(fx * config.width);
        const int y = int(fy * config.height);
        SCOPED_TRACE("pixel " + std::to_string(x) + ", " + std::to_string(y));
        const Rgba got = rig.windowPixel(x, y);
        for (int ch = 0; ch < 3; ++ch) {
            double value = bg[ch] / 255.0 * v;                         // background
            value = std::min(1.0, value + 0.075 * kNoiseGrey / 255.0); // grain adds
            value *= 1.0 - 0.53 * a;                                   // shadow darkens
            value = scene[ch] * a + value * (1.0 - a);                 // scene over
            value *= 1.0 - flareAlpha * (kFlare[3] / 255.0);           // flare darkens
            value *= kFg[ch] / 255.0;                                  // foreground multiplies
            EXPECT_NEAR(got[ch], value * 255.0, 3.0) << "channel " << ch;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Passes, FrameComposite,
    ::testing::Values(CompositeCase{0, false, "state 0: bg.jpg, flare fixed at 0.15 although the music is loud"},
                      CompositeCase{21, false, "state 21, shader id 7: background dimmed by the level"},
                      CompositeCase{6, false, "state 6: bg3.jpg, flare alpha from the level"},
                      CompositeCase{21, true, "low resolution: the half-size scene stretched over the window"}),
    [](const ::testing::TestParamInfo<CompositeCase>& info) {
        return "State" + std::to_string(info.param.state) + (info.param.lowRes ? "LowRes" : "");
    });

TEST(FrameState, WhatTheFrameLeavesBehind)
{
    FrameRig rig({});
    const int p = stateStart(21);
    rig.frame(p, p / 138000.0f);
    ASSERT_EQ(glErrors(), 0);

    GLint framebuffer = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &framebuffer);
    EXPECT_EQ(framebuffer, 0);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 0);
    EXPECT_EQ(viewport[1], 0);
    EXPECT_EQ(viewport[2], 640);
    EXPECT_EQ(viewport[3], 360);
    GLint program = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(program, 0);

    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    GLint source = 0, destination = 0;
    glGetIntegerv(GL_BLEND_SRC, &source);
    glGetIntegerv(GL_BLEND_DST, &destination);
    EXPECT_EQ(source, GL_ZERO);
    EXPECT_EQ(destination, GL_SRC_COLOR);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));

    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, GL_TEXTURE0);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(GLuint(bound), lrkGetTexture("fg.jpg")->getID());
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_RECTANGLE_ARB));

    GLfloat colour[4] = {};
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_EQ(colour[0], 1.0f);
    EXPECT_EQ(colour[1], 1.0f);
    EXPECT_EQ(colour[2], 1.0f);
    EXPECT_EQ(colour[3], 1.0f);

    // Unit 1 is looked at last, so the checks above see unit 0 as the frame
    // left it.
    GlExtensions::glActiveTextureARB(GL_TEXTURE1);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    GlExtensions::glActiveTextureARB(GL_TEXTURE0);
}

// The window's back buffer over the engine's viewport, RGBA rows from the bottom.
std::vector<std::uint8_t> readWindow(int& width, int& height)
{
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    width = viewport[2];
    height = viewport[3];
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    glReadBuffer(GL_BACK);
    glReadPixels(viewport[0], viewport[1], width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

TEST(FrameState, WarmUpDrawsEveryPassIntoOneTexelAndLeavesTheStateClean)
{
    FrameRig rig({});
    const int p = stateStart(21);
    rig.frame(p, p / 138000.0f);
    int width = 0, height = 0;
    const std::vector<std::uint8_t> before = rig.readRect(renderTargets.screenTexture, width, height);
    int windowWidth = 0, windowHeight = 0;
    const std::vector<std::uint8_t> windowBefore = readWindow(windowWidth, windowHeight);

    using BeginQuery = void (*)(GLenum, GLuint);
    using EndQuery = void (*)(GLenum);
    using GenQueries = void (*)(GLsizei, GLuint*);
    using GetQueryObjectuiv = void (*)(GLuint, GLenum, GLuint*);
    const auto genQueries = reinterpret_cast<GenQueries>(platform::getGlProcAddress("glGenQueries"));
    const auto beginQuery = reinterpret_cast<BeginQuery>(platform::getGlProcAddress("glBeginQuery"));
    const auto endQuery = reinterpret_cast<EndQuery>(platform::getGlProcAddress("glEndQuery"));
    const auto getResult = reinterpret_cast<GetQueryObjectuiv>(platform::getGlProcAddress("glGetQueryObjectuiv"));
    ASSERT_TRUE(genQueries && beginQuery && endQuery && getResult);
    GLuint query = 0;
    genQueries(1, &query);
    beginQuery(GL_SAMPLES_PASSED, query);
    warmUpFramePasses();
    endQuery(GL_SAMPLES_PASSED);
    GLuint samples = 0;
    getResult(query, GL_QUERY_RESULT, &samples);
    EXPECT_EQ(glErrors(), 0);
    // One texel for every scene state (a program drawn with other textures in
    // a later state is compiled anew by the driver, so programs alone are not
    // enough), then the compositing the show will draw: the one-pass
    // program's single quad (on Mesa it builds), or one for each of the six
    // passes (at t = 0 the shadow's offset still leaves its quad over the
    // corner). The one pass is drawn in both its forms, the background
    // standing still and scrolling, and for the first it samples the first
    // state's background into its overlay texture, over the whole viewport,
    // as the frame before had another one (bg4.jpg).
    ASSERT_EQ(activeCompositing(), Compositing::OnePass);
    ASSERT_STRNE(backgroundName(21), backgroundName(0));
    const FrameInputs scrolling = makeFrameInputs(0, 0, 0.0f, 0, 0, kWarmUpScrollLevel);
    ASSERT_NE(compositeValues(scrolling, 0, 0.0f, 640, 360, false).backgroundScroll, 0.0f);
    EXPECT_EQ(samples, static_cast<GLuint>(demo::kSceneCues.size()) + 2u +
                           static_cast<GLuint>(windowWidth) * static_cast<GLuint>(windowHeight));

    // Only the corner texel of the target and of the window changed.
    const std::vector<std::uint8_t> after = rig.readRect(renderTargets.screenTexture, width, height);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_TRUE(std::equal(after.begin() + 4, after.end(), before.begin() + 4));
    const std::vector<std::uint8_t> windowAfter = readWindow(windowWidth, windowHeight);
    ASSERT_EQ(windowAfter.size(), windowBefore.size());
    EXPECT_TRUE(std::equal(windowAfter.begin() + 4, windowAfter.end(), windowBefore.begin() + 4));

    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(rig.boxes.empty()) << "the warm-up shows no state report";
    GLint framebuffer = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &framebuffer);
    EXPECT_EQ(framebuffer, 0);
    GLint program = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(program, 0);
}

// The hook a start-up picture follows: told before the first pass and after
// each one, in order, ending with all done.
TEST(FrameState, WarmUpTellsItsProgressFromNoneToAllAfterEachPass)
{
    FrameRig rig({});
    struct Seen {
        std::vector<int> done;
        int total = -1;
        bool sameTotal = true;
    } seen;
    warmUpFramePasses(
        [](int done, int total, void* user) {
            Seen& s = *static_cast<Seen*>(user);
            s.sameTotal = s.sameTotal && (s.total < 0 || s.total == total);
            s.total = total;
            s.done.push_back(done);
        },
        &seen);
    EXPECT_EQ(glErrors(), 0);
    ASSERT_FALSE(seen.done.empty());
    EXPECT_TRUE(seen.sameTotal);
    // Every scene state's pass, then the compositing passes as one.
    EXPECT_EQ(seen.total, static_cast<int>(demo::kSceneCues.size()) + 1);
    ASSERT_EQ(seen.done.size(), static_cast<std::size_t>(seen.total) + 1);
    for (std::size_t i = 0; i < seen.done.size(); ++i)
        EXPECT_EQ(seen.done[i], static_cast<int>(i));
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
}

TEST(FrameState, WarmUpDrawsTheSixPassesWhenTheyAreTheCompositor)
{
    FrameRig rig({});
    setCompositing(Compositing::SixPass);
    GLuint query = 0;
    const auto genQueries = reinterpret_cast<void (*)(GLsizei, GLuint*)>(platform::getGlProcAddress("glGenQueries"));
    const auto beginQuery = reinterpret_cast<void (*)(GLenum, GLuint)>(platform::getGlProcAddress("glBeginQuery"));
    const auto endQuery = reinterpret_cast<void (*)(GLenum)>(platform::getGlProcAddress("glEndQuery"));
    const auto getResult =
        reinterpret_cast<void (*)(GLuint, GLenum, GLuint*)>(platform::getGlProcAddress("glGetQueryObjectuiv"));
    ASSERT_TRUE(genQueries && beginQuery && endQuery && getResult);
    genQueries(1, &query);
    beginQuery(GL_SAMPLES_PASSED, query);
    warmUpFramePasses();
    endQuery(GL_SAMPLES_PASSED);
    GLuint samples = 0;
    getResult(query, GL_QUERY_RESULT, &samples);
    setCompositing(Compositing::OnePass);
    EXPECT_EQ(glErrors(), 0);
    EXPECT_EQ(samples, static_cast<GLuint>(demo::kSceneCues.size()) + 6u);
}

TEST(FrameState, SpaceShowsOneStateReportAndIsClearedFirst)
{
    FrameRig rig({});
    const int p = stateStart(21);
    rig.frame(p, p / 138000.0f);
    EXPECT_TRUE(rig.boxes.empty()) << "no report without Space";

    lumarack::injectKey(LRK_KEY_SPACE, true);
    rig.frame(p + 1, (p + 1) / 138000.0f);
    ASSERT_EQ(rig.boxes.size(), 1u);
    EXPECT_EQ(rig.boxes[0].text, "state: 21 shaderid: 7");
    EXPECT_EQ(rig.boxes[0].caption, "");
    EXPECT_EQ(rig.boxes[0].icon, platform::BoxIcon::None);
    EXPECT_FALSE(rig.boxes[0].spaceDownWhenShown) << "Space must be cleared before the box shows";
    EXPECT_FALSE(lrkGetKey(LRK_KEY_SPACE));

    // Still held (an auto-repeat arrives): no second report.
    lumarack::injectKey(LRK_KEY_SPACE, true, true);
    rig.frame(p + 2, (p + 2) / 138000.0f);
    EXPECT_EQ(rig.boxes.size(), 1u);

    // Released and pressed again in another state: a new report.
    lumarack::injectKey(LRK_KEY_SPACE, false);
    lumarack::injectKey(LRK_KEY_SPACE, true);
    const int q = stateStart(28);
    rig.frame(q, q / 138000.0f);
    ASSERT_EQ(rig.boxes.size(), 2u);
    EXPECT_EQ(rig.boxes[1].text, "state: 28 shaderid: 8");
    EXPECT_EQ(glErrors(), 0);
}

TEST(FrameState, MissingProgramsAndImagesAreReportedOncePerName)
{
    RigConfig config;
    config.omit = {"flare.png"};
    FrameRig rig(config);
    // Names the registry does not hold: the frame must not call through them.
    ShaderManager::instance->programs.erase("raymarch6");
    ShaderManager::instance->programs.erase("blurx");

    // "blurx" is looked up by the six compositing passes only; the one-pass
    // compositor carries its own blur.
    setCompositing(Compositing::SixPass);
    for (int i = 0; i < 4; ++i) {
        const int p = stateStart(21) + i; // shader id 7: "raymarch6"
        rig.frame(p, p / 138000.0f);
        EXPECT_EQ(glErrors(), 0);
    }
    setCompositing(Compositing::OnePass);
    EXPECT_EQ(rig.logCount("MainEffect::render(): no program \"raymarch6\""), 1) << rig.log();
    EXPECT_EQ(rig.logCount("MainEffect::render(): no program \"blurx\""), 1) << rig.log();
    EXPECT_EQ(rig.logCount("flare.png"), 1) << rig.log();

    // The frame still went on: the picture carries the foreground's colour
    // cast rather than nothing at all.
    const Rgba pixel = rig.windowPixel(320, 180);
    EXPECT_GT(int(pixel[0]) + pixel[1] + pixel[2], 30);
}

// A missing image is texture name 0, which reads as opaque black in a pass;
// the one-pass compositor, which samples the flare and the foreground once
// into textures of its own, must read it so too.
TEST(FrameState, AMissingImageIsCompositedAsTheSixPassesDrawIt)
{
    for (const char* missing : {"bg.jpg", "flare.png", "fg.jpg"}) {
        SCOPED_TRACE(missing);
        RigConfig config;
        config.omit = {missing};
        FrameRig rig(config);
        const int p = 14001; // state 0, background "bg.jpg"
        rig.frame(p, p / 138000.0f);
        // One frame's plan and scene, composited both ways.
        const FramePlan plan = planFrame(readFrameInputs(rig.effect), p / 138000.0f);
        drawScenePass(plan);
        int width = 0, height = 0;
        std::vector<std::uint8_t> pictures[2];
        for (const Compositing compositing : {Compositing::SixPass, Compositing::OnePass}) {
            setCompositing(compositing);
            glClear(GL_COLOR_BUFFER_BIT);
            drawComposite(plan);
            pictures[compositing == Compositing::OnePass] = readWindow(width, height);
        }
        const std::vector<std::uint8_t>& six = pictures[0];
        const std::vector<std::uint8_t>& one = pictures[1];
        EXPECT_EQ(glErrors(), 0);
        ASSERT_EQ(one.size(), six.size());
        int worst = 0;
        for (std::size_t i = 0; i < one.size(); ++i)
            worst = std::max(worst, std::abs(int(one[i]) - int(six[i])));
        EXPECT_LE(worst, 1);
    }
}

} // namespace
} // namespace frametest
