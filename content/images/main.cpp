// m3917-gen-images OUTDIR: paints the show's nine images and writes them into
// OUTDIR under their archive names (JPEG, PNG for the one with alpha). Run by
// the build before data.pak is packed. Deterministic: the same binary writes
// the same bytes every time.
#include <cstdio>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <stb_image_write.h>

#include "content/images/painters.h"
#include "content/images/tile_noise.h"

namespace {

// JPEG quality of the images that carry a grain (see grain below; quality 99
// keeps it) and of the others, the detail textures, whose fine dither may go:
// they are seen only through the scenes' own shading.
constexpr int kGrainQuality = 99;
constexpr int kImageQuality = 92;
// The grain's scale: 0.8 levels RMS, 4 at the very most.
constexpr float kGrainScale = 2.0f;

// Triangular noise of -1..1 at pixel (x, y), wrapped so that it tiles.
float triangular(const content::Image& img, int x, int y)
{
    x = (x % img.width + img.width) % img.width;
    y = (y % img.height + img.height) % img.height;
    const auto n = static_cast<std::uint32_t>(y * img.width + x);
    return content::hash01(n, 17) + content::hash01(n, 18) - 1.0f;
}

// The backgrounds' grain, in levels: the same on the three channels, so the
// JPEG keeps it in its full-resolution luma instead of the chroma it
// averages, and two pixels across (a 2 x 2 box of triangular noise), so it
// lies in the block code's lower frequencies, which quality 99 stores finely
// enough that no 8 x 8 block decodes flat. About 0.8 levels RMS: under the
// film grain drawn over it, and enough that the skies' slow gradients do
// not decode as rows of equal values.
float grain(const content::Image& img, int x, int y)
{
    const float box =
        triangular(img, x, y) + triangular(img, x + 1, y) + triangular(img, x, y + 1) + triangular(img, x + 1, y + 1);
    return box * 0.5f * kGrainScale;
}

// How an image is quantised to 8 bits.
enum class Dither {
    Fine,       // about one step of triangular noise per value
    Background, // the grain above
    // The grain, times kMultiplierGrain, where the image darkens what it is
    // drawn over (the foreground's colour below 1, the flare's alpha above
    // 0), fading out towards where it leaves the picture as it is.
    Multiplier,
};

// The multipliers' grain, a part of the backgrounds'. The compositor
// multiplies the scene by the flare and the foreground towards the frame's
// edges (to a sixth in a loud corner), each product rounded to 8 bits, which
// crushes the scene's own smooth shading into tall steps there; a multiplier
// that varies by about a percent breaks those steps up.
constexpr float kMultiplierGrain = 3.0f;

float clamp01(float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// 8-bit pixels with a fixed, pattern-free dither.
std::vector<unsigned char> quantise(const content::Image& img, Dither kind)
{
    std::vector<unsigned char> out(img.pixels.size());
    const auto channels = static_cast<size_t>(img.channels);
    for (size_t i = 0; i < img.pixels.size(); ++i) {
        const auto n = static_cast<std::uint32_t>(i);
        const int pixel = static_cast<int>(i / channels);
        const int x = pixel % img.width, y = pixel / img.width;
        const bool alpha = channels == 4 && i % channels == 3;
        float dither = (content::hash01(n, 7) + content::hash01(n, 8) - 1.0f) * 0.5f;
        if (kind == Dither::Background)
            dither = grain(img, x, y);
        if (kind == Dither::Multiplier && (channels == 3 || alpha)) {
            const float darkening = alpha ? img.pixels[i] : 1.0f - img.pixels[i];
            dither = grain(img, x, y) * kMultiplierGrain * clamp01(darkening * 8.0f);
        }
        float v = img.pixels[i] * 255.0f + 0.5f + dither;
        v = v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v);
        out[i] = static_cast<unsigned char>(v);
    }
    return out;
}

bool endsWith(const std::string& s, const char* suffix)
{
    const std::string t(suffix);
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

bool writeImage(const std::string& path, const content::Image& img, Dither kind)
{
    const std::vector<unsigned char> bytes = quantise(img, kind);
    if (endsWith(path, ".png"))
        return stbi_write_png(path.c_str(), img.width, img.height, img.channels, bytes.data(),
                              img.width * img.channels) != 0;
    // Above quality 90 stb keeps the chroma at full resolution too.
    const int quality = kind == Dither::Fine ? kImageQuality : kGrainQuality;
    return stbi_write_jpg(path.c_str(), img.width, img.height, img.channels, bytes.data(), quality) != 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];

    // The painters are independent, so paint two at a time.
    using Painter = content::Image (*)();
    struct Job {
        const char* name;
        Painter paint;
        Dither dither;
    };
    const Job jobs[] = {
        {"bg.jpg", content::paintBackgroundBlue, Dither::Background},
        {"bg2.jpg", content::paintBackgroundViolet, Dither::Background},
        {"bg3.jpg", content::paintBackgroundAmber, Dither::Background},
        {"bg4.jpg", content::paintBackgroundGreen, Dither::Background},
        {"plasma.jpg", content::paintPlasma, Dither::Fine},
        {"grid.jpg", content::paintGrid, Dither::Fine},
        {"cells.jpg", content::paintCells, Dither::Fine},
        {"flare.png", content::paintFlare, Dither::Multiplier},
        {"fg.jpg", content::paintForeground, Dither::Multiplier},
    };
    constexpr int kJobs = sizeof(jobs) / sizeof(jobs[0]);
    bool ok[kJobs] = {};
    auto run = [&](int first) {
        for (int i = first; i < kJobs; i += 2) {
            const std::string path = dir + "/" + jobs[i].name;
            ok[i] = writeImage(path, jobs[i].paint(), jobs[i].dither);
        }
    };
    std::thread other(run, 1);
    run(0);
    other.join();

    int failures = 0;
    for (int i = 0; i < kJobs; ++i) {
        if (!ok[i]) {
            std::fprintf(stderr, "m3917-gen-images: cannot write %s/%s\n", dir.c_str(), jobs[i].name);
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
