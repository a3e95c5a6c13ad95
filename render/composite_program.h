// composite_program.h: the one-pass compositor, one GLSL program that draws
// the whole composite of a frame (background, grain, shadow, scene, flare,
// foreground) in a single full-window quad instead of six blended passes.
//
// The program samples the same textures with the same filters and at the
// same texture coordinates as the six passes (its vertex stage reproduces
// each pass's quad corners and the blur's eight taps exactly, so the
// rasteriser interpolates the same values), and does the blending in the
// fragment stage with the framebuffer's rounding to 8 bits after every
// stage. The flare, the foreground and the background are sampled that way by
// an overlay pass into textures of a texel per window pixel, which the
// composite then reads unfiltered: the flare and the foreground once per
// viewport, the background when it changes with the state. In the first
// state the background scrolls on every frame; a second form of the program
// samples it itself then. Its picture matches the six passes' to within one
// step of 255 per channel at every pixel; the six passes remain the
// reference and the fallback.
//
// The effect (demo/main_effect_render.cpp) asks for it on every frame through
// compositeProgram(); it is built on the first call after ShaderManager::create
// and forgotten by ShaderManager::release (the context goes with it). Null
// when it does not compile or the driver has fewer than five texture image
// units; the effect then draws the six passes.
#pragma once

#include "render/shader_program.h"

#include <GL/gl.h>

#include <optional>

// Texture units the program samples from.
inline constexpr int kCompositeBackgroundUnit = 0;
inline constexpr int kCompositeNoiseUnit = 1;
inline constexpr int kCompositeSceneUnit = 2;
inline constexpr int kCompositeFlareUnit = 3;
inline constexpr int kCompositeForegroundUnit = 4;

// What the six passes take from their quads, colours and blur uniforms.
struct CompositeUniforms {
    float backgroundBrightness = 1.0f; // the background's colour (v, v, v)
    float backgroundScroll = 0.0f;     // added to the background's t (the scrolling form)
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
    CompositeProgram() = default;
    CompositeProgram(const CompositeProgram&) = delete;
    CompositeProgram& operator=(const CompositeProgram&) = delete;
    ~CompositeProgram();

    // Builds and links the programs; false (and logged) when they cannot be
    // used.
    bool build();
    // Samples the flare, the foreground and the still background (none
    // while it scrolls) over the current viewport into the overlay textures,
    // those that do not hold that image for this viewport already. Call with
    // the window's framebuffer and viewport in force; GL state is left as it
    // was. False (and logged) when the overlay target cannot be made: the six
    // passes are drawn then.
    bool prepareOverlay(GLuint flare, GLuint foreground, std::optional<GLuint> stillBackground);
    // Makes the program current with these values and binds the overlay
    // textures to their units. The caller binds the noise and the scene, and
    // with a scrolling background the background image itself.
    void bind(const CompositeUniforms& values, bool scrollingBackground);
    // No program current, the overlay units emptied.
    static void unbind();

private:
    struct OverlayKey {
        GLint viewport[4] = {0, 0, 0, 0};
        GLuint flare = 0;
        GLuint foreground = 0;
        bool operator==(const OverlayKey&) const = default;
    };
    static constexpr int kOverlays = 3;
    static constexpr int kLocations = 8;
    void releaseOverlay();

    struct Variant {
        ShaderProgram program;
        GLint locations[kLocations] = {};
    };
    enum { kStill, kScrolling, kVariants };
    Variant variants_[kVariants];
    ShaderProgram overlayProgram_;
    GLuint overlayTextures_[kOverlays] = {0, 0, 0}; // flare, foreground, background
    GLuint overlayFramebuffer_ = 0;
    OverlayKey overlayKey_;
    std::optional<GLuint> bakedBackground_; // the background image in its overlay
};

// The program of the current context, built on first use; null when the
// driver cannot run it (tried once per context).
CompositeProgram* compositeProgram();
// Called by ShaderManager::release: the next context builds the program anew.
void forgetCompositeProgram();

// The sources, for the tests that compile them on their own.
extern const char* const kCompositeVertexSource;
extern const char* const kCompositeFragmentSource;
