// key_presses.h: the engine's queue of key presses, for a host that acts on
// each press rather than on a key being down (the author's transport keys in
// host/show_frame.cpp). Fed by the engine's key table (engine/keys.cpp) as
// key events arrive; read by the host once a frame.
//
// Public: host/ may include it (listed in engine/CMakeLists.txt).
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
