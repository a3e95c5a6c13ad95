// The frame's derived values without a window: which program, images and tint
// each state gets, the uniform values at the edges of the intro, and the
// compositing numbers.
#include "demo/frame_values.h"
#include "expected_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

using frametest::kExpectedShaderIds;

// A null name becomes "(none)" because building a std::string from a null pointer is undefined;
// returning strings also makes EXPECT_EQ compare the text, not the pointers.
std::string nameOr(const char* name)
{
    return name != nullptr ? name : "(none)";
}

TEST(SceneSelection, ShaderIdOfEveryState)
{
    for (int o = 0; o < 49; ++o)
        EXPECT_EQ(shaderIdForState(o), kExpectedShaderIds[o]) << "state " << o;
}

TEST(SceneSelection, ProgramTableOrder)
{
    // Ids 0 and 6 share a program; raymarch7 sits before raymarch6.
    const char* expected[] = {"raymarch",  "raymarch2", "raymarch3", "raymarch4", "raymarch5",
                              "raymarch7", "raymarch",  "raymarch6", "raymarch8"};
    // The expected array has nine entries, so kShaderIdCount must not grow past nine without a new
    // entry here.
    for (int id = 0; id < kShaderIdCount; ++id)
        EXPECT_STREQ(programNames[id], expected[id]) << "id " << id;
}

TEST(SceneSelection, DetailTextureOfShaderIds7And8FollowsTheThreeCycle)
{
    struct Case {
        int state;
        const char* detail;
    };
    // The remainder of the state by three picks the image: 21 leaves 0 and gets grid.jpg, 28, 37
    // and 46 leave 1 and get cells.jpg, 29 and 47 leave 2 and get plasma.jpg.
    const Case cases[] = {
        {21, "grid.jpg"},  {28, "cells.jpg"},  {37, "cells.jpg"},
        {46, "cells.jpg"}, {29, "plasma.jpg"}, {47, "plasma.jpg"},
    };
    for (const Case& c : cases) {
        const int id = shaderIdForState(c.state);
        // Only ids 7 and 8 use this cycle, so a changed state-to-id mapping stops the test here
        // instead of showing up as a wrong image name.
        ASSERT_TRUE(id == 7 || id == 8) << "state " << c.state;
        EXPECT_EQ(nameOr(detailTextureName(c.state, id)), c.detail) << "state " << c.state;
    }
}

TEST(SceneSelection, DressingFollowsTheFourCycle)
{
    // Detail for ids other than 7 and 8, background, tint, "state", "oksennus".
    struct Case {
        int state;
        const char* detail;
        const char* background;
        TintColour tint;
        float stateUniform;
        float oksennus;
    };
    // The remainder by four picks the background and tint: 0, 4 and 40 leave 0, 5 leaves 1, 6
    // leaves 2, 7 and 43 leave 3. State 0 is the exception for the detail texture: it has none,
    // while 4 and 40 get plasma.jpg.
    const Case cases[] = {
        {0, nullptr, "bg.jpg", {56, 106, 215}, 0.2f, 0.0f},    {4, "plasma.jpg", "bg.jpg", {56, 106, 215}, 0.2f, 0.0f},
        {5, "grid.jpg", "bg4.jpg", {82, 210, 64}, 1.0f, 0.0f}, {6, "cells.jpg", "bg3.jpg", {245, 170, 53}, 1.0f, 0.0f},
        {7, nullptr, "bg2.jpg", {200, 100, 208}, 1.0f, 1.0f},  {40, "plasma.jpg", "bg.jpg", {56, 106, 215}, 0.2f, 0.0f},
        {43, nullptr, "bg2.jpg", {200, 100, 208}, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        const int id = shaderIdForState(c.state);
        // Ids 7 and 8 choose their detail by the three-cycle, so the detail column here would not
        // hold for them.
        ASSERT_NE(id, 7);
        ASSERT_NE(id, 8);
        EXPECT_EQ(nameOr(detailTextureName(c.state, id)), nameOr(c.detail)) << "state " << c.state;
        EXPECT_STREQ(backgroundName(c.state), c.background) << "state " << c.state;
        const TintColour tint = tintForState(c.state);
        EXPECT_EQ(tint.red, c.tint.red) << "state " << c.state;
        EXPECT_EQ(tint.green, c.tint.green) << "state " << c.state;
        EXPECT_EQ(tint.blue, c.tint.blue) << "state " << c.state;

        const FrameInputs in = makeFrameInputs(50000, 19, 0.5f, 10, c.state, 1.0f);
        const SceneUniforms u = sceneUniforms(in, 1280, 720, false);
        EXPECT_EQ(u.state, c.stateUniform) << "state " << c.state;
        EXPECT_EQ(u.oksennus, c.oksennus) << "state " << c.state;
        EXPECT_EQ(u.curstate, static_cast<float>(c.state));
    }
}

TEST(FrameUniforms, AroundTheEndOfTheIntro)
{
    // Raw readings: intro cue 19, beat phase 0.4, the clock has counted 31
    // beats, meter level 2.0 (L = 1.5), state 0.
    struct Case {
        int position;
        float beatcount;
        float beat;
        float alkuanalyzeri;
        float time; // with P2 = P
    };
    const float L = 1.5f;
    // The sum S is the intro cue plus the beats that count: 19 at 13999, then 19 + 31 = 50 from
    // 14000 on. Past 14000 it enters the time twice, so the expected times are 19.3, 50.3 and
    // 114.301. The three rows pin which side of 14000 each comparison includes.
    const Case cases[] = {
        // Below 14000: no beats, the level as "alkuanalyzeri", no music time.
        {13999, 0.0f, 0.0f, L, 0.0f + 19.0f + 0.2f * L},
        // At 14000 the count shows, yet the beat, the intro level and the
        // music time are still off.
        {14000, 31.0f, 0.0f, 0.0f, 0.0f + 50.0f + 0.2f * L},
        // Past it: the music time in seconds plus 2 S + o + 0.2 L.
        {14001, 31.0f, 0.4f, 0.0f, 14.001f + 2.0f * 50.0f + 0.2f * L},
    };
    for (const Case& c : cases) {
        const FrameInputs in = makeFrameInputs(c.position, 19, 0.4f, 31, 0, 2.0f);
        const SceneUniforms u = sceneUniforms(in, 1280, 720, false);
        EXPECT_EQ(u.beatcount, c.beatcount) << "P " << c.position;
        EXPECT_FLOAT_EQ(u.beat, c.beat) << "P " << c.position;
        EXPECT_FLOAT_EQ(u.alkuanalyzeri, c.alkuanalyzeri) << "P " << c.position;
        EXPECT_FLOAT_EQ(u.analyzer, L) << "P " << c.position;
        EXPECT_EQ(u.e, 0);
        EXPECT_NEAR(timeUniform(in, c.position), c.time, 1e-4f) << "P " << c.position;
        EXPECT_FLOAT_EQ(timenotickUniform(c.position), c.position * 0.001f);
    }
}

TEST(FrameUniforms, TimeUsesThePositionReadAgain)
{
    const FrameInputs in = makeFrameInputs(20000, 19, 0.0f, 40, 1, 0.0f);
    // P2 differs from P: only P2 counts.
    EXPECT_NEAR(timeUniform(in, 21000), 21.0f + 2.0f * 59.0f + 1.0f, 1e-4f);
}

TEST(FrameUniforms, LowResolutionHalvesTheScreenSizeExactly)
{
    const FrameInputs in = makeFrameInputs(50000, 19, 0.0f, 10, 5, 0.0f);
    // Odd sizes show that the halving is done in floating point: 1279 gives 639.5, where integer
    // division would give 639. The scene extent in CompositeValues does truncate.
    const SceneUniforms half = sceneUniforms(in, 1279, 719, true);
    EXPECT_EQ(half.scrw, 639.5f);
    EXPECT_EQ(half.scrh, 359.5f);
    const SceneUniforms full = sceneUniforms(in, 1279, 719, false);
    EXPECT_EQ(full.scrw, 1279.0f);
    EXPECT_EQ(full.scrh, 719.0f);
}

TEST(CompositeValues, BackgroundBrightnessOnlyForShaderId7)
{
    struct Case {
        int state;
        float meterLevel;
        float brightness;
    };
    // The meter level is scaled by 0.75 and then by 0.35, and the result is capped at 0.75. Level
    // 2.0 gives 0.525 and a brightness of 0.475 * 0.35 + 0.65 = 0.81625; level 10 would give
    // 2.625, so the cap holds the brightness at 0.7375.
    const Case cases[] = {
        {21, 0.0f, 1.0f},                                  // silence
        {21, 10.0f, 0.65f + 0.35f * 0.25f},                // loud: clamped at 0.75
        {21, 2.0f, (1.0f - 1.5f * 0.35f) * 0.35f + 0.65f}, // in between
        {23, 10.0f, 1.0f},                                 // id 6
    };
    for (const Case& c : cases) {
        const FrameInputs in = makeFrameInputs(70000, 19, 0.0f, 100, c.state, c.meterLevel);
        const CompositeValues v = compositeValues(in, shaderIdForState(c.state), 0.5f, 1280, 720, false);
        EXPECT_NEAR(v.backgroundBrightness, c.brightness, 1e-6f) << "state " << c.state;
    }
}

TEST(CompositeValues, BackgroundScrollsOnlyInState0)
{
    const float t = 0.1f;
    // Before the first beat counts: only the wobble.
    const FrameInputs intro = makeFrameInputs(13700, 19, 0.0f, 30, 0, 0.2f);
    // 0.15 is the meter level 0.2 times 0.75, so the wobble is about 0.073 and depends on the
    // level, not on t.
    const float wobble = std::pow(std::sin(8.0f * 0.15f), 3.0f) * 0.09f;
    EXPECT_NEAR(compositeValues(intro, 0, t, 1280, 720, false).backgroundScroll, wobble, 1e-6f);
    // With beats counted: the wobble plus 40 t.
    const FrameInputs beats = makeFrameInputs(14100, 19, 0.0f, 30, 0, 0.2f);
    EXPECT_NEAR(compositeValues(beats, 0, t, 1280, 720, false).backgroundScroll, wobble + 4.0f, 1e-5f);
    // Any other state stands still.
    const FrameInputs other = makeFrameInputs(30000, 19, 0.0f, 30, 3, 0.2f);
    EXPECT_EQ(compositeValues(other, 0, t, 1280, 720, false).backgroundScroll, 0.0f);
}

TEST(CompositeValues, FlareAlphaIsFixedForTheBgJpgStates)
{
    // These states are multiples of four. Level 4.0 would reach the 0.75 cap in the other states,
    // so getting 0.15 shows that the level is ignored.
    for (int o : {0, 4, 8, 40}) {
        const FrameInputs in = makeFrameInputs(50000, 19, 0.0f, 10, o, 4.0f);
        EXPECT_FLOAT_EQ(compositeValues(in, shaderIdForState(o), 0.3f, 1280, 720, false).flareAlpha, 0.15f)
            << "state " << o;
    }
    // Here the alpha follows the level: 1.0 gives 0.75 * 0.35 = 0.2625, and 100 would give 26.25
    // but is capped at 0.75.
    for (int o : {1, 2, 3, 21}) {
        const FrameInputs quiet = makeFrameInputs(50000, 19, 0.0f, 10, o, 1.0f);
        EXPECT_FLOAT_EQ(compositeValues(quiet, shaderIdForState(o), 0.3f, 1280, 720, false).flareAlpha, 0.75f * 0.35f)
            << "state " << o;
        const FrameInputs loud = makeFrameInputs(50000, 19, 0.0f, 10, o, 100.0f);
        EXPECT_FLOAT_EQ(compositeValues(loud, shaderIdForState(o), 0.3f, 1280, 720, false).flareAlpha, 0.75f)
            << "state " << o;
    }
}

TEST(CompositeValues, ShadowGrainAndSceneExtent)
{
    const FrameInputs in = makeFrameInputs(14012, 19, 0.0f, 10, 0, 0.0f);
    const CompositeValues start = compositeValues(in, 0, 0.0f, 1280, 720, false);
    EXPECT_FLOAT_EQ(start.shadowDx, 0.0f);
    EXPECT_FLOAT_EQ(start.shadowDy, 36.0f); // 0.05 H at t = 0
    EXPECT_EQ(start.noiseIndex, 14012 % 25);
    EXPECT_EQ(start.sceneWidth, 1280);
    EXPECT_EQ(start.sceneHeight, 720);
    EXPECT_FLOAT_EQ(start.blurOffset, 3.2f);

    // The shadow circles with angle 5 t, hence 1.25 at t = 0.25, with the sine scaled by the width
    // and the cosine by the height. Odd sizes and the low-resolution flag together tell the
    // truncated half size from the full size.
    const CompositeValues later = compositeValues(in, 0, 0.25f, 1279, 719, true);
    EXPECT_NEAR(later.shadowDx, 1279.0f * std::sin(1.25f) * 0.05f, 1e-4f);
    EXPECT_NEAR(later.shadowDy, 719.0f * std::cos(1.25f) * 0.05f, 1e-4f);
    // The small target's extent, while the blur and the shadow keep full-size
    // texel distances.
    EXPECT_EQ(later.sceneWidth, 639);
    EXPECT_EQ(later.sceneHeight, 359);
    EXPECT_FLOAT_EQ(later.blurOffset, 1279.0f * 0.0025f);
}

TEST(CompositeValues, NoiseIndexStaysInRangeBeforeTheSongStarts)
{
    // In C++ the remainder of a negative number is zero or negative, so a plain -1 % 25 would give
    // -1 and index outside the 25 noise images. Negative positions are checked for range only;
    // from 0 on the exact remainder is required, such as 24 for 137499.
    for (int p : {-1, -24, -25, -26, 0, 24, 25, 137499}) {
        const FrameInputs in = makeFrameInputs(p, 0, 0.0f, 0, 0, 0.0f);
        const int index = compositeValues(in, 0, 0.0f, 1280, 720, false).noiseIndex;
        EXPECT_GE(index, 0) << "P " << p;
        EXPECT_LT(index, 25) << "P " << p;
        if (p >= 0) {
            EXPECT_EQ(index, p % 25);
        }
    }
}

TEST(StateReport, Text)
{
    char text[64];
    formatStateReport(text, sizeof text, 21, 7);
    EXPECT_STREQ(text, "state: 21 shaderid: 7");
    // Eight bytes hold the seven characters of "state: " and the terminator, so a report that is
    // too long must be cut short and still end in a null.
    char tiny[8];
    formatStateReport(tiny, sizeof tiny, 21, 7);
    EXPECT_STREQ(tiny, "state: ");
}

} // namespace
