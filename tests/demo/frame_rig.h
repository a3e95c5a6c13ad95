// frame_rig.h: a whole show frame on Mesa for the frame tests: a test archive
// of our own (probe scene programs, solid-colour images, a tone as the song),
// the engine in driven mode on a hidden window, the render targets, the shader
// registry, the timing sources and a MainEffect, plus read-back helpers and
// captures of the log and the message boxes.
//
// A rig starts everything in its constructor and shuts it all down in its
// destructor, so one process can run several rigs one after another (each
// test makes its own). The clock only moves when frame() is called.
#pragma once

#include "demo/beat_clock.h"
#include "demo/main_effect.h"
#include "demo/spectrum_meter.h"
#include "demo/timing_sources.h"
#include "platform/platform.h"
#include "setup/display_settings.h"

#include <GL/gl.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace frametest {

using Rgba = std::array<std::uint8_t, 4>;

// The test images, each one solid colour. The flare's alpha is what the flare
// pass darkens by.
inline constexpr Rgba kBg = {200, 40, 40, 255};
inline constexpr Rgba kBg2 = {40, 200, 40, 255};
inline constexpr Rgba kBg3 = {40, 40, 200, 255};
inline constexpr Rgba kBg4 = {180, 180, 60, 255};
inline constexpr Rgba kPlasma = {250, 10, 130, 255};
inline constexpr Rgba kGrid = {10, 250, 130, 255};
inline constexpr Rgba kCells = {130, 10, 250, 255};
inline constexpr Rgba kFlare = {255, 255, 255, 204};
inline constexpr Rgba kFg = {230, 220, 210, 255};
// The colour the unit reads with texture name 0 bound (no image).
inline constexpr Rgba kNoTexture = {0, 0, 0, 255};

// What the images of an archive name look like in the rig's archive.
Rgba imageColour(const std::string& name);

// Grey level every grain texture is overwritten with, so the grain pass adds a
// known amount.
inline constexpr std::uint8_t kNoiseGrey = 128;

enum class SceneProbe {
    // Writes its uniforms, the program's number, both texture units and the
    // vertex colour into 4-pixel column bands (see the band constants).
    Uniforms,
    // Writes the vertex colour with alpha kSceneAlpha everywhere.
    FlatAlpha,
};
inline constexpr std::uint8_t kSceneAlpha = 153; // 0.6

// Column bands of the uniform probe, 4 pixels wide. Floats are written as
// their four bytes (little end in red), ints likewise.
enum Band {
    kBandScrw,
    kBandScrh,
    kBandE,
    kBandState,
    kBandCurstate,
    kBandBeat,
    kBandAlkuanalyzeri,
    kBandAnalyzer,
    kBandBeatcount,
    kBandOksennus,
    kBandTime,
    kBandTimenotick,
    kBandProgram, // N of "raymarchN.glsl", 1 for "raymarch.glsl"
    kBandUnit0,   // the colour sampled from texture unit 0
    kBandUnit1,   // from unit 1
    kBandColour,  // the vertex colour
    kBandCount,
};
inline constexpr int kBandWidth = 4;
// Every pixel right of the bands.
inline constexpr Rgba kProbeFill = {51, 102, 153, 204};

struct RigConfig {
    int width = 640;
    int height = 360;
    bool lowRes = false;
    SceneProbe scene = SceneProbe::Uniforms;
    std::vector<std::string> omit; // archive files left out
};

// Where pulse `state` of the scene track starts: a position at which the
// track reports exactly that state, whatever it reported before.
std::int32_t stateStart(int state);

class FrameRig {
public:
    explicit FrameRig(const RigConfig& config);
    ~FrameRig();
    FrameRig(const FrameRig&) = delete;
    FrameRig& operator=(const FrameRig&) = delete;

    // One frame as the host draws it: the clock set to positionMs and sampled,
    // the window cleared, MainEffect::render(t). A twin clock and meter are
    // advanced alongside, so expected values can be read from them.
    void frame(double positionMs, float t, float frameSeconds = 0.0f);

    // What the twins answered in the last frame; the effect's own clock and
    // meter gave the same.
    float twinPhase = 0.0f;
    std::int32_t twinBeats = 0;
    float twinLevel = 0.0f;

    // RGBA texels of a rectangle texture, rows bottom first.
    std::vector<std::uint8_t> readRect(GLuint texture, int& width, int& height) const;
    // The texel (x, y) of the scene texture of this rig (full or small).
    Rgba sceneTexel(int x, int y) const;
    // Decoded bands of the uniform probe, read at row 1 of the scene texture.
    float bandFloat(int band) const;
    std::uint32_t bandUint(int band) const;
    Rgba bandColour(int band) const;

    // The window's back buffer at (x, y), from the bottom left.
    Rgba windowPixel(int x, int y) const;

    // Log lines containing `needle` since the rig started.
    int logCount(const std::string& needle) const;
    std::string log() const;

    struct Box {
        std::string text;
        std::string caption;
        platform::BoxIcon icon;
        bool spaceDownWhenShown;
    };
    std::vector<Box> boxes;

    const RigConfig config;
    DisplaySettings settings;
    MainEffect effect;
    SpectrumMeter meter{kShowSpectrumHistory};
    BeatClock clock{kShowBeatsPerMinute, kShowBeatOffsetMicros};
    SpectrumMeter twinMeter{kShowSpectrumHistory};
    BeatClock twinClock{kShowBeatsPerMinute, kShowBeatOffsetMicros};
    std::string archiveDir;
    std::vector<std::string> logLines;
};

} // namespace frametest
