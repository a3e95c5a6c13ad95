// The window-message queue over SDL's event queue: peek takes one SDL event and
// classifies it, dispatch hands the raw event to the engine's handler. A
// termination signal recorded during the show comes first, as a quit.
#include "platform/platform.h"
#include "platform/termination.h"

#include <SDL.h>

#include <cstring>

namespace platform {

static_assert(sizeof(SDL_Event) <= sizeof(Message::raw), "Message::raw must hold an SDL_Event");

namespace {
DispatchHandler g_dispatchHandler = nullptr;
}

int virtualKeyFromSdlKeycode(std::int32_t sdlKeycode)
{
    if (sdlKeycode >= SDLK_a && sdlKeycode <= SDLK_z)
        return 'A' + (sdlKeycode - SDLK_a);
    if (sdlKeycode >= SDLK_0 && sdlKeycode <= SDLK_9)
        return '0' + (sdlKeycode - SDLK_0);
    if (sdlKeycode >= SDLK_F1 && sdlKeycode <= SDLK_F12)
        return 112 + (sdlKeycode - SDLK_F1);
    switch (sdlKeycode) {
    case SDLK_BACKSPACE: return 8;
    case SDLK_TAB: return 9;
    case SDLK_RETURN: return 13;
    case SDLK_KP_ENTER: return 13;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return 16;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return 17;
    case SDLK_LALT:
    case SDLK_RALT: return 18;
    case SDLK_PAUSE: return 19;
    case SDLK_ESCAPE: return 27;
    case SDLK_SPACE: return 32;
    case SDLK_PAGEUP: return 33;
    case SDLK_PAGEDOWN: return 34;
    case SDLK_END: return 35;
    case SDLK_HOME: return 36;
    case SDLK_LEFT: return 37;
    case SDLK_UP: return 38;
    case SDLK_RIGHT: return 39;
    case SDLK_DOWN: return 40;
    case SDLK_INSERT: return 45;
    case SDLK_DELETE: return 46;
    // The punctuation the author's transport uses, as Windows' OEM keys.
    case SDLK_EQUALS: return 0xBB;
    case SDLK_MINUS: return 0xBD;
    case SDLK_LEFTBRACKET: return 0xDB;
    case SDLK_RIGHTBRACKET: return 0xDD;
    default: return 0;
    }
}

bool peekMessage(Message& out)
{
    // SIGTERM, SIGINT or SIGHUP during the show: a quit with the status a
    // process ended by that signal reports.
    if (takeTerminationRequest()) {
        out = Message{};
        out.kind = kQuit;
        out.wParam = static_cast<std::uintptr_t>(128 + terminationSignal());
        return true;
    }
    SDL_Event event;
    if (SDL_PollEvent(&event) == 0)
        return false;

    out = Message{};
    std::memcpy(out.raw, &event, sizeof event);
    switch (event.type) {
    case SDL_QUIT:
        out.kind = kQuit;
        out.wParam = 0;
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        out.kind = event.type == SDL_KEYDOWN ? kKeyDown : kKeyUp;
        out.wParam = static_cast<std::uintptr_t>(virtualKeyFromSdlKeycode(event.key.keysym.sym));
        break;
    default: out.kind = kOther; break;
    }
    return true;
}

// Character messages are never needed: keys are read as states.
void translateMessage(const Message&) {}

void dispatchMessage(const Message& message)
{
    if (g_dispatchHandler != nullptr && message.kind != kNone)
        g_dispatchHandler(message.raw);
}

void setDispatchHandler(DispatchHandler handler)
{
    g_dispatchHandler = handler;
}

} // namespace platform
