// m3917-x-shot ID: what a window shows now, as one line "<hash> <lit pixels>
// <width>x<height>": a 64-bit FNV-1a hash (hex) of the window's pixels as
// the X server holds them, and how many of them are not black. For the live
// tests that check a picture holds still; the machine has no screenshot
// program of its own. Exit status 0, 1 when the display or the window is not
// there, 2 for a bad command line.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: m3917-x-shot WINDOW-ID\n");
        return 2;
    }
    const Window window = static_cast<Window>(std::strtoul(argv[1], nullptr, 0));
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return 1;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) == 0) {
        XCloseDisplay(display);
        return 1;
    }
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        XCloseDisplay(display);
        return 1;
    }
    std::uint64_t hash = 1469598103934665603ull;
    long lit = 0;
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y) & 0xffffffu;
            lit += pixel != 0 ? 1 : 0;
            for (int b = 0; b < 3; ++b) {
                hash ^= (pixel >> (8 * b)) & 0xffu;
                hash *= 1099511628211ull;
            }
        }
    std::printf("%016llx %ld %dx%d\n", static_cast<unsigned long long>(hash), lit, image->width, image->height);
    XDestroyImage(image);
    XCloseDisplay(display);
    return 0;
}
