// display_connection.cpp: see display_connection.h.
#include "platform/display_connection.h"

#include <X11/Xlib.h>

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace platform {

namespace {

int onConnectionLost(Display* display)
{
    const char* name = display != nullptr ? DisplayString(display) : nullptr;
    std::fprintf(stderr, "%s: the connection to the display %s was lost (the X server ended or closed it)\n",
                 program_invocation_short_name, name != nullptr && name[0] != '\0' ? name : "(unnamed)");
    std::fflush(nullptr);
    ::_exit(1);
}

} // namespace

void sayWhenDisplayIsLost()
{
    XSetIOErrorHandler(onConnectionLost);
}

} // namespace platform
