// m3917-x-window: what the live-run tests need of the X server beyond
// xdotool's keys and focus, done as a window manager or a viewer would.
//
//   m3917-x-window list        every viewable top-level window, bottom of the
//                              stack first, one a line:
//                              "<id in hex> <width>x<height> <name>"
//                              (under a window manager: the programs' windows
//                              inside its frames, not the frames)
//   m3917-x-window close ID    asks the window to close, as a title bar's close
//                              button does (WM_DELETE_WINDOW); the program
//                              decides what that means
//   m3917-x-window press KEY [MODIFIER]
//                              presses and releases the key (an X keysym name
//                              such as Escape or F4), with the modifier (such
//                              as Alt_L) held round it, through XTest, as a
//                              keyboard would; prints "sent <seconds>", the
//                              CLOCK_MONOTONIC time the press left for the
//                              server, so a test measures from the key itself
//   m3917-x-window state ID    what a window manager and the program say of the
//                              window, one "key value" a line: "transient-for
//                              <id or 0>", "wm-state <Normal|Iconic|Withdrawn|
//                              none>", "net-wm-state <atoms, comma-separated>",
//                              "stack <place from the bottom>", "viewable
//                              <0|1>", "size <w>x<h>"
//
// xdotool of Debian 12 has no command for the second, and its search does not
// find windows without a name (message boxes may have none). Exit status 0
// on success, 1 when the display or the window is not there, 2 for a bad
// command line.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

bool hasWmState(Display* display, Window window, Atom wmState)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, wmState, 0, 0, False, AnyPropertyType, &type, &format, &count, &after,
                           &data) != Success)
        return false;
    if (data != nullptr)
        XFree(data);
    return type != 0;
}

// The first window at or under `window` that carries WM_STATE, or 0.
Window findClient(Display* display, Window window, Atom wmState, int depth)
{
    if (hasWmState(display, window, wmState))
        return window;
    if (depth == 0)
        return 0;
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) != 0)
        for (unsigned i = 0; i < count && found == 0; ++i)
            found = findClient(display, children[i], wmState, depth - 1);
    if (children != nullptr)
        XFree(children);
    return found;
}

// The window a program made, inside a window manager's frame; without a
// window manager the top-level window itself.
Window clientOf(Display* display, Window window, Atom wmState)
{
    const Window client = findClient(display, window, wmState, 3);
    return client != 0 ? client : window;
}

// The viewable top-level windows (clients under a window manager), bottom of
// the stack first.
std::vector<Window> stack(Display* display)
{
    std::vector<Window> windows;
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0)
        return windows;
    const Atom wmState = XInternAtom(display, "WM_STATE", False);
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(display, children[i], &a) == 0 || a.map_state != IsViewable)
            continue;
        windows.push_back(clientOf(display, children[i], wmState));
    }
    if (children != nullptr)
        XFree(children);
    return windows;
}

int list(Display* display)
{
    for (const Window window : stack(display)) {
        XWindowAttributes a;
        if (XGetWindowAttributes(display, window, &a) == 0)
            continue;
        std::printf("0x%lx %dx%d %s\n", window, a.width, a.height, nameOf(display, window).c_str());
    }
    return 0;
}

std::vector<long> longProperty(Display* display, Window window, const char* name)
{
    std::vector<long> values;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 64, False, AnyPropertyType, &type,
                           &format, &count, &after, &data) != Success)
        return values;
    if (data != nullptr && format == 32)
        values.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
    if (data != nullptr)
        XFree(data);
    return values;
}

int state(Display* display, Window window)
{
    XWindowAttributes a;
    if (XGetWindowAttributes(display, window, &a) == 0)
        return 1;
    Window owner = 0;
    if (XGetTransientForHint(display, window, &owner) == 0)
        owner = 0;
    std::printf("transient-for 0x%lx\n", owner);

    const std::vector<long> wmState = longProperty(display, window, "WM_STATE");
    const char* wm = "none";
    if (!wmState.empty())
        wm = wmState[0] == NormalState ? "Normal" : wmState[0] == IconicState ? "Iconic" : "Withdrawn";
    std::printf("wm-state %s\n", wm);

    std::string atoms;
    for (const long atom : longProperty(display, window, "_NET_WM_STATE")) {
        char* name = XGetAtomName(display, static_cast<Atom>(atom));
        if (name == nullptr)
            continue;
        atoms += (atoms.empty() ? "" : ",") + std::string(name);
        XFree(name);
    }
    std::printf("net-wm-state %s\n", atoms.c_str());

    const std::vector<Window> windows = stack(display);
    int place = -1;
    for (std::size_t i = 0; i < windows.size(); ++i)
        if (windows[i] == window)
            place = static_cast<int>(i);
    std::printf("stack %d\n", place);
    std::printf("viewable %d\n", a.map_state == IsViewable ? 1 : 0);
    std::printf("size %dx%d\n", a.width, a.height);
    return 0;
}

double monotonicNow()
{
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

int press(Display* display, const char* keyName, const char* modifierName)
{
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor))
        return 1;
    const KeySym key = XStringToKeysym(keyName);
    const KeySym modifier = modifierName != nullptr ? XStringToKeysym(modifierName) : NoSymbol;
    const KeyCode keyCode = key != NoSymbol ? XKeysymToKeycode(display, key) : 0;
    const KeyCode modifierCode = modifier != NoSymbol ? XKeysymToKeycode(display, modifier) : 0;
    if (keyCode == 0 || (modifierName != nullptr && modifierCode == 0))
        return 1;
    if (modifierCode != 0) {
        XTestFakeKeyEvent(display, modifierCode, True, CurrentTime);
        XSync(display, False);
    }
    XTestFakeKeyEvent(display, keyCode, True, CurrentTime);
    XFlush(display);
    const double sent = monotonicNow();
    XTestFakeKeyEvent(display, keyCode, False, CurrentTime);
    if (modifierCode != 0)
        XTestFakeKeyEvent(display, modifierCode, False, CurrentTime);
    XSync(display, False);
    std::printf("sent %.6f\n", sent);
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
    const bool isState = argc == 3 && std::strcmp(argv[1], "state") == 0;
    const bool isPress = (argc == 3 || argc == 4) && std::strcmp(argv[1], "press") == 0;
    if (!isList && !isClose && !isState && !isPress) {
        std::fputs("usage: m3917-x-window list | close WINDOW-ID | state WINDOW-ID | press KEY [MODIFIER]\n", stderr);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fputs("m3917-x-window: no X display\n", stderr);
        return 1;
    }
    // A window may go away while it is looked at; that is no error here.
    XSetErrorHandler(ignoreErrors);
    const int status = isList    ? list(display)
                       : isClose ? close(display, std::strtoul(argv[2], nullptr, 0))
                       : isPress ? press(display, argv[2], argc == 4 ? argv[3] : nullptr)
                                 : state(display, std::strtoul(argv[2], nullptr, 0));
    XCloseDisplay(display);
    return status;
}
