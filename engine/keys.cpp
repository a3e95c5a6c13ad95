#include "engine/keys.h"

#include "engine/core.h"
#include "engine/driven.h"
#include "host/lumarack.h"

namespace {

constexpr int kKeyCount = 256;
bool g_down[kKeyCount] = {};
// Set by lrkSetKey(k, 0) while the key may still be held; only a fresh press
// (not an auto-repeat) or the release clears it.
bool g_clearedWhileHeld[kKeyCount] = {};
// Frames begun so far, the count when each key last went down, and whether a
// key went up before a frame could see it: it is let go when the next frame
// after the one that sees it begins.
unsigned g_framesBegun = 0;
unsigned g_pressedAt[kKeyCount] = {};
bool g_releaseDue[kKeyCount] = {};

void release(int key)
{
    g_down[key] = false;
    g_clearedWhileHeld[key] = false;
    g_releaseDue[key] = false;
}

bool validKey(int key)
{
    return key > 0 && key < kKeyCount;
}

} // namespace

namespace lumarack {

void injectKey(int virtualKey, bool down, bool repeat)
{
    detail::keyEvent(virtualKey, down, repeat);
}

namespace detail {

void keyEvent(int virtualKey, bool down, bool repeat)
{
    if (!validKey(virtualKey))
        return;
    if (!down) {
        if (g_down[virtualKey] && g_pressedAt[virtualKey] == g_framesBegun)
            g_releaseDue[virtualKey] = true;
        else
            release(virtualKey);
        return;
    }
    if (repeat && g_clearedWhileHeld[virtualKey])
        return;
    if (!repeat || !g_down[virtualKey])
        g_pressedAt[virtualKey] = g_framesBegun;
    g_down[virtualKey] = true;
    g_clearedWhileHeld[virtualKey] = false;
    g_releaseDue[virtualKey] = false;
}

void keysFrameBegins()
{
    ++g_framesBegun;
    for (int key = 0; key < kKeyCount; ++key)
        if (g_releaseDue[key] && g_framesBegun - g_pressedAt[key] >= 2)
            release(key);
}

void resetKeys()
{
    for (int i = 0; i < kKeyCount; ++i)
        release(i);
}

} // namespace detail
} // namespace lumarack

extern "C" bool lrkGetKey(int virtualKey)
{
    return validKey(virtualKey) && g_down[virtualKey];
}

extern "C" void lrkSetKey(int virtualKey, int state)
{
    if (!validKey(virtualKey))
        return;
    g_down[virtualKey] = state != 0;
    g_clearedWhileHeld[virtualKey] = state == 0;
    g_releaseDue[virtualKey] = false;
}
