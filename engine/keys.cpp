// The key table (keys.h says how a key reads), with lrkGetKey, lrkSetKey and
// driven mode's injectKey. Main thread only.
#include "engine/keys.h"

#include "engine/driven.h"
#include "engine/internal.h"
#include "engine/lumarack.h"
#include "platform/platform.h"

namespace {

constexpr int kKeyCount = 256;

// A modal box takes the keyboard while it is up. When it goes, SDL may reset
// its own key state (a release for every held key) and, on getting the focus
// back, report the keys still held as fresh presses. A key held when a box
// came up therefore counts again only after it has really been let go.
enum class OverBox : unsigned char {
    No,
    Held,     // held when the box came up: its presses are ignored
    Released, // its release came after the box; a focus loss at once after
              // it says it was SDL's reset, not the viewer's
};

// The table; touched on the main thread only.
struct Keys {
    bool down[kKeyCount] = {};
    // Set by lrkSetKey(k, 0) while the key may still be held; only a fresh
    // press (not an auto-repeat) or the release clears it.
    bool clearedWhileHeld[kKeyCount] = {};

    // Frames begun so far, the count when each key last went down, and
    // whether a key went up before a frame could see it: it is let go when
    // the next frame after the one that sees it begins.
    unsigned framesBegun = 0;
    unsigned pressedAt[kKeyCount] = {};
    bool releaseDue[kKeyCount] = {};

    OverBox overBox[kKeyCount] = {};
    // As the keyboard has it now, between its events' down and up: what a
    // press's modifiers are read from (`down` keeps a short tap for a frame).
    bool physicallyDown[kKeyCount] = {};
    unsigned boxesSeen = 0; // message boxes counted so far
};

Keys keys;

// Presses waiting for takeKeyPress, oldest first, in a ring.
constexpr int kPressCapacity = 64;
constexpr int kShiftKey = 16;
constexpr int kCtrlKey = 17;
struct Presses {
    lumarack::KeyPress key[kPressCapacity] = {};
    int first = 0;
    int count = 0;
};
Presses presses;

void notePress(int key)
{
    if (presses.count == kPressCapacity) {
        presses.first = (presses.first + 1) % kPressCapacity;
        --presses.count;
    }
    presses.key[(presses.first + presses.count) % kPressCapacity] = {key, keys.physicallyDown[kShiftKey],
                                                                     keys.physicallyDown[kCtrlKey]};
    ++presses.count;
}

bool validKey(int key)
{
    return key > 0 && key < kKeyCount;
}

void release(int key)
{
    keys.down[key] = false;
    keys.clearedWhileHeld[key] = false;
    keys.releaseDue[key] = false;
}

// Called before every change to the table, so that keys held over a box are
// marked before any event that came after it is taken.
void noticeBoxes()
{
    const unsigned shown = platform::messageBoxesShown();
    if (shown == keys.boxesSeen)
        return;
    keys.boxesSeen = shown;
    for (int key = 1; key < kKeyCount; ++key) {
        if (keys.down[key] || keys.clearedWhileHeld[key] || keys.overBox[key] == OverBox::Released) {
            release(key);
            keys.overBox[key] = OverBox::Held;
        }
    }
}

} // namespace

namespace lumarack {

bool takeKeyPress(KeyPress& press)
{
    if (presses.count == 0)
        return false;
    press = presses.key[presses.first];
    presses.first = (presses.first + 1) % kPressCapacity;
    --presses.count;
    return true;
}

void clearKeyPresses()
{
    presses = Presses{};
}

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
    keys.physicallyDown[virtualKey] = down;
    OverBox& overBox = keys.overBox[virtualKey];
    if (!down) {
        if (overBox == OverBox::Held)
            overBox = OverBox::Released;
        // A tap no frame has seen yet stays down for the next frame.
        if (keys.down[virtualKey] && keys.pressedAt[virtualKey] == keys.framesBegun)
            keys.releaseDue[virtualKey] = true;
        else
            release(virtualKey);
        return;
    }
    if (overBox == OverBox::Held)
        return;
    overBox = OverBox::No;
    if (repeat && keys.clearedWhileHeld[virtualKey])
        return;
    if (!repeat || !keys.down[virtualKey])
        keys.pressedAt[virtualKey] = keys.framesBegun;
    keys.down[virtualKey] = true;
    keys.clearedWhileHeld[virtualKey] = false;
    keys.releaseDue[virtualKey] = false;
    notePress(virtualKey);
}

void keyboardFocusLost()
{
    noticeBoxes();
    for (OverBox& overBox : keys.overBox)
        if (overBox == OverBox::Released)
            overBox = OverBox::Held;
}

void keyboardFocusGained(const bool* held)
{
    noticeBoxes();
    for (int key = 1; key < kKeyCount; ++key)
        keys.physicallyDown[key] = held[key];
    for (int key = 1; key < kKeyCount; ++key)
        if (keys.overBox[key] != OverBox::No && !held[key])
            keys.overBox[key] = OverBox::No;
}

void keysFrameBegins()
{
    noticeBoxes();
    ++keys.framesBegun;
    for (int key = 1; key < kKeyCount; ++key) {
        if (keys.releaseDue[key] && keys.framesBegun - keys.pressedAt[key] >= 2)
            release(key);
        // SDL's reset and its focus loss come in one batch, before a frame.
        if (keys.overBox[key] == OverBox::Released)
            keys.overBox[key] = OverBox::No;
    }
}

void resetKeys()
{
    presses = Presses{};
    for (int i = 0; i < kKeyCount; ++i) {
        release(i);
        keys.physicallyDown[i] = false;
        keys.overBox[i] = OverBox::No;
    }
    keys.boxesSeen = platform::messageBoxesShown();
}

} // namespace detail
} // namespace lumarack

extern "C" bool lrkGetKey(int virtualKey)
{
    return validKey(virtualKey) && keys.down[virtualKey];
}

extern "C" void lrkSetKey(int virtualKey, int state)
{
    if (!validKey(virtualKey))
        return;
    keys.down[virtualKey] = state != 0;
    keys.clearedWhileHeld[virtualKey] = state == 0;
    keys.releaseDue[virtualKey] = false;
}
