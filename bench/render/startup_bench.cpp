// Start-up cost of the rendering infrastructure, on whatever GL the display
// offers (Mesa llvmpipe under Xvfb here):
//   - the GL start-up and RenderTargets::init at 1280 x 720 and 1920 x 1080:
//     the capability checks, the targets and the 25 grain textures (25 x NW x NH generator draws and
//     uploads). The grain fill alone is measured beside it, without GL.
//   - ShaderManager::create: ten programs, eight of them raymarching fragment
//     programs from an archive written here, plus the two blur programs; and
//     the first draw of each program, where llvmpipe compiles its machine
//     code.
// Run: xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/render/m3917-bench-render-startup
#include "content/scene_programs.h"
#include "engine/archive.h"
#include "engine/driven.h"
#include "engine/log.h"
#include "engine/lumarack.h"
#include "render/gl_extensions.h"
#include "render/gl_startup.h"
#include "render/noise.h"
#include "render/render_targets.h"
#include "render/screen_quads.h"
#include "render/screen_size.h"
#include "render/shader_manager.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <iterator>
#include <vector>

namespace {

// Sphere tracing over a different distance field each (taken in turn when
// the list has more programs than fields), with the uniforms the show sets;
// long enough to cost what a real scene costs to compile.
std::string sceneProgram(int index)
{
    const char* fields[] = {
        "return length(p) - 1.0;",
        "vec3 q = abs(p) - vec3(0.8); return length(max(q, 0.0)) + min(max(q.x, max(q.y, q.z)), 0.0);",
        "vec2 q = vec2(length(p.xz) - 1.0, p.y); return length(q) - 0.3;",
        "vec3 q = mod(p, 2.0) - 1.0; return length(q) - 0.4 - 0.1 * sin(beat);",
        "return max(length(p) - 1.2, -(length(p.xy) - 0.5));",
        "vec3 q = p; q.xz = mat2(cos(time), -sin(time), sin(time), cos(time)) * q.xz; "
        "return length(max(abs(q) - vec3(0.6, 0.2, 0.9), 0.0)) - 0.05;",
        "return p.y + 1.0 + 0.2 * sin(p.x * 3.0 + time) * cos(p.z * 2.0);",
        "float d = length(p) - 1.0; for (int i = 0; i < 3; ++i) { p = abs(p) - 0.5; "
        "d = min(d, length(p) - 0.3); } return d;",
    };
    return std::string("uniform float scrw; uniform float scrh; uniform float time; uniform float beat;\n"
                       "uniform float analyzer; uniform float state; uniform sampler2D tex0;\n"
                       "uniform sampler2D tex1;\n"
                       "float field(vec3 p) { ") +
           fields[index % std::size(fields)] +
           " }\n"
           "vec3 normalAt(vec3 p) {\n"
           "    vec2 e = vec2(0.001, 0.0);\n"
           "    return normalize(vec3(field(p + e.xyy) - field(p - e.xyy),\n"
           "                          field(p + e.yxy) - field(p - e.yxy),\n"
           "                          field(p + e.yyx) - field(p - e.yyx)));\n"
           "}\n"
           "void main() {\n"
           "    vec2 uv = (gl_FragCoord.xy - 0.5 * vec2(scrw, scrh)) / scrh;\n"
           "    vec3 origin = vec3(0.0, 0.0, -4.0 + analyzer);\n"
           "    vec3 dir = normalize(vec3(uv, 1.5));\n"
           "    float t = 0.0;\n"
           "    for (int i = 0; i < 96; ++i) {\n"
           "        float d = field(origin + dir * t);\n"
           "        if (d < 0.001 || t > 20.0) break;\n"
           "        t += d;\n"
           "    }\n"
           "    vec3 p = origin + dir * t;\n"
           "    float light = max(dot(normalAt(p), normalize(vec3(1.0, 1.0, -1.0))), 0.0);\n"
           "    vec4 detail = texture2D(tex0, p.xy * 0.25);\n"
           "    vec4 back = texture2D(tex1, uv + 0.5);\n"
           "    float hit = step(t, 20.0);\n"
           "    gl_FragColor = vec4(mix(back.rgb, gl_Color.rgb * light * detail.rgb, hit), hit);\n"
           "}\n";
}

std::filesystem::path g_archive;

void removeArchive()
{
    std::error_code ignored;
    std::filesystem::remove_all(g_archive, ignored);
}

void quietLog(const char*, void*) {}

void startEngine()
{
    g_archive = std::filesystem::temp_directory_path() / ("m3917-render-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(g_archive);
    std::atexit(removeArchive);
    for (int i = 0; i < content::kSceneProgramCount; ++i)
        std::ofstream(g_archive / content::kScenePrograms[i].file) << sceneProgram(i);

    lumarack::setLogSink(quietLog, nullptr);
    lumarack::enableDrivenMode();
    lumarack::setArchiveOverride(g_archive.c_str());
    lrkInitEx(64, 48, 32, false, false, false, false, 0, 0, "data.pak", 60);
}

void destroyTargets(RenderTargets& targets)
{
    targets.release();
    glDeleteTextures(1, &targets.screenTexture);
    glDeleteTextures(1, &targets.smallScreenTexture);
    glDeleteTextures(kNoiseTextureCount, targets.noiseTextures);
    glFinish();
}

void BM_RenderTargetsInit(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    setScreenSize(width, height);
    for (auto _ : state) {
        RenderTargets targets;
        startGl();
        targets.init();
        glFinish();
        state.PauseTiming();
        destroyTargets(targets);
        state.ResumeTiming();
    }
    const TargetSizes sizes = targetSizes(width, height);
    state.counters["noise_draws"] = benchmark::Counter(25.0 * sizes.noiseWidth * sizes.noiseHeight);
}
BENCHMARK(BM_RenderTargetsInit)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

// The part of init that is pure CPU: 25 fills of the grain buffer.
void BM_NoiseFill(benchmark::State& state)
{
    const TargetSizes sizes = targetSizes(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    std::vector<unsigned char> pixels(noiseBufferSize(sizes.noiseWidth, sizes.noiseHeight));
    NoiseGenerator generator;
    for (auto _ : state) {
        for (int i = 0; i < kNoiseTextureCount; ++i)
            fillNoise(pixels.data(), sizes.noiseWidth, sizes.noiseHeight, generator);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_NoiseFill)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

void deletePrograms(ShaderManager* manager)
{
    for (const auto& [name, program] : manager->programs) {
        GlExtensions::glDeleteObjectARB(program->program);
        GlExtensions::glDeleteObjectARB(program->fragmentShader);
        if (program->vertexShader != 0)
            GlExtensions::glDeleteObjectARB(program->vertexShader);
    }
    ShaderManager::release();
    glFinish();
}

void BM_ShaderManagerCreate(benchmark::State& state)
{
    for (auto _ : state) {
        ShaderManager* manager = ShaderManager::create();
        glFinish();
        state.PauseTiming();
        deletePrograms(manager);
        state.ResumeTiming();
    }
    // The listed scene programs and the two blur programs.
    state.counters["programs"] = content::kSceneProgramCount + 2;
}
BENCHMARK(BM_ShaderManagerCreate)->Unit(benchmark::kMillisecond);

// create, then one small quad through each of the ten programs: llvmpipe
// turns a program into machine code at its first draw.
void BM_ShaderManagerCreateAndFirstDraw(benchmark::State& state)
{
    setScreenSize(64, 48);
    RenderTargets targets;
    startGl();
    targets.init();
    for (auto _ : state) {
        ShaderManager* manager = ShaderManager::create();
        targets.bindScreenFBO(targets.screenTexture);
        for (const auto& [name, program] : manager->programs) {
            program->bind();
            drawScreenQuad(false, false);
        }
        ShaderProgram::unbind();
        targets.bindWindowFramebuffer();
        glFinish();
        state.PauseTiming();
        deletePrograms(manager);
        state.ResumeTiming();
    }
    destroyTargets(targets);
}
BENCHMARK(BM_ShaderManagerCreateAndFirstDraw)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    startEngine();
    // The shader benchmarks need the entry points.
    setScreenSize(64, 48);
    RenderTargets first;
    startGl();
    first.init();
    destroyTargets(first);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
