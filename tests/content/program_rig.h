// program_rig.h: the GL rig the content tests draw the packed scene programs
// with, on Mesa under Xvfb. It starts the engine in driven mode on the
// build's data.pak, binds one off-screen RGBA8 target of the test's size,
// builds a fragment program the way the effect does, draws it over the whole
// target with the uniforms the effect would set for a frame, and reads the
// picture back. The fixtures of programs_test, beat_light_test,
// show_cards_test and show_moments_test derive from ProgramRig and open it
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

    // The uniforms of one frame, as the effect sets them.
    struct Frame {
        int state = 0;
        int ms = 0;
        float beat = 0.0f;  // beat phase: 1 on the beat, falling
        float count = 0.0f; // beats counted (0 in the intro)
        float level = 1.0f; // the meter's level
    };

    // The frame as the song's beat grid has it at ms, with a middling level:
    // no beat and no count in the intro (up to 14 s).
    static Frame onTheGrid(int state, int ms);

    // Draws the program with the frame's uniforms, with no detail texture and
    // the tint of a scene, over black, and reads back RGBA (bottom row first).
    static std::vector<unsigned char> draw(GLuint program, const Frame& f);
    // The same for the frame on the beat grid at state and ms.
    static std::vector<unsigned char> draw(GLuint program, int state, int ms);

private:
    static int width_, height_;
};
