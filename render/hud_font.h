// hud_font.h: the monospaced face the heads-up text is set in, baked into the
// program at build time (content/hud_font/make_hud_font.cpp, from DejaVu Sans
// Mono) as one alpha atlas: the printable ASCII characters in a grid of equal
// cells, rows top to bottom. Read by render/text_overlay.cpp. Plain data.
#pragma once

namespace hud_font {

struct Atlas {
    int width; // pixels
    int height;
    int cellWidth;               // one character's advance
    int cellHeight;              // one line
    int columns;                 // cells per row of the atlas
    int first;                   // the character in the first cell (' ')
    int count;                   // characters in the atlas
    const unsigned char* pixels; // width * height coverage bytes
};

extern const Atlas kAtlas;

} // namespace hud_font
