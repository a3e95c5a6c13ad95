// tile_noise.h: noise that repeats over the unit square, for images that tile.
// Every function takes coordinates in image units (0..1 across the image) and
// repeats with period 1 in x and in y, so the left edge continues the right
// one and the top continues the bottom. Gradient noise comes from stb_perlin
// (wrapped lattice); the cell noise is our own, on a torus of feature points.
// Deterministic: the same arguments give the same value on every run.
// Used by the image painters at build time only.
#pragma once

#include <cstdint>

namespace content {

// A 32-bit integer hash (good avalanche, cheap). Used to scatter features.
std::uint32_t hash32(std::uint32_t x);
// hash32 of two values, mapped to [0, 1).
float hash01(std::uint32_t a, std::uint32_t b);

// Gradient noise, about -1..1. `freq` is the lattice size across the image, a
// power of two from 1 to 256; `seed` picks an independent pattern (0..255).
float tileNoise(float x, float y, int freq, int seed);

// The same with its own lattice size across (fx) and down (fy), for streaky,
// stretched patterns; both powers of two from 1 to 256.
float tileNoise2(float x, float y, int fx, int fy, int seed);

// Sum of `octaves` layers of tileNoise from `freq` up, each twice the
// frequency and `gain` times the amplitude of the one before, normalised to
// about -1..1.
float tileFbm(float x, float y, int freq, int octaves, float gain, int seed);

// Cell (Worley) noise over a `cells` x `cells` grid of feature points: f1 and
// f2 are the distances, in cell units, to the nearest and second nearest
// point, and `id` a number that tells the nearest point's cell apart.
struct CellSample {
    float f1;
    float f2;
    std::uint32_t id;
};
CellSample tileCells(float x, float y, int cells, int seed);

} // namespace content
