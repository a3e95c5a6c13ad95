// render_targets.h: RenderTargets, the off-screen targets the scene is drawn
// into, and the grain textures laid over the picture.
//
// One object, renderTargets, with static storage: all names 0 and not
// initialised until the host calls init() once at start-up (GL context current,
// after the GL start-up, startGl in gl_startup.h, which filled GlExtensions,
// and before ShaderManager::create). init() returns only when the targets are
// made; a window framebuffer the driver cannot use shows a box and ends the
// process. release() at shutdown deletes the framebuffers and renderbuffers;
// the textures stay until the context goes (the engine shuts down right after).
//
// Sizes come from screen_size.h (W x H pixels), read at every call: the full
// target is W x H, the half-size one W/2 x H/2 (both always made; the effect
// picks one per frame), each with a 24-bit depth renderbuffer. All textures are
// GL_TEXTURE_RECTANGLE_ARB, addressed in texels, linear filtering, GL_CLAMP,
// except the blank detail image (see blankDetailTexture). The object owns
// every GL name it holds; the effect reads the texture names.
#pragma once

#include <GL/gl.h>

inline constexpr int kNoiseTextureCount = 25;

class RenderTargets {
public:
    void init();

    // Draw into the full-size (half-size) target with `texture` as its colour
    // buffer; the viewport becomes the target's size. The attachments are made
    // anew on every call.
    void bindScreenFBO(GLuint texture);
    void bindSmallScreenFBO(GLuint texture);
    // Back to the window's framebuffer (the supersampled frame's target while
    // one is drawn, render/supersample.h) and the engine's viewport.
    void bindWindowFramebuffer();

    // Logs an incomplete status of the bound framebuffer with `label` and goes
    // on; an unsupported one shows a box and ends the process.
    void checkFramebufferStatus(const char* label);

    // One empty RGBA rectangle texture, left bound to the rectangle target of
    // the active texture unit.
    void createRectTexture(GLuint& name, int width, int height);

    // Nothing unless init() ran.
    void release();

    // False: init() leaves the noise textures' texels zero instead of
    // drawing noise into them (the shader-cache helpers, which never show a
    // frame, need the textures but not the grain).
    bool fillNoise = true;

    bool initialised = false;
    GLuint screenFramebuffer = 0;
    GLuint smallScreenFramebuffer = 0;
    GLuint screenDepthBuffer = 0;                  // W x H, GL_DEPTH_COMPONENT24
    GLuint smallScreenDepthBuffer = 0;             // W/2 x H/2
    GLuint screenTexture = 0;                      // W x H, RGBA
    GLuint smallScreenTexture = 0;                 // W/2 x H/2, RGBA
    GLuint noiseTextures[kNoiseTextureCount] = {}; // 0.75 W x 0.75 H, RGB grey noise
    // What the scene pass binds on unit 0 in the states without a detail
    // image: a GL_TEXTURE_2D of the images' own kind (RGBA8, a power of two
    // on each side, its mipmap chain, repeating, trilinear) that samples as
    // no texture does, (0, 0, 0, 1) everywhere. llvmpipe compiles a program
    // anew for each kind of texture bound; with nothing bound it would
    // compile every program drawn both ways, about a second each on a cold
    // start, where with this it compiles each once.
    GLuint blankDetailTexture = 0;

private:
    void createTargets();
    void createNoiseTextures();
    void createBlankDetailTexture();
};

extern RenderTargets renderTargets;

// "GL_FRAMEBUFFER_COMPLETE_EXT" and so on; "unknown status" for others.
const char* framebufferStatusName(GLenum status);
