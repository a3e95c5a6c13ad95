#include "render/composite_program.h"

#include "engine/lumarack.h"
#include "render/composite_constants.h"
#include "render/gl_extensions.h"
#include "render/screen_quads.h"

#include <GL/glext.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

// The vertex stage works from the quad's corners (gl_Vertex is 0 or 1 on each
// axis in the 2D projection the quad functions set up) and computes every
// pass's texture coordinates there with the same float operations as the quad
// functions and the blur's vertex stage, so the corner values are bit for bit
// the six passes' and the rasteriser interpolates the same coordinates.
const char* const kCompositeVertexSource = R"(
uniform vec2 backgroundOffset;
uniform vec2 noiseSize;
uniform vec2 sceneSize;
uniform vec2 shadowOffset;
uniform float xoff;
varying vec4 screenCoords;   // xy: background, zw: flare and foreground
varying vec4 rectCoords;     // xy: grain, zw: scene
varying vec4 taps01;
varying vec4 taps23;
varying vec4 taps45;
varying vec4 taps67;
void main(void)
{
    vec2 corner = gl_Vertex.xy;
    vec2 screen = vec2(corner.x, 1.0 - corner.y);
    screenCoords = vec4(screen + backgroundOffset, screen);
    rectCoords = vec4(corner * noiseSize, corner * sceneSize);
    vec2 st = corner * sceneSize + shadowOffset;
    vec2 DX = vec2(xoff, 0.0);
    vec2 DY = vec2(0.0, xoff);
    taps01 = vec4(st - DX, st + DX);
    taps23 = vec4(st - DX - DY, st - DY);
    taps45 = vec4(st + DX - DY, st - DX + DY);
    taps67 = vec4(st + DY, st + DX + DY);
    gl_Position = ftransform();
}
)";

// Colours are carried as 0..255 values. bytes() is the framebuffer's store
// of a fragment colour: to the nearest step, a tie to the even one, as the
// driver converts (a filtered texel stretched to twice its size lands on a
// tie often, and a tie rounded up instead put the scene-over blend two steps
// off, once through the colour and once through the alpha). over() is one
// blend, each product rounded to 8 bits and the sum saturated, as the
// fixed-function blender does on an 8-bit window.
const char* const kCompositeFragmentSource = R"(#extension GL_ARB_texture_rectangle : enable
#ifdef SCROLLING_BACKGROUND
uniform sampler2D background;
#else
uniform sampler2DRect background;
#endif
uniform sampler2DRect noise;
uniform sampler2DRect scene;
uniform sampler2DRect foreground;
uniform sampler2DRect flare;
uniform float brightness;
uniform float flareAlpha;
varying vec4 screenCoords;
varying vec4 rectCoords;
varying vec4 taps01;
varying vec4 taps23;
varying vec4 taps45;
varying vec4 taps67;
vec4 bytes(vec4 c)
{
    vec4 x = clamp(c, 0.0, 1.0) * 255.0;
    vec4 r = floor(x + 0.5);
    return r - vec4(equal(r - x, vec4(0.5))) * mod(r, 2.0);
}
vec4 product(vec4 a, vec4 b) { return floor(a * b / 255.0 + 0.5); }
vec4 over(vec4 s, vec4 sf, vec4 d, vec4 df) { return min(product(s, sf) + product(d, df), 255.0); }
void main()
{
    // The flare and the foreground, and the background while it stands
    // still, come as sampled at this pixel (stored by the overlay pass below):
    // one texel each, no filtering. A scrolling background is sampled here.

    // Background, drawn with blending off.
#ifdef SCROLLING_BACKGROUND
    vec4 d = bytes(texture2D(background, screenCoords.xy) * vec4(brightness, brightness, brightness, 1.0));
#else
    vec4 d = bytes(texture2DRect(background, gl_FragCoord.xy) * vec4(brightness, brightness, brightness, 1.0));
#endif

    // Grain: (GL_SRC_ALPHA, GL_ONE).
    vec4 s = bytes(texture2DRect(noise, rectCoords.xy) * vec4(GRAIN_STRENGTH, GRAIN_STRENGTH, GRAIN_STRENGTH, 1.0));
    d = over(s, s.aaaa, d, vec4(255.0));

    // Shadow: the blur's sum in its own order, (GL_ZERO, GL_ONE_MINUS_SRC_ALPHA).
    vec4 col = vec4(0.0, 0.0, 0.0, 0.0);
    col += texture2DRect(scene, taps01.xy) * 0.125;
    col += texture2DRect(scene, taps01.zw) * 0.125;
    col += texture2DRect(scene, taps23.xy) * 0.125;
    col += texture2DRect(scene, taps23.zw) * 0.125;
    col += texture2DRect(scene, taps45.xy) * 0.125;
    col += texture2DRect(scene, taps45.zw) * 0.125;
    col += texture2DRect(scene, taps67.xy) * 0.125;
    col += texture2DRect(scene, taps67.zw) * 0.125;
    s = bytes(col * 1.0 * vec4(1.0, 1.0, 1.0, SHADOW_STRENGTH));
    d = over(s, vec4(0.0), d, vec4(255.0) - s.aaaa);

    // Scene over: (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA).
    s = bytes(texture2DRect(scene, rectCoords.zw));
    d = over(s, s.aaaa, d, vec4(255.0) - s.aaaa);

    // Flare: (GL_ZERO, GL_ONE_MINUS_SRC_ALPHA).
    s = bytes(texture2DRect(flare, gl_FragCoord.xy) * vec4(1.0, 1.0, 1.0, flareAlpha));
    d = over(s, vec4(0.0), d, vec4(255.0) - s.aaaa);

    // Foreground: (GL_ZERO, GL_SRC_COLOR); the alpha factor is the source alpha.
    s = bytes(texture2DRect(foreground, gl_FragCoord.xy));
    d = over(s, vec4(0.0), d, s);

    gl_FragColor = d / 255.0;
}
)";

// The overlay pass: the flare, the foreground and the background sampled over
// the window's viewport at the coordinates the composite's own vertex stage
// gives the background (backgroundOffset is zero here: the same coordinates
// as the flare's and the foreground's), each into a texture of its own, one
// texel per window pixel. The flare and the foreground never change during
// the show, and the background changes only with the state (in the first
// state it scrolls, and the composite samples it itself), so sampling their
// mipmaps (the costliest reads of the composite) is done when they change
// instead of on every frame: one run of this program per image.
const char* const kOverlayFragmentSource = R"(
uniform sampler2D image;
varying vec4 screenCoords;
void main()
{
    gl_FragColor = texture2D(image, screenCoords.xy);
}
)";

namespace {

constexpr int kMinimumUnits = kCompositeForegroundUnit + 1;

enum Overlay { kFlareOverlay, kForegroundOverlay, kBackgroundOverlay };

const char* const kUniformNames[] = {
    "noiseSize", "sceneSize", "shadowOffset", "xoff", "brightness", "flareAlpha", "backgroundOffset",
};
enum Location { kNoiseSize, kSceneSize, kShadowOffset, kXoff, kBrightness, kFlareAlpha, kBackgroundOffset };

// GRAIN_STRENGTH and SHADOW_STRENGTH come from composite_constants.h. The
// program with a scrolling background samples it itself, through its
// mipmaps, at the offset coordinates.
const std::string kStillFragmentSource = compositeConstantsGlsl() + kCompositeFragmentSource;
const std::string kScrollingFragmentSource =
    compositeConstantsGlsl() + "#define SCROLLING_BACKGROUND\n" + kCompositeFragmentSource;

struct Slot {
    std::unique_ptr<CompositeProgram> program;
    bool tried = false;
};

Slot& slot()
{
    static Slot current;
    return current;
}

void bindUnit(int unit, GLenum target, GLuint texture)
{
    GlExtensions::glActiveTextureARB(static_cast<GLenum>(GL_TEXTURE0 + unit));
    glBindTexture(target, texture);
}

// A texel per window pixel, read back unfiltered.
void allocateOverlay(GLuint texture, int width, int height)
{
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, texture);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
}

} // namespace

CompositeProgram::~CompositeProgram()
{
    releaseOverlay();
}

void CompositeProgram::releaseOverlay()
{
    if (overlayFramebuffer_ != 0)
        GlExtensions::glDeleteFramebuffersEXT(1, &overlayFramebuffer_);
    if (overlayTextures_[0] != 0)
        glDeleteTextures(kOverlays, overlayTextures_);
    overlayFramebuffer_ = 0;
    std::fill(std::begin(overlayTextures_), std::end(overlayTextures_), 0u);
    overlayKey_ = OverlayKey{};
    bakedBackground_.reset();
}

bool CompositeProgram::build()
{
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS_ARB, &units);
    if (units < kMinimumUnits) {
        lrkMsg("CompositeProgram::build(): %d texture image units, %d needed; the six compositing passes "
               "are drawn instead\n",
               units, kMinimumUnits);
        return false;
    }
    variants_[kStill].program.build("composite", kStillFragmentSource.c_str(), kCompositeVertexSource);
    variants_[kScrolling].program.build("composite, scrolling background", kScrollingFragmentSource.c_str(),
                                        kCompositeVertexSource);
    overlayProgram_.build("composite overlay", kOverlayFragmentSource, kCompositeVertexSource);
    if (!variants_[kStill].program.linked || !variants_[kScrolling].program.linked || !overlayProgram_.linked) {
        lrkMsg("CompositeProgram::build(): the one-pass compositor does not compile; the six compositing "
               "passes are drawn instead\n");
        for (Variant& variant : variants_)
            variant.program.discard();
        overlayProgram_.discard();
        return false;
    }
    // Uniforms are set on the program in use.
    static_assert(std::size(kUniformNames) <= kLocations);
    for (int v = 0; v < kVariants; ++v) {
        ShaderProgram& program = variants_[v].program;
        program.bind();
        program.setUniform1i("background", kCompositeBackgroundUnit);
        program.setUniform1i("noise", kCompositeNoiseUnit);
        program.setUniform1i("scene", kCompositeSceneUnit);
        program.setUniform1i("flare", kCompositeFlareUnit);
        program.setUniform1i("foreground", kCompositeForegroundUnit);
        // The still background's program has no use for the offset.
        const int used = v == kScrolling ? kBackgroundOffset + 1 : kBackgroundOffset;
        for (int i = 0; i < used; ++i)
            variants_[v].locations[i] = program.getUniformLocation(kUniformNames[i]);
    }
    overlayProgram_.bind();
    overlayProgram_.setUniform1i("image", kCompositeForegroundUnit);
    ShaderProgram::unbind();
    return true;
}

bool CompositeProgram::prepareOverlay(GLuint flare, GLuint foreground, std::optional<GLuint> stillBackground)
{
    OverlayKey key;
    glGetIntegerv(GL_VIEWPORT, key.viewport);
    key.flare = flare;
    key.foreground = foreground;
    // A new viewport (or new fixed images) makes every overlay anew; a new
    // background only its own. A scrolling one is not sampled here.
    const bool whole = overlayTextures_[0] == 0 || !(key == overlayKey_);
    const bool background = stillBackground.has_value() && (whole || stillBackground != bakedBackground_);
    if (!whole && !background)
        return true;
    if (whole)
        releaseOverlay();

    // The textures cover the window up to the viewport's far corner, so the
    // overlay pass runs with the window's own viewport: its fragments sit
    // where the composite's do and interpolate the same coordinates.
    const int width = key.viewport[0] + key.viewport[2];
    const int height = key.viewport[1] + key.viewport[3];
    if (width <= 0 || height <= 0)
        return false;

    GLint framebuffer = 0;
    GLint activeUnit = GL_TEXTURE0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &framebuffer);
    glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &activeUnit);
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    const GLboolean blend = glIsEnabled(GL_BLEND);
    // The start-up warm-up draws the composite over one pixel; the overlay
    // it makes on the way must still be whole.
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);

    if (whole) {
        glGenTextures(kOverlays, overlayTextures_);
        GlExtensions::glGenFramebuffersEXT(1, &overlayFramebuffer_);
        for (GLuint texture : overlayTextures_)
            allocateOverlay(texture, width, height);
    }
    GlExtensions::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, overlayFramebuffer_);
    const GLuint images[kOverlays] = {flare, foreground, stillBackground.value_or(0)};
    const int first = whole ? kFlareOverlay : kBackgroundOverlay;
    const int end = background ? kBackgroundOverlay + 1 : kBackgroundOverlay;
    bool complete = true;
    overlayProgram_.bind();
    for (int i = first; i < end && complete; ++i) {
        GlExtensions::glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_RECTANGLE_ARB,
                                                overlayTextures_[i], 0);
        complete = GlExtensions::glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT;
        if (!complete)
            break;
        bindUnit(kCompositeForegroundUnit, GL_TEXTURE_2D, images[i]);
        drawScreenQuad(false, false);
    }
    ShaderProgram::unbind();
    // The quad function enabled 2D texturing on the unit; fixed-function
    // passes after this one must not meet it.
    bindUnit(kCompositeForegroundUnit, GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    GlExtensions::glActiveTextureARB(static_cast<GLenum>(activeUnit));
    GlExtensions::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, static_cast<GLuint>(framebuffer));
    if (scissor)
        glEnable(GL_SCISSOR_TEST);
    if (blend)
        glEnable(GL_BLEND);

    if (!complete) {
        lrkMsg("CompositeProgram::prepareOverlay(): the overlay target is not complete; the six compositing "
               "passes are drawn instead\n");
        releaseOverlay();
        return false;
    }
    overlayKey_ = key;
    if (background)
        bakedBackground_ = stillBackground;
    return true;
}

void CompositeProgram::bind(const CompositeUniforms& v, bool scrollingBackground)
{
    if (!scrollingBackground)
        bindUnit(kCompositeBackgroundUnit, GL_TEXTURE_RECTANGLE_ARB, overlayTextures_[kBackgroundOverlay]);
    bindUnit(kCompositeFlareUnit, GL_TEXTURE_RECTANGLE_ARB, overlayTextures_[kFlareOverlay]);
    bindUnit(kCompositeForegroundUnit, GL_TEXTURE_RECTANGLE_ARB, overlayTextures_[kForegroundOverlay]);
    Variant& variant = variants_[scrollingBackground ? kScrolling : kStill];
    variant.program.bind();
    const GLint* at = variant.locations;
    if (scrollingBackground)
        GlExtensions::glUniform2fv(at[kBackgroundOffset], 1, std::array<float, 2>{0.0f, v.backgroundScroll}.data());
    GlExtensions::glUniform2fv(at[kNoiseSize], 1, std::array<float, 2>{v.noiseWidth, v.noiseHeight}.data());
    GlExtensions::glUniform2fv(at[kSceneSize], 1, std::array<float, 2>{v.sceneWidth, v.sceneHeight}.data());
    GlExtensions::glUniform2fv(at[kShadowOffset], 1, std::array<float, 2>{v.shadowDx, v.shadowDy}.data());
    GlExtensions::glUniform1f(at[kXoff], v.blurOffset);
    GlExtensions::glUniform1f(at[kBrightness], v.backgroundBrightness);
    GlExtensions::glUniform1f(at[kFlareAlpha], v.flareAlpha);
}

void CompositeProgram::unbind()
{
    ShaderProgram::unbind();
    bindUnit(kCompositeBackgroundUnit, GL_TEXTURE_RECTANGLE_ARB, 0);
    bindUnit(kCompositeFlareUnit, GL_TEXTURE_RECTANGLE_ARB, 0);
    bindUnit(kCompositeForegroundUnit, GL_TEXTURE_RECTANGLE_ARB, 0);
}

CompositeProgram* compositeProgram()
{
    Slot& current = slot();
    if (!current.tried) {
        current.tried = true;
        auto program = std::make_unique<CompositeProgram>();
        if (program->build())
            current.program = std::move(program);
    }
    return current.program.get();
}

void forgetCompositeProgram()
{
    // Called while the context is still current: the overlay's textures are
    // the size of the window and are given back now. The programs go with
    // the context.
    slot() = Slot{};
}
