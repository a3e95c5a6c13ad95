// composite_program.h: the one-pass compositor, one GLSL program that draws
// the whole composite of a frame (background, grain, shadow, scene, flare,
// foreground) in a single full-window quad instead of six blended passes.
//
// The program samples the same textures with the same filters and at the
// same texture coordinates as the six passes (its vertex stage reproduces
// each pass's quad corners and the blur's eight taps exactly, so the
// rasteriser interpolates the same values), and does the blending in the
// fragment stage with the framebuffer's rounding to 8 bits after every
// stage. Its picture matches the six passes' to within one step of 255 per
// channel at every pixel; the six passes remain the reference and the
// fallback.
//
// The effect (demo/main_effect_render.cpp) asks for it on every frame through
// compositeProgram(); it is built on the first call after ShaderManager::create
// and forgotten by ShaderManager::release (the context goes with it). Null
// when it does not compile or the driver has fewer than five texture image
// units; the effect then draws the six passes.
#pragma once

#include "render/shader_program.h"

#include <GL/gl.h>

// Texture units the program samples from.
inline constexpr int kCompositeBackgroundUnit = 0;
inline constexpr int kCompositeNoiseUnit = 1;
inline constexpr int kCompositeSceneUnit = 2;
inline constexpr int kCompositeFlareUnit = 3;
inline constexpr int kCompositeForegroundUnit = 4;

// What the six passes take from their quads, colours and blur uniforms.
struct CompositeUniforms {
    float backgroundBrightness = 1.0f; // the background's colour (v, v, v)
    float backgroundScroll = 0.0f;     // added to the background's t
    float noiseWidth = 0.0f;           // grain quad extent in texels
    float noiseHeight = 0.0f;
    float sceneWidth = 0.0f; // scene quad extent in texels
    float sceneHeight = 0.0f;
    float shadowDx = 0.0f; // shadow offset in texels
    float shadowDy = 0.0f;
    float blurOffset = 0.0f; // the blur's tap distance ("xoff")
    float flareAlpha = 0.0f;
};

class CompositeProgram {
public:
    // Builds and links the program; false (and logged) when it cannot be used.
    bool build();
    // Makes the program current with these values.
    void bind(const CompositeUniforms& values);

private:
    ShaderProgram program_;
    GLint locations_[12] = {};
};

// The program of the current context, built on first use; null when the
// driver cannot run it (tried once per context).
CompositeProgram* compositeProgram();
// Called by ShaderManager::release: the next context builds the program anew.
void forgetCompositeProgram();

// The sources, for the tests that compile them on their own.
extern const char* const kCompositeVertexSource;
extern const char* const kCompositeFragmentSource;
