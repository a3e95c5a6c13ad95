// The display modes read on the test's X server: 32 bits and a known rate.
#include "platform/platform.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(EnginePlatform, DisplayModesReadAs32BitsAndAKnownRate)
{
    platform::DisplayModeRecord mode;
    ASSERT_TRUE(platform::enumDisplaySettings(0, mode));
    SDL_DisplayMode sdl = {};
    ASSERT_EQ(SDL_GetDisplayMode(0, 0, &sdl), 0);
    EXPECT_EQ(mode.width, static_cast<std::uint32_t>(sdl.w));
    EXPECT_EQ(mode.height, static_cast<std::uint32_t>(sdl.h));
    // Xvfb's 24-bit screen is 4 bytes per pixel, with no known rate.
    ASSERT_EQ(SDL_BYTESPERPIXEL(sdl.format), 4);
    EXPECT_EQ(mode.bitsPerPixel, 32u);
    EXPECT_EQ(mode.refreshRate, sdl.refresh_rate == 0 ? 60u : static_cast<std::uint32_t>(sdl.refresh_rate));
    const int count = SDL_GetNumDisplayModes(0);
    EXPECT_FALSE(platform::enumDisplaySettings(count, mode));
    EXPECT_FALSE(platform::enumDisplaySettings(-1, mode));
}

} // namespace
