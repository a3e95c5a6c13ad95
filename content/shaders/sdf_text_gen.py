#!/usr/bin/env python3
"""sdf_text_gen.py OUT: writes content/shaders/sdf_text.glsl, the stroke font
and the show's titles as GLSL tables.

The font is drawn on a grid 4 units wide and 6 tall (y up), each glyph a few
polylines; a dot is a polyline of one point. The texts are the show's title,
its credits and greetings and its end card, one entry per line. Edit them
here and run the script again; the GLSL functions that draw them are kept in
the template at the bottom.
"""
import sys

O = [(1, 0), (0, 1), (0, 5), (1, 6), (3, 6), (4, 5), (4, 1), (3, 0), (1, 0)]
P = [(0, 0), (0, 6), (3, 6), (4, 5), (4, 4), (3, 3), (0, 3)]
FONT = {
    "A": [[(0, 0), (0, 4), (2, 6), (4, 4), (4, 0)], [(0, 3), (4, 3)]],
    "B": [[(0, 0), (0, 6), (3, 6), (4, 5), (4, 4), (3, 3), (0, 3)], [(3, 3), (4, 2), (4, 1), (3, 0), (0, 0)]],
    "C": [[(4, 6), (1, 6), (0, 5), (0, 1), (1, 0), (4, 0)]],
    "D": [[(0, 0), (0, 6), (2, 6), (4, 4), (4, 2), (2, 0), (0, 0)]],
    "E": [[(4, 6), (0, 6), (0, 0), (4, 0)], [(0, 3), (3, 3)]],
    "F": [[(4, 6), (0, 6), (0, 0)], [(0, 3), (3, 3)]],
    "G": [[(4, 5), (3, 6), (1, 6), (0, 5), (0, 1), (1, 0), (3, 0), (4, 1), (4, 3), (2, 3)]],
    "H": [[(0, 0), (0, 6)], [(4, 0), (4, 6)], [(0, 3), (4, 3)]],
    "I": [[(1, 6), (3, 6)], [(2, 6), (2, 0)], [(1, 0), (3, 0)]],
    "J": [[(4, 6), (4, 1), (3, 0), (1, 0), (0, 1)]],
    "K": [[(0, 0), (0, 6)], [(4, 6), (0, 2)], [(1, 3), (4, 0)]],
    "L": [[(0, 6), (0, 0), (4, 0)]],
    "M": [[(0, 0), (0, 6), (2, 3), (4, 6), (4, 0)]],
    "N": [[(0, 0), (0, 6), (4, 0), (4, 6)]],
    "O": [O],
    "P": [P],
    "Q": [O, [(2, 2), (4, 0)]],
    "R": [P, [(2, 3), (4, 0)]],
    "S": [[(4, 5), (3, 6), (1, 6), (0, 5), (0, 4), (1, 3), (3, 3), (4, 2), (4, 1), (3, 0), (1, 0), (0, 1)]],
    "T": [[(0, 6), (4, 6)], [(2, 6), (2, 0)]],
    "U": [[(0, 6), (0, 1), (1, 0), (3, 0), (4, 1), (4, 6)]],
    "V": [[(0, 6), (2, 0), (4, 6)]],
    "W": [[(0, 6), (1, 0), (2, 3), (3, 0), (4, 6)]],
    "X": [[(0, 6), (4, 0)], [(4, 6), (0, 0)]],
    "Y": [[(0, 6), (2, 3), (4, 6)], [(2, 3), (2, 0)]],
    "Z": [[(0, 6), (4, 6), (0, 0), (4, 0)]],
    "0": [O, [(1, 1), (3, 5)]],
    "1": [[(1, 5), (2, 6), (2, 0)], [(1, 0), (3, 0)]],
    "2": [[(0, 5), (1, 6), (3, 6), (4, 5), (4, 4), (0, 0), (4, 0)]],
    "3": [[(0, 5), (1, 6), (3, 6), (4, 5), (4, 4), (3, 3), (4, 2), (4, 1), (3, 0), (1, 0), (0, 1)], [(1, 3), (3, 3)]],
    "4": [[(3, 0), (3, 6), (0, 2), (4, 2)]],
    "5": [[(4, 6), (0, 6), (0, 3), (3, 3), (4, 2), (4, 1), (3, 0), (0, 0)]],
    "6": [[(3, 6), (1, 6), (0, 5), (0, 1), (1, 0), (3, 0), (4, 1), (4, 2), (3, 3), (0, 3)]],
    "7": [[(0, 6), (4, 6), (1, 0)]],
    "8": [[(1, 3), (0, 4), (0, 5), (1, 6), (3, 6), (4, 5), (4, 4), (3, 3), (1, 3), (0, 2), (0, 1), (1, 0), (3, 0),
           (4, 1), (4, 2), (3, 3)]],
    "9": [[(4, 3), (1, 3), (0, 4), (0, 5), (1, 6), (3, 6), (4, 5), (4, 1), (3, 0), (1, 0)]],
    " ": [],
    ".": [[(2, 0)]],
    "-": [[(1, 3), (3, 3)]],
    "/": [[(0, 0), (4, 6)]],
}

# The texts, by the name the programs draw them by. Keep the lines short: a
# long line of small letters over the finale's ribbed hall reads to the
# flash check as a striped pattern.
TEXTS = [
    ("TITLE", "M3917"),
    ("SUBTITLE", "LIGHT THAT KEEPS TIME"),
    ("CREDIT_CODE_ROLE", "CODE"),
    ("CREDIT_CODE_NAME", "PIXELMOTH"),
    ("CREDIT_MUSIC_ROLE", "MUSIC"),
    ("CREDIT_MUSIC_NAME", "HUMBUCKER"),
    ("CREDIT_PICTURES_ROLE", "GRAPHICS"),
    ("CREDIT_PICTURES_NAME", "SLATEWING"),
    ("CREDIT_SUPPORT_ROLE", "TEA"),
    ("CREDIT_SUPPORT_NAME", "OKRA"),
    ("GREETINGS", "GREETINGS TO"),
    ("GREET_1", "VELVET PARITY"),
    ("GREET_2", "CRT MONKS"),
    ("GREET_3", "SUBPIXEL SOCIETY"),
    ("GREET_4", "NULL HARBOUR"),
    ("GREET_5", "QUIET RASTER"),
    ("GREET_6", "MOTH AND MODEM"),
    ("GREET_7", "TIDEPOOL 64"),
    ("GREET_8", "KILNWORKS"),
    ("END_TITLE", "M3917"),
    ("END_LINE", "THANKS FOR WATCHING"),
]

ORDER = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .-/"


def num(v):
    return f"{float(v):.1f}"


def main():
    segments = []
    ranges = []
    for ch in ORDER:
        start = len(segments)
        for line in FONT[ch]:
            if len(line) == 1:
                segments.append((line[0], line[0]))
            for a, b in zip(line, line[1:]):
                segments.append((a, b))
        ranges.append((start, len(segments) - start))
    longest = max(n for _, n in ranges)
    glyphs = []
    lines = []
    for _, text in TEXTS:
        lines.append((len(glyphs), len(text)))
        glyphs.extend(ORDER.index(c) for c in text)

    # Packed into few floats (the programs may declare only so many array
    # elements): a segment as x0 + 5 y0 + 35 x1 + 175 y1, two segments a
    # float (base 1225); a glyph's range as first + 256 count; three glyphs
    # a float (base 64); a line as first glyph + 1024 length. Every value
    # stays a whole number well inside a float's exact range.
    codes = [a[0] + 5 * a[1] + 35 * b[0] + 175 * b[1] for a, b in segments]
    if len(codes) % 2:
        codes.append(0)
    pairs = [codes[i] + 1225 * codes[i + 1] for i in range(0, len(codes), 2)]
    packedRanges = [st + 256 * n for st, n in ranges]
    g = glyphs + [0] * (-len(glyphs) % 3)
    triples = [g[i] + 64 * g[i + 1] + 4096 * g[i + 2] for i in range(0, len(g), 3)]
    packedLines = [st + 1024 * n for st, n in lines]

    def table(name, values):
        rows = []
        for i in range(0, len(values), 10):
            rows.append("    " + ", ".join(num(v) for v in values[i:i + 10]))
        return f"const float {name}[{len(values)}] = float[{len(values)}](\n" + ",\n".join(rows) + ");\n"

    out = []
    out.append(TEMPLATE_HEAD)
    out.append(f"const int TEXT_GLYPH_MOST_SEGMENTS = {longest};\n")
    out.append(table("TEXT_SEGMENTS", pairs))
    out.append(f"// Per glyph, in the order \"{ORDER}\".\n")
    out.append(table("TEXT_GLYPH_RANGES", packedRanges))
    out.append(table("TEXT_GLYPHS", triples))
    out.append(table("TEXT_LINES", packedLines))
    for i, (name, text) in enumerate(TEXTS):
        out.append(f"const int TEXT_{name} = {i}; // \"{text}\"\n")
    out.append(TEMPLATE_TAIL)
    out.append(CARDS)
    with open(sys.argv[1], "w", encoding="ascii", newline="\n") as f:
        f.write("".join(out))


TEMPLATE_HEAD = """\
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
"""

TEMPLATE_TAIL = """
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
"""


CARDS = """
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
"""

if __name__ == "__main__":
    main()
