// show_frame.cpp: the frame loop's step and the fades (see show_frame.h).
#include "host/show_frame.h"

#include <GL/gl.h>

#include <cmath>

#include "common/ramps.h"
#include "demo/frame_passes.h"
#include "demo/main_effect.h"
#include "render/supersample.h"

QUILLBAR_LUMARACK::Vector clearColor{0.0f, 0.0f, 0.0f};

namespace {

// The overlay quad over the whole viewport in the engine's 2D projection.
void drawOverlayQuad(float alpha)
{
    glLoadIdentity();
    lrkPerspective2D(1, 1);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(clearColor.x, clearColor.y, clearColor.z, alpha);
    glBegin(GL_QUADS);
    glVertex2f(0.0f, 0.0f);
    glVertex2f(1.0f, 0.0f);
    glVertex2f(1.0f, 1.0f);
    glVertex2f(0.0f, 1.0f);
    glEnd();
}

void startExitFade(LoopState& state)
{
    if (state.exitFadeTime == 0.0f)
        state.exitFadeTime = kExitFadeSeconds;
}

// F1 with an arrow seeks one second per frame with the music muted; F1 alone
// after a seek brings the volume back.
void handleSeekKeys(LoopState& state)
{
    if (!lrkGetKey(LRK_KEY_F1))
        return;
    if (lrkGetKey(LRK_KEY_LEFT)) {
        lrkSetVolume(0.0f);
        state.seekDirection = -1;
        lrkAdjustTime(static_cast<float>(state.seekDirection) * 1000.0f);
    } else if (lrkGetKey(LRK_KEY_RIGHT)) {
        lrkSetVolume(0.0f);
        state.seekDirection = 1;
        lrkAdjustTime(static_cast<float>(state.seekDirection) * 1000.0f);
    } else if (state.seekDirection != 0) {
        lrkSetVolume(100.0f);
        state.seekDirection = 0;
    }
}

} // namespace

bool drawFadeOverlay(float visibility)
{
    drawOverlayQuad(1.0f - visibility);
    lrkPerspective3D();
    glLoadIdentity();
    glEnable(GL_TEXTURE_2D);
    return true;
}

bool exitFadeStep(float& remaining)
{
    const float a =
        static_cast<float>(std::pow(static_cast<double>(cosineRamp(remaining, 0.0f, kExitFadeSeconds)), 2.0));
    drawOverlayQuad(1.0f - a);
    lrkPerspective3D();
    glLoadIdentity();
    lrkSetVolume(a);
    remaining -= lrkGetDeltaTime();
    glEnable(GL_TEXTURE_2D);
    return remaining <= 0.0f;
}

bool takeMessage(LoopState& state)
{
    platform::Message message;
    if (!platform::peekMessage(message))
        return false;
    state.lastMessage = message;
    if (message.kind == platform::kQuit) {
        // The quit's own code is what the process reports; other messages
        // (key releases and the like) never become the exit status.
        state.exitCode = static_cast<int>(message.wParam);
        startExitFade(state);
        return true;
    }
    platform::translateMessage(message);
    platform::dispatchMessage(message);
    return true;
}

namespace {

void testShowEnd(LoopState& state)
{
    if (lrkGetModulePosition() > kShowEndMs)
        state.quit = true;
}

void drawFrame(LoopState& state)
{
    if (lrkGetKey(LRK_KEY_ESCAPE))
        startExitFade(state);

    // With --supersample the whole frame, fades included, is drawn at N
    // times the size and reduced into the window at the end.
    beginSupersampledFrame();
    glClearColor(clearColor.x, clearColor.y, clearColor.z, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    lrkRun();

    handleSeekKeys(state);
    if (state.exitFadeTime > 0.0f)
        state.quit = exitFadeStep(state.exitFadeTime);
    testShowEnd(state);

    const float p = static_cast<float>(lrkGetModulePosition());
    const float v = (1.0f - linearRamp(p, static_cast<float>(kFadeOutStartMs), static_cast<float>(kShowEndMs))) *
                    linearRamp(p, 0.0f, static_cast<float>(kFadeInEndMs));
    if (v < 0.99f) {
        const double dv = v;
        drawFadeOverlay(static_cast<float>(dv * dv * dv));
    }
    endSupersampledFrame();
}

// As lrkRun decides whether to draw the effect at all; the tracks, the beat
// clock and the level meter move on exactly as in a drawn frame.
void skipFrame(LoopState& state)
{
    if (state.effect != nullptr && state.effect->spans(lrkGetModulePosition())) {
        (void)readFrameInputs(*state.effect);
    }
    testShowEnd(state);
}

} // namespace

void stepShowFrame(LoopState& state, FrameWork work)
{
    lrkUpdateTimer();
    if (work == FrameWork::Draw) {
        drawFrame(state);
    } else {
        skipFrame(state);
    }
}

void drawShowFrame(LoopState& state)
{
    stepShowFrame(state, FrameWork::Draw);
}
