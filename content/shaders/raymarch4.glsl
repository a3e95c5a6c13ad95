#version 120
// Twisted pillars: a hall of square columns, each wound around its own axis,
// standing on a polished floor and rising into darkness. A glowing orb
// drifts between them and throws long soft shadows; it flares on the beat.
// Above, the columns fade out (low alpha) into the background. Each state
// winds the columns differently and walks another path.
uniform float scrw, scrh, state, curstate, beat, alkuanalyzeri, analyzer, beatcount, oksennus, time, timenotick;
uniform int e;
uniform sampler2D tex;

float hash1(float n) { return fract(sin(n) * 43758.5453123); }
float hash2(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453123); }

mat2 rot(float a) {
    float c = cos(a);
    float s = sin(a);
    return mat2(c, s, -s, c);
}

const float CELL = 3.2;
float twist = 0.8;
float T = 0.0;
vec3 orbPos = vec3(0.0);

// x: distance, y: material (0 floor, 1 pillar, 2 orb)
vec2 map(vec3 p) {
    vec2 id = floor(p.xz / CELL + 0.5);
    vec3 q = p;
    q.xz -= id * CELL;
    float h = hash2(id);
    // Each column winds by height (and a little further on every beat).
    float a = q.y * twist * (0.7 + 0.6 * h) + h * 6.2831 + 0.2 * time;
    q.xz = rot(a) * q.xz;
    vec2 b = abs(q.xz) - vec2(0.42, 0.42);
    float pillar = length(max(b, 0.0)) + min(max(b.x, b.y), 0.0) - 0.06;
    // Grooves along the winding edges.
    pillar += 0.015 * sin(atan(q.x, q.z) * 8.0);
    // The twist stretches space: scale the distance down to stay safe.
    pillar *= 0.5;
    float floorD = p.y + 0.0;
    float orb = length(p - orbPos) - 0.28;
    vec2 res = vec2(pillar, 1.0);
    if (floorD < res.x) res = vec2(floorD, 0.0);
    if (orb < res.x) res = vec2(orb, 2.0);
    return res;
}

float mapD(vec3 p) { return map(p).x; }

vec3 normalAt(vec3 p) {
    vec2 h = vec2(0.002, -0.002);
    return normalize(h.xyy * mapD(p + h.xyy) + h.yyx * mapD(p + h.yyx) + h.yxy * mapD(p + h.yxy) +
                     h.xxx * mapD(p + h.xxx));
}

// Shadows towards the orb; the orb itself does not shadow.
float softShadow(vec3 ro, vec3 rd, float maxT) {
    float res = 1.0;
    float t = 0.05;
    for (int i = 0; i < 20; i++) {
        vec3 p = ro + rd * t;
        vec2 d = map(p);
        float h = d.y > 1.5 ? 1.0 : d.x;
        res = min(res, 6.0 * h / t);
        t += clamp(h, 0.05, 0.6);
        if (res < 0.01 || t > maxT - 0.3) break;
    }
    return clamp(res, 0.0, 1.0);
}

float ambientOcclusion(vec3 p, vec3 n) {
    float occ = 0.0;
    float w = 1.0;
    for (int i = 1; i <= 4; i++) {
        float h = 0.15 * float(i);
        occ += w * (h - mapD(p + n * h));
        w *= 0.65;
    }
    return clamp(1.0 - 1.2 * occ, 0.0, 1.0);
}

void main() {
    vec2 uv = (gl_FragCoord.xy / vec2(scrw, scrh)) * 2.0 - 1.0;
    uv.x *= scrw / scrh;

    float s = curstate;
    T = timenotick;
    float beatPulse = beat * beat;
    float level = clamp(analyzer * 0.5, 0.0, 1.5);
    twist = 0.5 + 0.9 * hash1(s * 2.1 + 0.3) + 0.4 * oksennus * sin(T);

    // Walk down an aisle between the columns, the orb ahead.
    float side = (hash1(s * 3.3) - 0.5) * 0.8;
    float z = T * 1.4;
    vec3 ro = vec3(CELL * 0.5 + side, 1.3 + 0.4 * sin(T * 0.4), z);
    orbPos = vec3(CELL * 0.5 + 0.9 * sin(T * 0.9 + s), 1.6 + 0.6 * sin(T * 1.3), z + 4.0 + 1.5 * sin(T * 0.6));
    vec3 ta = vec3(CELL * 0.5 + 0.3 * sin(T * 0.3), 1.8, z + 5.0);
    vec3 fw = normalize(ta - ro);
    vec3 rt = normalize(cross(vec3(0.0, 1.0, 0.0), fw));
    vec3 up = cross(fw, rt);
    vec3 rd = normalize(uv.x * rt + uv.y * up + 1.4 * fw);

    float t = 0.0;
    vec2 hit = vec2(-1.0);
    float nearOrb = 10.0;
    for (int i = 0; i < 100; i++) {
        vec3 p = ro + rd * t;
        vec2 d = map(p);
        nearOrb = min(nearOrb, length(p - orbPos));
        if (d.x < 0.001 * t) {
            hit = vec2(t, d.y);
            break;
        }
        t += d.x;
        if (t > 45.0 || p.y > 14.0) break;
    }

    vec3 tint = gl_Color.rgb;
    // The orb flares on every beat, brightest on the first beat of a bar.
    float downbeat = 1.0 - step(0.5, mod(beatcount, 4.0));
    vec3 orbColour = mix(tint, vec3(1.0, 0.85, 0.6), 0.35) * (2.0 + (4.0 + 3.0 * downbeat) * beatPulse + 1.5 * level);
    vec3 col = vec3(0.0);
    float alpha = 0.0;
    if (hit.x > 0.0) {
        vec3 p = ro + rd * hit.x;
        if (hit.y > 1.5) {
            col = orbColour * 2.0;
        } else {
            vec3 n = normalAt(p);
            vec3 toOrb = orbPos - p;
            float dist = length(toOrb);
            vec3 l = toOrb / dist;
            float sh = softShadow(p + n * 0.02, l, dist);
            float ao = ambientOcclusion(p, n);
            float fall = 1.0 / (1.0 + 0.35 * dist * dist);
            float dif = max(dot(n, l), 0.0) * sh * fall;
            float shine = pow(max(dot(reflect(rd, n), l), 0.0), 32.0) * sh * fall;
            vec3 albedo;
            if (hit.y < 0.5) {
                vec3 detail = texture2D(tex, p.xz * 0.2).rgb;
                albedo = vec3(0.07, 0.07, 0.08) + detail * 0.08;
            } else {
                albedo = vec3(0.32, 0.3, 0.28);
            }
            col = albedo * (orbColour * dif + tint * 0.05 * ao) + orbColour * shine * 0.5;
            // The floor mirrors a little of the orb.
            if (hit.y < 0.5) col += orbColour * 0.08 * pow(max(dot(reflect(rd, n), l), 0.0), 8.0) * sh * fall * 4.0;
        }
        // Fog thickens with distance; up high the hall fades away.
        float fog = 1.0 - exp(-0.0025 * hit.x * hit.x);
        float high = smoothstep(3.0, 10.0, p.y);
        col = mix(col, tint * 0.03, max(fog, high));
        alpha = 1.0 - smoothstep(0.4, 1.0, max(fog, high));
    }
    float orbGlow = 0.03 / (0.03 + nearOrb * nearOrb);
    col += orbColour * orbGlow * 0.25;
    alpha = clamp(alpha + orbGlow * 0.4, 0.0, 1.0);

    col *= 0.85 + 0.15 * state + 0.4 * max(alkuanalyzeri - 0.3, 0.0) + 0.001 * float(e);
    col = mix(col, col.bgr, 0.3 * oksennus);
    col = col / (1.0 + dot(col, vec3(0.3, 0.5, 0.2)));
    col = pow(clamp(col, 0.0, 1.0), vec3(0.6));
    gl_FragColor = vec4(col, alpha);
}
