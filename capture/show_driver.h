// show_driver.h: the show, started as the program starts it and stepped
// frame by frame on a FrameClock instead of the sound card's clock.
//
// start turns on the engine's driven mode, installs DisplaySettings of the
// capture's size (no dialog) and runs the program's own start-up
// (startShowCaught). Each frame then gets its exact music time and a frame
// time of 1 / fps, and goes through the live loop's own stepShowFrame
// (host/show_frame.h): frames that are not wanted are skipped there (nothing
// drawn, the beat clock, the level meter and the cue tracks moved on to where
// a live run at that frame rate would have them); frames that are wanted are
// drawn, fades included, into the hidden window's back buffer, where
// PixelReadback finds them. The song is decoded only as far as the capture
// reaches (engine/music.h's decodeSongsUntil), and a video's sound is taken
// from that same decoding (engine/capture_access.h).
//
// One driver per process (the engine is process-wide); main thread only.
#pragma once

#include "demo/show_state.h"
#include "host/show_frame.h"
#include "render/luminance_limiter_pass.h"
#include "setup/display_settings.h"
#include "capture/capture_options.h"
#include "capture/frame_clock.h"

#include <cstdint>
#include <string>

class MainEffect;

namespace capture {

class ShowDriver {
public:
    // Starts the engine and the show. Ends the process itself, as the show
    // does, when the archive or a graphics capability is missing; false with a
    // reason for what it can report (the shader registry's exception).
    bool start(const Options& options, const FrameClock& clock, std::string& error);
    void shutDown();

    // Steps every frame from the next one up to (not including) `index`.
    // The reduced-flashing show draws the last kMemorySeconds of them
    // (render/luminance_limiter.h): its limiter is then exactly where a run
    // from the start would have it.
    void stepTo(std::int64_t index);
    // Steps up to `index` and draws it; false when the show had already ended
    // (the live loop would have stopped before this frame).
    bool draw(std::int64_t index);
    // Moves the show to frame `index` as the live program's seek does
    // (seekShow, host/show_frame.h): the state made afresh and stepped from the
    // start at the capture's frame rate; draw(index) then draws it.
    void seekTo(std::int64_t index);

    // With --debug: the OpenGL errors raised since the last check, each told
    // with the frame's number in the range; their count.
    int checkGlErrors(std::int64_t index);

    // Everything that carries over from frame to frame, so that a stretch of
    // the show can be drawn again exactly as the first time (the capture
    // benchmark times the same frames with and without the video pipeline).
    struct Snapshot {
        ShowState show;
        LoopState loop;
        LuminanceLimiterState limiter;
        std::int64_t next;
    };
    Snapshot save() const;
    void restore(const Snapshot& snapshot);

    const FrameClock& clock() const { return clock_; }
    MainEffect& effect() { return *loop_.effect; }
    std::int64_t nextIndex() const { return next_; }

private:
    // The engine's driven clock at frame `index`; sampled by stepShowFrame.
    void setClock(std::int64_t index);

    DisplaySettings settings_{DisplayModeEnumerator{}};
    FrameClock clock_;
    LoopState loop_;
    std::int64_t next_ = 0;
    bool started_ = false;
};

} // namespace capture
