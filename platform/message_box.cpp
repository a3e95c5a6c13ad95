// Message boxes: the sink that tests and the capture tool install, standard
// error when boxes are kept off the screen, else the on-screen box the program
// installed (the live show's GTK dialog, gtk_message_box.h), else SDL's own box,
// and standard error when no box can be shown at all. The engine, render/ and
// the demo call it, always from the thread that runs the show.
//
// The GTK box is a library of its own so that only the programs that show it
// link GTK; the others (the capture tool, the fuzzer, the tests and benchmarks
// on the engine) keep SDL's box.
#include "platform/platform.h"
#include "common/terminal_text.h"

#include <SDL.h>

#include <cstdio>
#include <new>

namespace platform {

namespace {
BoxSink g_sink = nullptr;
void* g_sinkUser = nullptr;
bool g_offScreen = false;
OnScreenBox g_onScreen = nullptr;
unsigned g_shown = 0;

void writeToStderr(const char* text, const char* caption)
{
    // A box's text can name an archive's member or a file: escaped, as the
    // log's lines are.
    try {
        std::fprintf(stderr, "[%s] %s\n", terminal_text::escapeControls(caption, false).c_str(),
                     terminal_text::escapeControls(text, true).c_str());
    } catch (const std::bad_alloc&) {
        std::fputs("[message box] (its text did not fit in the memory left)\n", stderr);
    }
    std::fflush(stderr);
}

bool showSdlBox(void* owner, const char* text, const char* caption, BoxIcon icon)
{
    Uint32 flags = 0;
    switch (icon) {
    case BoxIcon::Error: flags = SDL_MESSAGEBOX_ERROR; break;
    case BoxIcon::Warning: flags = SDL_MESSAGEBOX_WARNING; break;
    case BoxIcon::Information: flags = SDL_MESSAGEBOX_INFORMATION; break;
    case BoxIcon::None: break;
    }
    const SDL_MessageBoxButtonData ok = {
        SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "OK"};
    SDL_MessageBoxData data = {};
    data.flags = flags;
    data.window = static_cast<SDL_Window*>(owner);
    data.title = caption;
    data.message = text;
    data.numbuttons = 1;
    data.buttons = &ok;
    int pressed = 0;
    return SDL_ShowMessageBox(&data, &pressed) == 0;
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

void setOnScreenBox(OnScreenBox box)
{
    g_onScreen = box;
}

unsigned messageBoxesShown()
{
    return g_shown;
}

void messageBox(void* owner, const char* text, const char* caption, BoxIcon icon)
{
    if (text == nullptr)
        text = "";
    if (caption == nullptr)
        caption = "";
    ++g_shown;
    if (g_sink != nullptr) {
        g_sink(text, caption, icon, g_sinkUser);
        return;
    }
    if (g_offScreen) {
        writeToStderr(text, caption);
        return;
    }
    // Off X11 (a Wayland session without XWayland) the installed box may fail
    // and SDL's is the one left; without any display the text must still
    // reach someone.
    if (g_onScreen != nullptr && g_onScreen(owner, text, caption, icon))
        return;
    if (!showSdlBox(owner, text, caption, icon))
        writeToStderr(text, caption);
}

} // namespace platform
