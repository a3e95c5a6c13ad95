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
        g_down[virtualKey] = false;
        g_clearedWhileHeld[virtualKey] = false;
        return;
    }
    if (repeat && g_clearedWhileHeld[virtualKey])
        return;
    g_down[virtualKey] = true;
    g_clearedWhileHeld[virtualKey] = false;
}

void resetKeys()
{
    for (int i = 0; i < kKeyCount; ++i) {
        g_down[i] = false;
        g_clearedWhileHeld[i] = false;
    }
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
}
