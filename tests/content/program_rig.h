// program_rig.h: the GL rig the content tests draw the packed scene programs
// with, on Mesa under Xvfb. It starts the engine in driven mode on the
// build's data.pak, binds one off-screen RGBA8 target of the test's size,
// builds a fragment program the way the effect does, draws it over the whole
// target with the uniforms the effect would set for a frame, and reads the
// picture back. The fixtures of the scene-program tests (programs_test,
// beat_light_test, show_cards_test, show_moments_test, crystal_picture_test,
// floor_mirror_test, staged_scenes_test) derive from ProgramRig and open it
// once, in their SetUpTestSuite.
#pragma once

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <string>
#include <vector>

// The GL 2 entry points the rig and the tests call, looked up once.
struct ProgramGl {
    PFNGLCREATESHADERPROC createShader = nullptr;
    PFNGLSHADERSOURCEPROC shaderSource = nullptr;
    PFNGLCOMPILESHADERPROC compileShader = nullptr;
    PFNGLGETSHADERIVPROC shaderiv = nullptr;
    PFNGLGETSHADERINFOLOGPROC shaderInfoLog = nullptr;
    PFNGLCREATEPROGRAMPROC createProgram = nullptr;
    PFNGLATTACHSHADERPROC attachShader = nullptr;
    PFNGLLINKPROGRAMPROC linkProgram = nullptr;
    PFNGLGETPROGRAMIVPROC programiv = nullptr;
    PFNGLGETPROGRAMINFOLOGPROC programInfoLog = nullptr;
    PFNGLUSEPROGRAMPROC useProgram = nullptr;
    PFNGLDELETEPROGRAMPROC deleteProgram = nullptr;
    PFNGLGETUNIFORMLOCATIONPROC uniformLocation = nullptr;
    PFNGLUNIFORM1FPROC uniform1f = nullptr;
    PFNGLUNIFORM1IPROC uniform1i = nullptr;
    PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
    PFNGLFRAMEBUFFERTEXTURE2DPROC framebufferTexture2D = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus = nullptr;
};

// One engine window and one off-screen target for the whole test program.
class ProgramRig : public ::testing::Test {
public:
    static ProgramGl gl;
    static bool ready; // the engine is up and the target is complete

    // Starts the engine and binds a width x height target with a plain
    // full-target view (no depth test, no blending). Leaves `ready` false
    // when the engine or the target cannot be had.
    static void open(int width, int height);

    struct Built {
        GLuint program = 0;
        std::string compileLog, linkLog;
        GLint compiled = 0, linked = 0;
    };

    // A program of one fragment shader with this source; nothing (program 0)
    // for an empty source.
    static Built build(const std::string& source);
    // The program data.pak holds under this name; nothing when it is missing.
    static Built buildFile(const char* file);
    // The linked program of that name in data.pak; 0 when it is missing or
    // does not link.
    static GLuint programOf(const char* file);

    // The uniforms of one frame, as the effect sets them.
    struct Frame {
        int state = 0;
        double ms = 0.0;    // fractional for the frames in between at 60 fps
        float beat = 0.0f;  // beat phase: 1 on the beat, falling
        float count = 0.0f; // beats counted (0 in the intro)
        float level = 1.0f; // the meter's level
        // The colour the quad is drawn in, which the programs take as the
        // scene's tint.
        unsigned char red = 200, green = 100, blue = 208;
    };

    // The frame as the song's beat grid has it at ms, with a middling level:
    // no beat and no count in the intro (up to 14 s).
    static Frame onTheGrid(int state, double ms);

    // Draws the program with the frame's uniforms, with no detail texture and
    // the frame's tint, over black, and reads back RGBA (bottom row first).
    static std::vector<unsigned char> draw(GLuint program, const Frame& f);
    // The same for a smaller picture, width x height in the target's
    // bottom-left corner (at most the size the rig was opened with).
    static std::vector<unsigned char> draw(GLuint program, const Frame& f, int width, int height);
    // The same for the frame on the beat grid at state and ms.
    static std::vector<unsigned char> draw(GLuint program, int state, int ms);

private:
    static int width_, height_;
};
