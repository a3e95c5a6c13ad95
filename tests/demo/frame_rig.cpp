/*
 * Draws show frames with real OpenGL and reads the results back as plain numbers. The constructor
 * fills a folder with solid images, probe shaders and a tone, points the engine at it, then starts
 * window, song, GL, targets, shaders and effect in that order. frame() sets the clock, draws, and
 * advances a twin clock and meter to compare with. The band readers undo the byte packing of the
 * probe shader. Sinks and timing globals point into the live rig, so rigs must follow one another
 * and not overlap.
 */
#include "frame_rig.h"

#include "content/scene_programs.h"
#include "demo/frame_values.h"
#include "engine/archive.h"
#include "engine/driven.h"
#include "engine/log.h"
#include "engine/lumarack.h"
#include "render/gl_startup.h"
#include "render/render_targets.h"
#include "render/screen_size.h"
#include "render/shader_manager.h"

#include <GL/glext.h>
#include <stb_image_write.h>
#include <unistd.h>
#include "ogg_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <stdexcept>

namespace frametest {

namespace {

namespace fs = std::filesystem;

// An empty M3917_TEST_TMP counts as unset. The folder is created here, so callers can write into
// it at once.
fs::path scratchBase()
{
    const char* base = std::getenv("M3917_TEST_TMP");
    fs::path dir =
        base != nullptr && base[0] != '\0' ? fs::path(base) : fs::temp_directory_path() / "m3917-frame-tests";
    fs::create_directories(dir);
    return dir;
}

void writeBytes(const fs::path& path, const void* data, std::size_t size)
{
    std::ofstream out(path, std::ios::binary);
    // A stream that failed to open stays failed through write(), so the single check below catches
    // both a failed open and a failed write.
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

// A solid image as PNG bytes. PNG even for the ".jpg" names: the engine decodes
// by content, and a lossless file keeps every colour exact.
std::vector<unsigned char> solidPng(const Rgba& colour)
{
    constexpr int kSide = 16;
    std::vector<unsigned char> pixels(kSide * kSide * 4);
    for (int i = 0; i < kSide * kSide; ++i)
        std::copy(colour.begin(), colour.end(), pixels.begin() + i * 4);
    std::vector<unsigned char> png;
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            auto* out = static_cast<std::vector<unsigned char>*>(context);
            const auto* bytes = static_cast<unsigned char*>(data);
            out->insert(out->end(), bytes, bytes + size);
        },
        &png, kSide, kSide, 4, pixels.data(), kSide * 4);
    return png;
}

// A steady 1 kHz tone, loud enough that the level meter reads well above 1,
// long enough to cover state 21 (from 64077 ms).
constexpr int kSongRate = 22050;
constexpr double kSongSeconds = 66.0;

std::vector<unsigned char> encodeTone()
{
    return musictest::encodeOgg(musictest::sine(1000.0, 0.8, kSongSeconds, kSongRate), 1, kSongRate);
}

// Encoded once and kept beside the other scratch files: every test process
// of the run needs the same song. Written under a private name and renamed,
// so parallel tests never read half a file.
fs::path songFile()
{
    // The name is the only key to the cached song: a file already there is used as it is. Changing
    // the tone's pitch, length or level therefore needs a new name, or old scratch folders keep
    // serving the old sound.
    const fs::path path = scratchBase() / "frame-tone-1khz-66s.ogg";
    if (fs::exists(path))
        return path;
    const std::vector<unsigned char> bytes = encodeTone();
    // Kept in the same folder so the rename stays within one file system. Two processes that both
    // find no song each encode one, and the later rename wins.
    const fs::path temp = path.string() + ".part" + std::to_string(::getpid());
    writeBytes(temp, bytes.data(), bytes.size());
    fs::rename(temp, path);
    return path;
}

const std::map<std::string, Rgba>& imageTable()
{
    static const std::map<std::string, Rgba> table = {
        {"bg.jpg", kBg},     {"bg2.jpg", kBg2},     {"bg3.jpg", kBg3},     {"bg4.jpg", kBg4}, {"plasma.jpg", kPlasma},
        {"grid.jpg", kGrid}, {"cells.jpg", kCells}, {"flare.png", kFlare}, {"fg.jpg", kFg},
    };
    return table;
}

// Fixed-function vertex stage; the probe reads every uniform the effect sets,
// so none is dropped by the compiler. Units are fixed in the program because
// the effect assigns no samplers.
const char* const kUniformProbeBody = R"(
uniform float scrw, scrh, state, curstate, beat, alkuanalyzeri, analyzer, beatcount, oksennus, time, timenotick;
uniform int e;
layout(binding = 0) uniform sampler2D unit0;
layout(binding = 1) uniform sampler2D unit1;
vec4 bytesOf(uint u) {
    return vec4(float(u & 255u), float((u >> 8) & 255u), float((u >> 16) & 255u), float(u >> 24)) / 255.0;
}
vec4 bitsOf(float v) { return bytesOf(floatBitsToUint(v)); }
void main() {
    int band = int(gl_FragCoord.x) / 4;
    vec4 c = vec4(51.0, 102.0, 153.0, 204.0) / 255.0;
    if (band == 0) c = bitsOf(scrw);
    else if (band == 1) c = bitsOf(scrh);
    else if (band == 2) c = bytesOf(uint(e));
    else if (band == 3) c = bitsOf(state);
    else if (band == 4) c = bitsOf(curstate);
    else if (band == 5) c = bitsOf(beat);
    else if (band == 6) c = bitsOf(alkuanalyzeri);
    else if (band == 7) c = bitsOf(analyzer);
    else if (band == 8) c = bitsOf(beatcount);
    else if (band == 9) c = bitsOf(oksennus);
    else if (band == 10) c = bitsOf(time);
    else if (band == 11) c = bitsOf(timenotick);
    else if (band == 12) c = bytesOf(uint(PROGRAM_NUMBER));
    else if (band == 13) c = texture2D(unit0, vec2(0.5));
    else if (band == 14) c = texture2D(unit1, vec2(0.5));
    else if (band == 15) c = gl_Color;
    gl_FragColor = c;
}
)";

std::string probeSource(SceneProbe probe, int programNumber)
{
    if (probe == SceneProbe::FlatAlpha) {
        return "void main() { gl_FragColor = vec4(gl_Color.rgb, " + std::to_string(kSceneAlpha) + ".0 / 255.0); }\n";
    }
    return "#version 450 compatibility\n#define PROGRAM_NUMBER " + std::to_string(programNumber) + "\n" +
           kUniformProbeBody;
}

// Must run after renderTargets.init(), which sets up the textures named here. Sizes are asked from
// GL, so the upload covers each texture whatever its size. All four channels get kNoiseGrey, alpha
// included.
void overwriteNoise()
{
    for (GLuint name : renderTargets.noiseTextures) {
        glBindTexture(GL_TEXTURE_RECTANGLE_ARB, name);
        GLint w = 0, h = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_RECTANGLE_ARB, 0, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_RECTANGLE_ARB, 0, GL_TEXTURE_HEIGHT, &h);
        std::vector<unsigned char> grey(static_cast<std::size_t>(w) * h * 4, kNoiseGrey);
        glTexSubImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, grey.data());
    }
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
}

void logSink(const char* text, void* user)
{
    static_cast<FrameRig*>(user)->logLines.emplace_back(text != nullptr ? text : "");
}

void boxSink(const char* text, const char* caption, platform::BoxIcon icon, void* user)
{
    static_cast<FrameRig*>(user)->boxes.push_back(
        {text != nullptr ? text : "", caption != nullptr ? caption : "", icon, lrkGetKey(LRK_KEY_SPACE)});
}

// Together with the process id this gives every rig its own archive folder, both within one
// process and between parallel ones.
int archiveCounter = 0;

} // namespace

Rgba imageColour(const std::string& name)
{
    return imageTable().at(name);
}

std::int32_t stateStart(int state)
{
    // Built on the first call and only read after that. at() throws for a state past the last
    // pulse, and for a negative one, which the cast makes huge.
    static MainEffect reference;
    return reference.sceneTrack.allPulses().at(static_cast<std::size_t>(state)).start;
}

// config is declared before settings, so it is already filled when the lambda below reads it. The
// lambda offers a single display mode, index 0, with the rig's size, and refuses any other index.
FrameRig::FrameRig(const RigConfig& rigConfig)
    : config(rigConfig), settings([this](int index, DisplayMode& out) {
          if (index != 0)
              return false;
          out = {static_cast<std::uint32_t>(config.width), static_cast<std::uint32_t>(config.height), 32, 60};
          return true;
      })
{
    settings.lowResRenderTargets = config.lowRes;
    installDisplaySettings(&settings);

    archiveDir =
        (scratchBase() / ("frame-archive-" + std::to_string(::getpid()) + "-" + std::to_string(archiveCounter++)))
            .string();
    // A process id can come round again, so a folder left by an earlier run may hold files this
    // rig is meant to omit.
    fs::remove_all(archiveDir);
    fs::create_directories(archiveDir);
    auto wanted = [this](const std::string& name) {
        return std::find(config.omit.begin(), config.omit.end(), name) == config.omit.end();
    };
    for (const auto& [name, colour] : imageTable()) {
        if (wanted(name)) {
            const std::vector<unsigned char> png = solidPng(colour);
            writeBytes(fs::path(archiveDir) / name, png.data(), png.size());
        }
    }
    for (int i = 0; i < content::kSceneProgramCount; ++i) {
        const char* file = content::kScenePrograms[i].file;
        if (wanted(file)) {
            const std::string text = probeSource(config.scene, i + 1);
            writeBytes(fs::path(archiveDir) / file, text.data(), text.size());
        }
    }
    if (wanted("song1.ogg"))
        fs::copy_file(songFile(), fs::path(archiveDir) / "song1.ogg", fs::copy_options::overwrite_existing);

    // Driven mode, the sinks and the archive override are set before lrkInitEx(), so start-up
    // already works with the rig's files and its messages land in logLines and boxes.
    lumarack::enableDrivenMode();
    lumarack::setLogSink(&logSink, this);
    platform::setMessageBoxSink(&boxSink, this);
    lumarack::setArchiveOverride(archiveDir.c_str());
    // 16:9, so that with 640 x 360 the engine's viewport is the whole window.
    lrkInitEx(config.width, config.height, 32, false, false, false, false, 0, 2, "data.pak", 60);
    lrkUploadTextures();
    lrkPlaySong(1);
    startGl();
    setScreenSize(settings.width(), settings.height());
    renderTargets.init();
    ShaderManager::create();
    overwriteNoise();
    spectrumMeter = &meter;
    beatClock = &clock;
    effect.init(0, 138000);
}

// GL objects are released first, while their context still exists. The sinks are removed only
// after lrkShutDown(), so messages from shutting down are still captured, yet before the members
// they write to are destroyed.
FrameRig::~FrameRig()
{
    renderTargets.release();
    ShaderManager::release();
    lrkShutDown();
    spectrumMeter = nullptr;
    beatClock = nullptr;
    lumarack::setArchiveOverride(nullptr);
    platform::setMessageBoxSink(nullptr, nullptr);
    lumarack::setLogSink(nullptr, nullptr);
    installDisplaySettings(nullptr);
    std::error_code ignored;
    fs::remove_all(archiveDir, ignored);
}

// positionMs drives the clock while t goes straight to render(), skipping the normalisation in
// draw(), so a test can choose the two independently. The clock must be set and sampled before
// drawing; the twins then read the same time.
void FrameRig::frame(double positionMs, float t, float frameSeconds)
{
    lumarack::setDrivenClock(positionMs, frameSeconds);
    lrkUpdateTimer();
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    effect.render(t);
    twinPhase = twinClock.advance();
    twinBeats = twinClock.beatCount();
    twinLevel = twinMeter.level();
}

std::vector<std::uint8_t> FrameRig::readRect(GLuint texture, int& width, int& height) const
{
    // llvmpipe can answer glGetTexImage of a texture just drawn through a
    // framebuffer object with its previous contents; finishing first makes
    // the read see the frame.
    glFinish();
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, texture);
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_RECTANGLE_ARB, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_RECTANGLE_ARB, 0, GL_TEXTURE_HEIGHT, &h);
    std::vector<std::uint8_t> texels(static_cast<std::size_t>(w) * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_RECTANGLE_ARB, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
    width = w;
    height = h;
    return texels;
}

// Fetches the whole texture for one texel. With a width of 640, (5, 1) starts at byte (640 + 5) *
// 4 = 2580. x must stay below the width: a larger one lands in the next row, and at() throws only
// past the buffer's end.
Rgba FrameRig::sceneTexel(int x, int y) const
{
    int w = 0, h = 0;
    const GLuint texture = config.lowRes ? renderTargets.smallScreenTexture : renderTargets.screenTexture;
    const std::vector<std::uint8_t> texels = readRect(texture, w, h);
    const std::size_t at = (static_cast<std::size_t>(y) * w + x) * 4;
    return {texels.at(at), texels.at(at + 1), texels.at(at + 2), texels.at(at + 3)};
}

// Reads the second column of the band: band 3 covers x = 12 to 15 and is read at 13. Red is the
// lowest byte, matching bytesOf() in the shader. A uniform of 640.0 has the bits 0x44200000,
// arrives as {0, 0, 32, 68} and is put together again here.
std::uint32_t FrameRig::bandUint(int band) const
{
    const Rgba c = sceneTexel(band * kBandWidth + 1, 1);
    return std::uint32_t(c[0]) | std::uint32_t(c[1]) << 8 | std::uint32_t(c[2]) << 16 | std::uint32_t(c[3]) << 24;
}

float FrameRig::bandFloat(int band) const
{
    const std::uint32_t bits = bandUint(band);
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

Rgba FrameRig::bandColour(int band) const
{
    return sceneTexel(band * kBandWidth + 1, 1);
}

Rgba FrameRig::windowPixel(int x, int y) const
{
    Rgba pixel{};
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    return pixel;
}

// Counts lines, not hits: a line holding needle twice counts once, and an empty needle matches
// every line.
int FrameRig::logCount(const std::string& needle) const
{
    return static_cast<int>(std::count_if(logLines.begin(), logLines.end(), [&](const std::string& line) {
        return line.find(needle) != std::string::npos;
    }));
}

std::string FrameRig::log() const
{
    std::string all;
    for (const std::string& line : logLines)
        all += line;
    return all;
}

} // namespace frametest
