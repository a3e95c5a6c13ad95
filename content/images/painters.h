// painters.h: the show's nine images, each painted by one function from noise
// and simple geometry. Pure computation, no files: main.cpp writes the results.
// Called at build time by m3917-gen-images. Deterministic.
//
// What each image is for (the compositing decides how it is used):
// - backgrounds "bg.jpg", "bg2.jpg", "bg3.jpg", "bg4.jpg": skies, dark, in the
//   colour of the tint they are shown with, 16:9 (they are stretched over the
//   window), lit towards a low horizon, tiling both ways (state 0 scrolls
//   one); they show wherever a scene program leaves its alpha low;
// - detail textures "plasma.jpg", "grid.jpg", "cells.jpg": read by the scene
//   programs, tiling both ways, nearly colourless (the programs tint them);
// - "flare.png": only its alpha matters; the picture is darkened where it is
//   high (a lens's falloff towards the frame's edges);
// - "fg.jpg": multiplies the whole picture; white in the middle, a gentle
//   neutral vignette towards the edges.
#pragma once

#include <cstddef>
#include <vector>

namespace content {

// Pixels in rows from the top, 0..1 per channel (3 channels, or 4 with alpha).
struct Image {
    int width = 0;
    int height = 0;
    int channels = 3;
    std::vector<float> pixels;

    Image(int w, int h, int c) : width(w), height(h), channels(c), pixels(static_cast<std::size_t>(w) * h * c, 0.0f) {}
    float* at(int x, int y) { return &pixels[(static_cast<std::size_t>(y) * width + x) * channels]; }
};

Image paintBackgroundBlue();   // "bg.jpg", shown with tint 0 (56, 106, 215)
Image paintBackgroundViolet(); // "bg2.jpg", tint 1 (200, 100, 208)
Image paintBackgroundAmber();  // "bg3.jpg", tint 2 (245, 170, 53)
Image paintBackgroundGreen();  // "bg4.jpg", tint 3 (82, 210, 64)
Image paintPlasma();           // "plasma.jpg"
Image paintGrid();             // "grid.jpg"
Image paintCells();            // "cells.jpg"
Image paintFlare();            // "flare.png", RGBA
Image paintForeground();       // "fg.jpg"

} // namespace content
