// Message boxes: a modal SDL box owned by the engine's window, or the sink that
// tests and the capture tool install, or standard error when boxes are kept off
// the screen.
#include "platform/platform.h"

#include <SDL.h>

#include <cstdio>

namespace platform {

namespace {
BoxSink g_sink = nullptr;
void* g_sinkUser = nullptr;
bool g_offScreen = false;

Uint32 sdlFlags(BoxIcon icon)
{
    switch (icon) {
    case BoxIcon::Error: return SDL_MESSAGEBOX_ERROR;
    case BoxIcon::Warning: return SDL_MESSAGEBOX_WARNING;
    case BoxIcon::Information: return SDL_MESSAGEBOX_INFORMATION;
    case BoxIcon::None: break;
    }
    return 0;
}

void writeToStderr(const char* text, const char* caption)
{
    std::fprintf(stderr, "[%s] %s\n", caption, text);
    std::fflush(stderr);
}
} // namespace

void setMessageBoxSink(BoxSink sink, void* user)
{
    g_sink = sink;
    g_sinkUser = user;
}

void setMessageBoxesOffScreen(bool offScreen)
{
    g_offScreen = offScreen;
}

void messageBox(void* owner, const char* text, const char* caption, BoxIcon icon)
{
    if (text == nullptr)
        text = "";
    if (caption == nullptr)
        caption = "";
    if (g_sink != nullptr) {
        g_sink(text, caption, icon, g_sinkUser);
        return;
    }
    if (g_offScreen) {
        writeToStderr(text, caption);
        return;
    }

    const SDL_MessageBoxButtonData ok = {
        SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "OK"};
    SDL_MessageBoxData data = {};
    data.flags = sdlFlags(icon);
    data.window = static_cast<SDL_Window*>(owner);
    data.title = caption;
    data.message = text;
    data.numbuttons = 1;
    data.buttons = &ok;
    int pressed = 0;
    // Without a display the box cannot be shown; the text must still reach
    // someone, so it goes to standard error.
    if (SDL_ShowMessageBox(&data, &pressed) != 0)
        writeToStderr(text, caption);
}

} // namespace platform
