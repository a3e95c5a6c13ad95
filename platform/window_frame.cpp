// What the window manager's frame will add around a new top-level window,
// asked of it before any window is shown (_NET_REQUEST_FRAME_EXTENTS), so a
// show started without the setup dialog can be sized to stay on the screen.
// X11 only; without a window manager there is no frame and no question.
#include "platform/platform.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <thread>

namespace platform {

namespace {

// The window manager answers within a few milliseconds; this bounds the wait
// for one that does not implement the request.
constexpr auto kAnswerTimeLimit = std::chrono::milliseconds(300);

bool hasWindowManager(Display* x, Window root)
{
    const Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const bool found =
        XGetWindowProperty(x, root, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
        type == XA_WINDOW && count == 1;
    if (data != nullptr)
        XFree(data);
    return found;
}

bool readExtents(Display* x, Window window, Atom extents, FrameMargins& out)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(x, window, extents, 0, 4, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        type == XA_CARDINAL && format == 32 && count == 4) {
        const long* v = reinterpret_cast<const long*>(data);
        out = FrameMargins{static_cast<int>(v[0]), static_cast<int>(v[2]), static_cast<int>(v[1]),
                           static_cast<int>(v[3])};
        found = true;
    }
    if (data != nullptr)
        XFree(data);
    return found;
}

} // namespace

bool windowFrameMargins(FrameMargins& out)
{
    out = FrameMargins{};
    Display* x = XOpenDisplay(nullptr);
    if (x == nullptr)
        return false;
    const Window root = DefaultRootWindow(x);
    if (!hasWindowManager(x, root)) {
        XCloseDisplay(x);
        return true; // no frame at all
    }
    const Window probe = XCreateSimpleWindow(x, root, 0, 0, 64, 64, 0, 0, 0);
    const Atom request = XInternAtom(x, "_NET_REQUEST_FRAME_EXTENTS", False);
    const Atom extents = XInternAtom(x, "_NET_FRAME_EXTENTS", False);
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = probe;
    event.xclient.message_type = request;
    event.xclient.format = 32;
    XSendEvent(x, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(x);

    bool found = false;
    const auto deadline = std::chrono::steady_clock::now() + kAnswerTimeLimit;
    while (!found && std::chrono::steady_clock::now() < deadline) {
        found = readExtents(x, probe, extents, out);
        if (!found)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    XDestroyWindow(x, probe);
    XCloseDisplay(x);
    return found;
}

} // namespace platform
