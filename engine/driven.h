// driven.h: driven mode of the engine, for tests and the offline renderer.
// Not part of the lrk calls. Call lumarack::enableDrivenMode() before lrkInitEx:
// the window is hidden and may be any size, no audio device is opened (the song
// is still decoded, so the spectrum is exact), the clock moves only when the
// caller sets it, and message boxes go to the platform's box sink instead of the
// screen (see platform/platform.h).
//
// Public engine header: host/, warmup/ and capture/ may include it (listed in
// LUMARACK_PUBLIC_HEADERS in engine/CMakeLists.txt).
#pragma once

namespace lumarack {

void enableDrivenMode();
bool drivenMode();

// The next lrkUpdateTimer takes this position (ms, may be fractional; kept as
// given, lrkGetModulePosition truncates it) and this frame time (seconds, what
// lrkGetDeltaTime then answers).
void setDrivenClock(double positionMs, float frameSeconds);

// As if the key went down (or up) on the keyboard; `repeat` marks an
// auto-repeat of a held key.
void injectKey(int virtualKey, bool down, bool repeat = false);

} // namespace lumarack
