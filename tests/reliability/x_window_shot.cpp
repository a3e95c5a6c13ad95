// m3917-x-shot ID [X Y W H]: what a window shows now, as one line "<hash>
// <lit pixels> <width>x<height> <mean colour>": a 64-bit FNV-1a hash (hex)
// of the window's pixels as the X server holds them, how many of them are not
// black, and their mean colour as #rrggbb; with a rectangle (top left X, Y,
// in window pixels), of that part of the window only. For the live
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
    if (argc != 2 && argc != 6) {
        std::fprintf(stderr, "usage: m3917-x-shot WINDOW-ID [X Y W H]\n");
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
    int x0 = 0;
    int y0 = 0;
    int width = attributes.width;
    int height = attributes.height;
    if (argc == 6) {
        x0 = std::atoi(argv[2]);
        y0 = std::atoi(argv[3]);
        width = std::atoi(argv[4]);
        height = std::atoi(argv[5]);
        if (x0 < 0 || y0 < 0 || width <= 0 || height <= 0 || x0 + width > attributes.width ||
            y0 + height > attributes.height) {
            std::fprintf(stderr, "m3917-x-shot: the rectangle is not inside the %dx%d window\n", attributes.width,
                         attributes.height);
            XCloseDisplay(display);
            return 2;
        }
    }
    XImage* image = XGetImage(display, window, x0, y0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    if (image == nullptr) {
        XCloseDisplay(display);
        return 1;
    }
    std::uint64_t hash = 1469598103934665603ull;
    long lit = 0;
    double sum[3] = {0.0, 0.0, 0.0};
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y) & 0xffffffu;
            lit += pixel != 0 ? 1 : 0;
            for (int b = 0; b < 3; ++b)
                sum[2 - b] += static_cast<double>((pixel >> (8 * b)) & 0xffu);
            for (int b = 0; b < 3; ++b) {
                hash ^= (pixel >> (8 * b)) & 0xffu;
                hash *= 1099511628211ull;
            }
        }
    const double count = static_cast<double>(image->width) * image->height;
    std::printf("%016llx %ld %dx%d #%02x%02x%02x\n", static_cast<unsigned long long>(hash), lit, image->width,
                image->height, static_cast<unsigned>(sum[0] / count + 0.5), static_cast<unsigned>(sum[1] / count + 0.5),
                static_cast<unsigned>(sum[2] / count + 0.5));
    XDestroyImage(image);
    XCloseDisplay(display);
    return 0;
}
