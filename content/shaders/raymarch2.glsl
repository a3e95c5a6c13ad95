// The crystal: a folded, self-similar octahedral crystal hangs in a dark
// studio and turns, big in the frame. Two materials: cut glass facets that
// mirror the studio's soft lights, and a molten core that glows out of the
// seams between the folds and blooms round the crystal. Lit by a key light
// with a soft shadow, a rim light and ambient occlusion.
// The studio is drawn behind the crystal too, solid round it and fading out
// towards the frame's edges over a wide ramp, so the background shows only
// there and the compositor's offset shadow of the alpha is a soft darkening
// rather than a copy of the crystal's outline on the sky.
// Detail finer than a pixel is filtered by the pixel's footprint (ray
// distance times the pixel's angle): the small folds shrink away, the
// normals and highlights widen, and edges get two more rays, so the lattice
// does not crawl as it turns.
// Each state folds the crystal in its own way and frames it in its own way
// (close and off-centre, from below, from above, backlit, spinning); within
// a state the camera orbits and dollies, eased over the state and surging
// on each beat, and swings to a new angle on every phrase of sixteen beats.
// --- the state's shape, set once in main() --------------------------------
// Packed behind prelude.glsl (the uniforms, the shared helpers, finish())
// and the show's timeline (STATE_START_<n>, BEATS_PER_SECOND ...).

float foldA = 0.3;
float foldB = 0.5;
float crystalScale = 2.0;
vec3 foldOffset = vec3(1.9, 0.75, 0.35);
float breathe = 0.0;
float trap = 1.0;  // orbit trap of the last map(): small deep in the folds
float footprint = 0.0; // the pixel's width at the point map() is asked about
float pieceSize = 1e3; // how many pixels thick the piece nearest the last map() point is

float sdOctahedron(vec3 p, float r) {
    p = abs(p);
    return (p.x + p.y + p.z - r) * 0.57735;
}

float map(vec3 p) {
    p *= 1.45;
    float foot = footprint * 1.45;
    // A big octahedron and four folds of smaller ones growing out of it; every
    // step is an isometry or a uniform scale, so the distance stays a bound.
    // A fold whose pieces come out thinner than a few pixels is eroded in
    // step with how far under that they are, until at about a pixel it is
    // gone: detail a pixel cannot hold only flickers from frame to frame.
    // (thick is the piece's inradius; the sticks the folds cut from it show
    // about half as wide.) Eroding grows the distance, so the bound holds.
    float d = sdOctahedron(p, 0.85 + breathe);
    pieceSize = 1e3;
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
        float r = 0.95 + breathe;
        float thick = r * 0.57735 / s;
        float erode = thick * (1.0 - smoothstep(3.0, 8.0, thick / max(foot, 1e-6)));
        float di = sdOctahedron(q, r) / s + erode;
        if (di < d) {
            d = di;
            pieceSize = thick / max(foot, 1e-6);
        }
    }
    trap = minR;
    return d / 1.45;
}

// The normal over about two pixels' width: a facet narrower than that gives
// the mean slope of it and its neighbours, and the edge between two facets
// shades as a two-pixel bevel instead of a step that flickers as it moves.
vec3 normalAt(vec3 p) {
    float e = max(0.0012, 2.2 * footprint);
    vec2 h = vec2(e, -e);
    return tetrahedronNormal(map, p, h);
}

float softShadow(vec3 ro, vec3 rd) {
    float res = 1.0;
    float t = 0.02;
    float ph = 1e10;
    for (int i = 0; i < 16; i++) {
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

vec3 gKeyCol = vec3(1.0);
vec3 gRimCol = vec3(1.0);
vec3 gL1 = vec3(0.0, 1.0, 0.0);

// The studio, in world directions: a dark room, lighter towards the
// ceiling, with a wide softbox in the key light's direction, two strip
// lights facing each other on the sides and a faint floor bounce. The
// facets mirror it and the backdrop is its walls seen directly. Every light
// in it has a soft edge, so a turning facet brightens over a few frames
// rather than flashing on.
vec3 studio(vec3 r) {
    vec3 c = mix(vec3(0.010, 0.011, 0.015), vec3(0.030, 0.032, 0.042), smoothstep(-0.4, 0.7, r.y));
    c += gKeyCol * 3.0 * smoothstep(0.7, 0.97, dot(r, gL1));
    c += gRimCol * 1.3 * smoothstep(0.86, 0.985, abs(dot(r, normalize(vec3(-0.9, 0.15, 0.3)))));
    c += gKeyCol * 0.15 * pow(max(r.y, 0.0), 3.0);
    c += gRimCol * 0.05 * max(-r.y, 0.0);
    return c;
}

// The same room seen by a surface too small to mirror it sharply: its
// light averaged over the half of the room a facet of normal n faces.
vec3 studioDiffuse(vec3 n) {
    vec3 c = vec3(0.02, 0.022, 0.03);
    float k = 0.5 + 0.5 * dot(n, gL1);
    c += gKeyCol * 0.3 * k * k * k;
    c += gRimCol * 0.06 * (0.5 + 0.5 * abs(dot(n, normalize(vec3(-0.9, 0.15, 0.3)))));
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
float gCorePower = 1.0;

float gShadow = 1.0;       // the soft shadow of the pixel's first ray
float gOcclusion = 1.0;   // and its occlusion
float gInnerHaze = 0.3;    // how much the core's haze veils the back of the crystal
float gFineSize = 10.0;    // pieces thinner than this many pixels are shaded as fine detail
float gBackdropIn = 1.2;   // where, from the crystal's centre on screen, the backdrop starts to fade
float gBackdropOut = 1.9;  // and where it is gone

// How much of the pixel at uv the studio's backdrop covers: all of it round
// the crystal, fading out smoothly towards the frame's edges. The distance
// is squashed vertically, so the studio reaches the top and bottom edges
// and the background shows at the sides and corners.
float backdropCover(vec2 uv) {
    vec2 d = (uv - gShift) * vec2(1.0, 0.62);
    return 1.0 - smoothstep(gBackdropIn, gBackdropOut, length(d));
}

// Linear colour and alpha of the crystal in its studio along the ray
// through uv; the normal of what it hit (zero where it missed) for the
// edge test.
vec4 renderRay(vec2 uv, bool extra, out vec3 nOut) {
    nOut = vec3(0.0);
    vec3 ro = gRo;
    vec2 suv = gRoll * (uv - gShift);
    suv += oksennus * 0.03 * vec2(sin(suv.y * 3.0 + timenotick * 1.2), cos(suv.x * 2.5 + timenotick * 1.0));
    vec3 rd = normalize(suv.x * gRt + suv.y * gUp + gLens * gFw);
    rd.xz = gSpin * rd.xz;
    rd.yz = gTilt * rd.yz;
    // --- march --------------------------------------------------------------
    // Inside the bounding sphere only. The core's bloom is gathered along the
    // way with the step held short, so it is smooth and has no rings. The
    // nearest approach relative to the pixel's size gives the silhouette's
    // coverage.
    float pix = 2.0 / (scrh * gLens);
    // The detail is filtered to the pixel, but never to one finer than a
    // 720-line picture's: a supersampled capture or a big screen then shows
    // the same crystal, only smoother, rather than finer sticks that crawl
    // again at their own scale.
    float filterPix = max(pix, 2.0 / (720.0 * gLens));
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
            footprint = filterPix * t;
            float d = map(ro + rd * t);
            float cover = d / (pix * t);
            if (cover < bestCover) {
                bestCover = cover;
                bestT = t;
            }
            float stepLen = min(d * 0.9, 0.18);
            glow += stepLen * exp(-trap * 2.5) / (1.0 + 60.0 * d * d);
            if (d < 0.5 * pix * t) {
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
    float shadeT = hitT > 0.0 ? hitT : bestT;
    float coverage = hitT > 0.0 ? 1.0 : clamp(1.0 - bestCover, 0.0, 1.0);
    if (coverage > 0.0) {
        vec3 p = ro + rd * shadeT;
        footprint = filterPix * shadeT;
        vec3 n = normalAt(p);
        nOut = n;
        map(p);
        float deep = exp(-trap * 4.0);
        // Pieces a few pixels thick: their facets are slivers that catch the
        // lights on one frame and miss them on the next, so they are shaded
        // by the room's light averaged over their side instead of its mirror
        // image, with no highlight.
        float fine = 1.0 - smoothstep(gFineSize * 0.33, gFineSize, pieceSize);
        vec3 l1 = gL1;
        vec3 l2 = normalize(vec3(-0.7, -0.1, 0.6));
        // The edge rays reuse the first ray's shadow and occlusion: they
        // change slowly across a pixel, and they are the costly part of an
        // edge pixel.
        float sh = extra ? gShadow : softShadow(p + n * 0.003, l1);
        float ao = extra ? gOcclusion : ambientOcclusion(p, n);
        gShadow = sh;
        gOcclusion = ao;
        float dif1 = mix(max(dot(n, l1), 0.0) * sh, 0.35 + 0.25 * dot(n, l1), fine);
        float dif2 = max(dot(n, l2), 0.0);
        float ndv = max(dot(n, -rd), 0.0);
        // A facet seen edge-on is a sliver a pixel or less wide, and Fresnel
        // makes it the brightest thing there: it flickered along every edge
        // as the crystal turned. Its light is faded as it narrows, so it
        // comes and goes smoothly with its width.
        float sliver = smoothstep(0.04, 0.4, ndv);
        // The highlight widens and dims as the pixel grows against the
        // crystal, so a small facet far off gives a glint spread over its
        // pixel, not a spark that comes and goes.
        float far = clamp(footprint * 150.0, 0.0, 1.0);
        vec3 h1 = normalize(l1 - rd);
        float shine = mix(40.0, 14.0, far);
        float spec = pow(max(dot(n, h1), 0.0), shine) * sh * shine * 0.2 * (1.0 - fine) * sliver;
        float fres = (0.04 + 0.96 * pow(1.0 - ndv, 5.0)) * mix(0.15, 1.0, sliver);
        vec3 r = reflect(rd, n);

        // The detail image scuffs the glass a little, in brightness only.
        vec3 an = abs(n);
        vec2 tuv = an.x > an.y && an.x > an.z ? p.yz : (an.y > an.z ? p.xz : p.xy);
        float scuff = dot(texture2D(tex, tuv * 0.8).rgb, vec3(0.3, 0.5, 0.2));

        // Glass: a smoky body, the studio mirrored by Fresnel, highlights.
        vec3 body = vec3(0.05, 0.055, 0.07) * (0.8 + 0.4 * scuff);
        vec3 glass = body * (0.3 + 3.0 * dif1 * gKeyCol) * ao + gRimCol * dif2 * 0.12 * ao;
        vec3 mirrored = mix(studio(r) * (0.15 + 0.85 * fres), studioDiffuse(n) * 0.6, fine);
        glass += mirrored * (0.4 + 0.6 * ao) * 1.1;
        glass += gKeyCol * spec;
        // Light caught inside the glass: the core seen through the facets.
        glass += gCoreCol * gCorePower * 0.12 * pow(ndv, 2.0) * deep * (1.0 - ao);
        // The molten core shows in the seams, where the folds crowd in on
        // each other (the occlusion is deep there).
        float seam = smoothstep(0.5, 0.1, ao);
        vec3 molten = gCoreCol * gCorePower * (1.5 + 2.0 * deep) + vec3(1.0) * gCorePower * seam * deep;
        float coreMix = seam * (0.5 + 0.5 * deep);
        col = mix(glass, molten, coreMix);
        // The back of the crystal is seen through the haze of the core's
        // light inside it: the folds behind are paler and flatter than those
        // in front, so the depth reads and the sticks far back, thin and
        // crossing each other, do not flicker against the near ones.
        float back = smoothstep(-0.5, 0.9, shadeT + b) * gInnerHaze;
        col = mix(col, gCoreCol * gCorePower * 0.12 + vec3(0.03, 0.032, 0.04), back);
        if (gBacklit > 0.5) col += gRimCol * 2.5 * pow(1.0 - ndv, 3.0);
    }
    // The bloom of the core round the crystal and over its facets, and the
    // light of the core behind it, seen through the gaps and round its edge.
    // Against the solid walls the glow is held lower than over the facets:
    // it is seen at full strength there, not through a partial alpha.
    vec3 bloom = gCoreCol * glow * gCorePower * mix(0.1, 0.9, coverage);
    float miss = length(ro - rd * dot(ro, rd));
    bloom += (1.0 - coverage) * gCorePower
           * (gCoreCol * (0.05 * exp(-miss * 1.5) + 0.6 * exp(-miss * 4.0)) + vec3(0.4) * exp(-miss * 5.0));
    // Behind the crystal, the studio's walls; where they fade out towards the
    // frame's edges, the crystal's light goes on over the background as glow.
    float wall = backdropCover(uv);
    // The walls are the studio's dark ones, its lights only a faint glow on
    // them: lit as brightly as they show in the glass they would wash the
    // crystal out.
    vec3 room = studio(rd) * 0.015 + gRimCol * 0.03 * exp(-miss * 0.7);
    if (gBacklit > 0.5) room += gRimCol * 0.3 * exp(-miss * 0.9);
    col = mix(room * smoothstep(0.0, 0.3, wall), col, coverage) + bloom;
    float alpha = coverage + (1.0 - coverage) * wall;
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
    // The move within the state: the camera's distance goes from dollyFrom
    // to dollyTo times dist, it orbits by orbitSpan and climbs by elevSpan
    // (radians), all over the state's length.
    float stateLen = 1.0;
    float dollyFrom = 1.1;
    float dollyTo = 0.95;
    float orbitSpan = 0.3;
    float elevSpan = 0.0;
    float lurchTurn = 0.3;     // the extra turn on each downbeat
    float innerHaze = 0.3;
    float fineSize = 10.0;     // the lattice's sticks need more of it than the solid folds

    if (si == 5) {              // full view, turning, warm core
        stateStart = STATE_START_5; foldA = 0.5; foldB = 0.2; crystalScale = 1.8; foldOffset = vec3(1.6, 1.0, 0.2);
        accent = vec3(1.0, 0.45, 0.15);
        stateLen = STATE_START_6 - STATE_START_5; dollyFrom = 1.15; dollyTo = 0.97; orbitSpan = 0.35;
    } else if (si == 8) {       // close, off-centre, tilted: the facets fill the frame
        stateStart = STATE_START_8; foldA = 0.45; foldB = 0.25; crystalScale = 1.85; foldOffset = vec3(2.1, 0.6, 0.4);
        dist = 1.75; focal = 1.9; shift = vec2(-0.3, 0.1); rollBase = 0.35; elev = 0.45;
        accent = vec3(0.3, 0.8, 1.0);
        stateLen = STATE_START_9 - STATE_START_8; dollyFrom = 1.1; dollyTo = 0.96; orbitSpan = -0.25;
    } else if (si == 13) {      // from below, slow and grand, a new angle per phrase
        stateStart = STATE_START_13; foldA = 0.4; foldB = 0.3; crystalScale = 1.9; foldOffset = vec3(2.0, 0.7, 0.3);
        dist = 2.3; elev = -0.62; spinRate = 0.08; accent = vec3(1.0, 0.25, 0.5); phraseSwing = 0.6;
        // The long one: a slow rise round the crystal, coming in close.
        stateLen = STATE_START_14 - STATE_START_13; dollyFrom = 1.3; dollyTo = 0.9; orbitSpan = 1.4; elevSpan = 0.45;
    } else if (si == 17) {      // from straight above, spinning
        stateStart = STATE_START_17; foldA = 0.2; foldB = 0.7; crystalScale = 1.9; foldOffset = vec3(1.8, 0.6, 0.6);
        elev = 1.35; dist = 2.2; spinRate = 1.2; accent = vec3(0.5, 1.0, 0.3);
        stateLen = STATE_START_18 - STATE_START_17; dollyFrom = 1.06; dollyTo = 0.98; orbitSpan = 0.05;
    } else if (si == 35) {      // the wobbling one: an open lattice, wide lens; the turn is
                                // slow, as its sticks are a few pixels thin and a fast turn
                                // moved them further than their width from frame to frame:
                                // the camera dollies in through it instead
        stateStart = STATE_START_35; foldA = 0.1; foldB = 0.8; crystalScale = 2.0; foldOffset = vec3(2.0, 1.0, 0.2);
        dist = 2.1; focal = 1.5; spinRate = 0.06; elev = 0.1; accent = vec3(0.9, 0.3, 1.0);
        stateLen = STATE_START_36 - STATE_START_35; dollyFrom = 1.14; dollyTo = 0.94; orbitSpan = 0.14; elevSpan = 0.1;
        lurchTurn = 0.03; innerHaze = 0.6; fineSize = 18.0;
    } else if (si == 44) {      // the last one: backlit, a silhouette with a burning rim
        stateStart = STATE_START_44; foldA = 0.33; foldB = 0.38; crystalScale = 1.92;
        dist = 2.35; elev = 0.05; backlit = 1.0; shift = vec2(0.3, 0.0); accent = vec3(1.0, 0.7, 0.3);
        stateLen = STATE_START_45 - STATE_START_44; dollyFrom = 1.03; dollyTo = 1.0; orbitSpan = 0.02;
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
    breathe = 0.012 * beatPulse + 0.015 * sin(T * 1.1);
    foldA += 0.02 * sin(T * 0.3);

    // --- camera -------------------------------------------------------------
    // The state's move, measured in beats: steady, with a surge after each
    // beat, eased out so it settles as the state ends. Each downbeat gives
    // the crystal a kick of extra turn that settles within the bar.
    float beatsIn = ts * BEATS_PER_SECOND;
    float moved = mix(beatsIn, beatSurge(beatsIn), 0.4) / max(stateLen * BEATS_PER_SECOND, 0.1);
    moved = clamp(moved, 0.0, 1.0);
    moved = moved * (2.0 - moved);
    float orbit = s * 1.3 + orbitSpan * moved + phraseSwing * swing;
    float el = clamp(elev + elevSpan * moved + 0.4 * phraseSwing * swingY, -1.45, 1.45);
    float camDist = dist * mix(dollyFrom, dollyTo, moved);
    vec3 ro = camDist * vec3(cos(el) * sin(orbit), sin(el), cos(el) * cos(orbit));
    vec3 fw = normalize(-ro);
    vec3 worldUp = abs(fw.y) > 0.95 ? vec3(0.0, 0.0, 1.0) : vec3(0.0, 1.0, 0.0);
    vec3 rt = normalize(cross(worldUp, fw));
    vec3 up = cross(fw, rt);
    gRt = rt;
    gUp = up;
    gFw = fw;
    gLens = focal * (1.0 + 0.025 * kick);
    gRoll = rot(rollBase + 0.05 * sin(T * 0.5));
    gShift = shift;
    // The downbeat kick of extra turn: the bar count (bars start on the song's
    // downbeats) with each bar's step eased in, from where the beat comes in.
    float lurch = max(T, INTRO_END_SECONDS) * BARS_PER_SECOND;
    lurch = floor(lurch) + (1.0 - exp(-6.0 * fract(lurch))) / (1.0 - exp(-6.0));
    gSpin = rot(T * spinRate + lurchTurn * lurch);
    gTilt = rot(0.25 * sin(T * 0.23 + s));
    gRo = ro;
    gRo.xz = gSpin * gRo.xz;
    gRo.yz = gTilt * gRo.yz;
    gBacklit = backlit;
    gInnerHaze = innerHaze;
    gFineSize = fineSize;
    gL1 = backlit > 0.5 ? normalize(-gRo + vec3(0.0, 1.2, 0.0)) : normalize(vec3(0.6, 0.9, -0.3));
    // The backdrop fades out beyond the crystal's outline on screen (its
    // radius seen from here), over a ramp a quarter of the frame wide.
    gBackdropIn = min(gLens * 1.15 / sqrt(max(camDist * camDist - 1.3, 0.3)), 1.3);
    gBackdropOut = gBackdropIn + 0.55;

    vec3 tint = gl_Color.rgb;
    gCoreCol = mix(accent, tint, 0.35);
    gCoreCol /= max(max(gCoreCol.r, gCoreCol.g), gCoreCol.b);
    gKeyCol = mix(vec3(1.0, 0.95, 0.9), tint, 0.2);
    gRimCol = mix(tint, accent, 0.3);
    gRimCol /= max(max(gRimCol.r, gRimCol.g), gRimCol.b);
    // "time" steps on every beat: a faint flicker of the core in step.
    gCorePower = (0.8 + 1.3 * beatPulse + 0.5 * level + 0.6 * max(alkuanalyzeri - 0.3, 0.0))
               * (1.0 + 0.04 * sin(time * 5.0));

    // Edges get two more rays: where the facets' normal turns from one pixel
    // to the next (an edge between facets, or the silhouette) or the shade
    // jumps, two rays a third of a pixel off on either side are averaged in,
    // so the edges do not crawl as the crystal turns.
    vec3 n1;
    vec4 c = renderRay(uv, false, n1);
    float shade = dot(c.rgb, vec3(0.3, 0.5, 0.2));
    shade /= 1.0 + shade;
    if (length(fwidth(n1)) > 0.5 || fwidth(shade) > 0.08) {
        vec3 n2;
        vec2 px = vec2(2.0 / scrh);
        c += renderRay(uv + px * vec2(0.36, 0.14), true, n2);
        c += renderRay(uv - px * vec2(0.36, 0.14), true, n2);
        c /= 3.0;
    }

    c.rgb *= 0.95 + 0.05 * state;
    c.rgb = mix(c.rgb, c.brg, 0.25 * oksennus);
    c.rgb = pow(filmic(c.rgb), vec3(1.0 / 2.2));
    // The studio's walls are a slow, dark gradient, which the output's
    // one-level dither alone leaves in flat steps of a dozen rows: a little
    // more grain, of about two levels, breaks them up.
    vec2 grainSeed = gl_FragCoord.xy + fract(T * vec2(0.7548777, 0.5698403)) * 619.0;
    vec3 grainRoom = clamp(min(c.rgb, 1.0 - c.rgb) * 127.5, 0.0, 1.0);
    c.rgb += grainRoom * (fastHash2(grainSeed) - 0.5) * (4.0 / 255.0);
    // So does the wide alpha ramp where the studio fades out: the compositor
    // blends by it and darkens the background by its blurred copy, and an
    // undithered 8-bit ramp steps there too.
    float alphaRoom = clamp(min(c.a, 1.0 - c.a) * 127.5, 0.0, 1.0);
    c.a += alphaRoom * (fastHash2(grainSeed + vec2(41.3, 17.9)) - 0.5) * (4.0 / 255.0);
    gl_FragColor = finish(c.rgb, c.a);
}
