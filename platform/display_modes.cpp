// Display-mode enumeration over SDL's list for the primary display, reported
// the way the setup code expects of the Windows call: 32 bits for 4-byte
// pixels, 60 Hz when the system does not know the rate.
#include "platform/platform.h"

#include <SDL.h>

namespace platform {

namespace {

void recordMode(const SDL_DisplayMode& mode, DisplayModeRecord& out)
{
    out.width = static_cast<std::uint32_t>(mode.w);
    out.height = static_cast<std::uint32_t>(mode.h);
    const int bytes = SDL_BYTESPERPIXEL(mode.format);
    out.bitsPerPixel = bytes == 4 ? 32u : static_cast<std::uint32_t>(SDL_BITSPERPIXEL(mode.format));
    out.refreshRate = mode.refresh_rate == 0 ? 60u : static_cast<std::uint32_t>(mode.refresh_rate);
}

} // namespace

bool enumDisplaySettings(int index, DisplayModeRecord& out)
{
    // The video subsystem must be up to list modes; the setup dialog runs
    // before the engine starts it. It stays up: SDL counts starts, so the
    // engine's own start and stop stay balanced.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && startVideo() != nullptr)
        return false;
    if (index < 0 || index >= SDL_GetNumDisplayModes(0))
        return false;
    SDL_DisplayMode mode = {};
    if (SDL_GetDisplayMode(0, index, &mode) != 0)
        return false;
    recordMode(mode, out);
    return true;
}

bool desktopDisplayMode(DisplayModeRecord& out)
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && startVideo() != nullptr)
        return false;
    SDL_DisplayMode mode = {};
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0 || mode.w <= 0 || mode.h <= 0)
        return false;
    recordMode(mode, out);
    return true;
}

bool usableDesktopSize(int& width, int& height)
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && startVideo() != nullptr)
        return false;
    SDL_Rect area = {};
    if (SDL_GetDisplayUsableBounds(0, &area) != 0 || area.w <= 0 || area.h <= 0)
        return false;
    width = area.w;
    height = area.h;
    return true;
}

} // namespace platform
