// frame_values.h: what one frame of the show is made of, worked out from the
// frame's inputs without touching GL or the engine.
//
// MainEffect::render (main_effect_render.cpp) reads the inputs once per frame
// (music position, both cue tracks, beat clock, level meter), hands them to
// these functions and draws with the result: the state's program, its detail
// and background images and tint, the raymarch program's uniform values, and
// the numbers the compositor uses. Tests and the frame benchmark call
// them directly. Nothing here keeps state; every function is pure.
//
// Units: positions in music milliseconds (P); t is the effect's normalised
// time (0 at the show's start); W and H are the display size in pixels; the
// level L is the meter's level already scaled by 0.75. Angles in radians.
// Image and program names are constant strings that live for the process.
#pragma once

#include "content/scene_programs.h"

#include <cstdint>
#include <string_view>

// Programs by shader id, each a name from content/scene_programs.h (checked
// below, so a program renamed or dropped there fails the build here).
// "raymarch" stands twice (ids 0 and 6), and "raymarch7" (id 5) comes before
// "raymarch6" (id 7): the scenes were ordered for the show, not by file name.
// A program added to the list is built and packed, but the show draws it
// only once an id here names it.
inline constexpr int kShaderIdCount = 9;
inline constexpr const char* programNames[kShaderIdCount] = {
    "raymarch", "raymarch2", "raymarch3", "raymarch4", "raymarch5", "raymarch7", "raymarch", "raymarch6", "raymarch8",
};

constexpr bool everyProgramNameIsAListedProgram()
{
    for (const char* name : programNames)
        if (!content::isSceneProgram(name))
            return false;
    return true;
}
static_assert(everyProgramNameIsAListedProgram(), "programNames names a program content/scene_programs.h lacks");

// The ids the timeline and the compositing single out, by the program each
// stands for (checked against programNames).
inline constexpr int kShaderIdFirstRaymarch = 0;  // state 0, and the pool's only program before state 1
inline constexpr int kShaderIdRaymarch5 = 4;      // state 27
inline constexpr int kShaderIdRaymarch7 = 5;      // state 25
inline constexpr int kShaderIdSecondRaymarch = 6; // state 38: "raymarch" again
inline constexpr int kShaderIdRaymarch6 = 7;      // state 21; dims the background; detail image by (o + 1) mod 3
inline constexpr int kShaderIdRaymarch8 = 8;      // detail image by (o + 1) mod 3
static_assert(std::string_view(programNames[kShaderIdFirstRaymarch]) == "raymarch");
static_assert(std::string_view(programNames[kShaderIdRaymarch5]) == "raymarch5");
static_assert(std::string_view(programNames[kShaderIdRaymarch7]) == "raymarch7");
static_assert(std::string_view(programNames[kShaderIdSecondRaymarch]) == "raymarch");
static_assert(std::string_view(programNames[kShaderIdRaymarch6]) == "raymarch6");
static_assert(std::string_view(programNames[kShaderIdRaymarch8]) == "raymarch8");

// From this state on the pool holds every shader id (see shaderIdForState).
inline constexpr int kFullPoolState = 27;

// Background image by (3 * o) mod 4.
extern const char* const backgroundNames[4];

// Scene tint by (7 * o) mod 4, as bytes; it reaches the program as the vertex
// colour.
struct TintColour {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
};
extern const TintColour tintColours[4];

// Music position from which the beat drives the picture. Below it the intro
// plays: no beat count, the level shows through "alkuanalyzeri".
inline constexpr std::int32_t kIntroEndMs = 14000;

// The frame's inputs, each read once, in this order, at the start of the frame.
struct FrameInputs {
    std::int32_t position = 0;  // P, ms
    std::int32_t introCue = 0;  // a: the intro track's active index at P
    float beatPhase = 0.0f;     // phi: 1 on a beat, falling towards 0
    std::int32_t beatCount = 0; // B: the clock's count, 0 while P < kIntroEndMs
    std::int32_t state = 0;     // o: the scene track's active index at P
    float level = 0.0f;         // L: the meter's level times 0.75
};

// Builds the inputs from the raw readings: applies the intro's zero beat
// count and the 0.75 scale of the level.
FrameInputs makeFrameInputs(std::int32_t position, std::int32_t introCue, float beatPhase, std::int32_t clockBeatCount,
                            std::int32_t state, float meterLevel);

// S = B + a, summed as integers.
float beatSum(const FrameInputs& in);

// The program chosen for state o, 0 .. kShaderIdCount - 1, index into
// programNames.
int shaderIdForState(std::int32_t state);

// The detail image for texture unit 0, or null where the state binds none
// (texture name 0). Shader ids 7 and 8 (raymarch6, raymarch8) pick by
// (o + 1) mod 3, the rest by o mod 4.
const char* detailTextureName(std::int32_t state, int shaderId);
const char* backgroundName(std::int32_t state);
TintColour tintForState(std::int32_t state);

// The first ten uniforms of the raymarch program, set right after it is
// bound, in this order.
struct SceneUniforms {
    float scrw = 0.0f;
    float scrh = 0.0f;
    std::int32_t e = 0;
    float state = 0.0f;
    float curstate = 0.0f;
    float beat = 0.0f;
    float alkuanalyzeri = 0.0f;
    float analyzer = 0.0f;
    float beatcount = 0.0f;
    float oksennus = 0.0f;
};
SceneUniforms sceneUniforms(const FrameInputs& in, int width, int height, bool lowRes);

// "time", with laterPosition the music position read again when it is set
// (P2); the music time only counts once P is past kIntroEndMs.
float timeUniform(const FrameInputs& in, std::int32_t laterPosition);
// "timenotick", with the position read again when it is set (P3).
float timenotickUniform(std::int32_t laterPosition);

// What the compositor uses (the one-pass program and the six-pass fallback alike).
struct CompositeValues {
    float backgroundBrightness = 1.0f; // v
    float backgroundScroll = 0.0f;     // w, added to the background's t
    int noiseIndex = 0;                // which grain texture, 0..24
    float shadowDx = 0.0f;             // shadow offset in texels
    float shadowDy = 0.0f;
    float flareAlpha = 0.0f;
    int sceneWidth = 0; // the rendered scene's extent in texels
    int sceneHeight = 0;
    float blurOffset = 0.0f; // "xoff" of the blur, texels
};
CompositeValues compositeValues(const FrameInputs& in, int shaderId, float t, int width, int height, bool lowRes);

// The text of the state report shown on Space, into `out` (NUL-terminated,
// cut to fit).
void formatStateReport(char* out, int size, std::int32_t state, int shaderId);
