// show_hud.h: the heads-up line over the show's picture, and the notices
// (a scene program's compile errors) shown under it.
//
// A LoopState with a ShowHud draws it at the end of every drawn frame,
// before the buffers are swapped (stepShowFrame, host/show_frame.h), over
// everything the frame drew, fades included. The author's mode starts with
// the line on and F2 turns it off and on; the default show has no ShowHud at
// all; m3917-capture --hud gives its frames one that is on. Notices are drawn
// whether the line is on or not: they say the picture is not what was saved.
// Main thread, GL context current.
#pragma once

#include "demo/hud_frame_times.h"

#include <memory>
#include <string>
#include <vector>

class TextOverlay;
struct LoopState;

struct ShowHud {
    // A frame is late against `frameSeconds`: a 60 Hz screen's frame live,
    // the capture's own frame time in a capture (so that a capture at 30 fps
    // does not call every frame late, and verify draws the same line).
    explicit ShowHud(double frameSeconds = demo::kSixtyHertzFrameSeconds);
    ~ShowHud();

    bool on = true;
    demo::FrameTimeWindow times;
    // Lines under the heads-up line, shown until they are cleared.
    std::vector<std::string> notices;
    std::unique_ptr<TextOverlay> overlay; // made at the first draw
};

// The key that turns the line off and on in the author's mode.
inline constexpr int kHudKey = 113; // F2

// Counts the frame's time and draws the line (when on) and the notices.
void drawShowHud(ShowHud& hud, const LoopState& state);
