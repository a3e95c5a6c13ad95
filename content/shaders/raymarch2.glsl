// The crystal: a folded, self-similar octahedral crystal hangs in space and
// turns, big in the frame. Two materials: cut glass facets that mirror a
// studio of soft lights and burn to white in their highlights, and a molten
// core that glows out of the seams between the folds and blooms round the
// crystal. Lit by a key light with a soft shadow, a rim light and ambient
// occlusion. Around it the alpha is zero, so the background shows; the
// silhouette's coverage goes into the alpha, which smooths its edge, and the
// bloom carries its own alpha.
// Each state folds the crystal in its own way and frames it in its own way
// (close and off-centre, from below, from above, backlit, spinning); the
// camera pushes in at the state's start, kicks on every downbeat and swings
// to a new angle on every phrase of sixteen beats, eased over two beats.
// --- the state's shape, set once in main() --------------------------------
// Packed behind prelude.glsl (the uniforms, the shared helpers, finish())
// and the show's timeline (STATE_START_<n>, BEATS_PER_SECOND ...).

float foldA = 0.3;
float foldB = 0.5;
float crystalScale = 2.0;
vec3 foldOffset = vec3(1.9, 0.75, 0.35);
float breathe = 0.0;
float trap = 1.0;  // orbit trap of the last map(): small deep in the folds

float sdOctahedron(vec3 p, float r) {
    p = abs(p);
    return (p.x + p.y + p.z - r) * 0.57735;
}

float map(vec3 p) {
    p *= 1.45;
    // A big octahedron and four folds of smaller ones growing out of it; every
    // step is an isometry or a uniform scale, so the distance stays a bound.
    float d = sdOctahedron(p, 0.85 + breathe);
    float s = 1.0;
    float minR = 10.0;
    vec3 q = p;
    for (int i = 0; i < 4; i++) {
        q = abs(q);
        if (q.x < q.y) q.xy = q.yx;
        if (q.x < q.z) q.xz = q.zx;
        if (q.y < q.z) q.yz = q.zy;
        q.xy = rot(foldA) * q.xy;
        q.yz = rot(foldB) * q.yz;
        q = q * crystalScale - foldOffset * (crystalScale - 1.0);
        s *= crystalScale;
        minR = min(minR, dot(q, q));
        d = min(d, sdOctahedron(q, 0.95 + breathe) / s);
    }
    trap = minR;
    return d / 1.45;
}

vec3 normalAt(vec3 p) {
    vec2 h = vec2(0.0012, -0.0012);
    return tetrahedronNormal(map, p, h);
}

float softShadow(vec3 ro, vec3 rd) {
    float res = 1.0;
    float t = 0.02;
    float ph = 1e10;
    for (int i = 0; i < 22; i++) {
        float h = map(ro + rd * t);
        res = min(res, penumbra(h, ph, t, 10.0, 1e-3));
        ph = h;
        t += clamp(h, 0.015, 0.25);
        if (res < 0.01 || t > 3.5) break;
    }
    return softEdge(res);
}

float ambientOcclusion(vec3 p, vec3 n) {
    float occ = 0.0;
    float w = 1.0;
    for (int i = 1; i <= 4; i++) {
        float h = 0.03 * float(i * i);
        occ += w * (h - map(p + n * h));
        w *= 0.6;
    }
    return clamp(1.0 - 1.6 * occ, 0.0, 1.0);
}

// The studio the facets mirror: a dark room with a bright softbox above, a
// coloured strip light to the side and a faint floor bounce.
vec3 studio(vec3 r, vec3 keyCol, vec3 rimCol, vec3 l1) {
    vec3 c = vec3(0.01, 0.012, 0.016);
    c += keyCol * 4.6 * smoothstep(0.8, 0.97, dot(r, l1));
    c += rimCol * 1.6 * smoothstep(0.95, 0.995, abs(dot(r, normalize(vec3(-0.9, 0.15, 0.3)))));
    c += keyCol * 0.15 * pow(max(r.y, 0.0), 3.0);
    c += rimCol * 0.05 * max(-r.y, 0.0);
    return c;
}

// --- one ray, set up by main() -----------------------------------------
vec3 gRo = vec3(0.0, 0.0, 3.0);
vec3 gRt = vec3(1.0, 0.0, 0.0);
vec3 gUp = vec3(0.0, 1.0, 0.0);
vec3 gFw = vec3(0.0, 0.0, -1.0);
float gLens = 2.0;
mat2 gRoll = mat2(1.0);
mat2 gSpin = mat2(1.0);
mat2 gTilt = mat2(1.0);
vec2 gShift = vec2(0.0);
float gBacklit = 0.0;
vec3 gCoreCol = vec3(1.0);
vec3 gKeyCol = vec3(1.0);
vec3 gRimCol = vec3(1.0);
float gCorePower = 1.0;

// Linear colour and alpha of the crystal along the ray through uv; the
// normal of what it hit (zero where it missed) for the edge test.
vec4 renderRay(vec2 uv, out vec3 nOut) {
    nOut = vec3(0.0);
    vec3 ro = gRo;
    vec2 suv = gRoll * (uv - gShift);
    suv += oksennus * 0.03 * vec2(sin(suv.y * 3.0 + timenotick * 2.0), cos(suv.x * 2.5 + timenotick * 1.7));
    vec3 rd = normalize(suv.x * gRt + suv.y * gUp + gLens * gFw);
    rd.xz = gSpin * rd.xz;
    rd.yz = gTilt * rd.yz;
    // --- march --------------------------------------------------------------
    // Inside the bounding sphere only. The core's bloom is gathered along the
    // way with the step held short, so it is smooth and has no rings. The
    // nearest approach relative to the pixel's size gives the silhouette's
    // coverage.
    float pix = 2.0 / (scrh * gLens);
    float hitT = -1.0;
    float glow = 0.0;
    float bestCover = 1e3;
    float bestT = 0.0;
    float b = dot(ro, rd);
    float c = dot(ro, ro) - 2.4 * 2.4;
    float disc = b * b - c;
    if (disc > 0.0) {
        float t = max(0.0, -b - sqrt(disc));
        float tEnd = -b + sqrt(disc);
        for (int i = 0; i < 120; i++) {
            float d = map(ro + rd * t);
            float cover = d / (pix * t);
            if (cover < bestCover) {
                bestCover = cover;
                bestT = t;
            }
            float stepLen = min(d * 0.9, 0.18);
            glow += stepLen * exp(-trap * 2.5) / (1.0 + 60.0 * d * d);
            if (d < 0.25 * pix * t) {
                hitT = t;
                break;
            }
            t += stepLen;
            if (t > tEnd) break;
            if (i == 119) hitT = t;
        }
        if (hitT > 0.0) {
            for (int i = 0; i < 2; i++) hitT += map(ro + rd * hitT);
        }
    }

    vec3 col = vec3(0.0);
    float alpha = 0.0;
    float shadeT = hitT > 0.0 ? hitT : bestT;
    float coverage = hitT > 0.0 ? 1.0 : clamp(1.0 - bestCover, 0.0, 1.0);
    if (coverage > 0.0) {
        vec3 p = ro + rd * shadeT;
        vec3 n = normalAt(p);
        nOut = n;
        map(p);
        float deep = exp(-trap * 4.0);
        vec3 l1 = normalize(vec3(0.6, 0.9, -0.3));
        if (gBacklit > 0.5) l1 = normalize(-ro + vec3(0.0, 1.2, 0.0));
        vec3 l2 = normalize(vec3(-0.7, -0.1, 0.6));
        float sh = softShadow(p + n * 0.003, l1);
        float ao = ambientOcclusion(p, n);
        float dif1 = max(dot(n, l1), 0.0) * sh;
        float dif2 = max(dot(n, l2), 0.0);
        vec3 h1 = normalize(l1 - rd);
        float spec = pow(max(dot(n, h1), 0.0), 50.0) * sh * 30.0;
        float ndv = max(dot(n, -rd), 0.0);
        float fres = 0.04 + 0.96 * pow(1.0 - ndv, 5.0);
        vec3 r = reflect(rd, n);

        // The detail image scuffs the glass a little, in brightness only.
        vec3 an = abs(n);
        vec2 tuv = an.x > an.y && an.x > an.z ? p.yz : (an.y > an.z ? p.xz : p.xy);
        float scuff = dot(texture2D(tex, tuv * 0.8).rgb, vec3(0.3, 0.5, 0.2));

        // Glass: a smoky body, the studio mirrored by Fresnel, hard highlights.
        vec3 body = vec3(0.05, 0.055, 0.07) * (0.8 + 0.4 * scuff);
        vec3 glass = body * (0.3 + 3.0 * dif1 * gKeyCol) * ao + gRimCol * dif2 * 0.12 * ao;
        glass += studio(r, gKeyCol, gRimCol, l1) * (0.2 + 0.8 * fres) * (0.4 + 0.6 * ao) * 1.6;
        glass += gKeyCol * spec;
        // Light caught inside the glass: the core seen through the facets.
        glass += gCoreCol * gCorePower * 0.12 * pow(ndv, 2.0) * deep * (1.0 - ao);
        // The molten core shows in the seams, where the folds crowd in on
        // each other (the occlusion is deep there).
        float seam = smoothstep(0.5, 0.1, ao);
        vec3 molten = gCoreCol * gCorePower * (1.5 + 2.0 * deep) + vec3(1.0) * gCorePower * seam * deep;
        float coreMix = seam * (0.5 + 0.5 * deep);
        col = mix(glass, molten, coreMix);
        if (gBacklit > 0.5) col += gRimCol * 2.5 * pow(1.0 - ndv, 3.0);
        alpha = coverage;
    }
    // The bloom of the core round the crystal and over its facets, and the
    // light of the core behind it, seen through the gaps and round its edge.
    vec3 bloom = gCoreCol * glow * gCorePower * 0.9;
    float miss = length(ro - rd * dot(ro, rd));
    bloom += (1.0 - coverage) * gCorePower
           * (gCoreCol * (0.8 * exp(-miss * 1.8) + 3.0 * exp(-miss * 4.0)) + vec3(1.8) * exp(-miss * 5.0));
    col += bloom;
    alpha = clamp(alpha + dot(bloom, vec3(0.3, 0.5, 0.2)) * 0.8, 0.0, 1.0);

    return vec4(col, alpha);
}

void main() {
    vec2 uv = screenUv(gl_FragCoord.xy);

    float s = curstate;
    int si = int(s + 0.5);
    float T = timenotick;

    // Framing per state.
    float dist = 2.4;           // camera distance
    float focal = 2.2;
    float elev = 0.2;           // camera height angle
    vec2 shift = vec2(0.0);     // where in the frame the crystal sits
    float spinRate = 0.35;
    float rollBase = 0.0;
    float stateStart = 0.0;
    vec3 accent = vec3(1.0, 0.5, 0.2);
    float backlit = 0.0;
    float phraseSwing = 0.5;

    if (si == 5) {              // full view, turning, warm core
        stateStart = STATE_START_5; foldA = 0.5; foldB = 0.2; crystalScale = 1.8; foldOffset = vec3(1.6, 1.0, 0.2);
        accent = vec3(1.0, 0.45, 0.15);
    } else if (si == 8) {       // close, off-centre, tilted: the facets fill the frame
        stateStart = STATE_START_8; foldA = 0.45; foldB = 0.25; crystalScale = 1.85; foldOffset = vec3(2.1, 0.6, 0.4);
        dist = 1.75; focal = 1.9; shift = vec2(-0.3, 0.1); rollBase = 0.35; elev = 0.45;
        accent = vec3(0.3, 0.8, 1.0);
    } else if (si == 13) {      // from below, slow and grand, a new angle per phrase
        stateStart = STATE_START_13; foldA = 0.4; foldB = 0.3; crystalScale = 1.9; foldOffset = vec3(2.0, 0.7, 0.3);
        dist = 2.3; elev = -0.5; spinRate = 0.18; accent = vec3(1.0, 0.25, 0.5); phraseSwing = 0.9;
    } else if (si == 17) {      // from straight above, spinning
        stateStart = STATE_START_17; foldA = 0.2; foldB = 0.7; crystalScale = 1.9; foldOffset = vec3(1.8, 0.6, 0.6);
        elev = 1.35; dist = 2.2; spinRate = 1.2; accent = vec3(0.5, 1.0, 0.3);
    } else if (si == 35) {      // the wobbling one: an open lattice, wide lens; the spin is
                                // slow, as its sticks are a few pixels thin and a fast turn
                                // moved them further than their width from frame to frame
        stateStart = STATE_START_35; foldA = 0.1; foldB = 0.8; crystalScale = 2.0; foldOffset = vec3(2.0, 1.0, 0.2);
        dist = 2.1; focal = 1.5; spinRate = 0.3; elev = 0.1; accent = vec3(0.9, 0.3, 1.0);
    } else if (si == 44) {      // the last one: backlit, a silhouette with a burning rim
        stateStart = STATE_START_44; foldA = 0.33; foldB = 0.38; crystalScale = 1.92;
        dist = 2.35; elev = 0.05; backlit = 1.0; shift = vec2(0.3, 0.0); accent = vec3(1.0, 0.7, 0.3);
    } else {
        // States this program is not shown in; any shape will do.
        foldA = 0.32 + 0.1 * hash1(s * 3.7 + 0.2);
        foldB = 0.35 + 0.25 * hash1(s * 5.1 + 0.7);
        stateStart = T;
    }

    // --- music ------------------------------------------------------------
    float tb = T * BEATS_PER_SECOND;
    float ts = max(T - stateStart, 0.0);
    float barF = fract(tb * 0.25);
    float kick = smoothstep(0.0, 0.04, barF) * exp(-5.0 * barF) * min(beatcount, 1.0);
    float beatPulse = beatFlash();
    float level = musicLevel();
    float phrase = tb / 16.0;
    float ph = floor(phrase);
    float ease = smoothstep(0.0, 1.0, clamp(fract(phrase) * 8.0, 0.0, 1.0));
    float swing = mix(hash1(ph - 1.0 + s), hash1(ph + s), ease) - 0.5;
    float swingY = mix(hash1(ph * 1.3 - 1.3 + s), hash1(ph * 1.3 + s), ease) - 0.5;
    breathe = 0.03 * beatPulse + 0.015 * sin(T * 1.1);
    foldA += 0.02 * sin(T * 0.3);

    // --- camera -------------------------------------------------------------
    // Pushes in over the state's first second; each downbeat gives the
    // crystal a kick of extra turn that settles within the bar.
    float push = 1.0 + 0.35 * exp(-2.5 * ts);
    float orbit = s * 1.3 + ts * 0.12 + phraseSwing * swing;
    float el = clamp(elev + 0.4 * phraseSwing * swingY, -1.45, 1.45);
    vec3 ro = dist * push * vec3(cos(el) * sin(orbit), sin(el), cos(el) * cos(orbit));
    vec3 fw = normalize(-ro);
    vec3 worldUp = abs(fw.y) > 0.95 ? vec3(0.0, 0.0, 1.0) : vec3(0.0, 1.0, 0.0);
    vec3 rt = normalize(cross(worldUp, fw));
    vec3 up = cross(fw, rt);
    gRt = rt;
    gUp = up;
    gFw = fw;
    gLens = focal * (1.0 + 0.08 * kick);
    gRoll = rot(rollBase + 0.05 * sin(T * 0.5));
    gShift = shift;
    // The downbeat kick of extra turn: the bar count (bars start on the song's
    // downbeats) with each bar's step eased in, from where the beat comes in.
    float lurch = max(T, INTRO_END_SECONDS) * BARS_PER_SECOND;
    lurch = floor(lurch) + (1.0 - exp(-6.0 * fract(lurch))) / (1.0 - exp(-6.0));
    gSpin = rot(T * spinRate + 0.3 * lurch);
    gTilt = rot(0.25 * sin(T * 0.23 + s));
    gRo = ro;
    gRo.xz = gSpin * gRo.xz;
    gRo.yz = gTilt * gRo.yz;
    gBacklit = backlit;

    vec3 tint = gl_Color.rgb;
    gCoreCol = mix(accent, tint, 0.35);
    gCoreCol /= max(max(gCoreCol.r, gCoreCol.g), gCoreCol.b);
    gKeyCol = mix(vec3(1.0, 0.95, 0.9), tint, 0.2);
    gRimCol = mix(tint, accent, 0.3);
    gRimCol /= max(max(gRimCol.r, gRimCol.g), gRimCol.b);
    // "time" steps on every beat: a faint flicker of the core in step.
    gCorePower = (0.8 + 1.6 * beatPulse + 0.5 * level + 0.6 * max(alkuanalyzeri - 0.3, 0.0))
               * (1.0 + 0.04 * sin(time * 5.0));

    // Edge-only second sample: where the facets' normal turns from one pixel
    // to the next (an edge between facets, or the silhouette), a second ray
    // half a pixel off diagonally is averaged in, so the edges do not crawl.
    vec3 n1;
    vec4 c = renderRay(uv, n1);
    if (length(fwidth(n1)) > 0.6) {
        vec3 n2;
        c = 0.5 * (c + renderRay(uv + vec2(1.0, 1.0) / scrh, n2));
    }

    c.rgb *= 0.95 + 0.05 * state;
    c.rgb = mix(c.rgb, c.brg, 0.25 * oksennus);
    c.rgb = pow(filmic(c.rgb), vec3(1.0 / 2.2));
    gl_FragColor = finish(c.rgb, c.a);
}
