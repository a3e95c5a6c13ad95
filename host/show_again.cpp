// show_again.cpp: see show_again.h.
#include "host/show_again.h"

#include "demo/main_effect.h"
#include "demo/timing_sources.h"
#include "host/lumarack.h"
#include "host/show_frame.h"
#include "platform/platform.h"

#include <GL/gl.h>

void startTimingAfresh()
{
    delete spectrumMeter;
    delete beatClock;
    spectrumMeter = new SpectrumMeter(kShowSpectrumHistory);
    beatClock = new BeatClock(kShowBeatsPerMinute, kShowBeatOffsetMicros);
}

namespace {

// The cue tracks as a new effect has them: their active cue is kept from
// frame to frame, so the last one of the show would otherwise stand over the
// first seconds of the next pass.
void restartCueTracks(MainEffect& effect)
{
    const MainEffect fresh;
    effect.introTrack = fresh.introTrack;
    effect.sceneTrack = fresh.sceneTrack;
}

} // namespace

void playShowAgain(LoopState& state)
{
    // The cut: the whole window black, letterbox bars and all.
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    platform::swapBuffers(lrkGetHDC());

    if (state.effect != nullptr)
        restartCueTracks(*state.effect);
    startTimingAfresh();
    lrkSetVolume(100.0f);
    lrkInitTimer();
    lrkPlaySong(1);

    state.quit = false;
    state.ending = ShowEnd::None;
    state.exitFadeTime = 0.0f;
    state.seekDirection = 0;
    lrkMsg("The show starts again\n");
}
