#include "render/noise.h"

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
