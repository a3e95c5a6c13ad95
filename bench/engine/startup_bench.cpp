// Measures how long the engine takes to start: lrkInitEx (window, GL context,
// archive) and lrkUploadTextures (decode + upload + mipmaps) for an archive of
// nine 1024 x 1024 images, eight JPEGs and one PNG with alpha, as the show's
// archive holds. Prints each run and the median, in milliseconds.
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/engine/m3917-bench-engine-startup [runs] [--driven]
#include "engine/archive.h"
#include "engine/driven.h"
#include "engine/log.h"
#include "engine/lumarack.h"

#include <stb_image_write.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

// Writes nine synthetic pictures to a scratch directory, packs them with the zip program and then
// starts and stops the engine repeatedly in one process, timing two stages of each start. The
// archive is built once, before any clock runs, so all runs load the same bytes. Driven mode, the
// archive override and the log sink are set before the first lrkInitEx, and each run ends with
// lrkShutDown so that the next one begins with a start again.
extern char** environ;
namespace fs = std::filesystem;

namespace {

constexpr int kSize = 1024;

// Smooth plasma with some grain: decodes like a photograph, not like a flat
// colour or pure noise.
std::vector<unsigned char> plasma(int seed, bool alpha)
{
    std::vector<unsigned char> rgba(static_cast<std::size_t>(kSize) * kSize * 4);
    // The seed gives each picture its own noise sequence, and the same seed gives the same pixels
    // on every launch, so results stay comparable.
    unsigned state = 12345u + static_cast<unsigned>(seed) * 7919u;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            state = state * 1664525u + 1013904223u;
            // Takes high bits because the low bits of such a generator repeat quickly; 0..15
            // becomes -7.5..7.5, centred on zero.
            const float grain = static_cast<float>((state >> 24) & 15) - 7.5f;
            const float u = x / 97.0f + seed, v = y / 131.0f - seed;
            const float base = std::sin(u) + std::sin(v * 1.3f) + std::sin((u + v) * 0.7f);
            unsigned char* p = &rgba[(static_cast<std::size_t>(y) * kSize + x) * 4];
            // The clamp is needed before the cast: base reaches about 3, so blue can swing by 40 *
            // 3 * 1.6 = 192 around 128, outside a byte.
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<unsigned char>(
                    std::clamp(128.0f + 40.0f * base * (1.0f + 0.3f * c) + grain, 0.0f, 255.0f));
            const float dx = x - kSize / 2.0f, dy = y - kSize / 2.0f;
            // Opaque at the centre, losing one level every two pixels: 255 - 510 * 0.5 = 0, so the
            // corners, about 724 pixels out, clamp to 0.
            p[3] =
                alpha
                    ? static_cast<unsigned char>(std::clamp(255.0f - std::sqrt(dx * dx + dy * dy) * 0.5f, 0.0f, 255.0f))
                    : 255;
        }
    return rgba;
}

bool makeArchive(const fs::path& dir)
{
    const fs::path src = dir / "src";
    fs::create_directories(src);
    const char* jpgs[] = {"bg.jpg", "bg2.jpg", "bg3.jpg", "bg4.jpg", "plasma.jpg", "grid.jpg", "cells.jpg", "fg.jpg"};
    int seed = 0;
    for (const char* name : jpgs) {
        const auto pixels = plasma(seed++, false);
        if (stbi_write_jpg((src / name).c_str(), kSize, kSize, 4, pixels.data(), 90) == 0)
            return false;
    }
    // The loop has left seed at 8, so this picture differs from the eight JPEGs.
    const auto flare = plasma(seed, true);
    if (stbi_write_png((src / "flare.png").c_str(), kSize, kSize, 4, flare.data(), kSize * 4) == 0)
        return false;

    const std::string zipPath = (dir / "data.pak").string();
    const std::string srcArg = src.string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Zip runs inside src so that entries are stored as "bg.jpg", not "src/bg.jpg", matching the
    // names main looks up.
    posix_spawn_file_actions_addchdir_np(&actions, srcArg.c_str());
    const char* argv[] = {"zip", "-q", "-r", "-X", zipPath.c_str(), ".", nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "zip", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // The order matters: pid is only meaningful once the spawn has succeeded.
    return spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void quietLog(const char*, void*) {}

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 5;
    bool driven = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--driven") == 0)
            driven = true;
        else
            runs = std::max(1, std::atoi(argv[i]));
    }
    const fs::path dir = fs::temp_directory_path() / ("m3917-bench-engine-" + std::to_string(getpid()));
    if (!makeArchive(dir)) {
        std::fprintf(stderr, "could not build the benchmark archive in %s\n", dir.c_str());
        return 1;
    }
    std::printf("archive: 9 images of %dx%d (8 JPEG, 1 PNG), %.1f MB, %s window\n", kSize, kSize,
                fs::file_size(dir / "data.pak") / 1e6, driven ? "hidden driven" : "visible");
    if (driven)
        lumarack::enableDrivenMode();
    lumarack::setArchiveOverride((dir / "data.pak").c_str());
    lumarack::setLogSink(&quietLog, nullptr);

    std::vector<double> totals;
    for (int run = 0; run < runs; ++run) {
        const auto t0 = std::chrono::steady_clock::now();
        lrkInitEx(1024, 768, 32, false, true, false, false, 0, 0, "data.pak", 60);
        const double init = msSince(t0);
        const auto t1 = std::chrono::steady_clock::now();
        lrkUploadTextures();
        const double upload = msSince(t1);
        // Looked up after both clocks have been read, so the check adds nothing to the times.
        const bool loaded = lrkGetTexture("flare.png")->width() == kSize && lrkGetTexture("bg.jpg")->width() == kSize;
        lrkShutDown();
        std::printf("run %d: lrkInitEx %.1f ms + lrkUploadTextures %.1f ms = %.1f ms%s\n", run + 1, init, upload,
                    init + upload, loaded ? "" : " (IMAGES MISSING)");
        totals.push_back(init + upload);
    }
    std::sort(totals.begin(), totals.end());
    // With 5 runs this is index 2, the middle; with 4 it is also index 2, the upper of the two
    // middle values.
    std::printf("median lrkInitEx + lrkUploadTextures: %.1f ms over %d runs\n", totals[totals.size() / 2], runs);
    if (!std::getenv("M3917_BENCH_KEEP"))
        fs::remove_all(dir);
    return 0;
}
