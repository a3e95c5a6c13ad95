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

#include "engine/key_presses.h"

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
