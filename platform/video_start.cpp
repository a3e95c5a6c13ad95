// Starting SDL's video subsystem robustly. Under load an X server (Xvfb in
// particular) now and then answers a connection with EAGAIN; SDL then finds
// no X11 and quietly falls back to its "offscreen" driver, which draws where
// nobody sees. A display that is named but refuses for a moment is retried.
#include "platform/platform.h"

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace platform {

namespace {

bool invisibleDriver()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr)
        return true;
    if (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0)
        return false;
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    return asked == nullptr || std::strcmp(asked, driver) != 0;
}

bool displayNamed()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0')
            return true;
    }
    return false;
}

} // namespace

const char* startVideo()
{
    static std::string reason;
    // Without a named display there is nothing to wait for.
    const int attempts = displayNamed() ? 40 : 1;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            reason = SDL_GetError();
            continue;
        }
        if (!invisibleDriver())
            return nullptr;
        reason = std::string("SDL fell back to its \"") + SDL_GetCurrentVideoDriver() + "\" video driver";
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    return reason.c_str();
}

} // namespace platform
