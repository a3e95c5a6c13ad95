// keys.h: the engine's key table, indexed by Windows virtual-key code (0..255).
// Fed by SDL key events (through the platform's dispatch) and by injected keys
// in driven mode; read by lrkGetKey. lrkSetKey(k, 0) makes a held key read
// false until it is pressed again: auto-repeats of that key do not set it.
#pragma once

namespace lumarack::detail {

// One key event: down or up, and whether a key-down is an auto-repeat.
void keyEvent(int virtualKey, bool down, bool repeat);

} // namespace lumarack::detail
