// Keys and quit through the platform's message queue on the engine's window:
// key events arrive as virtual keys and set the key table, auto-repeat, quit.
#include "engine_gl_fixture.h"
#include "engine/lumarack.h"
#include "platform/platform.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <vector>

using namespace enginetest;

namespace {

// Each test pushes SDL events and reads them back through drain(), so the checks cover the whole
// way from SDL's queue to the key table.
class EngineMessageQueue : public EngineGl {
protected:
    // The window opens on a one-file directory. The final drain discards events left from opening
    // it, which would otherwise upset the exact message counts in the tests.
    void SetUp() override
    {
        EngineGl::SetUp();
        writeFile(dir_.file("src/x.txt"), "x");
        openOn(dir_.file("src"));
        drain();
    }
    // The event carries the engine window's ID, so the window must already be open.
    static void pushKey(SDL_Keycode sym, bool down, bool repeat = false)
    {
        SDL_Event event = {};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = repeat ? 1 : 0;
        event.key.keysym.sym = sym;
        event.key.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(lrkGetHWND()));
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }
    // Takes and dispatches everything waiting, as the host's loop does;
    // answers the key and quit messages seen.
    static std::vector<platform::Message> drain()
    {
        std::vector<platform::Message> seen;
        platform::Message message;
        while (platform::peekMessage(message)) {
            if (message.kind != platform::kOther)
                seen.push_back(message);
            // Quit is collected but not dispatched, and the loop goes on until the queue is empty.
            if (message.kind != platform::kQuit) {
                platform::translateMessage(message);
                platform::dispatchMessage(message);
            }
        }
        return seen;
    }
};

TEST_F(EngineMessageQueue, KeyEventsArriveAsVirtualKeysAndSetTheKeyTable)
{
    const std::pair<SDL_Keycode, int> keys[] = {{SDLK_ESCAPE, 27}, {SDLK_SPACE, 32}, {SDLK_LEFT, 37}, {SDLK_RIGHT, 39},
                                                {SDLK_F1, 112},    {SDLK_q, 'Q'},    {SDLK_7, '7'}};
    // Each key is released before the next is pressed, so each drain should yield exactly one key
    // message.
    for (auto [sym, vk] : keys) {
        pushKey(sym, true);
        const std::vector<platform::Message> down = drain();
        ASSERT_EQ(down.size(), 1u);
        EXPECT_EQ(down[0].kind, platform::kKeyDown);
        EXPECT_EQ(down[0].wParam, static_cast<std::uintptr_t>(vk));
        EXPECT_TRUE(lrkGetKey(vk)) << vk;
        // Without this frame the press and release would count as a tap, which stays readable
        // until the next frame has seen it, and the check after the release would fail.
        lrkUpdateTimer(); // a frame begins while the key is held
        pushKey(sym, false);
        const std::vector<platform::Message> up = drain();
        ASSERT_EQ(up.size(), 1u);
        EXPECT_EQ(up[0].kind, platform::kKeyUp);
        EXPECT_FALSE(lrkGetKey(vk)) << vk;
    }
}

TEST_F(EngineMessageQueue, AutoRepeatDoesNotSetAKeyClearedBySetKey)
{
    pushKey(SDLK_SPACE, true);
    drain();
    // Clears the key while it is still physically down, so the repeat that follows is the only
    // thing that could set it again.
    lrkSetKey(LRK_KEY_SPACE, 0);
    pushKey(SDLK_SPACE, true, /*repeat=*/true);
    drain();
    EXPECT_FALSE(lrkGetKey(LRK_KEY_SPACE));
    // Release and new press are drained together; the press is not a repeat, so it sets the key
    // despite the earlier clear.
    pushKey(SDLK_SPACE, false);
    pushKey(SDLK_SPACE, true);
    drain();
    EXPECT_TRUE(lrkGetKey(LRK_KEY_SPACE));
}

TEST_F(EngineMessageQueue, QuitArrivesAsQuitWithCodeZero)
{
    SDL_Event event = {};
    event.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    // One SDL quit event must give one message, with nothing else beside it.
    const std::vector<platform::Message> seen = drain();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].kind, platform::kQuit);
    EXPECT_EQ(seen[0].wParam, 0u);
    platform::Message none;
    EXPECT_FALSE(platform::peekMessage(none)) << "the queue is empty again";
}

} // namespace
