// The show's title, credits and end card, drawn by the scene programs as
// signed-distance text, on Mesa (run under Xvfb): each program is drawn as
// data.pak holds it and again with its text calls taken out (defined away
// in front of the program's own part), at the same moment of the show. Where
// a card should show, the pixels of its part of the frame differ; before and
// after it, and in states that carry no card, the two pictures are the same.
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
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kW = 320;
constexpr int kH = 180;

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
    PFNGLDELETEPROGRAMPROC deleteProgram = nullptr;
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
class ShowCards : public ::testing::Test {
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
        lookUp(gl.deleteProgram, "glDeleteProgram");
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

    static Built build(const std::string& source)
    {
        Built b;
        if (source.empty())
            return b;
        const char* text = source.c_str();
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

Gl ShowCards::gl;
bool ShowCards::ready = false;

// The packed program, or the same with the three card calls defined away:
// the definitions go in front of the program's own part (source string 2),
// after the functions themselves, so only the calls vanish.
std::string programText(const char* file, bool withCards)
{
    const char* text = lrkGetText(file);
    if (!text)
        return {};
    std::string source = text;
    if (withCards)
        return source;
    const std::string own = "#line 1 2\n";
    const std::size_t at = source.rfind(own);
    if (at == std::string::npos)
        return {};
    source.insert(at, "#define drawTitle(c, a, u, t)\n"
                      "#define drawCredits(c, a, u, t, l)\n"
                      "#define drawEndCard(c, a, u, t)\n");
    return source;
}

struct Box { // part of the frame, as fractions of its width and height from the bottom left
    double x0, y0, x1, y1;
};

struct Case {
    const char* what;
    const char* file;
    int state;
    int ms;
    bool card; // the card shows at this moment
    Box box;   // where it shows
};

// The title and its subtitle in the middle; the credits and greetings in the
// lower half; the end card's two lines above and below the flower.
const Box kTitleBox{0.25, 0.35, 0.75, 0.7};
const Box kCreditsBox{0.05, 0.03, 0.95, 0.45};
const Box kEndBox{0.25, 0.03, 0.75, 0.97};
const int kFinaleStart = demo::kSceneCues[38].start;
const int kFinaleEnd = demo::kSceneCues[39].start;
const int kLastStart = demo::kSceneCues[46].start;

const Case kCases[] = {
    {"title, before it comes in", "raymarch.glsl", 0, 500, false, kTitleBox},
    {"title, shown", "raymarch.glsl", 0, 4000, true, kTitleBox},
    {"title, gone before the beat", "raymarch.glsl", 0, 11000, false, kTitleBox},
    {"credits, not at the finale's start", "raymarch.glsl", 38, kFinaleStart + 200, false, kCreditsBox},
    {"credits, first page", "raymarch.glsl", 38, kFinaleStart + 2000, true, kCreditsBox},
    {"greetings, first page", "raymarch.glsl", 38, kFinaleStart + 7300, true, kCreditsBox},
    {"greetings, second page", "raymarch.glsl", 38, kFinaleStart + 9300, true, kCreditsBox},
    {"credits, gone by the next cut", "raymarch.glsl", 38, kFinaleEnd - 40, false, kCreditsBox},
    {"credits, not in another state of the program", "raymarch.glsl", 3, 33000, false, kCreditsBox},
    {"end card, on the closing image", "raymarch8.glsl", 46, kLastStart + 600, true, kEndBox},
    {"end card, on the last frame", "raymarch8.glsl", 46, demo::kShowEndMs - 17, true, kEndBox},
    {"end card, not in the flower's earlier state", "raymarch8.glsl", 28, 112000, false, kEndBox},
};

TEST_F(ShowCards, AreDrawnWhenTheyShouldShowAndNotOtherwise)
{
    ASSERT_TRUE(ready) << "no GL target";
    for (const Case& c : kCases) {
        const Built with = build(programText(c.file, true));
        const Built without = build(programText(c.file, false));
        ASSERT_EQ(with.linked, GL_TRUE) << c.file << with.compileLog;
        ASSERT_EQ(without.linked, GL_TRUE) << c.file << without.compileLog;
        const std::vector<unsigned char> a = draw(with.program, c.state, c.ms);
        const std::vector<unsigned char> b = draw(without.program, c.state, c.ms);
        int inBox = 0, changedInBox = 0, largestOutside = 0, largest = 0;
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                const std::size_t i = (static_cast<std::size_t>(y) * kW + x) * 4;
                int d = 0;
                for (int k = 0; k < 3; ++k)
                    d = std::max(d, std::abs(a[i + k] - b[i + k]));
                largest = std::max(largest, d);
                const double fx = (x + 0.5) / kW, fy = (y + 0.5) / kH;
                const bool inside = fx >= c.box.x0 && fx <= c.box.x1 && fy >= c.box.y0 && fy <= c.box.y1;
                if (inside) {
                    ++inBox;
                    if (d >= 48)
                        ++changedInBox;
                } else {
                    largestOutside = std::max(largestOutside, d);
                }
            }
        }
        if (c.card) {
            // Letters cover a fair part of their box, and the text stays in it
            // (the dark halo round the strokes reaches a little way out).
            EXPECT_GT(changedInBox, inBox * 0.02) << c.what << ": " << changedInBox << " of " << inBox;
            EXPECT_LT(largestOutside, 48) << c.what << ": the text reaches outside its box";
        } else {
            // Nothing drawn: the same picture, to the rounding of the compiler.
            EXPECT_LE(largest, 2) << c.what;
        }
        gl.deleteProgram(with.program);
        gl.deleteProgram(without.program);
    }
}

} // namespace
