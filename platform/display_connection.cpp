// display_connection.cpp: see display_connection.h.
#include "platform/display_connection.h"
#include "common/terminal_text.h"
#include "platform/termination.h"

#include <X11/Xlib.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace platform {

namespace {

// Xlib enters through the handler, which builds the line, offers it to g_note and prints it itself
// when no note took it. The setter only swaps that pointer, so it works before or after the
// handler is installed.
DisplayLostNote g_note = nullptr;

int onConnectionLost(Display* display)
{
    // Reads the name kept in the Display structure and sends no request, so it still works on a
    // broken connection.
    const char* name = display != nullptr ? DisplayString(display) : nullptr;
    // The display's name comes from DISPLAY, the program's from argv[0]:
    // either can hold a control character.
    try {
        const std::string line =
            terminal_text::escapeControls(program_invocation_short_name, false) + ": the connection to the display " +
            terminal_text::escapeControls(name != nullptr && name[0] != '\0' ? name : "(unnamed)", false) +
            " was lost (the X server ended or closed it)\n";
        if (g_note == nullptr || !g_note(line.c_str()))
            std::fputs(line.c_str(), stderr);
    } catch (...) {
        // Building the line allocates and may throw; this fixed text needs no string, and no
        // exception unwinds into Xlib.
        std::fputs("the connection to the display was lost\n", stderr);
    }
    std::fflush(nullptr);
    endAbruptly(1);
}

} // namespace

void setDisplayLostNote(DisplayLostNote note)
{
    g_note = note;
}

void sayWhenDisplayIsLost()
{
    XSetIOErrorHandler(onConnectionLost);
}

} // namespace platform
