// hud_line.h: the text of the heads-up line drawn over the picture in the
// author's mode (F2) and in captures made with --hud: the music time, bar and
// beat, the scene state and its program by name, the loop and speed when set,
// and the frame-time figures (demo/hud_frame_times.h).
//
// host/show_hud.cpp gathers the values once per drawn frame and draws the
// text with render/text_overlay.h. Pure: no GL, no engine.
#pragma once

#include "demo/hud_frame_times.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace demo {

struct HudValues {
    double musicMs = 0.0;
    std::int32_t state = 0; // the scene state the frame drew
    bool paused = false;
    double speed = 1.0;
    std::optional<double> loopStartMs; // both set when the author's loop plays
    std::optional<double> loopEndMs;
    FrameTimeSummary times;
};

// One line, e.g.
// "61234 ms  bar 35:2  state 20 raymarch4  loop 33-34  0.50x  paused  59.9 fps  median 16.7 ms  p99 17.4 ms  late 2"
// The loop names its first and last bar; speed only when not 1x.
std::string hudLine(const HudValues& values);

// The line broken at its gaps (two spaces) into pieces of at most `columns`
// characters, for a window too narrow for it whole; a piece longer than
// that on its own stays whole (the drawing cuts it). No columns: the line.
std::vector<std::string> wrapAtGaps(const std::string& line, int columns);

} // namespace demo
