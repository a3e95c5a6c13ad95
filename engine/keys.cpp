#include "engine/keys.h"

#include "engine/driven.h"
#include "engine/internal.h"
#include "host/lumarack.h"
#include "platform/platform.h"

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

// A modal box takes the keyboard while it is up. When it goes, SDL may reset
// its own key state (a release for every held key) and, on getting the focus
// back, report the keys still held as fresh presses. A key held when a box
// came up therefore counts again only after it has really been let go.
enum class OverBox : unsigned char {
    No,
    Held,      // held when the box came up: its presses are ignored
    Released,  // its release came after the box; a focus loss at once after
               // it says it was SDL's reset, not the viewer's
};
OverBox g_overBox[kKeyCount] = {};
unsigned g_boxesSeen = 0;

bool validKey(int key)
{
    return key > 0 && key < kKeyCount;
}

void release(int key)
{
    g_down[key] = false;
    g_clearedWhileHeld[key] = false;
    g_releaseDue[key] = false;
}

// Called before every change to the table, so that keys held over a box are
// marked before any event that came after it is taken.
void noticeBoxes()
{
    const unsigned shown = platform::messageBoxesShown();
    if (shown == g_boxesSeen)
        return;
    g_boxesSeen = shown;
    for (int key = 1; key < kKeyCount; ++key) {
        if (g_down[key] || g_clearedWhileHeld[key] || g_overBox[key] == OverBox::Released) {
            release(key);
            g_overBox[key] = OverBox::Held;
        }
    }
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
    noticeBoxes();
    OverBox& overBox = g_overBox[virtualKey];
    if (!down) {
        if (overBox == OverBox::Held)
            overBox = OverBox::Released;
        // A tap no frame has seen yet stays down for the next frame.
        if (g_down[virtualKey] && g_pressedAt[virtualKey] == g_framesBegun)
            g_releaseDue[virtualKey] = true;
        else
            release(virtualKey);
        return;
    }
    if (overBox == OverBox::Held)
        return;
    overBox = OverBox::No;
    if (repeat && g_clearedWhileHeld[virtualKey])
        return;
    if (!repeat || !g_down[virtualKey])
        g_pressedAt[virtualKey] = g_framesBegun;
    g_down[virtualKey] = true;
    g_clearedWhileHeld[virtualKey] = false;
    g_releaseDue[virtualKey] = false;
}

void keyboardFocusLost()
{
    noticeBoxes();
    for (OverBox& overBox : g_overBox)
        if (overBox == OverBox::Released)
            overBox = OverBox::Held;
}

void keyboardFocusGained(const bool* held)
{
    noticeBoxes();
    for (int key = 1; key < kKeyCount; ++key)
        if (g_overBox[key] != OverBox::No && !held[key])
            g_overBox[key] = OverBox::No;
}

void keysFrameBegins()
{
    noticeBoxes();
    ++g_framesBegun;
    for (int key = 1; key < kKeyCount; ++key) {
        if (g_releaseDue[key] && g_framesBegun - g_pressedAt[key] >= 2)
            release(key);
        // SDL's reset and its focus loss come in one batch, before a frame.
        if (g_overBox[key] == OverBox::Released)
            g_overBox[key] = OverBox::No;
    }
}

void resetKeys()
{
    for (int i = 0; i < kKeyCount; ++i) {
        release(i);
        g_overBox[i] = OverBox::No;
    }
    g_boxesSeen = platform::messageBoxesShown();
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
