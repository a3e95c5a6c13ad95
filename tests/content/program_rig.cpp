// program_rig.cpp: see program_rig.h.
#include "program_rig.h"

#include "demo/cue_tables.h"
#include "engine/archive.h"
#include "engine/driven.h"
#include "engine/lumarack.h"
#include "platform/platform.h"

#include <cmath>
#include <cstddef>

// Runs fragment programs on one off-screen target and returns the pixels they draw. The test
// fixtures share the static state here, so open must succeed before anything else is called: it
// fills the table of GL entry points and leaves its framebuffer bound, and every later draw and
// read-back goes to that framebuffer. Source text becomes a program through compileAndLink, and a
// program plus a Frame becomes an RGBA picture through draw.
ProgramGl ProgramRig::gl;
bool ProgramRig::ready = false;
int ProgramRig::width_ = 0;
int ProgramRig::height_ = 0;

namespace {

template <typename T>
void lookUp(T& fn, const char* name)
{
    fn = reinterpret_cast<T>(platform::getGlProcAddress(name));
}

// A failed compile does not stop it: the link still runs, so the caller gets both logs. The
// program is then non-zero although linked is 0, so callers have to test linked.
ProgramRig::Built compileAndLink(const ProgramGl& gl, const char* text)
{
    ProgramRig::Built b;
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
    // Reset so that the length of the compile log cannot carry over into the link log.
    n = 0;
    gl.programInfoLog(b.program, sizeof log, &n, log);
    b.linkLog.assign(log, static_cast<std::size_t>(n));
    return b;
}

} // namespace

void ProgramRig::open(int width, int height)
{
    width_ = width;
    height_ = height;
    lumarack::enableDrivenMode();
    lumarack::setArchiveOverride(M3917_DATA_PAK);
    // Returning here leaves ready false and the entry points null, hence the tests assert ready
    // first. The window can stay at 64x64 because drawing goes to the texture below.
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
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl.genFramebuffers(1, &fbo);
    gl.bindFramebuffer(GL_FRAMEBUFFER, fbo);
    gl.framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    // The texture stays attached to the framebuffer; unbinding it only keeps the programs from
    // sampling the picture they are drawing into.
    glBindTexture(GL_TEXTURE_2D, 0);
    ready = gl.checkFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
}

ProgramRig::Built ProgramRig::build(const std::string& source)
{
    if (source.empty())
        return {};
    return compileAndLink(gl, source.c_str());
}

ProgramRig::Built ProgramRig::buildFile(const char* file)
{
    const char* text = lrkGetText(file);
    if (!text)
        return {};
    return compileAndLink(gl, text);
}

GLuint ProgramRig::programOf(const char* file)
{
    const Built b = buildFile(file);
    return b.linked ? b.program : 0;
}

ProgramRig::Frame ProgramRig::onTheGrid(int state, double ms)
{
    // Beats since ms 0, with a fraction. At 120 beats per minute, 14250 ms would give 28.5, so
    // beat is 0.5 and count is 28.
    const double beats = ms / (60000.0 / demo::kBeatsPerMinute);
    Frame f;
    f.state = state;
    f.ms = ms;
    // Strictly greater, so 14000 itself still belongs to the intro; draw uses the same limit for
    // beatOn.
    if (ms > 14000) {
        f.beat = static_cast<float>(1.0 - (beats - std::floor(beats)));
        f.count = static_cast<float>(std::floor(beats));
    }
    return f;
}

std::vector<unsigned char> ProgramRig::draw(GLuint program, const Frame& f)
{
    return draw(program, f, width_, height_);
}

std::vector<unsigned char> ProgramRig::draw(GLuint program, const Frame& f, int width, int height)
{
    gl.useProgram(program);
    const bool beatOn = f.ms > 14000;
    const float ms = static_cast<float>(f.ms);
    // Enters time twice once the beat is on: count 28, 14250 ms, state 0 and level 1 give 14.25 +
    // 47 + 0 + 47 + 0.2 = 108.45. In the intro time stands still for a given state and level,
    // while timenotick runs on.
    const float s = f.count + 19.0f;
    // Needs the program in use. A name the program lacks gives location -1, which glUniform1f
    // ignores.
    auto set = [&](const char* name, float v) { gl.uniform1f(gl.uniformLocation(program, name), v); };
    set("scrw", static_cast<float>(width));
    set("scrh", static_cast<float>(height));
    gl.uniform1i(gl.uniformLocation(program, "e"), 0);
    set("state", f.state % 4 == 0 ? 0.2f : 1.0f);
    set("curstate", static_cast<float>(f.state));
    set("beat", f.beat);
    set("alkuanalyzeri", beatOn ? 0.0f : f.level);
    set("analyzer", f.level);
    set("beatcount", f.count);
    set("oksennus", f.state % 4 == 3 ? 1.0f : 0.0f);
    set("time", (beatOn ? ms * 0.001f + s : 0.0f) + f.state + s + 0.2f * f.level);
    set("timenotick", ms * 0.001f);
    // Set on every draw because a smaller picture changes it.
    glViewport(0, 0, width, height);
    glBindTexture(GL_TEXTURE_2D, 0);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3ub(f.red, f.green, f.blue);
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
    // Four bytes per pixel keep each row a multiple of four, so the default pack alignment adds no
    // padding.
    std::vector<unsigned char> px(static_cast<std::size_t>(width) * height * 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    gl.useProgram(0);
    return px;
}

std::vector<unsigned char> ProgramRig::draw(GLuint program, int state, int ms)
{
    return draw(program, onTheGrid(state, ms));
}
