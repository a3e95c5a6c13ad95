// The engine's visible window (not driven mode) under Xvfb: always-on-top for a
// windowed show, vsync, and the fullscreen mode switch with the log line of
// what was obtained (Xvfb has one mode, so the switch cannot give 1024 x 768).
#include "engine/archive.h"
#include "engine/letterbox.h"
#include "engine_test_support.h"
#include "engine/lumarack.h"

#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

using namespace enginetest;

namespace {

class EngineVisibleWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        writeFile(dir_.file("pak/x.txt"), "x");
        lumarack::setArchiveOverride(dir_.file("pak").c_str());
    }
    void TearDown() override
    {
        lrkShutDown();
        lumarack::setArchiveOverride(nullptr);
    }
    static SDL_Window* window() { return static_cast<SDL_Window*>(lrkGetHWND()); }
    ScratchDir dir_;
};

TEST_F(EngineVisibleWindow, WindowedWithAlwaysOnTopAndVsync)
{
    LogCapture log;
    ASSERT_TRUE(lrkInitEx(640, 400, 32, false, true, true, true, 0, 1, "data.pak", 60));
    const Uint32 flags = SDL_GetWindowFlags(window());
    EXPECT_NE(flags & SDL_WINDOW_SHOWN, 0u);
    EXPECT_EQ(flags & SDL_WINDOW_HIDDEN, 0u);
    EXPECT_NE(flags & SDL_WINDOW_ALWAYS_ON_TOP, 0u);
    EXPECT_EQ(flags & SDL_WINDOW_FULLSCREEN, 0u);
    // Mesa under Xvfb has no swap control; then the engine must say so.
    if (SDL_GL_GetSwapInterval() != 1) {
        EXPECT_EQ(log.count("vsync could not be turned on"), 1) << log.all();
    }
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window(), &w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 400);
}

TEST_F(EngineVisibleWindow, NoVsyncAndNotOnTopWhenNotAsked)
{
    ASSERT_TRUE(lrkInitEx(640, 400, 32, false, false, false, false, 0, 1, "data.pak", 60));
    EXPECT_EQ(SDL_GetWindowFlags(window()) & SDL_WINDOW_ALWAYS_ON_TOP, 0u);
    EXPECT_EQ(SDL_GL_GetSwapInterval(), 0);
}

TEST_F(EngineVisibleWindow, FullscreenLogsAskedAndObtainedAndLetterboxesWhatItGot)
{
    LogCapture log;
    ASSERT_TRUE(lrkInitEx(1024, 768, 32, true, true, true, true, 0, 0, "data.pak", 75));
    EXPECT_NE(SDL_GetWindowFlags(window()) & SDL_WINDOW_FULLSCREEN, 0u);
    EXPECT_EQ(SDL_GetWindowFlags(window()) & SDL_WINDOW_ALWAYS_ON_TOP, 0u) << "on-top is for windowed shows";
    EXPECT_EQ(log.count("fullscreen 1024x768 at 75 Hz asked, "), 1) << log.all();
    SDL_DisplayMode current = {};
    ASSERT_EQ(SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(window()), &current), 0);
    const std::string obtained =
        std::to_string(current.w) + "x" + std::to_string(current.h) + " at " +
        (current.refresh_rate > 0 ? std::to_string(current.refresh_rate) + " Hz" : std::string("an unknown rate")) +
        " obtained";
    EXPECT_EQ(log.count(obtained), 1) << "the mode the display really runs: " << log.all();

    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window(), &w, &h);
    const lumarack::ViewportRect want = lumarack::letterboxViewport(w, h, 0);
    lrkResetViewport();
    GLint vp[4] = {};
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[0], want.x);
    EXPECT_EQ(vp[1], want.y);
    EXPECT_EQ(vp[2], want.width);
    EXPECT_EQ(vp[3], want.height);
}

} // namespace

namespace {

// Gamma is a brightness offset in hundredths; 0 gives the normal response
// back. Where the server cannot change gamma the engine says so once.
TEST_F(EngineVisibleWindow, GammaOffsetAndBackToNormal)
{
    ASSERT_TRUE(lrkInitEx(320, 240, 32, false, false, false, false, 0, 0, "data.pak", 60));
    LogCapture log;
    lrkSetGamma(20);
    lrkSetGamma(30);
    if (log.count("lrkSetGamma(): the display's gamma cannot be changed") == 0) {
        EXPECT_FLOAT_EQ(SDL_GetWindowBrightness(window()), 1.3f);
        lrkSetGamma(0);
        EXPECT_FLOAT_EQ(SDL_GetWindowBrightness(window()), 1.0f);
    } else {
        EXPECT_EQ(log.messages().size(), 1u) << "reported once: " << log.all();
    }
}

} // namespace
