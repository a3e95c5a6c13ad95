// show_frame.h: one step of the show's frame loop, and its fades.
//
// The live program (host/main.cpp) and the offline renderer (capture/) both move
// the show on through stepShowFrame, so a captured frame is drawn, faded and
// ended exactly as the live one, and a frame the renderer skips moves the
// effect's per-frame state on as a drawn one would. Everything here runs on
// the main thread with the engine's GL context current, after the show has
// been started (startShowCaught, host/show_startup.h).
//
// The author's mode (m3917 --author) takes the transport keys at the start of
// each drawn frame, after the clock sample, so the frame drawn is the one the
// key asked for.
//
// Time: the music position (ms) from the engine drives the fade in over the
// first second and the fade out from 137000 to 137500 ms; the exit fade (Esc or
// a quit message) runs 1.15 s of the engine's frame time, unless the loop's
// state asks for the end at once (--compo). The state records what ended the
// show (ShowEnd), for the log's last line and for --loop, which starts again
// only after the show's own end.
#pragma once

#include "demo/cue_tables.h"
#include "demo/transport.h"
#include "engine/lumarack.h"
#include "platform/platform.h"

#include <memory>

// Background colour of every frame and colour of both fade overlays. Black for
// the whole run; set by startShowCaught before the show starts.
extern QUILLBAR_LUMARACK::Vector clearColor;

class MainEffect;
struct ShowHud;

// What ended the show, for the log's last line and the loop mode.
enum class ShowEnd {
    None,     // still running
    Finished, // the music reached the show's end
    Escape,   // Esc (Alt-F4 too, with --compo)
    Closed,   // the window was closed (a quit message)
    Signal,   // a termination signal (a quit message of 128 + the signal)
};

// The loop's state, owned by whoever runs the loop.
struct LoopState {
    MainEffect* effect = nullptr; // the show's effect, from startShowCaught
    bool quit = false;
    float exitFadeTime = 0.0f; // seconds left; exactly 0 means not started
    int seekDirection = 0;     // -1 or +1 after a seek step, else 0
    platform::Message lastMessage{};
    int exitCode = 0; // 0, or the code of the last quit message taken
    // m3917 --author: the transport keys (demo/transport.h) instead of F1's
    // seek, the state report on Tab.
    bool author = false;
    demo::Transport transport;
    int loopPasses = 0; // times the author's loop went back to its start
    // Says in the log where the first drawn frame is (music time, state):
    // set for a show started away from 0 (--start) and for the author.
    bool reportFirstFrame = false;
    ShowEnd ending = ShowEnd::None;
    // --compo: Esc, Alt-F4 or a closed window end the show at once, without
    // the exit fade.
    bool endAtOnce = false;
    // The music position (ms) the show ends after; shorter only in tests.
    int showEndMs = demo::kShowEndMs;
    // The heads-up line and notices (host/show_hud.h), drawn over each drawn
    // frame; none in the default show. Shared by copies of the state (the
    // capture tool's snapshots).
    std::shared_ptr<ShowHud> hud;
};

// Length of the exit fade, seconds.
inline constexpr float kExitFadeSeconds = 1.15f;
// The show ends after the first frame whose music position is above this (ms).
inline constexpr int kShowEndMs = demo::kShowEndMs;
// The show fades in from black until this music position (ms), and out to
// black from kFadeOutStartMs to kShowEndMs.
inline constexpr int kFadeInEndMs = 1000;
inline constexpr int kFadeOutStartMs = 137000;

// Covers the viewport with clearColor at alpha 1 - visibility. Leaves blending
// on and GL_TEXTURE_2D enabled. Returns true.
bool drawFadeOverlay(float visibility);

// The virtual keys of Alt and F4: Alt-F4 ends a --compo show as Esc does.
inline constexpr int kAltKey = 18;
inline constexpr int kF4Key = 115;

// One step of the exit fade: draws its overlay, sets the music volume, and
// takes the last frame's time off `remaining`. True once the fade is over.
bool exitFadeStep(float& remaining);

// Takes one waiting window message, if any, and acts on it: a quit message
// starts the exit fade (once; with endAtOnce it ends the show, as Esc and
// Alt-F4 do); anything else goes to the engine. True when a
// message was taken; the caller draws no frame then.
bool takeMessage(LoopState& state);

// What a step does with its frame.
enum class FrameWork {
    Draw, // the whole frame, into the back buffer
    Skip, // nothing drawn: only the state a drawn frame would move on
};

// One frame of the show at the engine's clock. Draw: clock sample, Esc test,
// clear, the engine's effects, the seek keys, the exit fade, the end test and
// the fade overlays; the caller swaps buffers afterwards. Skip: clock sample,
// the effect's own input step (readFrameInputs, demo/frame_passes.h) when its
// span holds the music position, and the end test.
void stepShowFrame(LoopState& state, FrameWork work);

// stepShowFrame(state, FrameWork::Draw).
void drawShowFrame(LoopState& state);

// Moves the show to music time `ms` exactly as the capture tool starts a
// range there (demo/seek_plan.h): the effect's state made afresh, then
// stepped, without drawing, through every frame of the 60 Hz grid from 0 up
// to the first frame at or after `ms`, each with a frame time of 1/60 s. The
// engine's clock is left on that frame for the frame drawn next (called
// after the frame's lrkUpdateTimer, it is the frame then drawn), and the
// music is moved there. Returns that frame's time (ms). Needs state.effect.
double seekShow(LoopState& state, double ms);

// Starts the author's mode on a started show: the state report moves to Tab,
// and the heads-up line is on (F2 turns it off and on).
void enterAuthorMode(LoopState& state);
