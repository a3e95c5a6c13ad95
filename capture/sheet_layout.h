// sheet_layout.h: where everything sits on the contact sheet: a title line,
// then the states' thumbnails in rows, each with two label lines beneath.
//
// Pure geometry in pixels, origin top-left. runSheet draws by it; the tests
// find the cells by it.
#pragma once

namespace capture {

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct SheetLayout {
    int count = 0; // thumbnails
    int columns = 0;
    int rows = 0;
    int cellWidth = 0; // thumbnail size
    int cellHeight = 0;
    int columnWidth = 0; // the thumbnail or its label, whichever is wider
    int textScale = 2;   // font pixels per bitmap-font pixel
    int lineHeight = 0;
    int padding = 8;
    int width = 0; // the whole sheet
    int height = 0;

    Rect title() const;
    Rect cell(int index) const;            // the thumbnail of state number `index` in order
    Rect label(int index, int line) const; // line 0 or 1 under that thumbnail
};

// Thumbnails `maxCellWidth` wide (the frame's width if smaller), the frame's
// proportions, at most `maxColumns` to a row; a column is never narrower than
// a label ("state NN  raymarchN").
SheetLayout layoutSheet(int count, int frameWidth, int frameHeight, int maxCellWidth, int maxColumns);

} // namespace capture
