// keys.h: the engine's key table, indexed by Windows virtual-key code (0..255).
// Fed by SDL key and focus events (through the platform's dispatch) and by
// injected keys in driven mode; read by lrkGetKey. A key reads down from its
// press until the first frame to begin after its release, so a tap shorter
// than a frame is seen by one frame. lrkSetKey(k, 0) makes a held key read
// false until it is pressed again: auto-repeats of that key do not set it.
// A key held when a message box came up counts again only once it has been
// released after the box.
//
// Private to engine/: only the engine and its tests, fuzzer and benchmarks
// include it (scripts/check-layers.sh fails on any other).
#pragma once

namespace lumarack {

// Key presses in the order they came, auto-repeats included, for a host that
// acts on each press rather than on a key being down (the author's
// transport), each with the Shift and Ctrl keys as they were at the press
// (several presses can come within one frame, and a modifier let go before
// the frame must still count). Kept from the last clearKeyPresses on, at
// most 64 (older ones are dropped); presses swallowed over a message box are
// not kept. Main thread only.
struct KeyPress {
    int key = 0; // virtual-key code
    bool shift = false;
    bool ctrl = false;
};
// False when none is waiting.
bool takeKeyPress(KeyPress& press);
void clearKeyPresses();

} // namespace lumarack

namespace lumarack::detail {

// One key event: down or up, and whether a key-down is an auto-repeat.
void keyEvent(int virtualKey, bool down, bool repeat);

// The window lost or got back the keyboard focus. `held` says, for each of
// the 256 virtual keys, whether it is down now (as the toolkit knows it on
// getting the focus back).
void keyboardFocusLost();
void keyboardFocusGained(const bool* held);

// A frame begins: lrkUpdateTimer calls this, the host's first engine call of
// every frame, after the frame's messages were taken.
void keysFrameBegins();

} // namespace lumarack::detail
