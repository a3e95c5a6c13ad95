// end_keys.h: Esc and Alt-F4 seen the moment they are pressed in the show's
// window, on a thread of their own, for `m3917 --compo`, whose party rules
// ask the program to end at once on them. The frame loop sees a key only
// between frames, and on a slow machine a frame takes longer than "at once"
// allows; this watcher does not wait for the frame being drawn.
//
// host/main.cpp starts it once the show's window is up, with what ends the
// process (it logs and exits; it never returns). The watcher reads the X
// server's key presses on a connection of its own (key presses may be taken
// by several clients), so the show's own handling of the keys goes on as
// before.
#pragma once

namespace platform {

// What the watcher calls, on its thread, for a key that ends the show:
// "Esc" or "Alt-F4".
using EndKeyAction = void (*)(const char* key);

// Watches `window` (the engine's SDL window) until the process ends. False
// when it cannot (not on X11, no connection, no thread); the frame loop's own
// handling of the keys then stands alone.
bool watchEndKeys(void* window, EndKeyAction action);

} // namespace platform
