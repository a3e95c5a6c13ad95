// main_effect.h: the show's one effect, registered with the engine as "first"
// for 0 to 138000 ms.
//
// MainEffect owns the show's frame-to-frame state (demo/show_state.h), whose
// hand-authored timeline is introTrack (the intro's 20 cues) and sceneTrack
// (the 49 scene cues, whose active index is the show's state number), both
// filled from demo/cue_tables.h and only evaluated afterwards. The engine calls init with the registered span before
// the first draw, and draw once per frame with `time` (ms on the engine's effect
// timeline) brought up to date; draw turns that into the normalised time
// t = (time - start) / (end - start), 0 at the start, 1 at the end, and calls
// render(t) once.
//
// render, which draws the frame, lives in main_effect_render.cpp (the passes in
// demo/frame_passes.h). The host creates the effect with new and hands it to
// the engine, which keeps it for the whole run.
// update and release are the Base's.
#pragma once

#include "demo/pulse_track.h"
#include "demo/show_state.h"
#include "engine/lumarack.h"

class MainEffect : public QUILLBAR_LUMARACK::Base {
public:
    MainEffect();
    ~MainEffect() override;

    // Stores the span in the Base part and returns true; never fails. The span
    // must have end > start.
    bool init(unsigned long start, unsigned long end) override;

    // Computes t and calls render(t) once.
    void draw() override;

    // Draws one frame (main_effect_render.cpp, demo/frame_passes.h).
    void render(float t) override;

    // Everything that carries over between frames; copied whole by the
    // capture tool, made afresh by a seek.
    ShowState show;
    // The two tracks of `show`, by the names the callers know them by.
    PulseTrack& introTrack = show.introTrack;
    PulseTrack& sceneTrack = show.sceneTrack;
};
