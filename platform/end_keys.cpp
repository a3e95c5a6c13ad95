// The watcher of the keys that end a compo show: see end_keys.h.
#include "platform/end_keys.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <system_error>
#include <thread>

namespace platform {

namespace {

// Opens a second X connection, asks on it for the key presses of the SDL window, and hands it to a
// detached thread that blocks until one arrives. Once that thread runs, nothing else here touches
// the connection.
void watch(Display* display, EndKeyAction action)
{
    for (;;) {
        XEvent event = {};
        XNextEvent(display, &event);
        if (event.type != KeyPress)
            continue;
        // Index 0 is the unshifted symbol, so Shift does not change the match. Only the Mod1 bit
        // is tested for F4, so Ctrl-Alt-F4 counts too.
        const KeySym key = XLookupKeysym(&event.xkey, 0);
        if (key == XK_Escape)
            action("Esc");
        else if (key == XK_F4 && (event.xkey.state & Mod1Mask) != 0)
            action("Alt-F4");
    }
}

} // namespace

bool watchEndKeys(void* window, EndKeyAction action)
{
    if (window == nullptr || action == nullptr)
        return false;
    SDL_SysWMinfo info;
    // SDL checks this version before filling the structure, so it must be set first.
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(static_cast<SDL_Window*>(window), &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
        return false;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    XSelectInput(display, info.info.x11.window, KeyPressMask);
    XFlush(display);
    try {
        // Runs until the process ends: the connection goes with it.
        std::thread(watch, display, action).detach();
    } catch (const std::system_error&) {
        // With no thread to own the connection, it is closed here.
        XCloseDisplay(display);
        return false;
    }
    return true;
}

} // namespace platform
