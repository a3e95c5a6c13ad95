// The toolkit-free part of the dialog toolkit: dialog units to pixels.
#include "platform/dialog.h"

namespace platform {

namespace {

// Win32's MulDiv for the non-negative values a template holds: a * b / c,
// rounded half up.
int mulDiv(int a, int b, int c) {
    const long long product = static_cast<long long>(a) * b;
    if (product < 0) {
        return static_cast<int>(-((-product + c / 2) / c));
    }
    return static_cast<int>((product + c / 2) / c);
}

} // namespace

Rect dialogUnitsToPixels(int x, int y, int width, int height, int charWidth, int charHeight) {
    Rect r;
    r.left = mulDiv(x, charWidth, 4);
    r.top = mulDiv(y, charHeight, 8);
    r.right = r.left + mulDiv(width, charWidth, 4);
    r.bottom = r.top + mulDiv(height, charHeight, 8);
    return r;
}

} // namespace platform
