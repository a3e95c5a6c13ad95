#include "render/composite_program.h"

#include "host/lumarack.h"
#include "render/gl_extensions.h"

#include <GL/glext.h>

#include <array>
#include <iterator>
#include <memory>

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
uniform sampler2D background;
uniform sampler2DRect noise;
uniform sampler2DRect scene;
uniform sampler2D flare;
uniform sampler2D foreground;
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
    // Background, drawn with blending off.
    vec4 d = bytes(texture2D(background, screenCoords.xy) * vec4(brightness, brightness, brightness, 1.0));

    // Grain: (GL_SRC_ALPHA, GL_ONE).
    vec4 s = bytes(texture2DRect(noise, rectCoords.xy) * vec4(0.075, 0.075, 0.075, 1.0));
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
    s = bytes(col * 1.0 * vec4(1.0, 1.0, 1.0, 0.53));
    d = over(s, vec4(0.0), d, vec4(255.0) - s.aaaa);

    // Scene over: (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA).
    s = bytes(texture2DRect(scene, rectCoords.zw));
    d = over(s, s.aaaa, d, vec4(255.0) - s.aaaa);

    // Flare: (GL_ZERO, GL_ONE_MINUS_SRC_ALPHA).
    s = bytes(texture2D(flare, screenCoords.zw) * vec4(1.0, 1.0, 1.0, flareAlpha));
    d = over(s, vec4(0.0), d, vec4(255.0) - s.aaaa);

    // Foreground: (GL_ZERO, GL_SRC_COLOR); the alpha factor is the source alpha.
    s = bytes(texture2D(foreground, screenCoords.zw));
    d = over(s, vec4(0.0), d, s);

    gl_FragColor = d / 255.0;
}
)";

namespace {

constexpr int kMinimumUnits = kCompositeForegroundUnit + 1;

const char* const kUniformNames[] = {
    "backgroundOffset", "noiseSize", "sceneSize", "shadowOffset", "xoff", "brightness", "flareAlpha",
};
enum Location { kBackgroundOffset, kNoiseSize, kSceneSize, kShadowOffset, kXoff, kBrightness, kFlareAlpha };

struct Slot {
    std::unique_ptr<CompositeProgram> program;
    bool tried = false;
};

Slot& slot()
{
    static Slot current;
    return current;
}

} // namespace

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
    program_.build("composite", kCompositeFragmentSource, kCompositeVertexSource);
    if (!program_.linked) {
        lrkMsg("CompositeProgram::build(): the one-pass compositor does not compile; the six compositing "
               "passes are drawn instead\n");
        program_.discard();
        return false;
    }
    program_.setUniform1i("background", kCompositeBackgroundUnit);
    program_.setUniform1i("noise", kCompositeNoiseUnit);
    program_.setUniform1i("scene", kCompositeSceneUnit);
    program_.setUniform1i("flare", kCompositeFlareUnit);
    program_.setUniform1i("foreground", kCompositeForegroundUnit);
    for (int i = 0; i < static_cast<int>(std::size(kUniformNames)); ++i)
        locations_[i] = program_.getUniformLocation(kUniformNames[i]);
    ShaderProgram::unbind();
    return true;
}

void CompositeProgram::bind(const CompositeUniforms& v)
{
    program_.bind();
    GlExtensions::glUniform2fv(locations_[kBackgroundOffset], 1, std::array<float, 2>{0.0f, v.backgroundScroll}.data());
    GlExtensions::glUniform2fv(locations_[kNoiseSize], 1, std::array<float, 2>{v.noiseWidth, v.noiseHeight}.data());
    GlExtensions::glUniform2fv(locations_[kSceneSize], 1, std::array<float, 2>{v.sceneWidth, v.sceneHeight}.data());
    GlExtensions::glUniform2fv(locations_[kShadowOffset], 1, std::array<float, 2>{v.shadowDx, v.shadowDy}.data());
    GlExtensions::glUniform1f(locations_[kXoff], v.blurOffset);
    GlExtensions::glUniform1f(locations_[kBrightness], v.backgroundBrightness);
    GlExtensions::glUniform1f(locations_[kFlareAlpha], v.flareAlpha);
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
    // The GL objects went (or go) with the context.
    slot() = Slot{};
}
