// Services on the engine's window: its icon, GL entry-point lookup and the
// buffer swap. The window handles are the SDL_Window* the engine hands out.
#include "platform/platform.h"

#include <SDL.h>

namespace platform {

void setWindowIcon(void* window, const unsigned char* rgba, int width, int height)
{
    if (window == nullptr || rgba == nullptr || width <= 0 || height <= 0)
        return;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<unsigned char*>(rgba), width, height, 32,
                                                              width * 4, SDL_PIXELFORMAT_RGBA32);
    if (surface == nullptr)
        return;
    SDL_SetWindowIcon(static_cast<SDL_Window*>(window), surface);
    SDL_FreeSurface(surface);
}

void* getGlProcAddress(const char* name)
{
    if (name == nullptr)
        return nullptr;
    return SDL_GL_GetProcAddress(name);
}

void swapBuffers(void* deviceContext)
{
    if (deviceContext == nullptr)
        return;
    SDL_GL_SwapWindow(static_cast<SDL_Window*>(deviceContext));
}

} // namespace platform
