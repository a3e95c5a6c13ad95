// The beat's light in the scene programs, on Mesa (run under Xvfb): each
// program is drawn twice at the same moment of the show, once at the top of
// the beat's swell and once at the end of the beat, and the two pictures are
// compared the way the flash check compares frames: the mean relative
// luminance (linear sRGB) of each cell of a 24 x 24 grid. A quarter of the
// cells changing by a tenth or more is a whole-screen transition, and the
// beat comes about twice a second, so every program must stay under that.
#include "demo/cue_tables.h"
#include "engine/archive.h"
#include "engine/driven.h"
#include "engine/lumarack.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int kW = 192;
constexpr int kH = 108;
constexpr int kCells = 24;

struct Gl {
    PFNGLCREATESHADERPROC createShader = nullptr;
    PFNGLSHADERSOURCEPROC shaderSource = nullptr;
    PFNGLCOMPILESHADERPROC compileShader = nullptr;
    PFNGLCREATEPROGRAMPROC createProgram = nullptr;
    PFNGLATTACHSHADERPROC attachShader = nullptr;
    PFNGLLINKPROGRAMPROC linkProgram = nullptr;
    PFNGLGETPROGRAMIVPROC programiv = nullptr;
    PFNGLUSEPROGRAMPROC useProgram = nullptr;
    PFNGLGETUNIFORMLOCATIONPROC uniformLocation = nullptr;
    PFNGLUNIFORM1FPROC uniform1f = nullptr;
    PFNGLUNIFORM1IPROC uniform1i = nullptr;
    PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
    PFNGLFRAMEBUFFERTEXTURE2DPROC framebufferTexture2D = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus = nullptr;
};

template <typename T>
void lookUp(T& fn, const char* name)
{
    fn = reinterpret_cast<T>(platform::getGlProcAddress(name));
}

double linear(unsigned char c)
{
    const double v = c / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

class BeatLight : public ::testing::Test {
protected:
    static Gl gl;
    static bool ready;

    static void SetUpTestSuite()
    {
        lumarack::enableDrivenMode();
        lumarack::setArchiveOverride(M3917_DATA_PAK);
        if (!lrkInitEx(64, 64, 32, false, false, false, false, 0, 0, "data.pak", 60))
            return;
        lookUp(gl.createShader, "glCreateShader");
        lookUp(gl.shaderSource, "glShaderSource");
        lookUp(gl.compileShader, "glCompileShader");
        lookUp(gl.createProgram, "glCreateProgram");
        lookUp(gl.attachShader, "glAttachShader");
        lookUp(gl.linkProgram, "glLinkProgram");
        lookUp(gl.programiv, "glGetProgramiv");
        lookUp(gl.useProgram, "glUseProgram");
        lookUp(gl.uniformLocation, "glGetUniformLocation");
        lookUp(gl.uniform1f, "glUniform1f");
        lookUp(gl.uniform1i, "glUniform1i");
        lookUp(gl.genFramebuffers, "glGenFramebuffers");
        lookUp(gl.bindFramebuffer, "glBindFramebuffer");
        lookUp(gl.framebufferTexture2D, "glFramebufferTexture2D");
        lookUp(gl.checkFramebufferStatus, "glCheckFramebufferStatus");
        GLuint target = 0, fbo = 0;
        glGenTextures(1, &target);
        glBindTexture(GL_TEXTURE_2D, target);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kW, kH, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        gl.genFramebuffers(1, &fbo);
        gl.bindFramebuffer(GL_FRAMEBUFFER, fbo);
        gl.framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
        glBindTexture(GL_TEXTURE_2D, 0);
        ready = gl.checkFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glViewport(0, 0, kW, kH);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
    }

    static GLuint build(const char* file)
    {
        const char* text = lrkGetText(file);
        if (!text)
            return 0;
        const GLuint shader = gl.createShader(GL_FRAGMENT_SHADER);
        gl.shaderSource(shader, 1, &text, nullptr);
        gl.compileShader(shader);
        const GLuint program = gl.createProgram();
        gl.attachShader(program, shader);
        gl.linkProgram(program);
        GLint linked = 0;
        gl.programiv(program, GL_LINK_STATUS, &linked);
        return linked == GL_TRUE ? program : 0;
    }

    // Draws the program at state o and music time ms as the effect would (a
    // loud level, no detail texture), but with the beat count and phase
    // given, and returns each cell's mean relative luminance of the picture
    // over black.
    static std::vector<double> cellLuminance(GLuint program, int o, int ms, float count, float phase)
    {
        gl.useProgram(program);
        const float level = 1.0f;
        const float s = count + 19.0f;
        auto set = [&](const char* name, float v) { gl.uniform1f(gl.uniformLocation(program, name), v); };
        set("scrw", kW);
        set("scrh", kH);
        gl.uniform1i(gl.uniformLocation(program, "e"), 0);
        set("state", o % 4 == 0 ? 0.2f : 1.0f);
        set("curstate", static_cast<float>(o));
        set("beat", phase);
        set("alkuanalyzeri", 0.0f);
        set("analyzer", level);
        set("beatcount", count);
        set("oksennus", o % 4 == 3 ? 1.0f : 0.0f);
        set("time", ms * 0.001f + s + o + s + 0.2f * level);
        set("timenotick", ms * 0.001f);
        glBindTexture(GL_TEXTURE_2D, 0);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glColor3ub(200, 100, 208);
        glBegin(GL_QUADS);
        glVertex2f(-1, -1);
        glVertex2f(1, -1);
        glVertex2f(1, 1);
        glVertex2f(-1, 1);
        glEnd();
        std::vector<unsigned char> px(static_cast<std::size_t>(kW) * kH * 4);
        glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        gl.useProgram(0);

        std::vector<double> cells(kCells * kCells, 0.0);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const unsigned char* p = &px[(static_cast<std::size_t>(y) * kW + x) * 4];
                const double alpha = p[3] / 255.0;
                const double l = alpha * (0.2126 * linear(p[0]) + 0.7152 * linear(p[1]) + 0.0722 * linear(p[2]));
                cells[(y * kCells / kH) * kCells + x * kCells / kW] += l;
            }
        const double perCell = static_cast<double>(kW / kCells) * (kH / kCells);
        for (double& c : cells)
            c /= perCell;
        return cells;
    }
};

Gl BeatLight::gl;
bool BeatLight::ready = false;

struct Case {
    const char* file;
    int state, ms; // a state that shows the program, and a time in it
};

// Each program at one of its own states (the shader-id table of the effect).
const Case kCases[] = {
    {"raymarch.glsl", 3, 40000},   {"raymarch2.glsl", 13, 52000},  {"raymarch3.glsl", 7, 43500},
    {"raymarch4.glsl", 14, 58000}, {"raymarch5.glsl", 27, 95000},  {"raymarch6.glsl", 21, 70000},
    {"raymarch7.glsl", 25, 85000}, {"raymarch8.glsl", 28, 112000},
};

// The beat's whole-picture swell stays under a flash: fewer than a quarter of
// the cells brighten by a tenth in relative luminance between the end of a
// beat and the top of the next one's swell, and the picture still moves with
// the beat somewhere.
TEST_F(BeatLight, SwellOnTheBeatStaysUnderAWholeScreenFlash)
{
    ASSERT_TRUE(ready) << "no GL target";
    for (const Case& c : kCases) {
        const GLuint program = build(c.file);
        ASSERT_NE(program, 0u) << c.file << " did not build";
        // The beat struck is the bar's first (some programs light harder on
        // it): the count a multiple of four. Phase 1 is the beat itself; the
        // swell is at its top about a tenth of a beat later. Before it, the
        // very end of the bar's last beat.
        const double beats = c.ms / (60000.0 / demo::kBeatsPerMinute);
        const float downbeat = 4.0f * static_cast<float>(std::floor(beats / 4.0));
        double largest = 0.0;
        int flashing = 0;
        const std::vector<double> before = cellLuminance(program, c.state, c.ms, downbeat - 1.0f, 0.02f);
        for (float phase : {1.0f, 0.95f, 0.9f, 0.85f}) {
            const std::vector<double> on = cellLuminance(program, c.state, c.ms, downbeat, phase);
            int changed = 0;
            for (std::size_t i = 0; i < on.size(); ++i) {
                largest = std::max(largest, std::abs(on[i] - before[i]));
                if (std::abs(on[i] - before[i]) >= 0.1)
                    ++changed;
            }
            flashing = std::max(flashing, changed);
        }
        EXPECT_LT(flashing, kCells * kCells / 4)
            << c.file << ": " << flashing << " of " << kCells * kCells << " cells change by 0.1 or more on the beat";
        EXPECT_GT(largest, 0.002) << c.file << " no longer moves with the beat at all";
    }
}

} // namespace
