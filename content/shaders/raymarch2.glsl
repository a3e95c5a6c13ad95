#version 120
// Rotating fractal crystal: a folded, self-similar octahedral crystal turns
// in empty space, its facets catching two lights and a rim of light, its
// inside glowing where the folds meet. Around it the alpha is zero, so the
// background shows and the crystal's shadow falls on it. Each state folds the
// crystal differently and lights it in its own colours; it breathes with the
// beat.
uniform float scrw, scrh, state, curstate, beat, alkuanalyzeri, analyzer, beatcount, oksennus, time, timenotick;
uniform int e;
uniform sampler2D tex;

float hash1(float n) { return fract(sin(n) * 43758.5453123); }

mat2 rot(float a) {
    float c = cos(a);
    float s = sin(a);
    return mat2(c, s, -s, c);
}

// Per-state shape, set once in main().
float foldA = 0.3;
float foldB = 0.5;
float crystalScale = 2.0;
float breathe = 0.0;
float trap = 1.0;  // orbit trap of the last evaluation: how deep inside the folds

float sdOctahedron(vec3 p, float r) {
    p = abs(p);
    return (p.x + p.y + p.z - r) * 0.57735;
}

float map(vec3 p) {
    p *= 1.45;
    // A big octahedron, and four folds of smaller ones growing out of it:
    // the facets stay large enough to read as cut stone.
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
        q = q * crystalScale - vec3(1.9, 0.75, 0.35) * (crystalScale - 1.0);
        s *= crystalScale;
        minR = min(minR, dot(q, q));
        d = min(d, sdOctahedron(q, 0.95 + breathe) / s);
    }
    trap = minR;
    return d / 1.45;
}

vec3 normalAt(vec3 p) {
    vec2 h = vec2(0.0015, -0.0015);
    return normalize(h.xyy * map(p + h.xyy) + h.yyx * map(p + h.yyx) + h.yxy * map(p + h.yxy) +
                     h.xxx * map(p + h.xxx));
}

float softShadow(vec3 ro, vec3 rd) {
    float res = 1.0;
    float t = 0.02;
    for (int i = 0; i < 16; i++) {
        float h = map(ro + rd * t);
        res = min(res, 8.0 * h / t);
        t += clamp(h, 0.02, 0.3);
        if (res < 0.01 || t > 4.0) break;
    }
    return clamp(res, 0.0, 1.0);
}

void main() {
    vec2 uv = (gl_FragCoord.xy / vec2(scrw, scrh)) * 2.0 - 1.0;
    uv.x *= scrw / scrh;

    float s = curstate;
    float T = timenotick;
    float beatPulse = beat * beat;
    float level = clamp(analyzer * 0.5, 0.0, 1.5);
    foldA = 0.32 + 0.1 * hash1(s * 3.7 + 0.2) + 0.03 * sin(T * 0.3);
    foldB = 0.35 + 0.25 * hash1(s * 5.1 + 0.7);
    crystalScale = 1.9 + 0.2 * hash1(s * 2.9 + 0.1);
    breathe = 0.04 * beatPulse + 0.02 * sin(T * 1.1);

    // The camera circles slowly; the crystal itself turns faster, and each
    // beat ("time" steps on beats) gives it a small extra twist.
    float orbit = T * 0.25 + s * 1.3;
    float dist = 3.6 - 0.4 * hash1(s + 0.5);
    vec3 ro = vec3(dist * sin(orbit), 0.6 * sin(T * 0.2 + s), dist * cos(orbit));
    vec3 fw = normalize(-ro);
    vec3 rt = normalize(cross(vec3(0.0, 1.0, 0.0), fw));
    vec3 up = cross(fw, rt);
    uv += oksennus * 0.04 * vec2(sin(uv.y * 6.0 + T * 3.0), cos(uv.x * 5.0 + T * 2.5));
    vec3 rd = normalize(uv.x * rt + uv.y * up + 2.0 * fw);
    mat2 spin = rot(T * 0.4 + 0.15 * time);
    mat2 tilt = rot(0.3 * sin(T * 0.23));
    ro.xz = spin * ro.xz;
    rd.xz = spin * rd.xz;
    ro.yz = tilt * ro.yz;
    rd.yz = tilt * rd.yz;

    // Bounding sphere first: most of the frame misses the crystal.
    float t = 0.0;
    float hitT = -1.0;
    float nearest = 10.0;
    float b = dot(ro, rd);
    float c = dot(ro, ro) - 2.0 * 2.0;
    float disc = b * b - c;
    if (disc > 0.0) {
        t = max(0.0, -b - sqrt(disc));
        float tEnd = -b + sqrt(disc);
        for (int i = 0; i < 90; i++) {
            float d = map(ro + rd * t);
            nearest = min(nearest, d);
            if (d < 0.0006 * t) {
                hitT = t;
                break;
            }
            t += d * 0.85;
            if (t > tEnd) break;
        }
    }

    vec3 tint = gl_Color.rgb;
    vec3 hue = 0.5 + 0.5 * cos(6.2831 * (vec3(0.0, 0.33, 0.67) + s * 0.21 + 0.1 * beatcount * 0.0625));
    vec3 col = vec3(0.0);
    float alpha = 0.0;
    if (hitT > 0.0) {
        vec3 p = ro + rd * hitT;
        vec3 n = normalAt(p);
        map(p);
        float inner = clamp(trap * 0.15, 0.0, 1.0);
        vec3 l1 = normalize(vec3(0.7, 0.8, -0.4));
        vec3 l2 = normalize(vec3(-0.6, -0.2, 0.8));
        float sh = softShadow(p + n * 0.004, l1);
        float dif1 = max(dot(n, l1), 0.0) * sh;
        float dif2 = max(dot(n, l2), 0.0);
        vec3 h1 = normalize(l1 - rd);
        float shine = pow(max(dot(n, h1), 0.0), 48.0) * sh;
        float fres = pow(1.0 - max(dot(n, -rd), 0.0), 3.0);
        vec3 an = abs(n);
        vec2 tuv = an.x > an.y && an.x > an.z ? p.yz : (an.y > an.z ? p.xz : p.xy);
        vec3 detail = texture2D(tex, tuv * 0.7).rgb;
        vec3 base = vec3(0.05, 0.055, 0.07) + detail * 0.06;
        // A glassy look: a dim body, a sky mirrored in the facets, hard
        // highlights and a coloured rim.
        vec3 r = reflect(rd, n);
        vec3 sky = tint * 0.04 + mix(tint, hue, 0.5) * 1.6 * pow(max(r.y, 0.0), 6.0) +
                   vec3(1.0) * 2.0 * pow(max(dot(r, l2), 0.0), 40.0);
        col = base * (0.3 + 1.5 * dif1) + tint * dif2 * 0.1 + sky * (0.4 + 0.6 * fres);
        col += vec3(1.0) * shine * 1.6;
        col += mix(hue, tint, 0.5) * fres * (0.25 + 0.4 * level);
        // The glow deep in the folds, pulsing on the beat.
        col += tint * exp(-trap * 6.0) * (0.3 + 1.5 * beatPulse);
        alpha = 1.0;
    }
    // A halo around the crystal.
    float halo = hitT > 0.0 ? 0.0 : exp(-nearest * 14.0) * (0.3 + 0.9 * beatPulse + 0.3 * level);
    col += mix(tint, hue, 0.4) * halo;
    alpha = clamp(alpha + halo * 0.8, 0.0, 1.0);

    col *= 0.85 + 0.15 * state + 0.3 * max(alkuanalyzeri - 0.3, 0.0) + 0.001 * float(e);
    col = mix(col, col.brg, 0.3 * oksennus);
    col = col / (1.0 + dot(col, vec3(0.3, 0.5, 0.2)));
    col = pow(clamp(col, 0.0, 1.0), vec3(0.6));
    gl_FragColor = vec4(col, alpha);
}
