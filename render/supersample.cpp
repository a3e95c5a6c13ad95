// The supersampled frame and its reduction: see supersample.h.
#include "render/supersample.h"

#include "engine/lumarack.h"
#include "render/gl_extensions.h"
#include "render/screen_size.h"
#include "render/shader_program.h"

#include <GL/gl.h>
#include <GL/glext.h>

// The reduction: the N x N samples under the window pixel, each decoded
// from sRGB (the exact piecewise curve, not a 2.2 power), averaged, and the
// mean encoded again, then dithered. The loop has a constant bound as GLSL
// 1.20 wants.
const char* const kSupersampleReduceSource =
    "#version 120\n"
    "#extension GL_ARB_texture_rectangle : enable\n"
    "uniform sampler2DRect frame;\n"
    "uniform float factor;\n"
    "uniform float seconds;\n"
    "float hash(vec2 p) {\n"
    "    vec3 p3 = fract(vec3(p.xyx) * 0.1031);\n"
    "    p3 += dot(p3, p3.yzx + 33.33);\n"
    "    return fract((p3.x + p3.y) * p3.z);\n"
    "}\n"
    "vec3 toLinear(vec3 c) {\n"
    "    return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(vec3(0.04045), c));\n"
    "}\n"
    "vec3 toSrgb(vec3 c) {\n"
    "    return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), c));\n"
    "}\n"
    "void main() {\n"
    "    vec2 base = floor(gl_FragCoord.xy) * factor;\n"
    "    vec3 sum = vec3(0.0);\n"
    "    for (int j = 0; j < 4; ++j) {\n"
    "        for (int i = 0; i < 4; ++i) {\n"
    "            if (float(i) < factor && float(j) < factor)\n"
    "                sum += toLinear(texture2DRect(frame, base + vec2(float(i), float(j)) + 0.5).rgb);\n"
    "        }\n"
    "    }\n"
    "    vec3 c = toSrgb(clamp(sum / (factor * factor), 0.0, 1.0));\n"
    // A triangular dither of one level, as the scene programs' (prelude.glsl),
    // since the mean of N x N bytes falls between bytes again: seeded by the
    // pixel and the frame's music time, fading out at black and at white.
    "    vec2 seed = gl_FragCoord.xy + fract(seconds * vec2(0.6180339, 0.4142136)) * 512.0;\n"
    "    float n = hash(seed) + hash(seed + vec2(113.7, 71.3)) - 1.0;\n"
    "    c += clamp(min(c, 1.0 - c) * 255.0, 0.0, 1.0) * (n / 255.0);\n"
    "    gl_FragColor = vec4(c, 1.0);\n"
    "}\n";

namespace {

struct Target {
    GLuint framebuffer = 0;
    GLuint texture = 0;
    int width = 0; // the window's drawable size, not the target's
    int height = 0;
    int factor = 0;
    bool drawing = false;
};

Target target;
ShaderProgram reduction;

// The window's drawable size, from the engine's unscaled viewport, which is
// centred in it (the letterbox bars are equal on both sides).
void windowSize(int& width, int& height)
{
    lrkSetViewportScale(1);
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    width = viewport[0] * 2 + viewport[2];
    height = viewport[1] * 2 + viewport[3];
}

void deleteTarget()
{
    if (target.framebuffer != 0)
        GlExtensions::glDeleteFramebuffersEXT(1, &target.framebuffer);
    if (target.texture != 0)
        glDeleteTextures(1, &target.texture);
    target = Target{};
}

bool makeTarget(int width, int height, int factor)
{
    deleteTarget();
    glGenTextures(1, &target.texture);
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, target.texture);
    // Nearest: the reduction reads each sample at its texel's centre.
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_T, GL_CLAMP);
    glTexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, GL_RGBA8, width * factor, height * factor, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
    GlExtensions::glGenFramebuffersEXT(1, &target.framebuffer);
    GlExtensions::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, target.framebuffer);
    GlExtensions::glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_RECTANGLE_ARB,
                                            target.texture, 0);
    const GLenum status = GlExtensions::glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
    GlExtensions::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE_EXT) {
        lrkMsg("supersample: the %dx%d target is not complete (status 0x%x); frames are drawn at the window's size\n",
               width * factor, height * factor, static_cast<unsigned>(status));
        deleteTarget();
        return false;
    }
    target.width = width;
    target.height = height;
    target.factor = factor;
    return true;
}

bool reductionReady()
{
    if (!reduction.built) {
        reduction.build("supersample-reduce", kSupersampleReduceSource, nullptr);
        // The build leaves it current; the frame's first passes must not meet it.
        ShaderProgram::unbind();
    }
    return reduction.linked;
}

} // namespace

void beginSupersampledFrame()
{
    const int factor = supersampleFactor();
    if (factor <= 1)
        return;
    int width = 0;
    int height = 0;
    windowSize(width, height);
    if ((target.framebuffer == 0 || width != target.width || height != target.height || factor != target.factor) &&
        !makeTarget(width, height, factor))
        return;
    if (!reductionReady())
        return;
    GlExtensions::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, target.framebuffer);
    lrkSetViewportScale(factor);
    target.drawing = true;
}

void endSupersampledFrame()
{
    if (!target.drawing)
        return;
    target.drawing = false;
    const int factor = supersampleFactor();
    GlExtensions::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    lrkSetViewportScale(1);
    // The whole window, bars included: the target holds them black.
    glViewport(0, 0, target.width, target.height);
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    GlExtensions::glActiveTextureARB(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, target.texture);
    reduction.bind();
    reduction.setUniform1i("frame", 0);
    reduction.setUniform1f("factor", static_cast<float>(factor));
    reduction.setUniform1f("seconds", static_cast<float>(lrkGetModulePosition() / 1000.0));
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glBegin(GL_QUADS);
    glVertex2f(-1.0f, -1.0f);
    glVertex2f(1.0f, -1.0f);
    glVertex2f(1.0f, 1.0f);
    glVertex2f(-1.0f, 1.0f);
    glEnd();
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    ShaderProgram::unbind();
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
    lrkResetViewport();
}

void releaseSupersample()
{
    deleteTarget();
}

unsigned int frameFramebuffer()
{
    return target.drawing ? target.framebuffer : 0;
}
