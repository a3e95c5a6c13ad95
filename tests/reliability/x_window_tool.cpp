// m3917-x-window: what the live-run tests need of the X server beyond
// xdotool's keys and focus, done as a window manager or a viewer would.
//
//   m3917-x-window list        every viewable top-level window, one a line:
//                              "<id in hex> <width>x<height> <name>"
//   m3917-x-window close ID    asks the window to close, as a title bar's close
//                              button does (WM_DELETE_WINDOW); the program
//                              decides what that means
//
// xdotool of Debian 12 has no command for the second, and its search does not
// find windows without a name (SDL's message boxes have none). Exit status 0
// on success, 1 when the display or the window is not there, 2 for a bad
// command line.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int ignoreErrors(Display*, XErrorEvent*)
{
    return 0;
}

std::string nameOf(Display* display, Window window)
{
    XTextProperty property;
    if (XGetWMName(display, window, &property) == 0 || property.value == nullptr)
        return {};
    std::string name(reinterpret_cast<const char*>(property.value), property.nitems);
    XFree(property.value);
    return name;
}

int list(Display* display)
{
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0)
        return 1;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(display, children[i], &a) == 0 || a.map_state != IsViewable)
            continue;
        std::printf("0x%lx %dx%d %s\n", children[i], a.width, a.height, nameOf(display, children[i]).c_str());
    }
    if (children != nullptr)
        XFree(children);
    return 0;
}

int close(Display* display, Window window)
{
    XWindowAttributes a;
    if (XGetWindowAttributes(display, window, &a) == 0)
        return 1;
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const bool isList = argc == 2 && std::strcmp(argv[1], "list") == 0;
    const bool isClose = argc == 3 && std::strcmp(argv[1], "close") == 0;
    if (!isList && !isClose) {
        std::fputs("usage: m3917-x-window list | close WINDOW-ID\n", stderr);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fputs("m3917-x-window: no X display\n", stderr);
        return 1;
    }
    // A window may go away while it is looked at; that is no error here.
    XSetErrorHandler(ignoreErrors);
    const int status = isList ? list(display) : close(display, std::strtoul(argv[2], nullptr, 0));
    XCloseDisplay(display);
    return status;
}
