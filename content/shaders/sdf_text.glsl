// sdf_text.glsl: text drawn as signed distance to the strokes of a small
// line font, for the show's title, its credits and its end card. Packed
// between the timeline and a program's own text in every scene program (so
// the text can be timed by the show's cues); a program that draws no text
// pays nothing for it. Written by content/shaders/sdf_text_gen.py from its
// font and texts: edit there and run it again.
//
// A glyph is a few strokes on a grid 4 units wide and 6 tall; glyphs sit in
// cells 6 units wide. The distance is exact, so the edge is one pixel of
// anti-aliasing at any size and the text stays still and sharp while the
// scene moves under it.

// The tables are packed whole numbers (see the generator): segments two a
// float, a glyph's first segment and count, glyphs three a float, a line's
// first glyph and length. A dot is a segment with both ends equal.
const int TEXT_GLYPH_MOST_SEGMENTS = 15;
const float TEXT_SEGMENTS[102] = float[102](
    1397200.0, 201772.0, 1286930.0, 1284985.0, 802019.0, 622843.0, 139979.0, 1370778.0, 245906.0, 172765.0,
    1409800.0, 630522.0, 2534.0, 37834.0, 790265.0, 37834.0, 1451045.0, 1110968.0, 49200.0, 389656.0,
    752824.0, 1463700.0, 1453530.0, 129952.0, 139999.0, 215638.0, 471450.0, 36906.0, 1286390.0, 1479200.0,
    1286424.0, 1462820.0, 1078176.0, 1453960.0, 422448.0, 46664.0, 1452675.0, 1065573.0, 665829.0, 1078176.0,
    1453960.0, 422448.0, 46664.0, 1286402.0, 1284985.0, 802019.0, 192868.0, 1370734.0, 889031.0, 791930.0,
    403533.0, 46664.0, 1494676.0, 251227.0, 129890.0, 1469093.0, 1460300.0, 730165.0, 1461547.0, 41820.0,
    1479200.0, 1494587.0, 171534.0, 1078176.0, 1453960.0, 422448.0, 46664.0, 1404836.0, 129952.0, 1453960.0,
    1065573.0, 171524.0, 1453960.0, 1065573.0, 622954.0, 139979.0, 215638.0, 1419196.0, 612883.0, 680959.0,
    622945.0, 139979.0, 1369553.0, 245906.0, 129890.0, 611593.0, 665819.0, 85745.0, 1097091.0, 1453960.0,
    1065573.0, 708704.0, 226991.0, 129890.0, 611593.0, 709919.0, 1097091.0, 1453960.0, 422448.0, 46664.0,
    791422.0, 1190.0);
// Per glyph, in the order "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .-/".
const float TEXT_GLYPH_RANGES[40] = float[40](
    1280.0, 2565.0, 1295.0, 1556.0, 1050.0, 798.0, 2337.0, 810.0, 813.0, 1072.0,
    820.0, 567.0, 1081.0, 829.0, 2112.0, 1608.0, 2382.0, 1879.0, 2910.0, 617.0,
    1387.0, 624.0, 1138.0, 630.0, 888.0, 891.0, 2430.0, 903.0, 1674.0, 2960.0,
    923.0, 1950.0, 2469.0, 686.0, 4016.0, 2495.0, 200.0, 456.0, 457.0, 458.0);
const float TEXT_GLYPHS[70] = float[70](
    145228.0, 47195.0, 29064.0, 80147.0, 77831.0, 17060.0, 74692.0, 34020.0, 8460.0, 16590.0,
    94735.0, 49860.0, 29902.0, 75020.0, 28808.0, 4884.0, 41108.0, 25668.0, 61457.0, 8711.0,
    46226.0, 17600.0, 53782.0, 17606.0, 41856.0, 24593.0, 16657.0, 53779.0, 148614.0, 86931.0,
    86724.0, 148676.0, 69647.0, 99528.0, 78914.0, 58148.0, 74381.0, 5394.0, 94735.0, 148164.0,
    9106.0, 78088.0, 82776.0, 148171.0, 69639.0, 82817.0, 82961.0, 78088.0, 1124.0, 17618.0,
    58129.0, 147923.0, 13120.0, 58148.0, 49411.0, 12819.0, 58308.0, 148174.0, 42912.0, 53960.0,
    70550.0, 50314.0, 112861.0, 29921.0, 41792.0, 22802.0, 148558.0, 77846.0, 33218.0, 397.0);
const float TEXT_LINES[21] = float[21](
    5120.0, 21509.0, 4122.0, 9246.0, 5159.0, 9260.0, 8245.0, 9277.0, 3142.0, 4169.0,
    12365.0, 13401.0, 9318.0, 16495.0, 12415.0, 12427.0, 14487.0, 11429.0, 9392.0, 5305.0,
    19646.0);
const int TEXT_TITLE = 0; // "M3917"
const int TEXT_SUBTITLE = 1; // "LIGHT THAT KEEPS TIME"
const int TEXT_CREDIT_CODE_ROLE = 2; // "CODE"
const int TEXT_CREDIT_CODE_NAME = 3; // "PIXELMOTH"
const int TEXT_CREDIT_MUSIC_ROLE = 4; // "MUSIC"
const int TEXT_CREDIT_MUSIC_NAME = 5; // "HUMBUCKER"
const int TEXT_CREDIT_PICTURES_ROLE = 6; // "GRAPHICS"
const int TEXT_CREDIT_PICTURES_NAME = 7; // "SLATEWING"
const int TEXT_CREDIT_SUPPORT_ROLE = 8; // "TEA"
const int TEXT_CREDIT_SUPPORT_NAME = 9; // "OKRA"
const int TEXT_GREETINGS = 10; // "GREETINGS TO"
const int TEXT_GREET_1 = 11; // "VELVET PARITY"
const int TEXT_GREET_2 = 12; // "CRT MONKS"
const int TEXT_GREET_3 = 13; // "SUBPIXEL SOCIETY"
const int TEXT_GREET_4 = 14; // "NULL HARBOUR"
const int TEXT_GREET_5 = 15; // "QUIET RASTER"
const int TEXT_GREET_6 = 16; // "MOTH AND MODEM"
const int TEXT_GREET_7 = 17; // "TIDEPOOL 64"
const int TEXT_GREET_8 = 18; // "KILNWORKS"
const int TEXT_END_TITLE = 19; // "M3917"
const int TEXT_END_LINE = 20; // "THANKS FOR WATCHING"

// A packed whole number f = low + base * high, as (low, high); exact, as
// the half added keeps the division clear of the next whole number.
vec2 textUnpack(float f, float base) {
    float high = floor((f + 0.5) / base);
    return vec2(f - high * base, high);
}

// Distance from p to segment n of the font.
float textSegmentDistance(vec2 p, int n) {
    vec2 pair = textUnpack(TEXT_SEGMENTS[n / 2], 1225.0);
    float code = mod(float(n), 2.0) < 0.5 ? pair.x : pair.y;
    vec2 x0 = textUnpack(code, 5.0);         // x0, and the rest
    vec2 y0 = textUnpack(x0.y, 7.0);         // y0, and the rest
    vec2 x1 = textUnpack(y0.y, 5.0);         // x1, and y1
    vec2 a = vec2(x0.x, y0.x);
    vec2 ba = vec2(x1.x, x1.y) - a;
    vec2 pa = p - a;
    float h = clamp(dot(pa, ba) / max(dot(ba, ba), 1e-6), 0.0, 1.0);
    return length(pa - ba * h);
}

// Glyph i of the texts.
float textGlyph(int i) {
    vec2 first = textUnpack(TEXT_GLYPHS[i / 3], 64.0);
    vec2 rest = textUnpack(first.y, 64.0);
    float k = mod(float(i), 3.0);
    return k < 0.5 ? first.x : (k < 1.5 ? rest.x : rest.y);
}

// Distance from q (in the glyph's own cell) to the strokes of glyph g.
float textGlyphDistance(vec2 q, float g) {
    vec2 glyph = textUnpack(TEXT_GLYPH_RANGES[int(g + 0.5)], 256.0);
    float d = 1e3;
    for (int i = 0; i < TEXT_GLYPH_MOST_SEGMENTS; i++) {
        if (float(i) >= glyph.y) break;
        d = min(d, textSegmentDistance(q, int(glyph.x + 0.5) + i));
    }
    return d;
}

// Distance, in grid units, from p to the strokes of line `line` laid out
// centred on x = 0 with its glyphs' foot at y = 0; exact within 3 units of
// the strokes (the pixel's cell and both its neighbours are looked at), so
// the halo never steps at a cell's edge. Farther away: 1000.
float textLineDistance(vec2 p, int line) {
    vec2 range = textUnpack(TEXT_LINES[line], 1024.0);
    float x = p.x + (range.y * 6.0 - 2.0) * 0.5;
    if (x < -3.0 || x > range.y * 6.0 + 1.0 || p.y < -3.0 || p.y > 9.0) return 1e3;
    float c = floor(x / 6.0);
    float d = 1e3;
    for (int k = -1; k <= 1; k++) {
        float cell = c + float(k);
        if (cell < 0.0 || cell >= range.y) continue;
        float g = textGlyph(int(range.x + cell + 0.5));
        d = min(d, textGlyphDistance(vec2(x - cell * 6.0, p.y), g));
    }
    return d;
}

// Lays line `line` over the finished display colour `col` (0 .. 1) of the
// pixel at `uv` (screenUv): centred on `centre`, glyphs `height` tall in the
// same units, strokes `weight` grid units from their centre line, at
// `opacity` (0 .. 1, for fades). A soft dark halo round the strokes keeps
// them readable over bright parts of the scene; the halo and the ink raise
// the alpha, so the background image never shows through the letters and
// the compositor's shadow falls under them as under anything the program
// draws.
void drawTextLine(inout vec3 col, inout float alpha, vec2 uv, int line, vec2 centre, float height, float weight,
                  vec3 ink, float opacity) {
    if (opacity <= 0.0) return;
    float unit = height / 6.0;
    vec2 p = (uv - centre) / unit + vec2(0.0, 3.0);
    float d = textLineDistance(p, line);
    if (d > 3.0) return;
    float pixel = 2.0 / (scrh * unit);
    float cover = clamp((weight - d) / pixel + 0.5, 0.0, 1.0) * opacity;
    // The halo is gone by 3 units, inside the part of the frame a line looks
    // at, so it ends without an edge.
    float halo = exp(-max(d - weight, 0.0) * 1.1) * (1.0 - smoothstep(1.5, 3.0, d)) * opacity * 0.35;
    col *= 1.0 - halo;
    col = mix(col, ink, cover);
    alpha = max(alpha, max(cover, halo));
}

// 0 before `from`, rising over `fade` seconds to 1, holding, and falling
// back to 0 by `to`: the opacity of a card shown from `from` to `to`.
float textCard(float t, float from, float to, float fade) {
    return smoothstep(from, from + fade, t) * (1.0 - smoothstep(to - fade, to, t));
}

// --- the show's cards -------------------------------------------------------
const vec3 TEXT_INK = vec3(1.0, 0.96, 0.9);
const vec3 TEXT_INK_SOFT = vec3(0.78, 0.8, 0.86);

// The title, over the intro's first shots: it comes in as the hall comes
// out of black and is gone before the beat starts.
void drawTitle(inout vec3 col, inout float alpha, vec2 uv, float t) {
    float o = textCard(t, 1.2, 9.0, 1.2);
    if (o <= 0.0) return;
    drawTextLine(col, alpha, uv, TEXT_TITLE, vec2(0.0, 0.1), 0.3, 0.5, TEXT_INK, o);
    // The subtitle follows the title in by half a second.
    drawTextLine(col, alpha, uv, TEXT_SUBTITLE, vec2(0.0, -0.18), 0.065, 0.5, TEXT_INK_SOFT,
                 textCard(t, 1.7, 8.7, 1.0));
}

// One credit: the role over the name, centred on x.
void drawCredit(inout vec3 col, inout float alpha, vec2 uv, int role, int name, float x, float o) {
    drawTextLine(col, alpha, uv, role, vec2(x, -0.55), 0.065, 0.5, TEXT_INK_SOFT, o);
    drawTextLine(col, alpha, uv, name, vec2(x, -0.7), 0.095, 0.6, TEXT_INK, o);
}

// The closing credits and greetings, in the lower part of the frame over
// the finale's great hall; t is the seconds into that state, `left` the
// seconds it lasts. The text is gone a second before the state ends: the
// hall's ribs are at their most regular in its last second, and lines of
// text over them would make the frame a striped pattern.
void drawCredits(inout vec3 col, inout float alpha, vec2 uv, float t, float left) {
    if (uv.y > 0.05 || t > left) return;
    float page1 = textCard(t, 0.6, 3.6, 0.4);
    float page2 = textCard(t, 3.8, 6.1, 0.4);
    float page3 = textCard(t, 6.2, 8.25, 0.4);
    float page4 = textCard(t, 8.25, 10.3, 0.4);
    if (page1 > 0.0) {
        drawCredit(col, alpha, uv, TEXT_CREDIT_CODE_ROLE, TEXT_CREDIT_CODE_NAME, -0.85, page1);
        drawCredit(col, alpha, uv, TEXT_CREDIT_MUSIC_ROLE, TEXT_CREDIT_MUSIC_NAME, 0.85, page1);
    }
    if (page2 > 0.0) {
        drawCredit(col, alpha, uv, TEXT_CREDIT_PICTURES_ROLE, TEXT_CREDIT_PICTURES_NAME, -0.85, page2);
        drawCredit(col, alpha, uv, TEXT_CREDIT_SUPPORT_ROLE, TEXT_CREDIT_SUPPORT_NAME, 0.85, page2);
    }
    // The greetings, four names a page in one column: a block of many
    // lines of text across the frame would read as a striped pattern.
    float greet = textCard(t, 6.2, 10.3, 0.4);
    if (greet > 0.0) {
        drawTextLine(col, alpha, uv, TEXT_GREETINGS, vec2(0.0, -0.2), 0.065, 0.5, TEXT_INK_SOFT, greet);
        int first = page3 > 0.0 ? TEXT_GREET_1 : TEXT_GREET_5;
        for (int i = 0; i < 4; i++)
            drawTextLine(col, alpha, uv, first + i, vec2(0.0, -0.36 - 0.14 * float(i)), 0.075, 0.55, TEXT_INK,
                         page3 + page4);
    }
}

// The end card over the closing image, t seconds into it: comes in and
// holds to the show's last frame.
void drawEndCard(inout vec3 col, inout float alpha, vec2 uv, float t) {
    float o = smoothstep(0.0, 0.35, t);
    if (o <= 0.0) return;
    drawTextLine(col, alpha, uv, TEXT_END_TITLE, vec2(0.0, 0.72), 0.16, 0.5, TEXT_INK, o);
    drawTextLine(col, alpha, uv, TEXT_END_LINE, vec2(0.0, -0.8), 0.06, 0.5, TEXT_INK_SOFT, o);
}
