// Pictures on the CPU: see image_ops.h.
#include "capture/image_ops.h"

#include "platform/files.h"

#include <stb_image_write.h>

// Header-only, all its functions are static: only this file draws text.
#include <stb_easy_font.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace capture {

Image::Image(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b)
    : width(w), height(h), rgb(static_cast<std::size_t>(w) * h * 3)
{
    for (std::size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = r;
        rgb[i + 1] = g;
        rgb[i + 2] = b;
    }
}

Image imageFromBottomUpRgba(const std::uint8_t* rgba, int width, int height)
{
    // Built field by field rather than with the sizing constructor, which would also fill the
    // pixels with a colour that is overwritten here.
    Image image;
    image.width = width;
    image.height = height;
    image.rgb.resize(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        // With height 4, output row 0 comes from source row 3 and output row 3 from source row 0.
        // The cast comes first so that the offset is computed in std::size_t rather than int.
        const std::uint8_t* src = rgba + static_cast<std::size_t>(height - 1 - y) * width * 4;
        std::uint8_t* dst = image.at(0, y);
        for (int x = 0; x < width; ++x) {
            dst[3 * x] = src[4 * x];
            dst[3 * x + 1] = src[4 * x + 1];
            dst[3 * x + 2] = src[4 * x + 2];
        }
    }
    return image;
}

// `out` needs width * height * 4 bytes and must not overlap `rgba`, since the rows go through
// memcpy.
void flipRgbaRows(const std::uint8_t* rgba, int width, int height, std::uint8_t* out)
{
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    for (int y = 0; y < height; ++y)
        std::memcpy(out + static_cast<std::size_t>(y) * row, rgba + static_cast<std::size_t>(height - 1 - y) * row,
                    row);
}

Image shrink(const Image& src, int width, int height)
{
    Image out(width, height);
    // Each output pixel averages the source pixels whose centres fall inside
    // its footprint; integer bounds keep the result the same on every machine.
    for (int y = 0; y < height; ++y) {
        // Each footprint ends where the next begins, so when shrinking no source row is skipped or
        // counted twice: 10 rows to 4 gives 0-2, 2-5, 5-7 and 7-10, the end excluded. The product
        // is 64-bit so that it cannot overflow before the division.
        const int y0 = static_cast<int>(static_cast<std::int64_t>(y) * src.height / height);
        // At least one row is kept. If the output were taller than the source, say 2 rows to 4,
        // the first footprint would be 0-0 and the average below would divide by zero.
        const int y1 = std::max(y0 + 1, static_cast<int>(static_cast<std::int64_t>(y + 1) * src.height / height));
        for (int x = 0; x < width; ++x) {
            const int x0 = static_cast<int>(static_cast<std::int64_t>(x) * src.width / width);
            const int x1 = std::max(x0 + 1, static_cast<int>(static_cast<std::int64_t>(x + 1) * src.width / width));
            std::uint32_t sum[3] = {0, 0, 0};
            for (int sy = y0; sy < y1; ++sy)
                for (int sx = x0; sx < x1; ++sx) {
                    const std::uint8_t* p = src.at(sx, sy);
                    sum[0] += p[0];
                    sum[1] += p[1];
                    sum[2] += p[2];
                }
            // Adding n / 2 before the division rounds to nearest: a sum of 10 over 4 pixels gives
            // (10 + 2) / 4 = 3, not 2. The 32-bit sums hold about 16.8 million source pixels of
            // value 255 for one output pixel.
            const std::uint32_t n = static_cast<std::uint32_t>((y1 - y0) * (x1 - x0));
            std::uint8_t* d = out.at(x, y);
            for (int c = 0; c < 3; ++c)
                d[c] = static_cast<std::uint8_t>((sum[c] + n / 2) / n);
        }
    }
    return out;
}

void paste(Image& dst, const Image& src, int x, int y)
{
    for (int sy = 0; sy < src.height; ++sy) {
        const int dy = y + sy;
        if (dy < 0 || dy >= dst.height)
            continue;
        // The columns of `src` that land inside `dst`. For x = -3, a source 10 wide and a
        // destination 5 wide, they are 3 up to 8, copied to columns 0 to 4.
        const int sx0 = std::max(0, -x);
        const int sx1 = std::min(src.width, dst.width - x);
        // Nothing overlaps sideways. The difference could be negative here, and cast to
        // std::size_t it would become a huge copy length.
        if (sx1 <= sx0)
            continue;
        std::memcpy(dst.at(x + sx0, dy), src.at(sx0, sy), static_cast<std::size_t>(sx1 - sx0) * 3);
    }
}

void fillRect(Image& dst, int x, int y, int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    // The rectangle is cut to the image, as at() checks no bounds: x = -2 with w = 5 fills columns
    // 0 to 2. An empty or wholly outside rectangle leaves the loops nothing to do.
    const int xa = std::max(0, x);
    const int ya = std::max(0, y);
    const int xb = std::min(dst.width, x + w);
    const int yb = std::min(dst.height, y + h);
    for (int py = ya; py < yb; ++py)
        for (int px = xa; px < xb; ++px) {
            std::uint8_t* p = dst.at(px, py);
            p[0] = r;
            p[1] = g;
            p[2] = b;
        }
}

int textLineHeight(int scale)
{
    // 12 font pixels is also the step stb_easy_font takes down at a newline.
    return 12 * scale;
}

int textWidth(const std::string& text, int scale)
{
    // The library takes a non-const char* but only reads the text.
    return stb_easy_font_width(const_cast<char*>(text.c_str())) * scale;
}

int drawText(Image& dst, int x, int y, const std::string& text, int scale, std::uint8_t r, std::uint8_t g,
             std::uint8_t b)
{
    // The font hands out axis-aligned quads of whole font pixels, 4 vertices
    // of 16 bytes each (x, y, z floats and a colour).
    static char buffer[64 * 1024];
    unsigned char colour[4] = {255, 255, 255, 255};
    // The quads are laid out at the origin in font pixels; position, scale and the real colour are
    // applied in fillRect below. The buffer holds 1024 quads of 64 bytes, and it is static, so two
    // threads must not draw text at once.
    const int quads = stb_easy_font_print(0.0f, 0.0f, const_cast<char*>(text.c_str()), colour, buffer, sizeof buffer);
    for (int q = 0; q < quads; ++q) {
        // Vertices 0 and 2 are opposite corners, enough for an upright rectangle. For quad 1 they
        // start at bytes 64 and 96.
        const float* v0 = reinterpret_cast<const float*>(buffer + (q * 4 + 0) * 16);
        const float* v2 = reinterpret_cast<const float*>(buffer + (q * 4 + 2) * 16);
        const int qx = static_cast<int>(v0[0]);
        const int qy = static_cast<int>(v0[1]);
        const int qw = static_cast<int>(v2[0]) - qx;
        const int qh = static_cast<int>(v2[1]) - qy;
        // At scale 2 a quad at font column 3, one font pixel wide, covers two pixels from x + 6.
        // Parts outside the image are clipped.
        fillRect(dst, x + qx * scale, y + qy * scale, qw * scale, qh * scale, r, g, b);
    }
    return textWidth(text, scale);
}

bool createTemporaryBeside(const std::string& target, std::string& temp, int& fd, std::string& error)
{
    // The output is as readable as any file the user makes.
    return platform::createTemporaryBeside(target, 0666, temp, fd, error);
}

bool writeFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error)
{
    platform::ReplaceOptions options;
    options.mode = 0666;
    return platform::replaceFile(path, bytes.data(), bytes.size(), options, error);
}

bool writePng(const std::string& path, const Image& image, std::string& error)
{
    std::vector<std::uint8_t> bytes;
    // The lambda captures nothing, so that it converts to the plain function pointer stb takes;
    // the vector travels through `context` instead.
    auto append = [](void* context, void* data, int size) {
        auto* out = static_cast<std::vector<std::uint8_t>*>(context);
        const auto* p = static_cast<const std::uint8_t*>(data);
        out->insert(out->end(), p, p + size);
    };
    // The PNG is encoded in memory first, so a failed encoding never touches the target. The last
    // argument is the row stride in bytes, with no padding.
    if (stbi_write_png_to_func(append, &bytes, image.width, image.height, 3, image.rgb.data(), image.width * 3) == 0) {
        error = "the picture could not be encoded as PNG";
        return false;
    }
    return writeFileAtomically(path, bytes, error);
}

} // namespace capture
