// noise.h: the grey film-grain noise of the 25 noise textures, and the sizes
// of the render targets derived from the screen. Pure: no GL.
//
// The generator is the classic linear congruential one (state * 214013 +
// 2531011, 15 bits out). The process has one, noiseGenerator, seeded 1 at
// start and never reseeded, and the noise textures are its only user, so the
// grain is the same on every run at the same screen size. Tests may assign a
// fresh NoiseGenerator to it to stand for a new process.
#pragma once

#include <cstddef>
#include <cstdint>

class NoiseGenerator {
public:
    // The next value, 0 to 32767.
    int next()
    {
        state_ = state_ * 214013u + 2531011u;
        return static_cast<int>((state_ >> 16) & 0x7FFFu);
    }
    std::uint32_t state() const { return state_; }
    // Moves on as `steps` calls of next() would, in about 64 multiplications.
    void skip(std::uint64_t steps);

private:
    std::uint32_t state_ = 1;
};

extern NoiseGenerator noiseGenerator;

// Sizes in pixels for a W x H screen: the half-size target is W/2 x H/2
// (truncated); a noise texture is 0.75 W x 0.75 H, computed in floating point
// and truncated (1366 x 768 gives 1024 x 576).
struct TargetSizes {
    int smallWidth;
    int smallHeight;
    int noiseWidth;
    int noiseHeight;
};
TargetSizes targetSizes(int width, int height);

// Bytes of one noise picture: width * height * 3, rows tightly packed.
std::size_t noiseBufferSize(int width, int height);

// Fills `pixels` (noiseBufferSize bytes) pixel by pixel in buffer order: each
// pixel takes the next value r of `generator` and stores r mod 255 (0 to 254)
// in its red, green and blue bytes.
void fillNoise(unsigned char* pixels, int width, int height, NoiseGenerator& generator);

// The same values, one byte per pixel (width * height bytes): what the noise
// textures are uploaded from, since they are stored with one grey channel.
void fillGreyNoise(unsigned char* pixels, int width, int height, NoiseGenerator& generator);
// The same bytes and the same generator state after, the buffer cut into
// bands that `threads` threads fill at once (each band's generator skipped
// ahead to where the band starts).
void fillGreyNoiseInBands(unsigned char* pixels, int width, int height, NoiseGenerator& generator, int threads);
