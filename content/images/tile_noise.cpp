/*
 * Computes the repeating noise in two families. Gradient noise scales 0..1 coordinates by a
 * lattice size and hands that same size to the library as the wrap period, and tileFbm stacks such
 * layers. Cell noise scatters one hashed point per grid cell and keeps the two smallest distances.
 * Nothing is stored between calls, so pixels can be computed in any order.
 */
#include "content/images/tile_noise.h"

#include <cmath>

#include <stb_perlin.h>

namespace content {

std::uint32_t hash32(std::uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

float hash01(std::uint32_t a, std::uint32_t b)
{
    // The shift leaves 24 bits, which a float holds exactly, so the largest result stays below 1;
    // a full 32-bit value could round up to 1.0.
    return static_cast<float>(hash32(a * 0x9e3779b9U ^ hash32(b)) >> 8) * (1.0f / 16777216.0f);
}

float tileNoise(float x, float y, int freq, int seed)
{
    // A fractional z keeps the samples off the lattice's zero planes.
    return stb_perlin_noise3_seed(x * static_cast<float>(freq), y * static_cast<float>(freq), 0.37f, freq, freq, 0,
                                  seed);
}

float tileNoise2(float x, float y, int fx, int fy, int seed)
{
    return stb_perlin_noise3_seed(x * static_cast<float>(fx), y * static_cast<float>(fy), 0.37f, fx, fy, 0, seed);
}

float tileFbm(float x, float y, int freq, int octaves, float gain, int seed)
{
    float sum = 0.0f;
    float norm = 0.0f;
    float amp = 1.0f;
    // Layers stop at lattice size 256 and norm counts only those added: freq 64 with 5 octaves
    // runs 64, 128, 256, so gain 0.5 divides by 1.75.
    for (int i = 0; i < octaves && freq <= 256; ++i) {
        sum += amp * tileNoise(x, y, freq, (seed + 31 * i) & 255);
        norm += amp;
        amp *= gain;
        freq *= 2;
    }
    return norm > 0.0f ? sum / norm * 1.6f : 0.0f;
}

CellSample tileCells(float x, float y, int cells, int seed)
{
    const float fx = x * static_cast<float>(cells);
    const float fy = y * static_cast<float>(cells);
    const int cx = static_cast<int>(std::floor(fx));
    const int cy = static_cast<int>(std::floor(fy));
    CellSample best{1e9f, 1e9f, 0};
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const int gx = cx + dx;
            const int gy = cy + dy;
            // The feature point of a cell depends on its index modulo the grid,
            // which is what makes the pattern wrap around.
            const std::uint32_t wx = static_cast<std::uint32_t>(((gx % cells) + cells) % cells);
            // % keeps the sign in C++, hence the added cells: with 8 cells, row -1 becomes 7.
            const std::uint32_t wy = static_cast<std::uint32_t>(((gy % cells) + cells) % cells);
            const std::uint32_t key = wx + wy * 4099U + static_cast<std::uint32_t>(seed) * 7919U;
            // The unwrapped index places the point, so a neighbour across the edge keeps its true
            // distance.
            const float px = static_cast<float>(gx) + 0.1f + 0.8f * hash01(key, 1);
            const float py = static_cast<float>(gy) + 0.1f + 0.8f * hash01(key, 2);
            const float d = std::hypot(px - fx, py - fy);
            if (d < best.f1) {
                best.f2 = best.f1;
                best.f1 = d;
                best.id = hash32(key);
            } else if (d < best.f2) {
                best.f2 = d;
            }
        }
    }
    return best;
}

} // namespace content
