// The blobs' mirror floor on Mesa (run under Xvfb), the program drawn as
// data.pak holds it with the uniforms the effect would set: the bodies rest
// on the polished floor, so their mirror images meet them. A reflection that
// stands apart from its body, a bright image with a dark band of floor
// between it and the body above, reads as a disc painted on the floor rather
// than as the body's reflection.
//
// Measured per column of the frame: the bright runs (rows well above the
// floor's level) from the top down; a column crosses a body when it has one,
// and shows a detached image when a second bright run follows the first
// after a dark gap of more than 6 % of the frame's height.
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
#include <vector>

namespace {

constexpr int kW = 320;
constexpr int kH = 180;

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

// One engine window and one off-screen target for the whole test program.
class FloorMirror : public ::testing::Test {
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

    // Draws the program as the effect would at state o and music time ms (beat
    // phase from the song's beat grid, a middling level), with no detail
    // texture, and reads back the Rec. 601 luma of each pixel, rows bottom up.
    static std::vector<float> luma(GLuint program, int o, int ms)
    {
        gl.useProgram(program);
        const double beats = ms / (60000.0 / demo::kBeatsPerMinute);
        const float phase = static_cast<float>(1.0 - (beats - std::floor(beats)));
        const float level = 1.0f;
        const float count = static_cast<float>(std::floor(beats));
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
        std::vector<float> y(static_cast<std::size_t>(kW) * kH);
        for (std::size_t i = 0; i < y.size(); ++i)
            y[i] = 0.299f * px[4 * i] + 0.587f * px[4 * i + 1] + 0.114f * px[4 * i + 2];
        return y;
    }
};

Gl FloorMirror::gl;
bool FloorMirror::ready = false;

struct Images {
    int crossing = 0; // columns with a bright run (a body or its image)
    int detached = 0; // of them, columns whose second run is cut off by a dark gap
};

// Bright is over 40 % of the level the brightest 1 % of the frame reach; a
// run counts from 2 % of the frame's height.
Images imagesOf(const std::vector<float>& y)
{
    std::vector<float> sorted(y);
    std::sort(sorted.begin(), sorted.end());
    const float bright = 0.4f * sorted[sorted.size() * 99 / 100];
    const int shortest = static_cast<int>(std::ceil(0.02 * kH));
    const int widestGap = static_cast<int>(0.06 * kH);
    Images images;
    for (int x = 0; x < kW; ++x) {
        std::vector<std::pair<int, int>> runs; // [first, end) rows from the top
        int row = 0;
        while (row < kH) {
            auto lit = [&](int r) { return y[static_cast<std::size_t>(kH - 1 - r) * kW + x] > bright; };
            if (!lit(row)) {
                ++row;
                continue;
            }
            const int first = row;
            while (row < kH && lit(row))
                ++row;
            if (row - first >= shortest)
                runs.emplace_back(first, row);
        }
        if (runs.empty())
            continue;
        ++images.crossing;
        if (runs.size() >= 2 && runs[1].first - runs[0].second > widestGap)
            ++images.detached;
    }
    return images;
}

struct Moment {
    int state, ms;
};

// Two skins of the blobs (molten glass, luminous slime), each at two
// moments where the camera looks down on bodies low over the floor. (The
// chrome's undersides mirror the dark floor, so there a dark band between a
// body and its image is the body's own.)
const Moment kMoments[] = {{32, 120081}, {32, 121000}, {41, 135300}, {41, 136500}};

TEST_F(FloorMirror, TheBlobsMeetTheirImagesInTheFloor)
{
    ASSERT_TRUE(ready) << "no GL target";
    const GLuint program = build("raymarch5.glsl");
    ASSERT_NE(program, 0u) << "raymarch5.glsl does not build";
    for (const Moment& m : kMoments) {
        const Images images = imagesOf(luma(program, m.state, m.ms));
        // Something bright is in the frame, or the figure below says nothing.
        ASSERT_GT(images.crossing, kW / 10) << "state " << m.state << " at " << m.ms << " ms";
        EXPECT_LT(images.detached, images.crossing * 0.2)
            << "state " << m.state << " at " << m.ms << " ms: " << images.detached << " of " << images.crossing
            << " columns show an image cut off from its body";
    }
}

} // namespace
