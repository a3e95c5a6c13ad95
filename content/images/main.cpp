// m3917-gen-images OUTDIR: paints the show's nine images and writes them into
// OUTDIR under their archive names (JPEG at quality 92, PNG for the one with
// alpha). Run by the build before data.pak is packed. Deterministic: the same
// binary writes the same bytes every time.
#include <cstdio>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <stb_image_write.h>

#include "content/images/painters.h"
#include "content/images/tile_noise.h"

namespace {

// 8-bit pixels with a fixed, pattern-free dither of about one step, so the
// dark, smooth gradients of the backgrounds do not band.
std::vector<unsigned char> quantise(const content::Image& img)
{
    std::vector<unsigned char> out(img.pixels.size());
    for (size_t i = 0; i < img.pixels.size(); ++i) {
        const auto n = static_cast<std::uint32_t>(i);
        const float dither = content::hash01(n, 7) + content::hash01(n, 8) - 1.0f;
        float v = img.pixels[i] * 255.0f + 0.5f + dither * 0.5f;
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

bool writeImage(const std::string& path, const content::Image& img)
{
    const std::vector<unsigned char> bytes = quantise(img);
    if (endsWith(path, ".png"))
        return stbi_write_png(path.c_str(), img.width, img.height, img.channels, bytes.data(),
                              img.width * img.channels) != 0;
    return stbi_write_jpg(path.c_str(), img.width, img.height, img.channels, bytes.data(), 92) != 0;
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
    };
    const Job jobs[] = {
        {"bg.jpg", content::paintBackgroundBlue},   {"bg2.jpg", content::paintBackgroundViolet},
        {"bg3.jpg", content::paintBackgroundAmber}, {"bg4.jpg", content::paintBackgroundGreen},
        {"plasma.jpg", content::paintPlasma},       {"grid.jpg", content::paintGrid},
        {"cells.jpg", content::paintCells},         {"flare.png", content::paintFlare},
        {"fg.jpg", content::paintForeground},
    };
    constexpr int kJobs = sizeof(jobs) / sizeof(jobs[0]);
    bool ok[kJobs] = {};
    auto run = [&](int first) {
        for (int i = first; i < kJobs; i += 2) {
            const std::string path = dir + "/" + jobs[i].name;
            ok[i] = writeImage(path, jobs[i].paint());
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
