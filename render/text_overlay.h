// text_overlay.h: lines of text drawn over the finished picture, at the top
// left of the engine's viewport, light on a dark translucent box: the
// heads-up line of the author's mode (demo/hud_line.h) and a scene program's
// compile errors. Set in the baked face of render/hud_font.h, one character
// per cell, printable ASCII (anything else is drawn as '?').
//
// Who calls it: host/show_hud.cpp at the end of a drawn frame, before the
// buffers are swapped, with the engine's GL context current. draw leaves GL's
// state as it found it (matrices, enables, blending, texture and program
// bindings), so the frame's own passes are unaffected.
#pragma once

#include <string>
#include <vector>

namespace text_overlay {

// A rectangle in GL window coordinates (origin bottom left), pixels.
struct Box {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
};

// How big the text is drawn in a viewport `viewHeight` pixels high: the baked
// size, doubled from about 1500 pixels up (a 4K screen) so it stays readable.
int textScale(int viewHeight);

// How many characters of a line fit a viewport of that size.
int columnsThatFit(int viewWidth, int viewHeight);

// The box `lines` take inside the viewport (x, y, width, height): at its top
// left, a margin in, each line cut to what fits the viewport's width, and
// only as many lines as fit its height. Empty for no text. Pure, for tests.
Box layoutBox(const std::vector<std::string>& lines, int viewX, int viewY, int viewWidth, int viewHeight);

} // namespace text_overlay

class TextOverlay {
public:
    // Uploads the face's atlas; needs the GL context current.
    TextOverlay();
    ~TextOverlay();
    TextOverlay(const TextOverlay&) = delete;
    TextOverlay& operator=(const TextOverlay&) = delete;

    // Draws `lines` into the current viewport (layoutBox) and answers the box
    // it covered; nothing for no lines.
    text_overlay::Box draw(const std::vector<std::string>& lines);

private:
    unsigned texture_ = 0;
};
