/*
 * Turns one frame's readings into the names and numbers its passes draw with. makeFrameInputs
 * settles the beat count and scales the level first; the other functions take both as they stand,
 * so the scale must not be applied again. The state picks the program, and the resulting shader id
 * steers the detail image and the background's brightness, so shaderIdForState has to run before
 * those two are worked out.
 */
#include "demo/frame_values.h"

#include "common/ramps.h"

#include <cmath>
#include <cstdio>

const char* const backgroundNames[4] = {"bg.jpg", "bg2.jpg", "bg3.jpg", "bg4.jpg"};

// Entries pair with backgroundNames by index: 3 and 7 both leave 3 when divided by 4, so a state
// picks the same place in both tables, and reordering one alone changes the pairs. States 0, 1, 2,
// 3 take entries 0, 3, 2, 1.
const TintColour tintColours[4] = {
    {56, 106, 215},
    {200, 100, 208},
    {245, 170, 53},
    {82, 210, 64},
};

namespace {

// States are never negative (they are cue indices), but the tables must not be
// read out of range even if one were.
int nonNegativeMod(std::int32_t value, int divisor)
{
    const int r = static_cast<int>(value % divisor);
    // C++ gives -1 % 4 as -1, which becomes 3 here. The divisor must be above 0.
    return r < 0 ? r + divisor : r;
}

} // namespace

FrameInputs makeFrameInputs(std::int32_t position, std::int32_t introCue, float beatPhase, std::int32_t clockBeatCount,
                            std::int32_t state, float meterLevel)
{
    FrameInputs in;
    in.position = position;
    in.introCue = introCue;
    in.beatPhase = beatPhase;
    in.beatCount = position < kIntroEndMs ? 0 : clockBeatCount;
    in.state = state;
    in.level = meterLevel * 0.75f;
    return in;
}

float beatSum(const FrameInputs& in)
{
    return static_cast<float>(in.beatCount + in.introCue);
}

int shaderIdForState(std::int32_t state)
{
    switch (state) {
    case 0: return kShaderIdFirstRaymarch;
    case 21: return kShaderIdRaymarch6;
    case 25: return kShaderIdRaymarch7;
    case 27: return kShaderIdRaymarch5;
    case 38: return kShaderIdSecondRaymarch;
    default: break;
    }
    // The pool of programs grows with the show: one at the start, every id
    // from kFullPoolState on; the multiplier spreads neighbouring states over it.
    const int pool = static_cast<int>(linearRamp(static_cast<float>(state), 0.0f, static_cast<float>(kFullPoolState)) *
                                          (kShaderIdCount - 1.0f) +
                                      1.0f);
    // With the full pool of 9, state 30 gives 510 mod 9 = 6. Since 17 leaves 8 there, each next
    // state steps one id down: 28, 29, 30 give 8, 7, 6.
    return nonNegativeMod(17 * state, pool);
}

const char* detailTextureName(std::int32_t state, int shaderId)
{
    // The mod 3 selector cannot reach the default, so these two ids always get an image: state 28
    // with id 8 gives 29 mod 3 = 2, cells.jpg.
    const int selector = (shaderId == kShaderIdRaymarch6 || shaderId == kShaderIdRaymarch8)
                             ? nonNegativeMod(state + 1, 3)
                             : nonNegativeMod(state, 4);
    switch (selector) {
    case 0: return state == 0 ? nullptr : "plasma.jpg";
    case 1: return "grid.jpg";
    case 2: return "cells.jpg";
    default: return nullptr;
    }
}

const char* backgroundName(std::int32_t state)
{
    return backgroundNames[nonNegativeMod(3 * state, 4)];
}

TintColour tintForState(std::int32_t state)
{
    return tintColours[nonNegativeMod(7 * state, 4)];
}

SceneUniforms sceneUniforms(const FrameInputs& in, int width, int height, bool lowRes)
{
    SceneUniforms u;
    // A real half: an odd width gives a fraction, which the programs' pixel
    // maths wants rather than a rounded size.
    u.scrw = lowRes ? static_cast<float>(width) * 0.5f : static_cast<float>(width);
    u.scrh = lowRes ? static_cast<float>(height) * 0.5f : static_cast<float>(height);
    u.e = 0;
    u.state = nonNegativeMod(in.state, 4) == 0 ? 0.2f : 1.0f;
    u.curstate = static_cast<float>(in.state);
    // Both comparisons with kIntroEndMs are strict, so at exactly 14000 ms beat and alkuanalyzeri
    // are both 0.
    u.beat = in.position > kIntroEndMs ? in.beatPhase : 0.0f;
    u.alkuanalyzeri = in.position < kIntroEndMs ? in.level : 0.0f;
    u.analyzer = in.level;
    u.beatcount = static_cast<float>(in.beatCount);
    u.oksennus = nonNegativeMod(in.state, 4) == 3 ? 1.0f : 0.0f;
    return u;
}

float timeUniform(const FrameInputs& in, std::int32_t laterPosition)
{
    const float s = beatSum(in);
    const float k = in.position > kIntroEndMs ? 1.0f : 0.0f;
    // Past the intro S counts twice, so one beat adds 2: at 20000 ms with S = 10, state 1 and
    // level 0 the result is 20 + 10 + 1 + 10 = 41. Until then the music time is left out.
    return (static_cast<float>(laterPosition) * 0.001f + s) * k + static_cast<float>(in.state) + s + 0.2f * in.level;
}

float timenotickUniform(std::int32_t laterPosition)
{
    return static_cast<float>(laterPosition) * 0.001f;
}

CompositeValues compositeValues(const FrameInputs& in, int shaderId, float t, int width, int height, bool lowRes)
{
    CompositeValues c;
    const float loudness = clampValue(in.level * 0.35f, 0.0f, 0.75f);
    // Falls from 1.0 in silence to 0.25 * 0.35 + 0.65 = 0.7375 at the loudness cap.
    c.backgroundBrightness = shaderId == kShaderIdRaymarch6 ? (1.0f - loudness) * 0.35f + 0.65f : 1.0f;

    if (in.state == 0) {
        const float wobble = std::sin(8.0f * in.level);
        c.backgroundScroll = wobble * wobble * wobble * 0.09f;
        if (in.beatCount > 0)
            c.backgroundScroll += 40.0f * t;
    }

    // A position before the song's start would give a negative remainder.
    c.noiseIndex = nonNegativeMod(in.position, 25);
    c.shadowDx = static_cast<float>(width) * std::sin(5.0f * t) * 0.05f;
    c.shadowDy = static_cast<float>(height) * std::cos(5.0f * t) * 0.05f;
    c.flareAlpha = nonNegativeMod(3 * in.state, 4) == 0 ? 0.15f : loudness;

    const float scale = lowRes ? 0.5f : 1.0f;
    // The cast drops a half texel: at low resolution a width of 1365 gives 682 here, but 682.5 in
    // sceneUniforms.
    c.sceneWidth = static_cast<int>(scale * static_cast<float>(width));
    c.sceneHeight = static_cast<int>(scale * static_cast<float>(height));
    c.blurOffset = static_cast<float>(width) * 0.0025f;
    return c;
}

void formatStateReport(char* out, int size, std::int32_t state, int shaderId)
{
    // A negative size would become a huge one in the cast below.
    if (out == nullptr || size <= 0)
        return;
    std::snprintf(out, static_cast<std::size_t>(size), "state: %d shaderid: %d", static_cast<int>(state), shaderId);
}
