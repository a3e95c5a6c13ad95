#include "content/images/painters.h"

#include <algorithm>
#include <cmath>

#include "content/images/tile_noise.h"

namespace content {
namespace {

constexpr int kSize = 1024;
constexpr float kTau = 6.2831853f;

struct Rgb {
    float r, g, b;
};

Rgb operator*(Rgb a, float s) { return {a.r * s, a.g * s, a.b * s}; }
Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
Rgb mix(Rgb a, Rgb b, float t) { return a * (1.0f - t) + b * t; }
Rgb fromBytes(int r, int g, int b) { return {r / 255.0f, g / 255.0f, b / 255.0f}; }

float clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }
float smoothstep(float a, float b, float v) {
    const float t = clamp01((v - a) / (b - a));
    return t * t * (3.0f - 2.0f * t);
}
// Distance from v to the nearest multiple of `period`, for lines that wrap.
float distToLine(float v, float period) {
    const float f = v / period - std::floor(v / period);
    return std::min(f, 1.0f - f) * period;
}

template <typename Fn>
Image paintRgb(Fn&& shade) {
    Image img(kSize, kSize, 3);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            // Pixel centres, so that the pattern's period of 1 lands on the
            // image's width exactly and the edges meet without a seam.
            const float u = (static_cast<float>(x) + 0.5f) / kSize;
            const float v = (static_cast<float>(y) + 0.5f) / kSize;
            const Rgb c = shade(u, v);
            float* p = img.at(x, y);
            p[0] = clamp01(c.r);
            p[1] = clamp01(c.g);
            p[2] = clamp01(c.b);
        }
    }
    return img;
}

// Tiny bright points scattered over a grid of cells; 0 almost everywhere.
float starField(float u, float v, int cells, float density, int seed) {
    const CellSample c = tileCells(u, v, cells, seed);
    if (static_cast<float>(c.id % 1000U) / 1000.0f > density) return 0.0f;
    const float size = 0.02f + 0.05f * static_cast<float>((c.id >> 10) % 100U) / 100.0f;
    return std::exp(-c.f1 * c.f1 / (size * size));
}

} // namespace

Image paintBackgroundBlue() {
    // Deep-blue haze crossed by thin horizontal light trails: when state 0
    // scrolls it upwards, the trails read as speed.
    const Rgb tint = fromBytes(56, 106, 215);
    const Rgb pale = mix(tint, {1, 1, 1}, 0.45f);
    return paintRgb([&](float u, float v) {
        const float haze = smoothstep(-0.5f, 0.9f, tileFbm(u, v, 2, 6, 0.55f, 11));
        const float wisps = smoothstep(0.1f, 0.9f, tileFbm(u + 0.13f, v, 4, 5, 0.6f, 23));
        float trails = std::max(0.0f, tileNoise2(u, v, 4, 256, 5));
        trails = std::pow(trails, 2.5f) * smoothstep(-0.2f, 0.6f, tileNoise(u, v, 8, 7));
        const float stars = starField(u, v, 48, 0.35f, 3);
        const float base = 0.045f + 0.26f * std::pow(haze, 1.5f) + 0.12f * wisps * haze;
        return tint * base + pale * (0.55f * trails) + Rgb{0.8f, 0.9f, 1.0f} * (0.6f * stars);
    });
}

Image paintBackgroundViolet() {
    // Slow violet smoke with thin glowing veins (domain-warped noise).
    const Rgb tint = fromBytes(200, 100, 208);
    const Rgb deep = tint * 0.35f + Rgb{0.02f, 0.0f, 0.05f};
    const Rgb glow = mix(tint, {1, 0.9f, 1}, 0.35f);
    return paintRgb([&](float u, float v) {
        const float qx = tileFbm(u, v, 2, 5, 0.5f, 41);
        const float qy = tileFbm(u, v, 2, 5, 0.5f, 57);
        const float w = tileFbm(u + 0.18f * qx, v + 0.18f * qy, 4, 5, 0.55f, 63);
        const float smoke = smoothstep(-0.6f, 0.8f, w);
        const float vein = std::pow(1.0f - std::min(1.0f, std::fabs(w) * 1.0f), 10.0f);
        const float mask = smoothstep(-0.3f, 0.5f, tileNoise(u, v, 4, 77));
        const float base = 0.03f + 0.22f * smoke * smoke;
        return mix(Rgb{0.01f, 0.0f, 0.02f}, deep, clamp01(base * 3.0f)) * 0.6f + tint * (base * 0.5f) +
               glow * (0.3f * vein * mask);
    });
}

Image paintBackgroundAmber() {
    // Warm dusk: soft vertical light shafts through dust, with a few embers.
    const Rgb tint = fromBytes(245, 170, 53);
    const Rgb hot = mix(tint, {1, 0.95f, 0.8f}, 0.4f);
    return paintRgb([&](float u, float v) {
        float shafts = 0.6f * tileNoise2(u, v, 8, 1, 91) + 0.4f * tileNoise2(u, v, 32, 2, 92);
        shafts = smoothstep(0.0f, 0.8f, shafts) * smoothstep(-0.6f, 0.6f, tileNoise(u, v, 2, 93));
        const float dust = smoothstep(-0.4f, 1.0f, tileFbm(u, v, 4, 6, 0.6f, 95));
        const float embers = starField(u, v, 40, 0.25f, 9);
        const float base = 0.035f + 0.17f * dust * dust + 0.22f * shafts;
        return tint * base + hot * (0.16f * shafts * dust) + hot * (0.55f * embers);
    });
}

Image paintBackgroundGreen() {
    // Dark green circuit: a sparse network of traces and pads on a 32 grid,
    // fading in and out under fog.
    const Rgb tint = fromBytes(82, 210, 64);
    const Rgb bright = mix(tint, {0.85f, 1, 0.85f}, 0.35f);
    constexpr int kCells = 32;
    const float cell = 1.0f / kCells;
    const float px = 1.0f / kSize;
    return paintRgb([&](float u, float v) {
        const int cx = static_cast<int>(u * kCells) % kCells;
        const int cy = static_cast<int>(v * kCells) % kCells;
        const float fx = u * kCells - std::floor(u * kCells);
        const float fy = v * kCells - std::floor(v * kCells);
        // The nearest grid lines and whether their segment through this cell
        // is a trace (a segment is shared by the two cells beside it).
        const int lineX = fx < 0.5f ? cx : (cx + 1) % kCells;  // vertical line index
        const int lineY = fy < 0.5f ? cy : (cy + 1) % kCells;  // horizontal line index
        const bool vTrace = hash01(static_cast<std::uint32_t>(lineX * 131 + cy), 17) < 0.30f;
        const bool hTrace = hash01(static_cast<std::uint32_t>(lineY * 137 + cx), 19) < 0.30f;
        const float dx = std::min(fx, 1.0f - fx) * cell;
        const float dy = std::min(fy, 1.0f - fy) * cell;
        float trace = 0.0f;
        if (vTrace) trace = std::max(trace, 1.0f - smoothstep(0.6f * px, 2.0f * px, dx));
        if (hTrace) trace = std::max(trace, 1.0f - smoothstep(0.6f * px, 2.0f * px, dy));
        float glow = 0.0f;
        if (vTrace) glow = std::max(glow, std::exp(-dx / (5.0f * px)));
        if (hTrace) glow = std::max(glow, std::exp(-dy / (5.0f * px)));
        const bool pad = hash01(static_cast<std::uint32_t>(lineX * 977 + lineY), 23) < 0.12f;
        const float dPad = std::hypot(dx, dy);
        const float padRing = pad ? (1.0f - smoothstep(3.0f * px, 4.5f * px, dPad)) *
                                        (0.4f + 0.6f * smoothstep(1.5f * px, 3.0f * px, dPad))
                                  : 0.0f;
        const float fog = smoothstep(-0.5f, 0.7f, tileFbm(u, v, 2, 5, 0.55f, 101));
        const float show = smoothstep(-0.2f, 0.5f, tileFbm(u, v, 4, 3, 0.5f, 103));
        const float base = 0.03f + 0.14f * fog * fog;
        const float lit = (0.45f * trace + 0.12f * glow + 0.6f * padRing) * show * (0.4f + 0.6f * fog);
        return tint * base + bright * lit;
    });
}

Image paintPlasma() {
    // Vivid, smooth plasma: interfering waves of whole-number frequencies,
    // bent by noise, through a cosine palette.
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
        const Rgb c{0.5f + 0.5f * std::cos(kTau * (t + 0.00f)), 0.5f + 0.5f * std::cos(kTau * (t + 0.33f)),
                    0.5f + 0.5f * std::cos(kTau * (t + 0.67f))};
        const float shine = 0.75f + 0.25f * std::sin(kTau * (4.0f * t));
        return c * (0.25f + 0.75f * shine);
    });
}

Image paintGrid() {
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

Image paintCells() {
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

Image paintFlare() {
    // Only the alpha is used: the picture is darkened by it. A soft vignette,
    // three broad diagonal streaks that fade along their length, a faint
    // mottle. Black colour, so anything that did show the colour stays dark.
    Image img(kSize, kSize, 4);
    const float angle = 0.52f;
    const float ca = std::cos(angle);
    const float sa = std::sin(angle);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const float u = (static_cast<float>(x) + 0.5f) / kSize;
            const float v = (static_cast<float>(y) + 0.5f) / kSize;
            const float cu = u * 2.0f - 1.0f;
            const float cv = v * 2.0f - 1.0f;
            const float r = std::hypot(cu, cv);
            const float vignette = 0.8f * smoothstep(0.6f, 1.5f, r);
            const float across = cu * ca + cv * sa;   // distance across the streaks
            const float along = -cu * sa + cv * ca;   // position along them
            auto band = [&](float centre, float width, float strength, int seed) {
                const float d = (across - centre) / width;
                const float fade = smoothstep(-0.4f, 0.6f, tileNoise(along * 0.25f + 0.5f, 0.5f, 4, seed));
                return strength * std::exp(-d * d) * fade;
            };
            const float streaks = band(0.42f, 0.10f, 0.40f, 171) + band(-0.35f, 0.06f, 0.32f, 173) +
                                  band(0.80f, 0.16f, 0.30f, 177) + band(-0.75f, 0.20f, 0.25f, 175) +
                                  band(0.10f, 0.025f, 0.18f, 181);
            const float mottle = 0.05f * (tileFbm(u, v, 4, 4, 0.5f, 179) * 0.5f + 0.5f);
            const float a = 1.0f - (1.0f - vignette) * (1.0f - clamp01(streaks)) * (1.0f - mottle);
            float* p = img.at(x, y);
            p[0] = 0.0f;
            p[1] = 0.0f;
            p[2] = 0.0f;
            p[3] = clamp01(a);
        }
    }
    return img;
}

Image paintForeground() {
    // Multiplies everything: white in the middle, a gentle warm vignette
    // towards the edges carrying a little paper-like texture and dust.
    return paintRgb([&](float u, float v) {
        const float cu = u * 2.0f - 1.0f;
        const float cv = v * 2.0f - 1.0f;
        const float r = std::hypot(cu * 0.92f, cv);
        const float edge = smoothstep(0.62f, 1.45f, r);
        const float fibre = tileFbm(u, v, 16, 4, 0.6f, 191);
        const float dust = starField(u, v, 64, 0.3f, 193);
        const float dark = 0.42f * edge * edge + edge * (0.06f * fibre + 0.25f * dust);
        const float value = 1.0f - clamp01(dark);
        const Rgb warmEdge{1.0f, 0.96f, 0.9f};
        return mix(Rgb{1, 1, 1}, warmEdge, edge) * value;
    });
}

} // namespace content
