// make_branding: draws the setup dialog's banner (315 x 100, 24-bit) and the
// program's icon (32 x 32 and 16 x 16 in 16 colours), and writes them as a C++
// source with the pixel arrays (implementing setup/branding.h) plus PNG copies
// to look at. Deterministic: no clock, no random seed, same bytes every run.
//
// Usage: m3917-make-branding <output directory> <regular font> <bold font>
//   writes branding_data.cpp, banner.png, icon32.png, icon16.png, the
//   desktop's icon-<N>.png for N = 16, 24, 32, 48, 64, 128, 256, and
//   branding_preview.png (all three enlarged, for eyes only), and the
//   start-up picture's photosensitivity warnings, warning.png and
//   warning-reduced.png, set in the two TrueType faces given (DejaVu Sans).
//
// The banner: sheets of dark blue and green satin drifting across black,
// folds lit along their crests, and two lines of white capitals in the upper
// right corner drawn from a small stroke font.
#include <stb_image_write.h>
#include <stb_perlin.h>
#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Color {
    float r = 0, g = 0, b = 0;
};

Color operator+(Color a, Color b)
{
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}
Color operator*(Color a, float s)
{
    return {a.r * s, a.g * s, a.b * s};
}
Color mix(Color a, Color b, float t)
{
    return a * (1.0f - t) + b * t;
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

float fbm(float x, float y, float z, int octaves)
{
    return stb_perlin_fbm_noise3(x, y, z, 2.0f, 0.5f, octaves);
}

// ---------------------------------------------------------------------------
// Fabric

// One sheet of cloth: a band around a wavering centre line, pleated across
// its length. Returns coverage (0..1) and the sheet's colour at (x, y).
struct Sheet {
    float slope; // centre line: y = base + slope * x + sway * sin(freq * x + phase)
    float base;
    float sway;
    float freq;
    float phase;
    float halfWidth; // of the band, before the noisy edge
    float pleats;    // folds per unit across the band
    float seed;
    Color deep;
    Color lit;
};

struct Sample {
    float coverage = 0;
    Color color;
};

// Where (x, y) falls across the sheet's band (0 on its centre line), and the
// height of the cloth there: pleats along the band, twisted by noise.
struct SheetPoint {
    float across;
    float edge; // > 0 outside the band
    float height;
    float fold; // 0..1, 1 on a crest
};

SheetPoint sheetPoint(const Sheet& s, float x, float y)
{
    const float warp = 0.16f * fbm(x * 0.9f, y * 0.9f, s.seed, 4);
    const float centre = s.base + s.slope * x + s.sway * std::sin(s.freq * x + s.phase);
    const float across = (y - centre) + warp;
    const float edgeNoise = 0.05f * fbm(x * 1.7f, y * 1.7f, s.seed + 7.0f, 3);
    const float twist = fbm(x * 0.7f + 3.1f, y * 0.7f, s.seed + 13.0f, 3);
    const float phase = across * s.pleats + twist * 5.0f + x * 0.8f;
    const float fold = 0.5f + 0.5f * std::sin(phase);
    // Broad billows under the fine pleats.
    const float billow = 0.05f * std::sin(x * 2.3f + s.seed * 1.7f + across * 4.0f);
    const float amplitude = 1.0f / s.pleats * 0.55f;
    return {across, std::fabs(across) - (s.halfWidth + edgeNoise), amplitude * fold + billow, fold};
}

Sample sampleSheet(const Sheet& s, float x, float y)
{
    const SheetPoint p = sheetPoint(s, x, y);
    // Soft edge: the silk thins into the dark rather than ending in a line.
    const float coverage = 1.0f - smoothstep(-0.03f, 0.02f, p.edge);
    if (coverage <= 0.0f) {
        return {};
    }
    constexpr float kStep = 0.0015f;
    const float dx = (sheetPoint(s, x + kStep, y).height - sheetPoint(s, x - kStep, y).height) / (2 * kStep);
    const float dy = (sheetPoint(s, x, y + kStep).height - sheetPoint(s, x, y - kStep).height) / (2 * kStep);
    float nx = -dx;
    float ny = -dy;
    float nz = 1.0f;
    const float nl = std::sqrt(nx * nx + ny * ny + nz * nz);
    nx /= nl;
    ny /= nl;
    nz /= nl;
    // Light from the upper left, viewer straight ahead (y runs down).
    const float lx = -0.45f, ly = -0.55f, lz = 0.70f;
    const float diffuse = std::max(0.0f, nx * lx + ny * ly + nz * lz);
    float hx = lx, hy = ly, hz = lz + 1.0f;
    const float hl = std::sqrt(hx * hx + hy * hy + hz * hz);
    hx /= hl;
    hy /= hl;
    hz /= hl;
    const float specular = std::pow(std::max(0.0f, nx * hx + ny * hy + nz * hz), 40.0f);
    const float occlusion = 0.45f + 0.55f * p.fold;
    // Toward the rim the sheet turns away from the light.
    const float rim = 1.0f - 0.6f * smoothstep(-0.22f, 0.0f, p.edge);

    const float hue = clamp01(0.5f + 1.2f * fbm(x * 0.45f, y * 0.6f, s.seed + 21.0f, 2));
    const Color albedo = mix(s.deep, s.lit * 0.55f, hue * 0.6f);
    Color c = albedo * ((0.2f + 1.3f * diffuse) * occlusion * rim);
    c = c + mix(s.lit, Color{0.8f, 1.0f, 0.95f}, 0.25f) * (specular * 0.9f * rim);
    return {coverage, c};
}

// ---------------------------------------------------------------------------
// Stroke font for the credits: capitals and digits as polylines on a grid four
// units wide and six tall (y down), drawn with round ends.

struct Point {
    float x, y;
};
using Polyline = std::vector<Point>;

struct Glyph {
    char ch;
    float width;
    std::vector<Polyline> strokes;
};

Polyline arc(float cx, float cy, float rx, float ry, float fromDeg, float toDeg, int steps = 24)
{
    Polyline p;
    for (int i = 0; i <= steps; ++i) {
        const float a = (fromDeg + (toDeg - fromDeg) * i / steps) * 3.14159265f / 180.0f;
        p.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
    }
    return p;
}

Polyline join(Polyline a, const Polyline& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<Glyph> makeFont()
{
    std::vector<Glyph> font;
    font.push_back({'M', 4.6f, {{{0, 6}, {0, 0}, {2.3f, 4.2f}, {4.6f, 0}, {4.6f, 6}}}});
    font.push_back({'3', 4, {join(arc(2, 1.5f, 1.9f, 1.5f, -160, 90), arc(2, 4.5f, 2, 1.5f, -90, 160))}});
    font.push_back({'9', 4, {arc(2, 2, 2, 2, 0, 360, 32), join(Polyline{{4, 2}}, arc(2, 4, 2, 2, 0, 130))}});
    font.push_back({'6', 4, {arc(2, 4, 2, 2, 0, 360, 32), join(Polyline{{0, 4}}, arc(2, 2, 2, 2, 180, 310))}});
    font.push_back({'1', 2.2f, {{{0, 1.3f}, {2.2f, 0}, {2.2f, 6}}}});
    font.push_back({'7', 4, {{{0, 0}, {4, 0}, {1.4f, 6}}}});
    font.push_back({'2', 4, {join(arc(2, 1.9f, 1.95f, 1.9f, 195, 380), Polyline{{0, 6}, {4, 6}})}});
    font.push_back({'0', 4, {arc(2, 3, 2, 3, 0, 360, 40)}});
    font.push_back(
        {'R',
         4,
         {join(Polyline{{0, 6}, {0, 0}, {2.4f, 0}}, join(arc(2.4f, 1.5f, 1.5f, 1.5f, -90, 90), Polyline{{0, 3}})),
          {{2.2f, 3}, {4, 6}}}});
    font.push_back({'E', 3.6f, {{{3.6f, 0}, {0, 0}, {0, 6}, {3.6f, 6}}, {{0, 3}, {3.0f, 3}}}});
    font.push_back({'A', 4.4f, {{{0, 6}, {2.2f, 0}, {4.4f, 6}}, {{0.8f, 4}, {3.6f, 4}}}});
    font.push_back({'L', 3.4f, {{{0, 0}, {0, 6}, {3.4f, 6}}}});
    font.push_back({'T', 4, {{{0, 0}, {4, 0}}, {{2, 0}, {2, 6}}}});
    font.push_back({'I', 0, {{{0, 0}, {0, 6}}}});
    font.push_back({' ', 2.2f, {}});
    return font;
}

const Glyph* findGlyph(const std::vector<Glyph>& font, char ch)
{
    for (const Glyph& g : font) {
        if (g.ch == ch) {
            return &g;
        }
    }
    return nullptr;
}

float segmentDistance(Point p, Point a, Point b)
{
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float len2 = dx * dx + dy * dy;
    float t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0.0f;
    t = clamp01(t);
    const float ex = p.x - (a.x + t * dx);
    const float ey = p.y - (a.y + t * dy);
    return std::sqrt(ex * ex + ey * ey);
}

// A line of text as segments in pixels, placed so that its right end is at
// `right` and its cap top at `top`. `tracking` is extra space between letters
// in grid units.
std::vector<std::pair<Point, Point>> layoutText(const std::vector<Glyph>& font, const std::string& text, float right,
                                                float top, float capHeight, float tracking)
{
    const float scale = capHeight / 6.0f;
    const float gap = 1.3f + tracking;
    float advance = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const Glyph* g = findGlyph(font, text[i]);
        advance += (g ? g->width : 2.0f) + (i + 1 < text.size() ? gap : 0.0f);
    }
    float x = right / scale - advance;
    std::vector<std::pair<Point, Point>> segments;
    for (char ch : text) {
        const Glyph* g = findGlyph(font, ch);
        if (!g) {
            x += 2.0f + gap;
            continue;
        }
        for (const Polyline& stroke : g->strokes) {
            for (std::size_t i = 0; i + 1 < stroke.size(); ++i) {
                segments.push_back({{(x + stroke[i].x) * scale, top + stroke[i].y * scale},
                                    {(x + stroke[i + 1].x) * scale, top + stroke[i + 1].y * scale}});
            }
            if (stroke.size() == 1) {
                const Point p{(x + stroke[0].x) * scale, top + stroke[0].y * scale};
                segments.push_back({p, p});
            }
        }
        x += g->width + gap;
    }
    return segments;
}

// Coverage of a stroked text at pixel centre (px, py): anti-aliased by the
// distance to the nearest segment.
float textCoverage(const std::vector<std::pair<Point, Point>>& segments, float px, float py, float halfThickness)
{
    float nearest = 1e9f;
    for (const auto& [a, b] : segments) {
        nearest = std::min(nearest, segmentDistance({px, py}, a, b));
    }
    return clamp01(halfThickness - nearest + 0.5f);
}

// ---------------------------------------------------------------------------
// Pictures

constexpr int kBannerWidth = 315;
constexpr int kBannerHeight = 100;

std::vector<Sheet> bannerSheets()
{
    // Back to front. Units: 100 pixels; the banner spans x 0..3.15, y 0..1.
    return {
        {0.10f, 0.62f, 0.10f, 1.7f, 0.3f, 0.30f, 38.0f, 1.0f, {0.02f, 0.07f, 0.26f}, {0.20f, 0.45f, 1.00f}},
        {-0.16f, 0.95f, 0.12f, 1.2f, 2.1f, 0.26f, 30.0f, 2.0f, {0.00f, 0.18f, 0.12f}, {0.15f, 0.85f, 0.50f}},
        {0.26f, 0.18f, 0.14f, 2.2f, 4.0f, 0.13f, 46.0f, 3.0f, {0.02f, 0.10f, 0.30f}, {0.25f, 0.60f, 1.00f}},
        {0.02f, 1.04f, 0.08f, 2.6f, 1.0f, 0.12f, 50.0f, 4.0f, {0.00f, 0.15f, 0.16f}, {0.25f, 0.95f, 0.75f}},
    };
}

Color fabricAt(const std::vector<Sheet>& sheets, float x, float y)
{
    Color c{0, 0, 0};
    for (const Sheet& s : sheets) {
        const Sample top = sampleSheet(s, x, y);
        // A sheet in front shades what lies behind its edge a little.
        c = mix(c * (1.0f - 0.45f * top.coverage), top.color, top.coverage);
    }
    return c;
}

// Tiny, deterministic dither so the dark gradients do not band in 8 bits.
float dither(int x, int y, int channel)
{
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u +
                      static_cast<std::uint32_t>(channel) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return (static_cast<float>(h & 0xFFFF) / 65535.0f - 0.5f) / 255.0f;
}

unsigned char toByte(float v)
{
    return static_cast<unsigned char>(std::lround(clamp01(v) * 255.0f));
}

std::vector<unsigned char> drawBanner()
{
    const std::vector<Sheet> sheets = bannerSheets();
    const std::vector<Glyph> font = makeFont();
    const float right = kBannerWidth - 13.0f;
    const auto title = layoutText(font, "M3917", right, 11.0f, 17.0f, 0.6f);
    const auto credit = layoutText(font, "REALTIME 2026", right, 35.0f, 7.0f, 1.1f);

    std::vector<unsigned char> rgb(static_cast<std::size_t>(kBannerWidth) * kBannerHeight * 3);
    for (int py = 0; py < kBannerHeight; ++py) {
        for (int px = 0; px < kBannerWidth; ++px) {
            // 3 x 3 samples per pixel keep the fine pleats from aliasing.
            Color c{0, 0, 0};
            for (int sy = 0; sy < 3; ++sy) {
                for (int sx = 0; sx < 3; ++sx) {
                    const float x = (px + (sx + 0.5f) / 3.0f) / 100.0f;
                    const float y = (py + (sy + 0.5f) / 3.0f) / 100.0f;
                    c = c + fabricAt(sheets, x, y);
                }
            }
            c = c * (1.0f / 9.0f);
            // Keep the corner behind the credits dark so the letters stand clear.
            const float cx = (px - 250.0f) / 95.0f;
            const float cy = (py - 20.0f) / 42.0f;
            const float corner = std::exp(-(cx * cx + cy * cy) * 1.6f);
            c = c * (1.0f - 0.92f * corner);
            // A slow vignette toward the left and bottom edges.
            const float fade = smoothstep(0.0f, 22.0f, static_cast<float>(px)) *
                               smoothstep(0.0f, 8.0f, static_cast<float>(kBannerHeight - py));
            c = c * (0.35f + 0.65f * fade);

            const float ink = std::max(textCoverage(title, px + 0.5f, py + 0.5f, 1.35f),
                                       textCoverage(credit, px + 0.5f, py + 0.5f, 0.62f));
            c = mix(c, Color{1, 1, 1}, ink);

            unsigned char* out = &rgb[(static_cast<std::size_t>(py) * kBannerWidth + px) * 3];
            out[0] = toByte(c.r + dither(px, py, 0));
            out[1] = toByte(c.g + dither(px, py, 1));
            out[2] = toByte(c.b + dither(px, py, 2));
        }
    }
    return rgb;
}

// The icon's 16 colours: black, the banner's blues, greens and teals, greys
// for the letter's edges, and white.
const Color kIconPalette[16] = {
    {0.00f, 0.00f, 0.00f}, {0.02f, 0.05f, 0.15f}, {0.05f, 0.12f, 0.35f}, {0.12f, 0.28f, 0.65f},
    {0.30f, 0.55f, 0.95f}, {0.00f, 0.12f, 0.08f}, {0.03f, 0.28f, 0.18f}, {0.08f, 0.50f, 0.33f},
    {0.25f, 0.80f, 0.58f}, {0.03f, 0.18f, 0.22f}, {0.08f, 0.38f, 0.45f}, {0.60f, 0.95f, 0.90f},
    {0.25f, 0.27f, 0.30f}, {0.50f, 0.53f, 0.57f}, {0.78f, 0.80f, 0.82f}, {1.00f, 1.00f, 1.00f},
};

int nearestPaletteEntry(Color c)
{
    int best = 0;
    float bestDistance = 1e9f;
    for (int i = 0; i < 16; ++i) {
        const Color p = kIconPalette[i];
        // Weighted toward green, as the eye is.
        const float d =
            0.3f * (c.r - p.r) * (c.r - p.r) + 0.59f * (c.g - p.g) * (c.g - p.g) + 0.11f * (c.b - p.b) * (c.b - p.b);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

// The icon: a black tile with rounded corners, two satin ribbons crossing it
// (a blue and a green one) and a white M with a dark halo. Drawn in full
// colour, then mapped to the palette; outside the rounded tile is transparent.
std::vector<unsigned char> drawIcon(int size)
{
    const std::vector<Glyph> font = makeFont();
    const bool large = size >= 32;
    // Drawn for 32 x 32 and scaled from there; 16 x 16 has its own, bolder
    // proportions so the letter stays readable.
    const float scale = size / 32.0f;
    const float cap = large ? 16.0f * scale : 10.0f;
    const float letterWidth = 4.6f * cap / 6.0f;
    const float right = size * 0.5f + letterWidth * 0.5f;
    const float top = (size - cap) * 0.5f;
    const auto letter = layoutText(font, "M", right, top, cap, 0.0f);
    const float stroke = large ? 1.5f * scale : 0.85f;
    const float radius = size * 0.19f;

    // Units: one tile; y runs down.
    const std::vector<Sheet> sheets = {
        {-0.90f, 0.95f, 0.05f, 3.0f, 0.5f, 0.30f, 18.0f, 5.0f, {0.03f, 0.10f, 0.34f}, {0.30f, 0.60f, 1.0f}},
        {0.30f, 0.62f, 0.06f, 4.0f, 2.0f, 0.17f, 16.0f, 6.0f, {0.00f, 0.20f, 0.13f}, {0.25f, 0.95f, 0.65f}},
    };

    std::vector<unsigned char> rgba(static_cast<std::size_t>(size) * size * 4);
    for (int py = 0; py < size; ++py) {
        for (int px = 0; px < size; ++px) {
            Color c{0, 0, 0};
            constexpr int kSub = 4;
            for (int sy = 0; sy < kSub; ++sy) {
                for (int sx = 0; sx < kSub; ++sx) {
                    const float x = (px + (sx + 0.5f) / kSub) / size;
                    const float y = (py + (sy + 0.5f) / kSub) / size;
                    c = c + fabricAt(sheets, x, y);
                }
            }
            c = c * (1.0f / (kSub * kSub));
            const float fx = px + 0.5f;
            const float fy = py + 0.5f;
            const float halo = textCoverage(letter, fx, fy, stroke + (large ? 1.6f * scale : 0.9f));
            const float ink = textCoverage(letter, fx, fy, stroke);
            c = mix(c * (1.0f - 0.75f * halo), Color{1, 1, 1}, ink);

            // Rounded tile: inside when the pixel centre lies within the corner circle.
            const float qx = std::max(std::max(radius - fx, fx - (size - radius)), 0.0f);
            const float qy = std::max(std::max(radius - fy, fy - (size - radius)), 0.0f);
            const bool inside = qx * qx + qy * qy <= radius * radius;

            unsigned char* out = &rgba[(static_cast<std::size_t>(py) * size + px) * 4];
            if (!inside) {
                out[0] = out[1] = out[2] = out[3] = 0;
                continue;
            }
            const Color p = kIconPalette[nearestPaletteEntry(c)];
            out[0] = toByte(p.r);
            out[1] = toByte(p.g);
            out[2] = toByte(p.b);
            out[3] = 255;
        }
    }
    return rgba;
}

// ---------------------------------------------------------------------------
// The photosensitivity warning under the start-up picture's bar: a heading in
// amber with the warning sign, then the text in light grey, each line centred,
// on black (the picture's ground, so it is drawn without blending). Set from
// TrueType faces with stb_truetype; the same font files give the same bytes.

struct Face {
    std::vector<unsigned char> data;
    stbtt_fontinfo info{};
};

bool loadFace(const std::string& path, Face& face)
{
    std::ifstream in(path, std::ios::binary);
    if (in) {
        face.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (face.data.empty() ||
        !stbtt_InitFont(&face.info, face.data.data(), stbtt_GetFontOffsetForIndex(face.data.data(), 0))) {
        std::fprintf(stderr, "make_branding: cannot read the font %s\n", path.c_str());
        return false;
    }
    return true;
}

// Code points of a UTF-8 text (the warning's texts are ours and well formed).
std::vector<int> codePoints(const std::string& text)
{
    std::vector<int> out;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const int length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        int cp = length == 1 ? c : c & (0x3F >> (length - 1));
        for (int k = 1; k < length && i + k < text.size(); ++k) {
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        out.push_back(cp);
        i += length;
    }
    return out;
}

struct TextLine {
    const Face* face;
    std::string text;
    float pixels; // the face's em size
    Color color;
    float spaceAfter; // extra gap below, in pixels
};

float lineWidth(const TextLine& line)
{
    const float scale = stbtt_ScaleForPixelHeight(&line.face->info, line.pixels);
    const std::vector<int> cps = codePoints(line.text);
    float x = 0;
    for (std::size_t i = 0; i < cps.size(); ++i) {
        int advance = 0;
        int bearing = 0;
        stbtt_GetCodepointHMetrics(&line.face->info, cps[i], &advance, &bearing);
        x += advance * scale;
        if (i + 1 < cps.size()) {
            x += stbtt_GetCodepointKernAdvance(&line.face->info, cps[i], cps[i + 1]) * scale;
        }
    }
    return x;
}

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
};

// Draws the lines one under the other, each centred, with `margin` pixels of
// black all round.
Picture drawLines(const std::vector<TextLine>& lines, int margin)
{
    float widest = 0;
    float total = 0;
    for (const TextLine& line : lines) {
        widest = std::max(widest, lineWidth(line));
        int ascent = 0, descent = 0, gap = 0;
        stbtt_GetFontVMetrics(&line.face->info, &ascent, &descent, &gap);
        total += (ascent - descent) * stbtt_ScaleForPixelHeight(&line.face->info, line.pixels) + line.spaceAfter;
    }
    Picture picture;
    picture.width = static_cast<int>(std::ceil(widest)) + 2 * margin;
    picture.height = static_cast<int>(std::ceil(total - lines.back().spaceAfter)) + 2 * margin;
    std::vector<Color> canvas(static_cast<std::size_t>(picture.width) * picture.height);

    float top = static_cast<float>(margin);
    for (const TextLine& line : lines) {
        const stbtt_fontinfo& info = line.face->info;
        const float scale = stbtt_ScaleForPixelHeight(&info, line.pixels);
        int ascent = 0, descent = 0, gap = 0;
        stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
        const int baseline = static_cast<int>(std::lround(top + ascent * scale));
        float x = (picture.width - lineWidth(line)) * 0.5f;
        const std::vector<int> cps = codePoints(line.text);
        for (std::size_t i = 0; i < cps.size(); ++i) {
            const float shift = x - std::floor(x);
            int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            stbtt_GetCodepointBitmapBoxSubpixel(&info, cps[i], scale, scale, shift, 0.0f, &x0, &y0, &x1, &y1);
            const int w = x1 - x0;
            const int h = y1 - y0;
            if (w > 0 && h > 0) {
                std::vector<unsigned char> glyph(static_cast<std::size_t>(w) * h);
                stbtt_MakeCodepointBitmapSubpixel(&info, glyph.data(), w, h, w, scale, scale, shift, 0.0f, cps[i]);
                const int left = static_cast<int>(std::floor(x)) + x0;
                for (int gy = 0; gy < h; ++gy) {
                    for (int gx = 0; gx < w; ++gx) {
                        const int px = left + gx;
                        const int py = baseline + y0 + gy;
                        if (px < 0 || py < 0 || px >= picture.width || py >= picture.height) {
                            continue;
                        }
                        Color& c = canvas[static_cast<std::size_t>(py) * picture.width + px];
                        c = mix(c, line.color, glyph[static_cast<std::size_t>(gy) * w + gx] / 255.0f);
                    }
                }
            }
            int advance = 0, bearing = 0;
            stbtt_GetCodepointHMetrics(&info, cps[i], &advance, &bearing);
            x += advance * scale;
            if (i + 1 < cps.size()) {
                x += stbtt_GetCodepointKernAdvance(&info, cps[i], cps[i + 1]) * scale;
            }
        }
        top += (ascent - descent) * scale + line.spaceAfter;
    }
    picture.rgb.resize(canvas.size() * 3);
    for (std::size_t i = 0; i < canvas.size(); ++i) {
        picture.rgb[i * 3] = toByte(canvas[i].r);
        picture.rgb[i * 3 + 1] = toByte(canvas[i].g);
        picture.rgb[i * 3 + 2] = toByte(canvas[i].b);
    }
    return picture;
}

// Drawn large (for a full-HD screen) and scaled down by the start-up picture
// on smaller ones. `reduced`: the show was started with flashing reduced.
Picture drawWarning(const Face& regular, const Face& bold, bool reduced)
{
    const Color amber{1.0f, 0.76f, 0.25f};
    const Color text{0.86f, 0.87f, 0.89f};
    std::vector<TextLine> lines = {
        {&bold, "\u26A0  Photosensitivity warning", 34.0f, amber, 14.0f},
        {&regular, "This show contains flashing lights and rapid changes of brightness.", 26.0f, text, 6.0f},
    };
    if (reduced) {
        lines.push_back({&regular, "Reduce flashing is on: they are gentler, but some remain.", 26.0f, text, 0.0f});
    } else {
        lines.push_back({&regular, "Reduce flashing (--reduced-flashing) makes them gentler.", 26.0f, text, 0.0f});
    }
    return drawLines(lines, 4);
}

// ---------------------------------------------------------------------------
// Output

bool writeArray(std::FILE* f, const char* name, const std::vector<unsigned char>& bytes)
{
    std::fprintf(f, "const unsigned char %s[%zu] = {\n", name, bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::fprintf(f, "%u,%s", bytes[i], (i % 24 == 23) ? "\n" : "");
    }
    std::fprintf(f, "\n};\n\n");
    return !std::ferror(f);
}

bool writeSource(const std::string& path, const std::vector<unsigned char>& banner,
                 const std::vector<unsigned char>& icon32, const std::vector<unsigned char>& icon16,
                 const Picture& warning, const Picture& warningReduced)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "make_branding: cannot write %s\n", path.c_str());
        return false;
    }
    std::fprintf(f, "// Generated by content/branding/make_branding.cpp; do not edit.\n"
                    "#include \"setup/branding.h\"\n\n"
                    "namespace {\n\n");
    bool ok = writeArray(f, "kBanner", banner) && writeArray(f, "kIcon32", icon32) &&
              writeArray(f, "kIcon16", icon16) && writeArray(f, "kWarning", warning.rgb) &&
              writeArray(f, "kWarningReduced", warningReduced.rgb);
    std::fprintf(f,
                 "} // namespace\n\n"
                 "namespace branding {\n\n"
                 "Image banner() { return {kBanner, %d, %d, 3}; }\n"
                 "Image icon32() { return {kIcon32, 32, 32, 4}; }\n"
                 "Image icon16() { return {kIcon16, 16, 16, 4}; }\n"
                 "Image flashingWarning() { return {kWarning, %d, %d, 3}; }\n"
                 "Image reducedFlashingWarning() { return {kWarningReduced, %d, %d, 3}; }\n\n"
                 "} // namespace branding\n",
                 kBannerWidth, kBannerHeight, warning.width, warning.height, warningReduced.width,
                 warningReduced.height);
    ok = !std::ferror(f) && ok;
    if (std::fclose(f) != 0) {
        ok = false;
    }
    if (!ok) {
        std::fprintf(stderr, "make_branding: writing %s failed\n", path.c_str());
    }
    return ok;
}

// The three pictures side by side, enlarged without smoothing, on grey so the
// icon's transparent corners show.
std::vector<unsigned char> preview(const std::vector<unsigned char>& banner, const std::vector<unsigned char>& icon32,
                                   const std::vector<unsigned char>& icon16, int& width, int& height)
{
    const int bannerScale = 2;
    const int iconScale = 6;
    width = kBannerWidth * bannerScale + 32 * iconScale + 16 * iconScale + 40;
    height = std::max(kBannerHeight * bannerScale, 32 * iconScale) + 20;
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3, 96);
    auto put = [&](int x, int y, const unsigned char* p) {
        unsigned char* out = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
        out[0] = p[0];
        out[1] = p[1];
        out[2] = p[2];
    };
    for (int y = 0; y < kBannerHeight * bannerScale; ++y) {
        for (int x = 0; x < kBannerWidth * bannerScale; ++x) {
            put(10 + x, 10 + y, &banner[((y / bannerScale) * kBannerWidth + x / bannerScale) * 3]);
        }
    }
    auto icon = [&](const std::vector<unsigned char>& pixels, int size, int left) {
        for (int y = 0; y < size * iconScale; ++y) {
            for (int x = 0; x < size * iconScale; ++x) {
                const unsigned char* p = &pixels[((y / iconScale) * size + x / iconScale) * 4];
                if (p[3]) {
                    put(left + x, 10 + y, p);
                }
            }
        }
    };
    icon(icon32, 32, 20 + kBannerWidth * bannerScale);
    icon(icon16, 16, 30 + kBannerWidth * bannerScale + 32 * iconScale);
    return rgb;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <output directory> <regular font> <bold font>\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    Face regular;
    Face bold;
    if (!loadFace(argv[2], regular) || !loadFace(argv[3], bold)) {
        return 1;
    }
    const Picture warning = drawWarning(regular, bold, false);
    const Picture warningReduced = drawWarning(regular, bold, true);
    const std::vector<unsigned char> banner = drawBanner();
    const std::vector<unsigned char> icon32 = drawIcon(32);
    const std::vector<unsigned char> icon16 = drawIcon(16);

    int previewWidth = 0;
    int previewHeight = 0;
    const std::vector<unsigned char> sheet = preview(banner, icon32, icon16, previewWidth, previewHeight);

    if (!stbi_write_png((dir + "/banner.png").c_str(), kBannerWidth, kBannerHeight, 3, banner.data(),
                        kBannerWidth * 3) ||
        !stbi_write_png((dir + "/icon32.png").c_str(), 32, 32, 4, icon32.data(), 32 * 4) ||
        !stbi_write_png((dir + "/icon16.png").c_str(), 16, 16, 4, icon16.data(), 16 * 4) ||
        !stbi_write_png((dir + "/branding_preview.png").c_str(), previewWidth, previewHeight, 3, sheet.data(),
                        previewWidth * 3) ||
        !stbi_write_png((dir + "/warning.png").c_str(), warning.width, warning.height, 3, warning.rgb.data(),
                        warning.width * 3) ||
        !stbi_write_png((dir + "/warning-reduced.png").c_str(), warningReduced.width, warningReduced.height, 3,
                        warningReduced.rgb.data(), warningReduced.width * 3)) {
        std::fprintf(stderr, "make_branding: cannot write the PNG files in %s\n", dir.c_str());
        return 1;
    }
    // The desktop's copies of the icon, one per size of the hicolor theme
    // that installs them (icons/<N>x<N>/apps/m3917.png).
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        const std::vector<unsigned char> icon = size == 32 ? icon32 : size == 16 ? icon16 : drawIcon(size);
        const std::string name = dir + "/icon-" + std::to_string(size) + ".png";
        if (!stbi_write_png(name.c_str(), size, size, 4, icon.data(), size * 4)) {
            std::fprintf(stderr, "make_branding: cannot write %s\n", name.c_str());
            return 1;
        }
    }
    return writeSource(dir + "/branding_data.cpp", banner, icon32, icon16, warning, warningReduced) ? 0 : 1;
}
