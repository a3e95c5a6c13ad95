// The toolkit-free part of the dialog toolkit: dialog units to pixels and the
// tab order.
#include "platform/dialog.h"

#include <algorithm>

namespace platform {

namespace {

// Win32's MulDiv for the non-negative values a template holds: a * b / c,
// rounded half up.
int mulDiv(int a, int b, int c)
{
    const long long product = static_cast<long long>(a) * b;
    if (product < 0) {
        return static_cast<int>(-((-product + c / 2) / c));
    }
    return static_cast<int>((product + c / 2) / c);
}

} // namespace

Rect dialogUnitsToPixels(int x, int y, int width, int height, int charWidth, int charHeight)
{
    Rect r;
    r.left = mulDiv(x, charWidth, 4);
    r.top = mulDiv(y, charHeight, 8);
    r.right = r.left + mulDiv(width, charWidth, 4);
    r.bottom = r.top + mulDiv(height, charHeight, 8);
    return r;
}

std::vector<std::size_t> tabOrder(const DialogTemplate& dialogTemplate)
{
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < dialogTemplate.controlCount; ++i) {
        if (dialogTemplate.controls[i].tabStop) {
            order.push_back(i);
        }
    }
    // Rows first: a control starts a new row when its top is more than half a
    // line below the row's first control.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return dialogTemplate.controls[a].y < dialogTemplate.controls[b].y;
    });
    constexpr int kRowSlack = 4;
    std::size_t rowBegin = 0;
    while (rowBegin < order.size()) {
        const int rowTop = dialogTemplate.controls[order[rowBegin]].y;
        std::size_t rowEnd = rowBegin + 1;
        while (rowEnd < order.size() && dialogTemplate.controls[order[rowEnd]].y - rowTop <= kRowSlack) {
            ++rowEnd;
        }
        std::stable_sort(
            order.begin() + static_cast<std::ptrdiff_t>(rowBegin), order.begin() + static_cast<std::ptrdiff_t>(rowEnd),
            [&](std::size_t a, std::size_t b) { return dialogTemplate.controls[a].x < dialogTemplate.controls[b].x; });
        rowBegin = rowEnd;
    }
    return order;
}

} // namespace platform
