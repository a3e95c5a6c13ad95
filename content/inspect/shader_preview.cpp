// m3917-shader-preview: a workbench for the scene programs. Compiles fragment
// programs the way the show does (fragment only, fixed-function vertex stage),
// reports their info logs and which of the effect's twelve uniforms they keep,
// renders them at chosen states and music times to PNG (composited over the
// state's background by their alpha, as the show does), and times them
// against a reference program in the same run.
//
//   m3917-shader-preview [--data PATH] [--size WxH] [--out DIR] [--shot S:MS[:L]]...
//                        [--alpha] [--reference FILE] [--frames N] FILE...
//
// --data: the archive for the images (default: the build's data.pak).
// --shot: state S at music time MS (level L, default: the song's level there,
//         as the show's meter would read it); one PNG per file
//         and shot, DIR/<file>-s<S>-<MS>.png (default shot 3:30000).
// --alpha: also write the alpha the program wrote, as a grey PNG beside each
//         shot, DIR/<file>-s<S>-<MS>-alpha.png (white: the scene covers the
//         background; the compositor's shadow is blurred from it).
// --reference: time every FILE at every shot against the reference (drawn in
//         turn with it, always at one fixed frame) and print each one's worst
//         ratio. The engine runs in driven mode.
#include "demo/frame_values.h"
#include "demo/cue_tables.h"
#include "engine/archive.h"
#include "engine/driven.h"
#include "engine/lumarack.h"
#include "render/gl_extensions.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <stb_image_write.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifndef M3917_DEFAULT_DATA
#define M3917_DEFAULT_DATA "data.pak"
#endif

namespace {

// The entry points come from GlExtensions, looked up group by group as the
// show's start-up does; a group the driver lacks is named.
bool loadGl()
{
    const struct {
        GlGroup group;
        const char* name;
    } groups[] = {{GlGroup::Multitexture, "multitexture"},
                  {GlGroup::Framebuffer, "framebuffer object"},
                  {GlGroup::Shader, "program object"}};
    for (const auto& g : groups) {
        if (!loadGlGroup(g.group)) {
            std::fprintf(stderr, "m3917-shader-preview: this OpenGL lacks the %s entry points\n", g.name);
            return false;
        }
    }
    return true;
}

const char* const kUniforms[12] = {"scrw",          "scrh",     "e",         "state",    "curstate", "beat",
                                   "alkuanalyzeri", "analyzer", "beatcount", "oksennus", "time",     "timenotick"};

struct Shot {
    int state = 3;
    int ms = 30000;
    float level = -1.0f; // below 0: the song's own level at ms
};

struct Options {
    std::string data = M3917_DEFAULT_DATA;
    int width = 1280, height = 720;
    std::string out;
    std::vector<Shot> shots;
    std::string reference;
    bool alpha = false;
    int frames = 5;
    std::vector<std::string> files;
};

bool parseShot(const std::string& text, Shot& shot)
{
    return std::sscanf(text.c_str(), "%d:%d:%f", &shot.state, &shot.ms, &shot.level) >= 2 && shot.state >= 0 &&
           shot.state < 49 && shot.ms >= 0;
}

bool parse(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= argc)
                return false;
            into = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--data") {
            if (!value(o.data))
                return false;
        } else if (a == "--out") {
            if (!value(o.out))
                return false;
        } else if (a == "--reference") {
            if (!value(o.reference))
                return false;
        } else if (a == "--size") {
            if (!value(v) || std::sscanf(v.c_str(), "%dx%d", &o.width, &o.height) != 2 || o.width < 8 || o.height < 8)
                return false;
        } else if (a == "--frames") {
            if (!value(v) || (o.frames = std::atoi(v.c_str())) < 1)
                return false;
        } else if (a == "--alpha") {
            o.alpha = true;
        } else if (a == "--shot") {
            Shot s;
            if (!value(v) || !parseShot(v, s))
                return false;
            o.shots.push_back(s);
        } else if (!a.empty() && a[0] == '-') {
            return false;
        } else {
            o.files.push_back(a);
        }
    }
    return !o.files.empty();
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return in ? s.str() : std::string();
}

// Builds a fragment-only program; prints every non-empty info log. Returns 0
// when the source could not be read.
GLuint build(const std::string& path, bool quiet)
{
    const std::string source = readFile(path);
    if (source.empty()) {
        std::fprintf(stderr, "m3917-shader-preview: cannot read %s\n", path.c_str());
        return 0;
    }
    const GLuint shader = GlExtensions::glCreateShaderObjectARB(GL_FRAGMENT_SHADER);
    const char* text = source.c_str();
    GlExtensions::glShaderSourceARB(shader, 1, &text, nullptr);
    GlExtensions::glCompileShaderARB(shader);
    char log[4096];
    GLsizei length = 0;
    GlExtensions::glGetShaderInfoLog(shader, sizeof log, &length, log);
    if (length > 0 && !quiet)
        std::printf("%s: compile log:\n%s\n", path.c_str(), log);
    const GLuint program = GlExtensions::glCreateProgramObjectARB();
    GlExtensions::glAttachObjectARB(program, shader);
    GlExtensions::glLinkProgramARB(program);
    length = 0;
    GlExtensions::glGetProgramInfoLog(program, sizeof log, &length, log);
    if (length > 0 && !quiet)
        std::printf("%s: link log:\n%s\n", path.c_str(), log);
    return program;
}

int introCueAt(int ms)
{
    int index = 0;
    for (int i = 0; i < static_cast<int>(demo::kIntroCues.size()); ++i)
        if (demo::kIntroCues[static_cast<std::size_t>(i)].start <= ms)
            index = i;
    return index;
}

// The meter's reading at ms, near enough for a still: the average of the
// spectrum sums of the last eight 60 Hz frames, times the effect's 0.75.
float songLevel(int ms)
{
    double sum = 0.0;
    std::vector<float> bins(512);
    for (int k = 0; k < 8; ++k) {
        lumarack::setDrivenClock(ms - k * (1000.0 / 60.0), 1.0f / 60.0f);
        lrkUpdateTimer();
        lrkGetSpectrum(bins.data(), 512);
        for (int i = 0; i < 511; ++i)
            sum += bins[static_cast<std::size_t>(i)];
    }
    return static_cast<float>(sum / 8.0 * 0.75);
}

// Everything the effect would give the program at this shot. The beat phase
// is modelled as falling linearly from 1 over each beat.
struct Frame {
    FrameInputs in;
    SceneUniforms u;
    float time, timenotick;
    TintColour tint;
    const char* detail;
    const char* background;
};

Frame frameFor(const Shot& s, int width, int height)
{
    Frame f;
    const double beats = s.ms / (60000.0 / demo::kBeatsPerMinute);
    const float phase = static_cast<float>(1.0 - (beats - std::floor(beats)));
    const float level = s.level >= 0.0f ? s.level : songLevel(s.ms);
    f.in = makeFrameInputs(s.ms, introCueAt(s.ms), phase, static_cast<int>(beats), s.state, level / 0.75f);
    f.u = sceneUniforms(f.in, width, height, false);
    f.time = timeUniform(f.in, s.ms);
    f.timenotick = timenotickUniform(s.ms);
    f.tint = tintForState(s.state);
    f.detail = detailTextureName(s.state, shaderIdForState(s.state));
    f.background = backgroundName(s.state);
    return f;
}

void setUniforms(GLuint program, const Frame& f)
{
    auto set = [&](const char* name, float v) {
        const GLint at = GlExtensions::glGetUniformLocationARB(program, name);
        if (at >= 0)
            GlExtensions::glUniform1f(at, v);
    };
    set("scrw", f.u.scrw);
    set("scrh", f.u.scrh);
    if (const GLint at = GlExtensions::glGetUniformLocationARB(program, "e"); at >= 0) {
        GlExtensions::glUniform1i(at, f.u.e);
    }
    set("state", f.u.state);
    set("curstate", f.u.curstate);
    set("beat", f.u.beat);
    set("alkuanalyzeri", f.u.alkuanalyzeri);
    set("analyzer", f.u.analyzer);
    set("beatcount", f.u.beatcount);
    set("oksennus", f.u.oksennus);
    set("time", f.time);
    set("timenotick", f.timenotick);
}

void drawQuad(const Frame& f)
{
    glColor3ub(f.tint.red, f.tint.green, f.tint.blue);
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
}

double renderMs(GLuint program, const Frame& f)
{
    GlExtensions::glUseProgramObjectARB(program);
    setUniforms(program, f);
    GlExtensions::glActiveTextureARB(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, f.detail ? lrkGetTexture(f.detail)->getID() : 0);
    glFinish();
    const auto t0 = std::chrono::steady_clock::now();
    drawQuad(f);
    glFinish();
    const auto t1 = std::chrono::steady_clock::now();
    GlExtensions::glUseProgramObjectARB(0);
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

// The scene's alpha channel as a grey picture, rows from the top.
bool writeAlpha(const std::string& path, const std::vector<unsigned char>& scene, int w, int h)
{
    std::vector<unsigned char> grey(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            grey[static_cast<std::size_t>(h - 1 - y) * w + x] = scene[(static_cast<std::size_t>(y) * w + x) * 4 + 3];
    return stbi_write_png(path.c_str(), w, h, 1, grey.data(), w) != 0;
}

// The scene over its background by the scene's alpha, as the show's
// "scene over" pass does (without grain, shadow, flare and foreground).
// With an alphaPath, the scene's alpha is written there too.
bool writeShot(const std::string& path, const std::string& alphaPath, int w, int h, GLuint bgTexture)
{
    std::vector<unsigned char> scene(static_cast<std::size_t>(w) * h * 4), bg;
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, scene.data());
    int bw = 0, bh = 0;
    glBindTexture(GL_TEXTURE_2D, bgTexture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &bw);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &bh);
    bg.resize(static_cast<std::size_t>(bw) * bh * 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, bg.data());
    std::vector<unsigned char> out(static_cast<std::size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const unsigned char* s = &scene[(static_cast<std::size_t>(y) * w + x) * 4];
            const int bx = x * bw / w, by = y * bh / h;
            const unsigned char* b = &bg[(static_cast<std::size_t>(by) * bw + bx) * 4];
            const float a = s[3] / 255.0f;
            unsigned char* o = &out[(static_cast<std::size_t>(h - 1 - y) * w + x) * 3];
            for (int c = 0; c < 3; ++c)
                o[c] = static_cast<unsigned char>(s[c] * a + b[c] * (1.0f - a) + 0.5f);
        }
    }
    if (stbi_write_png(path.c_str(), w, h, 3, out.data(), w * 3) == 0)
        return false;
    return alphaPath.empty() || writeAlpha(alphaPath, scene, w, h);
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr, "usage: m3917-shader-preview [--data PATH] [--size WxH] [--out DIR] [--shot S:MS[:L]]...\n"
                             "                            [--alpha] [--reference FILE] [--frames N] FILE...\n");
        return 2;
    }
    if (o.shots.empty())
        o.shots.push_back(Shot{});

    lumarack::enableDrivenMode();
    lumarack::setArchiveOverride(o.data.c_str());
    if (!lrkInitEx(64, 64, 32, false, false, false, false, 0, 0, "data.pak", 60))
        return 1;
    lrkUploadTextures();
    lrkInitTimer();
    lrkPlaySong(1);
    if (!loadGl())
        return 1;

    // An off-screen target of the asked size: the hidden window's size does
    // not matter then.
    GLuint target = 0, fbo = 0;
    glGenTextures(1, &target);
    glBindTexture(GL_TEXTURE_2D, target);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, o.width, o.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    GlExtensions::glGenFramebuffersEXT(1, &fbo);
    GlExtensions::glBindFramebufferEXT(GL_FRAMEBUFFER, fbo);
    GlExtensions::glFramebufferTexture2DEXT(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    if (GlExtensions::glCheckFramebufferStatusEXT(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        std::fprintf(stderr, "m3917-shader-preview: off-screen target incomplete\n");
        return 1;
    }
    glViewport(0, 0, o.width, o.height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);

    int failures = 0;
    std::vector<GLuint> programs;
    for (const std::string& file : o.files) {
        const GLuint p = build(file, false);
        programs.push_back(p);
        if (!p) {
            ++failures;
            continue;
        }
        std::string missing;
        for (const char* u : kUniforms)
            if (GlExtensions::glGetUniformLocationARB(p, u) < 0)
                missing += std::string(" ") + u;
        if (!missing.empty()) {
            std::printf("%s: uniforms not kept:%s\n", file.c_str(), missing.c_str());
            ++failures;
        }
    }

    if (!o.out.empty()) {
        std::filesystem::create_directories(o.out);
        for (std::size_t i = 0; i < o.files.size(); ++i) {
            if (!programs[i])
                continue;
            const std::string stem = std::filesystem::path(o.files[i]).stem().string();
            for (const Shot& s : o.shots) {
                const Frame f = frameFor(s, o.width, o.height);
                glClearColor(0, 0, 0, 1);
                glClear(GL_COLOR_BUFFER_BIT);
                const double ms = renderMs(programs[i], f);
                char base[256];
                std::snprintf(base, sizeof base, "%s/%s-s%d-%d", o.out.c_str(), stem.c_str(), s.state, s.ms);
                const std::string name = std::string(base) + ".png";
                const std::string alphaName = o.alpha ? std::string(base) + "-alpha.png" : std::string();
                if (!writeShot(name, alphaName, o.width, o.height, lrkGetTexture(f.background)->getID())) {
                    std::fprintf(stderr, "m3917-shader-preview: cannot write %s\n", name.c_str());
                    ++failures;
                    continue;
                }
                std::printf("%s  (%.1f ms, level %.2f)\n", name.c_str(), ms, f.u.analyzer);
            }
        }
    }

    if (!o.reference.empty()) {
        // Each program against the reference at every shot, in the same run:
        // the two are drawn in turn, so a change in the machine's load hits
        // both alike, and the ratio of their medians is taken. The worst
        // ratio over the shots is what counts.
        // The reference reads only "scrw", "scrh" and "time", and at some
        // values of "time" its camera sits inside its own geometry and costs
        // next to nothing; it is always drawn at one ordinary frame (state 3
        // at 30 s) so that it stays the same yardstick.
        const GLuint ref = build(o.reference, true);
        const Frame refFrame = frameFor(Shot{3, 30000, 1.0f}, o.width, o.height);
        std::printf("at %dx%d, median of %d alternating frames per figure\n", o.width, o.height, o.frames);
        std::vector<double> worst(o.files.size(), 0.0);
        for (const Shot& s : o.shots) {
            const Frame f = frameFor(s, o.width, o.height);
            std::printf("state %d at %d ms:\n", s.state, s.ms);
            for (std::size_t i = 0; i < o.files.size(); ++i) {
                if (!programs[i])
                    continue;
                renderMs(ref, refFrame);
                renderMs(programs[i], f);
                std::vector<double> refMs, progMs;
                for (int k = 0; k < o.frames; ++k) {
                    refMs.push_back(renderMs(ref, refFrame));
                    progMs.push_back(renderMs(programs[i], f));
                }
                std::sort(refMs.begin(), refMs.end());
                std::sort(progMs.begin(), progMs.end());
                const double r = refMs[refMs.size() / 2], m = progMs[progMs.size() / 2];
                worst[i] = std::max(worst[i], m / r);
                std::printf("  %-40s %8.2f ms, reference %8.2f ms  %5.2fx\n", o.files[i].c_str(), m, r, m / r);
            }
        }
        for (std::size_t i = 0; i < o.files.size(); ++i)
            if (programs[i])
                std::printf("worst %-40s %5.2fx reference\n", o.files[i].c_str(), worst[i]);
    }
    lrkShutDown();
    return failures == 0 ? 0 : 1;
}
