// show_state.h: everything of the show above the engine that carries over
// from one frame to the next, in one place.
//
// The effect (demo/main_effect.h) owns one ShowState for the run: both cue
// tracks, the beat clock, the level meter, and the author's hold (a paused
// picture drawn again from the inputs it was drawn with). The frame's render
// reads and advances it once per frame (readFrameInputs, demo/frame_passes.h);
// the capture tool copies it whole to draw a stretch again; a seek makes it
// afresh and steps it to the new time (seekShow, host/show_frame.h). The
// compositing choice and the display size are fixed for a run and live with
// the passes that use them (demo/frame_passes.h, render/screen_size.h).
//
// A plain value: copying it copies the whole timeline state, nothing points
// outside it.
#pragma once

#include "demo/beat_clock.h"
#include "demo/frame_values.h"
#include "demo/pulse_track.h"
#include "demo/spectrum_meter.h"
#include "demo/timing_sources.h"
#include "engine/lumarack.h"

#include <optional>

struct ShowState {
    // Both tracks filled from demo/cue_tables.h, the clock and the meter as
    // the show starts them.
    ShowState();

    PulseTrack introTrack;
    PulseTrack sceneTrack;
    BeatClock beatClock{kShowBeatsPerMinute, kShowBeatOffsetMicros};
    SpectrumMeter spectrumMeter{kShowSpectrumHistory};

    // The inputs of the last frame read.
    FrameInputs lastInputs;
    // Held: frames are drawn from heldInputs and nothing advances. When
    // holding starts without inputs yet (right after a seek), the next frame
    // reads them once and keeps them.
    bool holding = false;
    std::optional<FrameInputs> heldInputs;

    // The key that shows the state report: Space in the show, Tab for the
    // author, whose Space pauses.
    int stateReportKey = LRK_KEY_SPACE;
};

// Sets the state back to the show's start (tracks, clock and meter fresh),
// keeping the hold and the report key: a seek's first step.
void restartTimeline(ShowState& state);
