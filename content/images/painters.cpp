#include "content/images/painters.h"

#include <algorithm>
#include <cmath>

#include "content/images/tile_noise.h"

namespace content {
namespace {

constexpr int kSize = 1024;
// The backgrounds are stretched over the whole window: authored at 16:9, their
// pixels are square on a 16:9 screen and only 25 % narrower on a 4:3 one, so
// round things stay round enough on both.
constexpr int kBackgroundWidth = 1536;
constexpr int kBackgroundHeight = 864;
constexpr float kTau = 6.2831853f;

struct Rgb {
    float r, g, b;
};

Rgb operator*(Rgb a, float s)
{
    return {a.r * s, a.g * s, a.b * s};
}
Rgb operator+(Rgb a, Rgb b)
{
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}
Rgb mix(Rgb a, Rgb b, float t)
{
    return a * (1.0f - t) + b * t;
}
Rgb fromBytes(int r, int g, int b)
{
    return {r / 255.0f, g / 255.0f, b / 255.0f};
}

float clamp01(float v)
{
    return std::min(1.0f, std::max(0.0f, v));
}
float smoothstep(float a, float b, float v)
{
    const float t = clamp01((v - a) / (b - a));
    return t * t * (3.0f - 2.0f * t);
}
// Distance from v to the nearest multiple of `period`, for lines that wrap.
float distToLine(float v, float period)
{
    const float f = v / period - std::floor(v / period);
    return std::min(f, 1.0f - f) * period;
}

template <typename Fn>
Image paintRgb(int width, int height, Fn&& shade)
{
    Image img(width, height, 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Pixel centres, so that the pattern's period of 1 lands on the
            // image's width exactly and the edges meet without a seam.
            const float u = (static_cast<float>(x) + 0.5f) / width;
            const float v = (static_cast<float>(y) + 0.5f) / height;
            const Rgb c = shade(u, v);
            float* p = img.at(x, y);
            p[0] = clamp01(c.r);
            p[1] = clamp01(c.g);
            p[2] = clamp01(c.b);
        }
    }
    return img;
}

template <typename Fn>
Image paintRgb(Fn&& shade)
{
    return paintRgb(kSize, kSize, shade);
}

template <typename Fn>
Image paintBackground(Fn&& shade)
{
    return paintRgb(kBackgroundWidth, kBackgroundHeight, shade);
}

// Noise over the 16:9 background with features about as wide as they are
// tall on screen: twice the lattice across as down (the nearest power of two
// to 16:9). `freq` is the lattice down, 1 to 128.
float bgFbm(float u, float v, int freq, int octaves, float gain, int seed)
{
    float sum = 0.0f;
    float norm = 0.0f;
    float amp = 1.0f;
    for (int i = 0; i < octaves && freq <= 128; ++i) {
        sum += amp * tileNoise2(u, v, freq * 2, freq, (seed + 31 * i) & 255);
        norm += amp;
        amp *= gain;
        freq *= 2;
    }
    return norm > 0.0f ? sum / norm * 1.6f : 0.0f;
}

// How high the sky is lit at image row v (0 top, 1 bottom): a glow low down,
// where a horizon lies behind most scenes, fading into a dark zenith. It is
// periodic in v, so the image still tiles when state 0 scrolls it: the glow
// peaks at v = 0.78 and has fallen to a fifth of its height by the image's
// bottom edge, which meets the equally dark top.
float horizonGlow(float v)
{
    const float c = 0.5f + 0.5f * std::cos(kTau * (v - 0.78f));
    return std::pow(c, 4.0f);
}

// The same, with the glow's height and strength wandering slowly across the
// image, so it does not read as a ruled band.
float horizonGlow(float u, float v, int seed)
{
    const float lift = 0.03f * bgFbm(u, 0.5f, 1, 3, 0.5f, seed);
    const float strength = 0.75f + 0.35f * bgFbm(u, 0.25f, 2, 3, 0.5f, seed + 1);
    return horizonGlow(v + lift) * strength;
}

// Round stars on the 16:9 background: one candidate point per square cell of
// `cellPixels` pixels (the cell counts across and down divide the image
// exactly, so the field wraps), lit with probability `density`, a Gaussian
// of 0.5 to 1.4 pixels. Returns 0 almost everywhere, up to about 1.
float roundStars(float u, float v, int cellPixels, float density, int seed)
{
    const int cellsX = kBackgroundWidth / cellPixels;
    const int cellsY = kBackgroundHeight / cellPixels;
    const float x = u * kBackgroundWidth;
    const float y = v * kBackgroundHeight;
    const int cx = static_cast<int>(x / cellPixels);
    const int cy = static_cast<int>(y / cellPixels);
    float best = 0.0f;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const int gx = cx + dx;
            const int gy = cy + dy;
            const auto wx = static_cast<std::uint32_t>(((gx % cellsX) + cellsX) % cellsX);
            const auto wy = static_cast<std::uint32_t>(((gy % cellsY) + cellsY) % cellsY);
            const std::uint32_t key = wx + wy * 4099U + static_cast<std::uint32_t>(seed) * 7919U;
            if (hash01(key, 3) > density)
                continue;
            const float px = (static_cast<float>(gx) + 0.1f + 0.8f * hash01(key, 1)) * cellPixels;
            const float py = (static_cast<float>(gy) + 0.1f + 0.8f * hash01(key, 2)) * cellPixels;
            const float size = 0.5f + 0.9f * hash01(key, 4) * hash01(key, 5);
            const float brightness = 0.25f + 0.75f * std::pow(hash01(key, 6), 3.0f);
            const float d2 = (px - x) * (px - x) + (py - y) * (py - y);
            best = std::max(best, brightness * std::exp(-d2 / (size * size)));
        }
    }
    return best;
}

} // namespace

Image paintBackgroundBlue()
{
    // A clear night: a deep-blue sky that pales towards a low horizon glow,
    // a faint band of the galaxy across it and round stars, thicker where
    // the sky is darkest.
    const Rgb tint = fromBytes(56, 106, 215);
    const Rgb pale = mix(tint, {1, 1, 1}, 0.5f);
    return paintBackground([&](float u, float v) {
        const float glow = horizonGlow(u, v, 211);
        const float haze = smoothstep(-0.6f, 0.9f, bgFbm(u, v, 2, 5, 0.55f, 11));
        // The band runs corner to corner; u - v is whole-periodic, so it wraps.
        const float across = std::cos(kTau * (u - v + 0.15f * bgFbm(u, v, 1, 3, 0.5f, 13)));
        const float band = std::pow(0.5f + 0.5f * across, 6.0f) * smoothstep(-0.3f, 0.8f, bgFbm(u, v, 4, 5, 0.6f, 17));
        const float stars = roundStars(u, v, 12, 0.45f, 3) * (1.0f - 0.7f * glow);
        const float base = 0.03f + 0.10f * haze + 0.30f * glow + 0.10f * band;
        return tint * base + pale * (0.10f * glow * glow + 0.08f * band) + Rgb{0.85f, 0.92f, 1.0f} * (0.85f * stars);
    });
}

Image paintBackgroundViolet()
{
    // Dusk in violet: slow, domain-warped smoke lying in layers above a
    // glowing horizon, its lit edges pale, a few stars high up.
    const Rgb tint = fromBytes(200, 100, 208);
    const Rgb deep = tint * 0.3f + Rgb{0.02f, 0.0f, 0.05f};
    const Rgb edge = mix(tint, {1, 0.9f, 1}, 0.4f);
    return paintBackground([&](float u, float v) {
        const float glow = horizonGlow(u, v, 213);
        const float qx = bgFbm(u, v, 1, 5, 0.5f, 41);
        const float qy = bgFbm(u, v, 2, 5, 0.5f, 57);
        const float w = bgFbm(u + 0.12f * qx, v + 0.06f * qy, 2, 6, 0.55f, 63);
        const float smoke = smoothstep(-0.5f, 0.9f, w);
        const float rim = std::pow(1.0f - std::min(1.0f, std::fabs(w - 0.25f) * 1.2f), 4.0f);
        const float stars = roundStars(u, v, 16, 0.3f, 5) * (1.0f - glow) * (1.0f - smoke);
        const float base = 0.025f + 0.16f * smoke * (0.5f + glow) + 0.28f * glow;
        return mix(Rgb{0.01f, 0.0f, 0.02f}, deep, clamp01(base * 3.0f)) * 0.5f + tint * (base * 0.55f) +
               edge * (0.06f * rim * (0.3f + glow)) + Rgb{1.0f, 0.9f, 1.0f} * (0.7f * stars);
    });
}

Image paintBackgroundAmber()
{
    // Warm dusk: a golden horizon under drifting dust, soft light shafts
    // falling from above and a few embers.
    const Rgb tint = fromBytes(245, 170, 53);
    const Rgb hot = mix(tint, {1, 0.95f, 0.8f}, 0.4f);
    return paintBackground([&](float u, float v) {
        const float glow = horizonGlow(u, v, 215);
        float shafts = 0.6f * tileNoise2(u, v, 16, 1, 91) + 0.4f * tileNoise2(u, v, 64, 2, 92);
        shafts = smoothstep(0.0f, 0.8f, shafts) * smoothstep(-0.6f, 0.6f, bgFbm(u, v, 1, 2, 0.5f, 93));
        const float dust = smoothstep(-0.4f, 1.0f, bgFbm(u, v, 2, 6, 0.6f, 95));
        const float embers = roundStars(u, v, 24, 0.35f, 9) * (0.3f + glow);
        const float base = 0.03f + 0.12f * dust * dust + 0.12f * shafts * (1.0f - glow) + 0.30f * glow;
        return tint * base + hot * (0.10f * shafts * dust + 0.12f * glow * glow) + hot * (0.8f * embers);
    });
}

Image paintBackgroundGreen()
{
    // A northern night for the flight over the mountains: curtains of
    // green aurora hanging above a faint horizon glow, stars between them.
    const Rgb tint = fromBytes(82, 210, 64);
    const Rgb teal = mix(tint, {0.3f, 0.9f, 0.8f}, 0.35f);
    const Rgb pale = mix(tint, {0.9f, 1.0f, 0.9f}, 0.5f);
    return paintBackground([&](float u, float v) {
        const float glow = horizonGlow(u, v, 217);
        // The curtains: bright where a wavy line across the image passes,
        // with rays hanging down from it and fading upwards.
        const float wave = 0.42f + 0.16f * bgFbm(u, 0.0f, 2, 4, 0.55f, 101) + 0.04f * std::sin(kTau * 3.0f * u);
        const float below = v - wave; // distance under the curtain's lower edge (negative above)
        const float width = 0.012f + 0.03f * smoothstep(-0.5f, 0.8f, bgFbm(u, 0.6f, 4, 3, 0.5f, 109));
        const float foot = std::exp(-below * below / (width * width)) * (below < 0.0f ? 1.0f : 0.6f);
        const float hang = below < 0.0f ? std::exp(below / 0.16f) : 0.0f;
        const float rays =
            0.4f + 0.6f * std::fabs(tileNoise2(u, v, 128, 1, 103) + 0.5f * tileNoise2(u, v, 256, 2, 104));
        const float fold = std::pow(smoothstep(-0.6f, 0.7f, bgFbm(u, 0.3f, 2, 4, 0.6f, 105)), 1.5f);
        // The curtain lies in the upper sky only: its weight fades towards the
        // horizon and towards the image's top edge (which must meet the bottom).
        const float place = smoothstep(0.02f, 0.2f, v) * (1.0f - smoothstep(0.55f, 0.72f, v));
        const float aurora = (0.7f * foot + 0.5f * hang * rays) * fold * place;
        const float haze = smoothstep(-0.6f, 0.9f, bgFbm(u, v, 2, 5, 0.55f, 107));
        const float stars = roundStars(u, v, 12, 0.4f, 7) * (1.0f - glow) * (1.0f - clamp01(aurora * 2.0f));
        const float base = 0.025f + 0.06f * haze + 0.25f * glow;
        return tint * base + teal * (0.45f * aurora) + pale * (0.12f * aurora * aurora) +
               Rgb{0.85f, 1.0f, 0.9f} * (0.8f * stars);
    });
}

Image paintPlasma()
{
    // Veined stone: smooth, bent bands of interfering waves (whole-number
    // frequencies, so it tiles) in near-neutral greys with only a hint of
    // warm and cool. The programs colour it themselves; a detail texture with
    // colours of its own would stain the stone it lies on.
    const Rgb warm{1.0f, 0.96f, 0.9f};
    const Rgb cool{0.9f, 0.95f, 1.0f};
    return paintRgb([&](float u, float v) {
        const float wx = 0.08f * tileFbm(u, v, 2, 4, 0.5f, 121);
        const float wy = 0.08f * tileFbm(u, v, 2, 4, 0.5f, 127);
        const float x = u + wx;
        const float y = v + wy;
        float s = std::sin(kTau * (2.0f * x + 1.0f * y));
        s += std::sin(kTau * (-1.0f * x + 3.0f * y) + 1.3f);
        s += std::sin(kTau * (3.0f * x - 2.0f * y) + 2.1f);
        s += std::sin(kTau * x) * std::sin(kTau * 2.0f * y) * 1.5f;
        const float t = s * 0.12f + 0.5f;
        const float vein = std::pow(1.0f - std::fabs(std::sin(kTau * 2.0f * t)), 8.0f);
        const float grain = 0.08f * tileFbm(u, v, 32, 4, 0.55f, 129);
        const float value = 0.35f + 0.25f * std::sin(kTau * t) + 0.35f * vein + grain;
        return mix(cool, warm, 0.5f + 0.5f * std::cos(kTau * t)) * value;
    });
}

Image paintGrid()
{
    // A technical grid: bright major lines every 128 pixels, fainter minor
    // ones every 32, some cells lit, on dark grey with a little grain.
    const float px = 1.0f / kSize;
    const Rgb ink{0.88f, 0.95f, 1.0f};
    return paintRgb([&](float u, float v) {
        const float dMajor = std::min(distToLine(u, 0.125f), distToLine(v, 0.125f));
        const float dMinor = std::min(distToLine(u, 1.0f / 32), distToLine(v, 1.0f / 32));
        const float major = 1.0f - smoothstep(1.0f * px, 2.5f * px, dMajor);
        const float minor = 1.0f - smoothstep(0.3f * px, 1.3f * px, dMinor);
        const float glow = std::exp(-dMajor / (6.0f * px));
        const int cx = static_cast<int>(u * 32) % 32;
        const int cy = static_cast<int>(v * 32) % 32;
        const float h = hash01(static_cast<std::uint32_t>(cx + 32 * cy), 131);
        const float fill = h < 0.18f ? 0.12f + 0.9f * h : 0.0f;
        const float grain = 0.02f * tileNoise(u, v, 256, 133);
        const float base = 0.07f + 0.03f * tileFbm(u, v, 4, 3, 0.5f, 137) + grain;
        const float value = base + fill + 0.9f * major + 0.35f * minor + 0.18f * glow;
        return ink * value;
    });
}

Image paintCells()
{
    // Organic cells: shaded interiors, bright membranes between them.
    const Rgb warm{1.0f, 0.93f, 0.85f};
    const Rgb cool{0.75f, 0.85f, 1.0f};
    return paintRgb([&](float u, float v) {
        const float jx = 0.015f * tileFbm(u, v, 8, 3, 0.5f, 151);
        const float jy = 0.015f * tileFbm(u, v, 8, 3, 0.5f, 157);
        const CellSample c = tileCells(u + jx, v + jy, 10, 5);
        const float edge = 1.0f - smoothstep(0.0f, 0.07f, c.f2 - c.f1);
        const float shade = 0.2f + 0.45f * static_cast<float>(c.id % 997U) / 997.0f;
        const float body = shade * (1.0f - 0.55f * smoothstep(0.0f, 0.8f, c.f1));
        const float nucleus = std::exp(-c.f1 * c.f1 / 0.012f) * 0.35f;
        const float speck = 0.06f * tileFbm(u, v, 64, 2, 0.5f, 159);
        const Rgb tone = mix(cool, warm, static_cast<float>((c.id >> 12) % 100U) / 100.0f);
        return tone * (body + nucleus + speck) + Rgb{1, 1, 1} * (0.85f * edge);
    });
}

// The scene programs' output dither (compositorKeeps() in
// content/shaders/prelude.glsl) mirrors this shape and the foreground's
// below: change them together.
Image paintFlare()
{
    // Only the alpha is used: the picture is darkened by it, by up to three
    // quarters on loud passages. It is the falloff of a lens: nothing over
    // the middle, then a smooth, steepening roll-off towards the frame's
    // edges, a little stronger in the corners (the frame's own ellipse, so it
    // fits every aspect it is stretched to). Black colour, so anything that
    // did show the colour stays dark.
    Image img(kSize, kSize, 4);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const float u = (static_cast<float>(x) + 0.5f) / kSize;
            const float v = (static_cast<float>(y) + 0.5f) / kSize;
            const float cu = u * 2.0f - 1.0f;
            const float cv = v * 2.0f - 1.0f;
            const float r = std::hypot(cu, cv);
            // A touch of squareness pushes the darkening into the corners.
            const float corner = std::pow(std::pow(std::fabs(cu), 4.0f) + std::pow(std::fabs(cv), 4.0f), 0.25f);
            const float d = 0.7f * r + 0.3f * corner;
            const float a = 0.92f * std::pow(smoothstep(0.3f, 1.45f, d), 1.2f);
            float* p = img.at(x, y);
            p[0] = 0.0f;
            p[1] = 0.0f;
            p[2] = 0.0f;
            p[3] = clamp01(a);
        }
    }
    return img;
}

Image paintForeground()
{
    // Multiplies everything: pure white over the middle, so the picture's
    // highlights keep their full strength, then the soft, neutral edge
    // falloff of a lens.
    return paintRgb([&](float u, float v) {
        const float cu = u * 2.0f - 1.0f;
        const float cv = v * 2.0f - 1.0f;
        const float r = std::hypot(cu * 0.92f, cv);
        const float edge = smoothstep(0.7f, 1.5f, r);
        const float value = 1.0f - 0.5f * std::pow(edge, 1.3f);
        return Rgb{1, 1, 1} * value;
    });
}

} // namespace content
