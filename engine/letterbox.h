// letterbox.h: the engine's viewport, the largest centred rectangle of the
// chosen aspect ratio inside the window (pixels, origin bottom left, as
// glViewport takes it). Pure arithmetic, so it is tested without a window.
// Called by the window module whenever the window's drawable size is known.
//
// Private to engine/: only the engine and its tests, fuzzer and benchmarks
// include it (scripts/check-layers.sh fails on any other).
#pragma once

namespace lumarack {

struct ViewportRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Aspect index as lrkInitEx takes it: 0 "4:3", 1 "16:10", 2 "16:9". Any other
// index uses the whole window.
ViewportRect letterboxViewport(int windowWidth, int windowHeight, int aspectIndex);

} // namespace lumarack
