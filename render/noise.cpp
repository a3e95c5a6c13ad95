#include "render/noise.h"

#include "common/worker_threads.h"

#include <algorithm>
#include <vector>

NoiseGenerator noiseGenerator;

TargetSizes targetSizes(int width, int height)
{
    TargetSizes sizes;
    sizes.smallWidth = width / 2;
    sizes.smallHeight = height / 2;
    sizes.noiseWidth = static_cast<int>(width * 0.75);
    sizes.noiseHeight = static_cast<int>(height * 0.75);
    return sizes;
}

std::size_t noiseBufferSize(int width, int height)
{
    // Tested before the casts, which would turn a negative size into a huge one.
    if (width <= 0 || height <= 0)
        return 0;
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
}

void fillNoise(unsigned char* pixels, int width, int height, NoiseGenerator& generator)
{
    const std::size_t size = noiseBufferSize(width, height);
    // A local copy: stores through the byte pointer could alias the caller's
    // generator, which would keep its state out of a register.
    NoiseGenerator local = generator;
    for (std::size_t i = 0; i < size; i += 3) {
        const auto grey = static_cast<unsigned char>(local.next() % 255);
        pixels[i] = grey;
        pixels[i + 1] = grey;
        pixels[i + 2] = grey;
    }
    generator = local;
}

void fillGreyNoise(unsigned char* pixels, int width, int height, NoiseGenerator& generator)
{
    const std::size_t size = noiseBufferSize(width, height) / 3;
    NoiseGenerator local = generator;
    for (std::size_t i = 0; i < size; ++i)
        pixels[i] = static_cast<unsigned char>(local.next() % 255);
    generator = local;
}

void NoiseGenerator::skip(std::uint64_t steps)
{
    // One step is the affine map x -> 214013 x + 2531011 (mod 2^32); the map
    // for 2^i steps is squared from the one for 2^(i-1).
    std::uint32_t mul = 1, add = 0;
    std::uint32_t stepMul = 214013u, stepAdd = 2531011u;
    // Each set bit of steps applies its map: 5 is binary 101, so the maps for 1 and 4 steps are
    // applied.
    for (; steps != 0; steps >>= 1) {
        if (steps & 1u) {
            mul *= stepMul;
            add = add * stepMul + stepAdd;
        }
        // Must precede the squaring, since it needs the old multiplier: a(ax + c) + c is a²x + ac
        // + c.
        stepAdd = stepAdd * stepMul + stepAdd;
        stepMul *= stepMul;
    }
    state_ = state_ * mul + add;
}

void fillGreyNoiseInBands(unsigned char* pixels, int width, int height, NoiseGenerator& generator, int threads)
{
    const std::size_t size = noiseBufferSize(width, height) / 3;
    const std::size_t bands = static_cast<std::size_t>(std::max(threads, 1));
    const std::size_t bandSize = (size + bands - 1) / bands;
    // A band that cannot get its thread ends the job with std::system_error.
    WorkerThreads workers;
    for (std::size_t start = 0; start < size; start += bandSize) {
        const std::size_t end = std::min(size, start + bandSize);
        NoiseGenerator band = generator;
        band.skip(start);
        workers.start([pixels, start, end, band]() mutable {
            for (std::size_t i = start; i < end; ++i)
                pixels[i] = static_cast<unsigned char>(band.next() % 255);
        });
    }
    workers.joinAll();
    generator.skip(size);
}
