// The frame loop's rules: fades, the end of the show, the exit fade and its
// triggers, and the preview seek keys. A white test effect stands in for the
// show, so the fade overlay's alpha reads straight out of the pixels.
#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>

#include "engine/archive.h"
#include "engine/capture_access.h"
#include "engine/driven.h"
#include "engine_test_support.h"
#include "engine/lumarack.h"
#include "host/show_frame.h"

namespace {

class WhiteEffect : public QUILLBAR_LUMARACK::Base {
public:
    void draw() override
    {
        ++draws;
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, 1, 0, 1, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_BLEND);
        glDisable(GL_TEXTURE_2D);
        glColor4f(1, 1, 1, 1);
        glRecti(0, 0, 1, 1);
    }
    void render(float) override {}
    int draws = 0;
};

class HostFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        lumarack::enableDrivenMode();
        // None of the show's files, but one: data without any is refused.
        enginetest::writeFile(dir.file("unused.txt"), "not a file of the show\n");
        lumarack::setArchiveOverride(dir.path().c_str());
        lrkInitEx(64, 48, 32, false, false, false, false, 0, 0, "data.pak", 60);
        lrkAddEffect(0, 138000, 0, "white", &effect);
        lrkInitEffects();
        lrkInitTimer();
        lrkPlaySong(1);
    }
    void TearDown() override { lrkShutDown(); }

    // Draws one frame at `ms` with frame time `dt` and answers the red value
    // of the centre pixel.
    int frameAt(double ms, float dt = 1.0f / 60.0f)
    {
        lumarack::setDrivenClock(ms, dt);
        drawShowFrame(state);
        unsigned char px[4] = {};
        glReadPixels(32, 24, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        return px[0];
    }

    static void pushQuit()
    {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    }

    enginetest::ScratchDir dir;
    WhiteEffect effect;
    LoopState state;
};

TEST_F(HostFrame, FadeOverlayFollowsTheMusicPosition)
{
    // Expected brightness is v^3 of white, v = fade-in ramp times fade-out ramp.
    struct Case {
        double ms;
        double v;
    };
    const Case cases[] = {{0, 0.0}, {500, 0.5}, {990, 1.0}, {60000, 1.0}, {137250, 0.5}, {137500, 0.0}};
    for (const Case& c : cases) {
        const int red = frameAt(c.ms);
        EXPECT_NEAR(red, 255.0 * c.v * c.v * c.v, 1.5) << "at " << c.ms << " ms";
    }
}

TEST_F(HostFrame, ShowEndsAfterTheFirstFrameAbove137500)
{
    frameAt(137500);
    EXPECT_FALSE(state.quit);
    const int draws = effect.draws;
    frameAt(137501);
    EXPECT_TRUE(state.quit);
    EXPECT_EQ(effect.draws, draws + 1) << "the last frame is still drawn";
}

TEST_F(HostFrame, EscStartsTheExitFadeOnceAndALaterQuitIsIgnored)
{
    frameAt(5000);
    lumarack::injectKey(LRK_KEY_ESCAPE, true);
    frameAt(5016, 0.1f);
    EXPECT_NEAR(state.exitFadeTime, kExitFadeSeconds - 0.1f, 1e-6);
    frameAt(5116, 0.1f); // Esc still held: the fade goes on, not restarted
    EXPECT_NEAR(state.exitFadeTime, kExitFadeSeconds - 0.2f, 1e-6);

    pushQuit();
    while (takeMessage(state)) {}
    EXPECT_NEAR(state.exitFadeTime, kExitFadeSeconds - 0.2f, 1e-6) << "a quit during the fade changes nothing";
    EXPECT_FALSE(state.quit);
}

TEST_F(HostFrame, QuitMessageRunsTheWholeExitFadeFirst)
{
    frameAt(5000);
    pushQuit();
    while (takeMessage(state)) {}
    EXPECT_EQ(state.exitFadeTime, kExitFadeSeconds);
    EXPECT_EQ(state.exitCode, 0);
    EXPECT_FALSE(state.quit);

    // Over 1.15 s of frames the picture darkens to black, then the loop ends.
    int frames = 0;
    int lastRed = 255;
    double ms = 5000;
    while (!state.quit && frames < 100) {
        ms += 50;
        const int red = frameAt(ms, 0.05f);
        EXPECT_LE(red, lastRed);
        lastRed = red;
        ++frames;
    }
    EXPECT_TRUE(state.quit);
    EXPECT_EQ(frames, 23); // ceil(1.15 / 0.05)
    EXPECT_LE(lastRed, 1);
}

TEST_F(HostFrame, SeekKeysMoveOneSecondPerFrame)
{
    struct Case {
        bool f1, left, right;
        int expectedMove;
    };
    const Case cases[] = {
        {true, true, false, -1000}, {true, false, true, +1000},
        {true, true, true, -1000}, // both arrows: backwards wins
        {false, true, false, 0},   // no F1, no seek
        {true, false, false, 0},
    };
    for (const Case& c : cases) {
        frameAt(60000);
        lumarack::injectKey(LRK_KEY_F1, c.f1);
        lumarack::injectKey(LRK_KEY_LEFT, c.left);
        lumarack::injectKey(LRK_KEY_RIGHT, c.right);
        frameAt(60000);   // the seek is made during this frame ...
        lrkUpdateTimer(); // ... and shows in the next sample of the clock
        EXPECT_EQ(lrkGetModulePosition(), 60000 + c.expectedMove)
            << "F1 " << c.f1 << " Left " << c.left << " Right " << c.right;
        lumarack::injectKey(LRK_KEY_F1, false);
        lumarack::injectKey(LRK_KEY_LEFT, false);
        lumarack::injectKey(LRK_KEY_RIGHT, false);
        state.seekDirection = 0;
    }
}

TEST_F(HostFrame, VolumeComesBackOnlyWhenF1IsHeldAlone)
{
    frameAt(60000);
    EXPECT_EQ(lumarack::musicVolume(), 1.0f);
    lumarack::injectKey(LRK_KEY_F1, true);
    lumarack::injectKey(LRK_KEY_RIGHT, true);
    frameAt(60000);
    EXPECT_EQ(state.seekDirection, 1);
    EXPECT_EQ(lumarack::musicVolume(), 0.0f) << "seeking mutes the music";

    // F1 released first: the seek direction and the muted volume stay.
    lumarack::injectKey(LRK_KEY_F1, false);
    frameAt(61000);
    lumarack::injectKey(LRK_KEY_RIGHT, false);
    frameAt(61000);
    EXPECT_EQ(state.seekDirection, 1);
    EXPECT_EQ(lumarack::musicVolume(), 0.0f);

    // F1 alone again restores it (100.0 asked, full volume).
    lumarack::injectKey(LRK_KEY_F1, true);
    frameAt(61000);
    EXPECT_EQ(state.seekDirection, 0);
    EXPECT_EQ(lumarack::musicVolume(), 1.0f);
}

TEST_F(HostFrame, ExitFadeSetsTheVolumeAfterTheSeekStep)
{
    // Seeking while the exit fade runs: the fade's volume is the last one
    // set in the frame, so the music fades instead of staying muted.
    frameAt(60000);
    lumarack::injectKey(LRK_KEY_ESCAPE, true);
    lumarack::injectKey(LRK_KEY_F1, true);
    lumarack::injectKey(LRK_KEY_RIGHT, true);
    frameAt(60000, 0.5f);
    EXPECT_EQ(lumarack::musicVolume(), 1.0f) << "the fade's first step is at full volume";
    frameAt(61000, 0.5f);
    const float a = lumarack::musicVolume();
    EXPECT_GT(a, 0.0f);
    EXPECT_LT(a, 1.0f);
    // 0.65 s left: a = (1 - cos(0.65 / 1.15 * pi/2))^2
    EXPECT_NEAR(a, std::pow(1.0 - std::cos(0.65 / 1.15 * 1.5707963), 2.0), 1e-4);
}

} // namespace
