#version 120
// Tunnel of lit arches: the camera flies down a curving hall ribbed with
// arches, each carrying a strip of light that pulses with the beat; a lamp
// travels ahead and casts soft shadows. The far end fades out (low alpha), so
// the background shows through it. Shown in the intro, where it comes out of
// black and flashes with the music, in the verse and in the finale; each
// state has its own hall shape, speed, roll and colours.
uniform float scrw, scrh, state, curstate, beat, alkuanalyzeri, analyzer, beatcount, oksennus, time, timenotick;
uniform int e;
uniform sampler2D tex;

float hash1(float n) { return fract(sin(n) * 43758.5453123); }

mat2 rot(float a) {
    float c = cos(a);
    float s = sin(a);
    return mat2(c, s, -s, c);
}

// Signed distance to a rounded rectangle of half-size b and corner radius r.
float sdRoundRect(vec2 p, vec2 b, float r) {
    vec2 q = abs(p) - b;
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}

// Per-state look, set once in main().
vec2 hallSize = vec2(1.7, 1.3);  // half-size of the hall's straight part
float hallRound = 0.9;           // corner radius
float archSpacing = 2.2;
float warp = 0.0;                // the woozy bend of the "oksennus" states
float windowOpen = 0.0;          // 0 solid walls .. 1 tall windows between the arches
float glowAcc = 0.0;             // light-strip glow gathered along the ray

vec2 tunnelPath(float z) {
    return vec2(sin(z * 0.13) * 1.6 + sin(z * 0.041) * 1.2, cos(z * 0.09) * 0.6);
}

vec3 local(vec3 p) {
    vec3 q = p;
    q.xy -= tunnelPath(p.z);
    q.xy += warp * vec2(sin(p.z * 1.7 + timenotick * 2.0), cos(p.z * 1.3 + timenotick * 1.6)) * 0.25;
    return q;
}

// x: distance, y: material (0 wall, 1 arch, 2 floor, 3 light strip)
vec2 map(vec3 p) {
    vec3 q = local(p);
    float cz = mod(q.z + archSpacing * 0.5, archSpacing) - archSpacing * 0.5;
    // The walls are a shell; between the arches windows may open in it, and
    // through them the background shows.
    float outer = sdRoundRect(q.xy, hallSize + 0.3, hallRound);
    float hall = max(-sdRoundRect(q.xy, hallSize, hallRound), outer);
    float windows = sdRoundRect(vec2(q.y - 0.05, cz), vec2(1.0 * windowOpen, archSpacing * 0.5 - 0.32), 0.08);
    if (windowOpen > 0.02) hall = max(hall, -windows);
    float inner = sdRoundRect(q.xy, hallSize - 0.32, hallRound);
    float arch = max(max(-inner, abs(cz) - 0.22), outer);
    // The strip runs along the arch's inner face.
    float strip = length(vec2(inner + 0.01, cz)) - 0.045;
    float floorD = q.y + hallSize.y + hallRound * 0.35;
    vec2 res = vec2(hall, 0.0);
    if (arch < res.x) res = vec2(arch, 1.0);
    if (floorD < res.x) res = vec2(floorD, 2.0);
    if (strip < res.x) res = vec2(strip, 3.0);
    return res;
}

float mapD(vec3 p) { return map(p).x; }


vec3 normalAt(vec3 p) {
    vec2 h = vec2(0.002, -0.002);
    return normalize(h.xyy * mapD(p + h.xyy) + h.yyx * mapD(p + h.yyx) + h.yxy * mapD(p + h.yxy) +
                     h.xxx * mapD(p + h.xxx));
}

float softShadow(vec3 ro, vec3 rd, float maxT) {
    float res = 1.0;
    float t = 0.05;
    for (int i = 0; i < 18; i++) {
        float h = mapD(ro + rd * t);
        res = min(res, 10.0 * h / t);
        t += clamp(h, 0.03, 0.4);
        if (res < 0.01 || t > maxT) break;
    }
    return clamp(res, 0.0, 1.0);
}

float ambientOcclusion(vec3 p, vec3 n) {
    float occ = 0.0;
    float w = 1.0;
    for (int i = 1; i <= 4; i++) {
        float h = 0.1 * float(i);
        occ += w * (h - mapD(p + n * h));
        w *= 0.6;
    }
    return clamp(1.0 - 1.6 * occ, 0.0, 1.0);
}

void main() {
    vec2 uv = (gl_FragCoord.xy / vec2(scrw, scrh)) * 2.0 - 1.0;
    uv.x *= scrw / scrh;

    float s = curstate;
    float pick = hash1(s * 7.31 + 1.7);
    // The three long states have their own look; the short ones draw from
    // the same family by their number.
    float finale = step(37.5, s);
    hallSize = vec2(1.5 + 0.6 * pick, 1.2 + 0.3 * hash1(s + 3.1));
    hallRound = mix(0.25, 1.1, hash1(s * 1.9 + 0.3));
    archSpacing = mix(1.6, 2.6, hash1(s * 2.3 + 0.9));
    windowOpen = step(0.45, hash1(s * 4.1 + 2.3));
    if (s < 0.5) {
        hallSize = vec2(1.7, 1.3);
        hallRound = 0.9;
        archSpacing = 2.2;
        // The hall opens up when the beat comes in.
        windowOpen = smoothstep(14.0, 17.0, timenotick);
    }
    warp = oksennus;
    float speed = mix(2.2, 3.4, pick) + finale * 2.5;
    float T = timenotick;
    float beatPulse = beat * beat;
    float level = clamp(analyzer * 0.5, 0.0, 1.5);

    // The intro: out of black over the first bars, lit up by the accents
    // (the level jumps on each of them).
    float intro = 1.0 - step(0.5, beatcount);
    float emerge = mix(1.0, smoothstep(0.5, 13.0, T), intro);
    float flash = max(alkuanalyzeri - 0.35, 0.0) * 1.5;

    float z = T * speed;
    vec3 ro = vec3(tunnelPath(z), z);
    vec3 ta = vec3(tunnelPath(z + 2.5), z + 2.5);
    ro.y += 0.15 * sin(T * 0.7);
    vec3 fw = normalize(ta - ro);
    vec3 rt = normalize(cross(vec3(0.0, 1.0, 0.0), fw));
    vec3 up = cross(fw, rt);
    // Each beat rolls the camera a little further ("time" steps on beats).
    float roll = 0.12 * sin(T * 0.35 + s) + 0.05 * sin(time * 1.3) * (0.3 + finale);
    uv = rot(roll) * uv;
    vec3 rd = normalize(uv.x * rt + uv.y * up + 1.6 * fw);

    // March; the strips' glow is gathered along the way, weighted by the
    // length of each step so that it does not depend on the step count.
    glowAcc = 0.0;
    float t = 0.05;
    vec2 hit = vec2(-1.0);
    for (int i = 0; i < 90; i++) {
        vec3 p = ro + rd * t;
        vec2 d = map(p);
        float stepLen = d.x * 0.9;
        // Near a strip the distance is the strip's own.
        float sd = d.y > 2.5 ? max(d.x, 0.0) : 1.0;
        glowAcc += stepLen * 0.02 / (0.01 + sd * sd) * exp(-0.06 * t);
        if (d.x < 0.001 * t) {
            hit = vec2(t, d.y);
            break;
        }
        t += stepLen;
        if (t > 40.0) break;
    }

    vec3 tint = gl_Color.rgb;
    vec3 hue = 0.5 + 0.5 * cos(6.2831 * (vec3(0.0, 0.33, 0.67) + s * 0.173 + finale * time * 0.05));
    vec3 stripColour = mix(tint, hue, 0.2 + 0.5 * finale) * 2.0;
    vec3 fogColour = tint * 0.03 * emerge;
    float stripPower = (0.45 + 1.2 * beatPulse + 0.5 * level) * emerge + flash;

    vec3 col = vec3(0.0);
    float alpha = 0.0;
    if (hit.x > 0.0) {
        vec3 p = ro + rd * hit.x;
        vec3 n = normalAt(p);
        vec3 q = local(p);
        // The lamp that flies ahead of the camera.
        vec3 lampPos = vec3(tunnelPath(z + 4.0), z + 4.0) + vec3(0.0, 0.6, 0.0);
        vec3 toLamp = lampPos - p;
        float lampDist = length(toLamp);
        vec3 l = toLamp / lampDist;
        float shadow = softShadow(p + n * 0.01, l, lampDist);
        float ao = ambientOcclusion(p, n);
        float diffuse = max(dot(n, l), 0.0) * shadow / (1.0 + 0.25 * lampDist * lampDist);
        float shine = pow(max(dot(reflect(rd, n), l), 0.0), 24.0) * shadow;

        // Surfaces: stone with the detail image pressed into it; arches
        // darker and polished; the floor wet.
        vec2 tuv = hit.y < 1.5 ? vec2(atan(q.x, q.y) * 0.6, q.z * 0.25) : q.xz * 0.3;
        vec3 detail = texture2D(tex, tuv).rgb;
        vec3 albedo = vec3(0.22, 0.21, 0.2) * (0.6 + 0.8 * detail);
        if (hit.y > 0.5 && hit.y < 1.5) albedo = vec3(0.12, 0.12, 0.15);
        if (hit.y > 1.5) albedo = vec3(0.05, 0.05, 0.06) + 0.12 * detail;

        // The strips light the stone near each arch.
        float cz = mod(q.z + archSpacing * 0.5, archSpacing) - archSpacing * 0.5;
        float nearStrip = exp(-abs(cz) * 3.0) * ao;
        vec3 lampColour = mix(vec3(1.0, 0.9, 0.8), tint, 0.5) * (1.6 + 1.5 * beatPulse) * emerge;
        col = albedo * (lampColour * diffuse + stripColour * stripPower * nearStrip * 0.5 + tint * 0.02 * ao * emerge);
        col += lampColour * shine * (hit.y > 1.5 ? 0.6 : 0.25);
        if (hit.y > 2.5) col = stripColour * stripPower * 1.3 + vec3(0.1) * stripPower;
        // A wet floor mirrors the strips.
        if (hit.y > 1.5 && hit.y < 2.5) col += stripColour * stripPower * 0.3 * pow(1.0 - abs(dot(rd, n)), 2.0) * nearStrip;

        float fog = 1.0 - exp(-0.005 * hit.x * hit.x);
        col = mix(col, fogColour, fog);
        alpha = 1.0 - smoothstep(0.45, 0.95, fog);
    }
    col += stripColour * glowAcc * 0.03 * stripPower;
    alpha = clamp(alpha + glowAcc * 0.004 * stripPower, 0.0, 1.0);

    // States in the "oksennus" family shimmer in colour.
    col = mix(col, col.gbr, oksennus * 0.25 * (0.5 + 0.5 * sin(T * 3.0 + uv.y * 4.0)));
    col *= 0.9 + 0.1 * state + 0.001 * float(e);
    // Tone mapping on luminance keeps the neon saturated.
    col = col / (1.0 + dot(col, vec3(0.3, 0.5, 0.2)));
    col = pow(clamp(col, 0.0, 1.0), vec3(0.6));
    gl_FragColor = vec4(col, alpha);
}
