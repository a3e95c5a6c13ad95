// luminance_limiter_pass.h: the reduced-flashing show's last pass over the
// composited frame.
//
// drawComposite (demo/main_effect_render.cpp) calls limitFrameLuminance after
// either compositor when the viewer chose reduced flashing: it reads the
// viewport back, reduces it to the limiter's cells (render/
// luminance_limiter.h), steps the process-wide limiter by the music time since
// the last limited frame and multiplies the frame by each cell's gain (a
// small texture per blend, filtered between cell centres, blended over the
// viewport: one darkens, one brightens).
// Keeps the limiter's state from frame to frame: the capture tool saves and
// restores it with the rest of the show's state, and draws the frames of the
// limiter's memory before the first frame it captures.
//
// GL thread only. Expects unit 0 active and no program bound. On return:
// blending on with (GL_ZERO, GL_SRC_COLOR), unit 0 active with GL_TEXTURE_2D
// enabled and a gain texture bound (the caller binds what it wants left
// bound), colour white.
#pragma once

#include "render/luminance_limiter.h"

#include <cstdint>

// positionMs: the frame's music position. A position before the last limited
// frame's (a seek back, a new show) starts the limiter afresh.
void limitFrameLuminance(std::int32_t positionMs);

// The limiter's state, and the last position it was stepped at.
struct LuminanceLimiterState {
    flashlimit::LuminanceLimiter limiter;
    std::int32_t lastPositionMs = 0;
    bool stepped = false;
};
LuminanceLimiterState& luminanceLimiterState();
