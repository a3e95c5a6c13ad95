// The scene programs as the show loads them from data.pak, on Mesa
// (run under Xvfb): each compiles and links with an empty info log, keeps all
// twelve uniforms the effect sets (a dropped one would log an error on every
// frame), draws something with both solid and see-through parts in its
// alpha, and looks different in two of the states that show it.
#include "content/scene_programs.h"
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
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int kW = 160;
constexpr int kH = 90;

struct Gl {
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

// One engine window and one off-screen target for the whole test program.
class ScenePrograms : public ::testing::Test {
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
        lookUp(gl.shaderiv, "glGetShaderiv");
        lookUp(gl.shaderInfoLog, "glGetShaderInfoLog");
        lookUp(gl.createProgram, "glCreateProgram");
        lookUp(gl.attachShader, "glAttachShader");
        lookUp(gl.linkProgram, "glLinkProgram");
        lookUp(gl.programiv, "glGetProgramiv");
        lookUp(gl.programInfoLog, "glGetProgramInfoLog");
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

    struct Built {
        GLuint program = 0;
        std::string compileLog, linkLog;
        GLint compiled = 0, linked = 0;
    };

    static Built build(const char* file)
    {
        Built b;
        const char* text = lrkGetText(file);
        if (!text)
            return b;
        const GLuint shader = gl.createShader(GL_FRAGMENT_SHADER);
        gl.shaderSource(shader, 1, &text, nullptr);
        gl.compileShader(shader);
        gl.shaderiv(shader, GL_COMPILE_STATUS, &b.compiled);
        char log[4096];
        GLsizei n = 0;
        gl.shaderInfoLog(shader, sizeof log, &n, log);
        b.compileLog.assign(log, static_cast<std::size_t>(n));
        b.program = gl.createProgram();
        gl.attachShader(b.program, shader);
        gl.linkProgram(b.program);
        gl.programiv(b.program, GL_LINK_STATUS, &b.linked);
        n = 0;
        gl.programInfoLog(b.program, sizeof log, &n, log);
        b.linkLog.assign(log, static_cast<std::size_t>(n));
        return b;
    }

    // Draws the program as the effect would at state o and music time ms
    // (beat phase from the song's beat grid, a middling level), with no detail
    // texture, and reads back RGBA.
    static std::vector<unsigned char> draw(GLuint program, int o, int ms)
    {
        gl.useProgram(program);
        const double beats = ms / (60000.0 / demo::kBeatsPerMinute);
        const float phase = static_cast<float>(1.0 - (beats - std::floor(beats)));
        const float level = 1.0f;
        const bool beatOn = ms > 14000;
        const float count = ms < 14000 ? 0.0f : static_cast<float>(std::floor(beats));
        const float s = count + 19.0f;
        auto set = [&](const char* name, float v) { gl.uniform1f(gl.uniformLocation(program, name), v); };
        set("scrw", kW);
        set("scrh", kH);
        gl.uniform1i(gl.uniformLocation(program, "e"), 0);
        set("state", o % 4 == 0 ? 0.2f : 1.0f);
        set("curstate", static_cast<float>(o));
        set("beat", beatOn ? phase : 0.0f);
        set("alkuanalyzeri", beatOn ? 0.0f : level);
        set("analyzer", level);
        set("beatcount", count);
        set("oksennus", o % 4 == 3 ? 1.0f : 0.0f);
        set("time", (beatOn ? ms * 0.001f + s : 0.0f) + o + s + 0.2f * level);
        set("timenotick", ms * 0.001f);
        glBindTexture(GL_TEXTURE_2D, 0);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glColor3ub(200, 100, 208);
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0);
        glVertex2f(-1, -1);
        glTexCoord2f(1, 0);
        glVertex2f(1, -1);
        glTexCoord2f(1, 1);
        glVertex2f(1, 1);
        glTexCoord2f(0, 1);
        glVertex2f(-1, 1);
        glEnd();
        std::vector<unsigned char> px(static_cast<std::size_t>(kW) * kH * 4);
        glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        gl.useProgram(0);
        return px;
    }
};

Gl ScenePrograms::gl;
bool ScenePrograms::ready = false;

struct Case {
    const char* file;
    int stateA, msA; // two states that show this program, and times in them
    int stateB, msB;
};

// Each program at two of its own states (the shader-id table of the effect).
const Case kCases[] = {
    {"raymarch.glsl", 0, 20000, 3, 33000},     {"raymarch2.glsl", 13, 52000, 35, 122000},
    {"raymarch3.glsl", 7, 43500, 26, 91500},   {"raymarch4.glsl", 14, 58000, 33, 120250},
    {"raymarch5.glsl", 27, 95000, 41, 135950}, {"raymarch6.glsl", 21, 70000, 29, 119200},
    {"raymarch7.glsl", 25, 85000, 31, 119550}, {"raymarch8.glsl", 28, 112000, 46, 136700},
};

// A program added to content/scene_programs.h needs its row above.
TEST(SceneProgramList, EveryListedProgramHasItsCase)
{
    for (const content::SceneProgram& program : content::kScenePrograms) {
        const auto found = std::find_if(std::begin(kCases), std::end(kCases),
                                        [&](const Case& c) { return std::string(c.file) == program.file; });
        EXPECT_NE(found, std::end(kCases)) << program.file << " has no row in kCases";
    }
}

TEST_F(ScenePrograms, CompileAndLinkCleanlyAndKeepAllTwelveUniforms)
{
    ASSERT_TRUE(ready) << "no GL target";
    static const char* const uniforms[12] = {"scrw", "scrh",          "e",        "state",     "curstate",
                                             "beat", "alkuanalyzeri", "analyzer", "beatcount", "oksennus",
                                             "time", "timenotick"};
    for (const Case& c : kCases) {
        const Built b = build(c.file);
        ASSERT_NE(b.program, 0u) << c.file << " is not in data.pak";
        EXPECT_EQ(b.compiled, GL_TRUE) << c.file;
        EXPECT_EQ(b.linked, GL_TRUE) << c.file;
        EXPECT_EQ(b.compileLog, "") << c.file;
        EXPECT_EQ(b.linkLog, "") << c.file;
        for (const char* u : uniforms)
            EXPECT_GE(gl.uniformLocation(b.program, u), 0) << c.file << ": " << u;
    }
}

TEST_F(ScenePrograms, DrawSolidAndSeeThroughPartsAndDifferPerState)
{
    ASSERT_TRUE(ready) << "no GL target";
    for (const Case& c : kCases) {
        const Built b = build(c.file);
        ASSERT_NE(b.program, 0u) << c.file;
        const std::vector<unsigned char> a = draw(b.program, c.stateA, c.msA);
        const std::vector<unsigned char> other = draw(b.program, c.stateB, c.msB);
        int solid = 0, clear = 0;
        double brightness = 0.0, difference = 0.0;
        for (std::size_t i = 0; i < a.size(); i += 4) {
            if (a[i + 3] > 230)
                ++solid;
            if (a[i + 3] < 128)
                ++clear;
            brightness += (a[i] + a[i + 1] + a[i + 2]) / (3.0 * 255.0);
            for (int k = 0; k < 3; ++k)
                difference += std::abs(a[i + k] - other[i + k]) / 255.0;
        }
        const double pixels = kW * kH;
        // Something is drawn, and the background gets its turn somewhere.
        EXPECT_GT(solid, pixels * 0.05) << c.file << " state " << c.stateA;
        EXPECT_GT(clear, pixels * 0.01) << c.file << " state " << c.stateA;
        EXPECT_GT(brightness / pixels, 0.02) << c.file << " is black";
        EXPECT_GT(difference / (pixels * 3.0), 0.03)
            << c.file << ": states " << c.stateA << " and " << c.stateB << " look the same";
    }
}

} // namespace
