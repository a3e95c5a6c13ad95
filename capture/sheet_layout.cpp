// Contact sheet geometry: see sheet_layout.h.
#include "capture/sheet_layout.h"

#include <algorithm>
#include <cmath>

namespace capture {

namespace {
// The bitmap font's line, spacing included, and the width a label needs, in
// font pixels.
constexpr int kFontLine = 12;
constexpr int kLabelWidth = 120;
} // namespace

SheetLayout layoutSheet(int count, int frameWidth, int frameHeight, int maxCellWidth, int maxColumns)
{
    SheetLayout s;
    s.count = count;
    s.columns = std::max(1, std::min(maxColumns, count));
    // Rounds up, so 10 thumbnails in 4 columns take (10 + 3) / 4 = 3 rows; a count of 0 gives one
    // column and no rows.
    s.rows = (count + s.columns - 1) / s.columns;
    s.cellWidth = std::min(maxCellWidth, frameWidth);
    // A 1920 x 1080 frame in a 320 pixel cell gives 180; a very flat frame still gets one pixel.
    s.cellHeight =
        std::max(1, static_cast<int>(std::lround(static_cast<double>(s.cellWidth) * frameHeight / frameWidth)));
    s.lineHeight = kFontLine * s.textScale;
    s.columnWidth = std::max(s.cellWidth, kLabelWidth * s.textScale);
    s.width = s.columns * (s.columnWidth + s.padding) + s.padding;
    // title() reads lineHeight, so that must be set first. With the default padding and text scale
    // and 180 pixel cells, 3 rows take 32 + 3 * (180 + 48 + 8) + 8 = 748.
    s.height = s.title().y + s.title().height + s.rows * (s.cellHeight + 2 * s.lineHeight + s.padding) + s.padding;
    return s;
}

Rect SheetLayout::title() const
{
    return {padding, padding, width - 2 * padding, lineHeight};
}

Rect SheetLayout::cell(int index) const
{
    const int col = index % columns;
    const int row = index / columns;
    // The row step here must stay equal to the one in layoutSheet's height.
    const int top = title().y + title().height + padding;
    return {padding + col * (columnWidth + padding), top + row * (cellHeight + 2 * lineHeight + padding), cellWidth,
            cellHeight};
}

Rect SheetLayout::label(int index, int line) const
{
    const Rect c = cell(index);
    return {c.x, c.y + c.height + padding / 2 + line * lineHeight, columnWidth, lineHeight};
}

} // namespace capture
