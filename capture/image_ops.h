// image_ops.h: the CPU side of a captured picture: turning the bottom-up RGBA
// rows read from the window into top-down RGB, shrinking a frame to a contact
// sheet cell, drawing label text, and writing PNG files.
//
// No GL. Images are 8-bit RGB, rows top-down, tightly packed; they own their
// pixels. PNG files are written to a temporary name beside the target and
// renamed over it only once complete (platform/files.h), so a failed write
// never leaves half a file or destroys an older one, and a FIFO, device or
// directory at the target is not replaced. The same pixels always give the
// same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace capture {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb; // width * height * 3

    Image() = default;
    Image(int w, int h, std::uint8_t r = 0, std::uint8_t g = 0, std::uint8_t b = 0);
    std::uint8_t* at(int x, int y) { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
    const std::uint8_t* at(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
};

// GL's rows run bottom-up; pictures run top-down. The alpha the composite
// leaves in the window is not part of the picture and is dropped.
Image imageFromBottomUpRgba(const std::uint8_t* rgba, int width, int height);

// Copies the bottom-up RGBA rows to `out` top-down, still RGBA (for the video
// encoder, which takes the frame as it is).
void flipRgbaRows(const std::uint8_t* rgba, int width, int height, std::uint8_t* out);

// Area-average reduction of `src` to `width` x `height` (no larger than src).
Image shrink(const Image& src, int width, int height);

// Copies `src` into `dst` with its top-left corner at (x, y), clipped.
void paste(Image& dst, const Image& src, int x, int y);
void fillRect(Image& dst, int x, int y, int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b);

// Draws `text` (ASCII) with a small bitmap font, each font pixel `scale`
// pixels square, its top-left at (x, y). Returns the text's width in pixels.
int drawText(Image& dst, int x, int y, const std::string& text, int scale, std::uint8_t r, std::uint8_t g,
             std::uint8_t b);
// Height of one line of text at `scale`, spacing included.
int textLineHeight(int scale);
int textWidth(const std::string& text, int scale);

// Encodes `image` as PNG and writes it to `path` (temporary file, then
// rename). False with a reason when the file cannot be written.
bool writePng(const std::string& path, const Image& image, std::string& error);

// Makes an empty file with a fresh short name beside `target` (".m3917-XXXXXX",
// created new, the permissions a new file of the user's gets) and answers its
// name and open descriptor, for output that replaces the target only once
// complete.
bool createTemporaryBeside(const std::string& target, std::string& temp, int& fd, std::string& error);

// Writes `bytes` to `path` through a temporary file beside it and a rename.
bool writeFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error);

} // namespace capture
