// The key table without a window: presses, taps between frames, holds,
// clearing, keys held over a message box, and the SDL key codes mapped.
#include "engine/driven.h"
#include "engine/keys.h"
#include "engine_test_support.h"
#include "engine/lumarack.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

using namespace enginetest;

namespace {

class EngineKeys : public ::testing::Test {
protected:
    void TearDown() override { lrkShutDown(); } // clears the key table
};

TEST_F(EngineKeys, FollowDownAndUp)
{
    EXPECT_FALSE(lrkGetKey(LRK_KEY_ESCAPE));
    lumarack::injectKey(LRK_KEY_ESCAPE, true);
    EXPECT_TRUE(lrkGetKey(LRK_KEY_ESCAPE));
    EXPECT_FALSE(lrkGetKey(LRK_KEY_SPACE)) << "other keys are untouched";
    lrkUpdateTimer(); // a frame begins while the key is held
    lumarack::injectKey(LRK_KEY_ESCAPE, false);
    EXPECT_FALSE(lrkGetKey(LRK_KEY_ESCAPE));
}

// lrkUpdateTimer begins each frame; the show reads its keys after it.
TEST_F(EngineKeys, ATapBetweenTwoFramesIsSeenByTheNextFrameOnly)
{
    for (const int key : {LRK_KEY_ESCAPE, LRK_KEY_SPACE, LRK_KEY_F1, LRK_KEY_LEFT, LRK_KEY_RIGHT}) {
        SCOPED_TRACE(key);
        lrkUpdateTimer();
        lumarack::injectKey(key, true);
        lumarack::injectKey(key, false);
        lrkUpdateTimer();
        EXPECT_TRUE(lrkGetKey(key)) << "the frame after the tap sees it";
        lrkUpdateTimer();
        EXPECT_FALSE(lrkGetKey(key)) << "and only that frame";
    }
}

TEST_F(EngineKeys, AHeldKeyReadsHeldOnEveryFrameAndGoesWithItsRelease)
{
    lumarack::injectKey(LRK_KEY_RIGHT, true);
    for (int frame = 0; frame < 5; ++frame) {
        lrkUpdateTimer();
        EXPECT_TRUE(lrkGetKey(LRK_KEY_RIGHT)) << "frame " << frame;
        lumarack::injectKey(LRK_KEY_RIGHT, true, /*repeat=*/true);
    }
    lumarack::injectKey(LRK_KEY_RIGHT, false);
    EXPECT_FALSE(lrkGetKey(LRK_KEY_RIGHT)) << "held past a frame's start: released at once";

    // Auto-repeats do not stretch a tap, and a press while a tap is pending
    // makes it a held key again.
    lrkUpdateTimer();
    lumarack::injectKey(LRK_KEY_SPACE, true);
    lumarack::injectKey(LRK_KEY_SPACE, true, /*repeat=*/true);
    lumarack::injectKey(LRK_KEY_SPACE, false);
    lrkUpdateTimer();
    EXPECT_TRUE(lrkGetKey(LRK_KEY_SPACE));
    lumarack::injectKey(LRK_KEY_SPACE, true);
    lrkUpdateTimer();
    EXPECT_TRUE(lrkGetKey(LRK_KEY_SPACE)) << "pressed again while the tap was pending: held";
    lrkUpdateTimer();
    EXPECT_TRUE(lrkGetKey(LRK_KEY_SPACE));
}

TEST_F(EngineKeys, AClearedTapIsNotSeenAgain)
{
    lrkUpdateTimer();
    lumarack::injectKey(LRK_KEY_SPACE, true);
    lumarack::injectKey(LRK_KEY_SPACE, false);
    lrkUpdateTimer();
    ASSERT_TRUE(lrkGetKey(LRK_KEY_SPACE));
    lrkSetKey(LRK_KEY_SPACE, 0);
    lrkUpdateTimer();
    EXPECT_FALSE(lrkGetKey(LRK_KEY_SPACE));
}

// What SDL sends once a modal box that took the keyboard has gone, with Space
// (which brought the box up) still held or let go while the box was up. The
// box is the sink's: only that one was asked for matters to the key table.
void ignoreBox(const char*, const char*, platform::BoxIcon, void*) {}

class EngineKeysOverABox : public EngineKeys {
protected:
    void SetUp() override
    {
        platform::setMessageBoxSink(ignoreBox, nullptr);
        lrkUpdateTimer();
        lumarack::injectKey(LRK_KEY_SPACE, true);
        lrkUpdateTimer();
        // As the show does: the key is cleared, then the box is shown.
        ASSERT_TRUE(lrkGetKey(LRK_KEY_SPACE));
        lrkSetKey(LRK_KEY_SPACE, 0);
        platform::messageBox(nullptr, "state", "", platform::BoxIcon::None);
    }
    void TearDown() override
    {
        platform::setMessageBoxSink(nullptr, nullptr);
        EngineKeys::TearDown();
    }

    bool held[256] = {};

    // SDL's reset when the focus went (a release) and, with the focus back,
    // its report of a key still held as a fresh press.
    void resetAndRefocus(bool spaceStillHeld)
    {
        lumarack::injectKey(LRK_KEY_SPACE, false);
        lumarack::detail::keyboardFocusLost();
        held[LRK_KEY_SPACE] = spaceStillHeld;
        lumarack::detail::keyboardFocusGained(held);
        if (spaceStillHeld)
            lumarack::injectKey(LRK_KEY_SPACE, true);
    }

    // Every frame until the viewer lets go reads Space up.
    void expectSpaceUpWhileHeld()
    {
        for (int frame = 0; frame < 4; ++frame) {
            lumarack::injectKey(LRK_KEY_SPACE, true, /*repeat=*/true);
            lrkUpdateTimer();
            EXPECT_FALSE(lrkGetKey(LRK_KEY_SPACE)) << "frame " << frame << " would show a second box";
        }
    }

    void expectAFreshPressCounts()
    {
        lumarack::injectKey(LRK_KEY_SPACE, true);
        lrkUpdateTimer();
        EXPECT_TRUE(lrkGetKey(LRK_KEY_SPACE)) << "a new press after the release is a new box";
    }
};

TEST_F(EngineKeysOverABox, HeldWithoutAFocusResetOneBoxUntilReleased)
{
    expectSpaceUpWhileHeld();
    lumarack::injectKey(LRK_KEY_SPACE, false);
    lrkUpdateTimer();
    EXPECT_FALSE(lrkGetKey(LRK_KEY_SPACE));
    expectAFreshPressCounts();
}

TEST_F(EngineKeysOverABox, HeldThroughSdlsResetAndRefocusOneBoxUntilReleased)
{
    resetAndRefocus(/*spaceStillHeld=*/true);
    lrkUpdateTimer();
    EXPECT_FALSE(lrkGetKey(LRK_KEY_SPACE)) << "SDL's fresh press of the held key is no new press";
    expectSpaceUpWhileHeld();
    lumarack::injectKey(LRK_KEY_SPACE, false);
    lrkUpdateTimer();
    expectAFreshPressCounts();
}

TEST_F(EngineKeysOverABox, HeldThroughSdlsResetWithTheFocusNotBackOneBoxUntilReleased)
{
    // Without a window manager the focus may not come back; the keys still
    // reach the window under the pointer.
    lumarack::injectKey(LRK_KEY_SPACE, false);
    lumarack::detail::keyboardFocusLost();
    lumarack::injectKey(LRK_KEY_SPACE, true);
    expectSpaceUpWhileHeld();
    lumarack::injectKey(LRK_KEY_SPACE, false);
    lrkUpdateTimer();
    expectAFreshPressCounts();
}

TEST_F(EngineKeysOverABox, LetGoWhileTheBoxWasUpTheNextPressCounts)
{
    resetAndRefocus(/*spaceStillHeld=*/false);
    lrkUpdateTimer();
    EXPECT_FALSE(lrkGetKey(LRK_KEY_SPACE));
    expectAFreshPressCounts();
}

TEST_F(EngineKeysOverABox, AKeyNotHeldWhenTheBoxCameUpCountsAtOnce)
{
    // Esc was not held when the box came up: its first press counts.
    lumarack::injectKey(LRK_KEY_ESCAPE, true);
    lrkUpdateTimer();
    EXPECT_TRUE(lrkGetKey(LRK_KEY_ESCAPE));
}

TEST_F(EngineKeys, ClearedKeyStaysClearedThroughAutoRepeatUntilPressedAgain)
{
    lumarack::injectKey(LRK_KEY_SPACE, true);
    lrkSetKey(LRK_KEY_SPACE, 0);
    EXPECT_FALSE(lrkGetKey(LRK_KEY_SPACE));
    lumarack::injectKey(LRK_KEY_SPACE, true, /*repeat=*/true);
    lumarack::injectKey(LRK_KEY_SPACE, true, /*repeat=*/true);
    EXPECT_FALSE(lrkGetKey(LRK_KEY_SPACE)) << "auto-repeat of the held key must not set it again";
    lumarack::injectKey(LRK_KEY_SPACE, false);
    lumarack::injectKey(LRK_KEY_SPACE, true);
    EXPECT_TRUE(lrkGetKey(LRK_KEY_SPACE)) << "a fresh press sets it";
}

TEST_F(EngineKeys, FreshPressAfterClearSetsItEvenWithoutARelease)
{
    // A release lost (focus change) must not leave the key dead.
    lumarack::injectKey('A', true);
    lrkSetKey('A', 0);
    lumarack::injectKey('A', true, /*repeat=*/false);
    EXPECT_TRUE(lrkGetKey('A'));
}

TEST_F(EngineKeys, RepeatOfAKeyNotClearedKeepsItDown)
{
    lumarack::injectKey(LRK_KEY_F1, true);
    lumarack::injectKey(LRK_KEY_F1, true, true);
    EXPECT_TRUE(lrkGetKey(LRK_KEY_F1));
}

TEST_F(EngineKeys, SetKeyNonZeroSetsAndOutOfRangeCodesAreIgnored)
{
    lrkSetKey(LRK_KEY_LEFT, 1);
    EXPECT_TRUE(lrkGetKey(LRK_KEY_LEFT));
    lrkSetKey(-5, 1);
    lrkSetKey(4096, 1);
    lumarack::injectKey(300, true);
    EXPECT_FALSE(lrkGetKey(-5));
    EXPECT_FALSE(lrkGetKey(4096));
    EXPECT_FALSE(lrkGetKey(300));
}

// The SDL key codes the engine maps, checked against the Windows codes the
// demo asks for.
TEST(EngineKeyMapping, SdlKeycodesGiveWindowsVirtualKeys)
{
    struct Case {
        std::int32_t sdl;
        int vk;
    };
    const Case cases[] = {
        {27, 27},                                                                            // SDLK_ESCAPE
        {' ', 32},                                                                           // SDLK_SPACE
        {'a', 'A'},        {'m', 'M'}, {'z', 'Z'}, {'0', '0'}, {'9', '9'}, {0x40000050, 37}, // SDLK_LEFT
        {0x4000004F, 39},                                                                    // SDLK_RIGHT
        {0x40000052, 38},                                                                    // SDLK_UP
        {0x40000051, 40},                                                                    // SDLK_DOWN
        {0x4000003A, 112},                                                                   // SDLK_F1
        {0x40000045, 123},                                                                   // SDLK_F12
        {13, 13},                                                                            // SDLK_RETURN
        {0x40000048, 19},                                                                    // SDLK_PAUSE
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::virtualKeyFromSdlKeycode(c.sdl), c.vk) << "SDL key code " << c.sdl;
    EXPECT_EQ(platform::virtualKeyFromSdlKeycode(0x40000101), 0) << "unmapped keys read 0";
}

} // namespace
