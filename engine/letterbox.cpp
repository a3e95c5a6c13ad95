#include "engine/letterbox.h"

#include <cstdint>

namespace lumarack {

ViewportRect letterboxViewport(int windowWidth, int windowHeight, int aspectIndex)
{
    static const int ratios[][2] = {{4, 3}, {16, 10}, {16, 9}};
    ViewportRect rect{0, 0, windowWidth, windowHeight};
    if (aspectIndex < 0 || aspectIndex > 2 || windowWidth <= 0 || windowHeight <= 0)
        return rect;
    const std::int64_t num = ratios[aspectIndex][0];
    const std::int64_t den = ratios[aspectIndex][1];

    // Integer arithmetic with rounding to the nearest pixel, so an exact fit
    // (1024x768 at 4:3) gives the whole window and no one-pixel bars.
    if (std::int64_t(windowWidth) * den > std::int64_t(windowHeight) * num) {
        // Window wider than the ratio: bars left and right.
        rect.width = static_cast<int>((std::int64_t(windowHeight) * num * 2 + den) / (2 * den));
        rect.x = (windowWidth - rect.width) / 2;
    } else {
        // Window taller than (or exactly) the ratio: bars top and bottom.
        rect.height = static_cast<int>((std::int64_t(windowWidth) * den * 2 + num) / (2 * num));
        rect.y = (windowHeight - rect.height) / 2;
    }
    return rect;
}

} // namespace lumarack
