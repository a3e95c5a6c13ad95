// mip_chain.cpp: see mip_chain.h.
#include "engine/mip_chain.h"

#include <stb_image_resize.h>

#include <algorithm>

namespace lumarack {

// Works down from the full image, filtering each level from the one just made, so the caller's
// pixels are read only for the first.
std::vector<MipLevel> smallerMipLevels(const unsigned char* rgba, int width, int height)
{
    std::vector<MipLevel> levels;
    const unsigned char* above = rgba;
    int aboveWidth = width;
    int aboveHeight = height;
    while (aboveWidth > 1 || aboveHeight > 1) {
        MipLevel level;
        // A side that reaches 1 stays there while the other goes on halving: 5 x 2 gives 2 x 1,
        // then 1 x 1.
        level.width = std::max(1, aboveWidth / 2);
        level.height = std::max(1, aboveHeight / 2);
        level.rgba.resize(static_cast<std::size_t>(level.width) * level.height * 4);
        // Strides of 0 mean tightly packed rows. A failure drops the levels already made, so a
        // partial chain is never returned.
        if (stbir_resize_uint8_generic(above, aboveWidth, aboveHeight, 0, level.rgba.data(), level.width, level.height,
                                       0, 4, STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_WRAP, STBIR_FILTER_BOX,
                                       STBIR_COLORSPACE_LINEAR, nullptr) == 0)
            return {};
        levels.push_back(std::move(level));
        // The vector holding `above` may move as levels are added, but its
        // element's buffer does not.
        above = levels.back().rgba.data();
        aboveWidth = levels.back().width;
        aboveHeight = levels.back().height;
    }
    return levels;
}

} // namespace lumarack
