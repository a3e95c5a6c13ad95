// show_frame.cpp: the frame loop's step and the fades (see show_frame.h).
#include "host/show_frame.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <optional>

#include "common/ramps.h"
#include "demo/frame_passes.h"
#include "demo/main_effect.h"
#include "demo/seek_plan.h"
#include "engine/key_presses.h"
#include "engine/music.h"
#include "render/supersample.h"
#include "host/show_hud.h"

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

// The first reason given is the one kept.
void startExitFade(LoopState& state, ShowEnd why)
{
    if (state.ending == ShowEnd::None)
        state.ending = why;
    if (state.endAtOnce) {
        state.quit = true;
        return;
    }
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
        startExitFade(state, message.wParam >= 128 ? ShowEnd::Signal : ShowEnd::Closed);
        return true;
    }
    platform::translateMessage(message);
    platform::dispatchMessage(message);
    // Ending at once is not left for the next frame to see: a frame can
    // take longer than the moment the end is allowed.
    if (state.endAtOnce && message.kind == platform::kKeyDown &&
        (message.wParam == LRK_KEY_ESCAPE || (message.wParam == kF4Key && lrkGetKey(kAltKey))))
        startExitFade(state, ShowEnd::Escape);
    return true;
}

double seekShow(LoopState& state, double ms)
{
    const demo::SeekPlan plan = demo::planSeek(ms, static_cast<double>(kShowEndMs));
    MainEffect& effect = *state.effect;
    restartTimeline(effect.show);
    for (std::int64_t i = 0; i < plan.target; ++i) {
        // As a frame the capture tool skips: the clock set, the effect's
        // inputs read when its span holds the position.
        lumarack::setFrameClock(plan.ms(i), plan.frameSeconds());
        if (effect.spans(lrkGetModulePosition()))
            (void)readFrameInputs(effect);
    }
    const double landed = plan.ms(plan.target);
    lumarack::setFrameClock(landed, plan.frameSeconds());
    lumarack::seekMusic(landed);
    return landed;
}

void enterAuthorMode(LoopState& state)
{
    state.author = true;
    state.reportFirstFrame = true;
    if (state.effect != nullptr)
        state.effect->show.stateReportKey = demo::keys::kTab;
    if (!state.hud)
        state.hud = std::make_shared<ShowHud>();
    lumarack::clearKeyPresses();
}

namespace {

void logPlace(const char* what, double ms)
{
    const demo::BarBeat at = demo::barBeatAt(ms);
    lrkMsg("author: %s at %.1f ms (bar %lld beat %d)\n", what, ms, static_cast<long long>(at.bar), at.beat);
}

double playRate(const demo::Transport& transport)
{
    return transport.paused ? 0.0 : transport.speed;
}

void authorSeek(LoopState& state, double ms, const char* what)
{
    ShowState& show = state.effect->show;
    show.heldInputs.reset();
    logPlace(what, seekShow(state, ms));
}

// The presses since the last frame, then the loop's end. Runs after the
// frame's clock sample, before anything is drawn.
void handleAuthorKeys(LoopState& state)
{
    if (state.effect == nullptr)
        return;
    demo::Transport& transport = state.transport;
    ShowState& show = state.effect->show;
    lumarack::KeyPress press;
    while (lumarack::takeKeyPress(press)) {
        if (press.key == kHudKey && state.hud) {
            state.hud->on = !state.hud->on;
            continue;
        }
        const double now = lumarack::framePositionMs();
        const demo::TransportAction action = demo::pressKey(transport, press.key, press.shift, press.ctrl, now);
        if (!action.used)
            continue;
        if (action.pauseChanged) {
            // The clock stops where this frame stands; this frame's inputs
            // are read once more and then held.
            lumarack::setMusicRate(playRate(transport), now);
            show.holding = transport.paused;
            show.heldInputs.reset();
            logPlace(transport.paused ? "paused" : "resumed", now);
        }
        if (action.speedChanged) {
            lumarack::setMusicRate(playRate(transport), now);
            lrkMsg("author: speed %.2fx (%s)\n", transport.speed,
                   transport.speed == 1.0 ? "with sound" : "muted: the sound is not resampled");
        }
        if (action.loopChanged) {
            if (transport.looping())
                lrkMsg("author: loop from %.1f to %.1f ms (bars %lld to %lld)\n", *transport.loopStartMs,
                       *transport.loopEndMs, static_cast<long long>(demo::barBeatAt(*transport.loopStartMs).bar),
                       static_cast<long long>(demo::barBeatAt(*transport.loopEndMs).bar - 1));
            else
                lrkMsg("author: no loop\n");
            state.loopPasses = 0;
        }
        if (action.seekMs)
            authorSeek(state, *action.seekMs, "seek");
    }
    if (const std::optional<double> back = demo::loopWrap(transport, lumarack::framePositionMs())) {
        ++state.loopPasses;
        char what[48];
        std::snprintf(what, sizeof what, "loop pass %d", state.loopPasses + 1);
        authorSeek(state, *back, what);
    }
}

void testShowEnd(LoopState& state)
{
    if (lrkGetModulePosition() > state.showEndMs) {
        state.quit = true;
        if (state.ending == ShowEnd::None)
            state.ending = ShowEnd::Finished;
    }
}

void drawFrame(LoopState& state)
{
    if (lrkGetKey(LRK_KEY_ESCAPE))
        startExitFade(state, ShowEnd::Escape);

    // With --supersample the whole frame, fades included, is drawn at N
    // times the size and reduced into the window at the end.
    beginSupersampledFrame();
    glClearColor(clearColor.x, clearColor.y, clearColor.z, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    lrkRun();

    if (!state.author)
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
        if (state.author)
            handleAuthorKeys(state);
        drawFrame(state);
        if (state.hud)
            drawShowHud(*state.hud, state);
        if (state.reportFirstFrame && state.effect != nullptr) {
            state.reportFirstFrame = false;
            lrkMsg("The first frame is at %d ms, state %d\n", static_cast<int>(state.effect->show.lastInputs.position),
                   static_cast<int>(state.effect->show.lastInputs.state));
        }
    } else {
        skipFrame(state);
    }
}

void drawShowFrame(LoopState& state)
{
    stepShowFrame(state, FrameWork::Draw);
}
