// show_again.cpp: see show_again.h.
#include "host/show_again.h"

#include "demo/main_effect.h"
#include "demo/timing_sources.h"
#include "engine/lumarack.h"
#include "host/show_frame.h"
#include "platform/platform.h"

#include <GL/gl.h>

void playShowAgain(LoopState& state)
{
    // The cut: the whole window black, letterbox bars and all.
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    platform::swapBuffers(lrkGetHDC());

    // The cue tracks keep their active cue from frame to frame, so the last
    // one of the show would otherwise stand over the next pass's first
    // seconds; the clock and meter start as at the first start too.
    if (state.effect != nullptr)
        restartTimeline(state.effect->show);
    lrkSetVolume(100.0f);
    lrkInitTimer();
    lrkPlaySong(1);

    state.quit = false;
    state.ending = ShowEnd::None;
    state.exitFadeTime = 0.0f;
    state.seekDirection = 0;
    lrkMsg("The show starts again\n");
}
