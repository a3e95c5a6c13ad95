// show_hud.cpp: see show_hud.h.
#include "host/show_hud.h"

#include "demo/hud_line.h"
#include "demo/main_effect.h"
#include "engine/lumarack.h"
#include "engine/music.h"
#include "host/show_frame.h"
#include "render/text_overlay.h"

#include <GL/gl.h>

ShowHud::ShowHud(double frameSeconds) : times(frameSeconds) {}
// Defined here because the header only forward-declares TextOverlay, and destroying the unique_ptr
// needs the complete type.
ShowHud::~ShowHud() = default;

void drawShowHud(ShowHud& hud, const LoopState& state)
{
    // Counted before the early return below, so the summary also covers frames drawn while the
    // line is off.
    hud.times.add(static_cast<double>(lrkGetDeltaTime()));
    std::vector<std::string> lines;
    if (hud.on && state.effect != nullptr) {
        demo::HudValues values;
        values.musicMs = lumarack::framePositionMs();
        values.state = state.effect->show.lastInputs.state;
        values.paused = state.transport.paused;
        values.speed = state.transport.speed;
        values.loopStartMs = state.transport.loopStartMs;
        values.loopEndMs = state.transport.loopEndMs;
        values.times = hud.times.summary();
        // A window too narrow for the whole line gets it in pieces.
        GLint view[4] = {0, 0, 0, 0};
        glGetIntegerv(GL_VIEWPORT, view);
        lines = demo::wrapAtGaps(demo::hudLine(values), text_overlay::columnsThatFit(view[2], view[3]));
    }
    // Appended after the wrapped pieces, so notices stand below the line, and alone when it is
    // off.
    lines.insert(lines.end(), hud.notices.begin(), hud.notices.end());
    if (lines.empty())
        return;
    // Made only once there is something to draw, then kept for later frames.
    if (!hud.overlay)
        hud.overlay = std::make_unique<TextOverlay>();
    hud.overlay->draw(lines);
}
