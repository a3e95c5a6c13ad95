// frame_passes.h: the two halves of MainEffect::render, drawn on the GL
// context the engine made current.
//
// render(t) reads the frame's inputs (readFrameInputs: music position, both cue
// tracks, the beat clock and the level meter, each exactly once), plans the
// frame (planFrame: program, display size, low-resolution choice), draws the
// scene pass into the off-screen target (drawScenePass) and composites the
// window (drawComposite: background, grain, shadow, scene, flare, foreground,
// in one pass or six, then the state report on its key, Space in the show). Besides render, the
// parts are called on their own by: the start-up warm-up (warmUpFramePasses,
// each program's scene pass and the compositor over one pixel); the frame
// benchmark, to time the scene pass apart from the compositing; the
// compositing tests, both compositors over one scene pass; and a frame that is
// stepped but not drawn (the capture tool's frames before the first one it
// captures), which calls readFrameInputs alone so that the tracks, the beat
// clock and the level meter move on exactly as in a drawn frame.
//
// Needs: the engine running with its textures uploaded, renderTargets
// initialised, the ShaderManager created, spectrumMeter and beatClock set
// (demo/timing_sources.h), the display size set (render/screen_size.h) and
// the process-wide DisplaySettings in place (for the low-resolution choice).
// A program that is not registered is logged once per name and its pass is
// drawn without it; the engine answers a white texture for a missing image
// (and logs that once per name). Nothing is kept between frames apart from
// the names already reported.
//
// GL state on return from drawComposite: the window framebuffer with the
// engine's viewport, no program, blending off with the function left at
// (GL_ZERO, GL_SRC_COLOR), unit 0 active with GL_TEXTURE_2D enabled and
// "fg.jpg" bound, unit 1's GL_TEXTURE_2D disabled, colour white with alpha 1,
// depth testing off.
#pragma once

#include "demo/frame_values.h"
#include "engine/lumarack.h"

#include <cstdint>

class MainEffect;

struct FramePlan {
    FrameInputs inputs;
    float t = 0.0f; // the effect's normalised time
    int shaderId = 0;
    int width = 0; // W x H, the display size in pixels
    int height = 0;
    bool lowRes = false;                // the scene is drawn at (W/2) x (H/2)
    bool reducedFlashing = false;       // the frame goes through the luminance limiter
    int stateReportKey = LRK_KEY_SPACE; // the key that shows the state report
};

// Evaluates both tracks at the music position and advances the beat clock and
// the level meter (once each), keeping the result as the state's lastInputs.
// While the effect's state is held, returns the held inputs and advances
// nothing.
FrameInputs readFrameInputs(MainEffect& effect);
// Takes the display size, the low-resolution and the reduced-flashing choices
// from DisplaySettings.
FramePlan planFrame(const FrameInputs& inputs, float t);

// Draws the state's program over the off-screen target; ends bound to the
// window framebuffer. Reads the music position twice more ("time" and
// "timenotick" are set just before the quad).
void drawScenePass(const FramePlan& plan);
// Composites the window, then the state report: in one pass by the
// compositing program where it compiled (render/composite_program.h), else
// in the six blended passes. Both leave the same picture (within one step of
// 255 per channel) and the same GL state.
void drawComposite(const FramePlan& plan);

// Which compositor drawComposite uses: the one-pass program by default; the
// six passes are the fallback and the reference the tests hold the program
// against. The frame benchmark and the tests switch between them.
enum class Compositing { OnePass, SixPass };
void setCompositing(Compositing compositing);
// What drawComposite draws with now: SixPass when asked for, or when the
// one-pass program cannot be built on this context (builds it if need be).
Compositing activeCompositing();

// Draws every pass the show's frames use once, so that the driver compiles
// them before the clock starts: the scene pass of every scene state, with
// that state's program and textures, into a 1 x 1 corner of the off-screen
// target, then the compositing (one pass, in both its forms: the background
// standing still and scrolling; or the six where the program cannot be
// built) into the corner texel of the window's back buffer (scissored; the
// first frame's background pass replaces it), and waits for GL to finish.
// Drivers compile a program's code for real at its first draw, and again
// for every new set of textures it is drawn with
// (llvmpipe: "raymarch" drawn with no texture in state 0 and with a detail
// image from state 1 on compiled twice, and that second compile froze the
// picture for over a second at 27.7 s on two cores with a cold shader cache;
// the states without a detail image now bind a blank one of the images' kind,
// render_targets.h), so every state is drawn, not each program once, in case
// a binding still differs; the draws cost nothing once compiled. Called
// once at start-up, before the clock starts. Leaves the window framebuffer
// bound, no program, blending and scissoring off.
// `progress`, when given, is called with 0 before the first pass and then after
// each pass with how many of `total` are drawn, so that a start-up picture can
// follow the compiles; it must leave GL's state as it found it.
// `share`, when given, limits the warm-up to some of the passes (bit s of
// `states` is scene state s), for helper processes that each warm a part; the
// progress then counts the passes drawn.
struct WarmUpShare {
    std::uint64_t states = ~std::uint64_t{0};
    bool composite = true;
};
// The level the warm-up composites the first state at: with it the first
// state's background scrolls, so the one pass's scrolling form is drawn.
inline constexpr float kWarmUpScrollLevel = 0.5f;
using WarmUpProgress = void (*)(int done, int total, void* user);
void warmUpFramePasses(WarmUpProgress progress = nullptr, void* user = nullptr, const WarmUpShare& share = {});
