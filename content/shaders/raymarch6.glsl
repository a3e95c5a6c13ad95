#version 120
// Sponge corridor: a fast flight down the main shaft of an endless Menger
// sponge, side passages and ever smaller holes opening in the walls. Lamps
// race ahead and flash on the beat, the camera rolls, light spills through
// the holes; the far end fades out (low alpha) into the background. Each
// state cuts the sponge at its own scale and colour.
uniform float scrw, scrh, state, curstate, beat, alkuanalyzeri, analyzer, beatcount, oksennus, time, timenotick;
uniform int e;
uniform sampler2D tex;

float hash1(float n) { return fract(sin(n) * 43758.5453123); }

mat2 rot(float a) {
    float c = cos(a);
    float s = sin(a);
    return mat2(c, s, -s, c);
}

float spongeTwist = 0.0;
float T = 0.0;

// The endless sponge (period 6), its first holes 2 wide: the camera flies
// down the one along z.
float map(vec3 p) {
    p.xy = rot(spongeTwist * p.z) * p.xy;
    p /= 3.0;
    float d = -1e5;
    float s = 1.0;
    for (int m = 0; m < 4; m++) {
        vec3 a = mod(p * s, 2.0) - 1.0;
        s *= 3.0;
        vec3 r = abs(1.0 - 3.0 * abs(a));
        float da = max(r.x, r.y);
        float db = max(r.y, r.z);
        float dc = max(r.z, r.x);
        float c = (min(da, min(db, dc)) - 1.0) / s;
        d = max(d, c);
    }
    return d * 3.0;
}

vec3 normalAt(vec3 p) {
    vec2 h = vec2(0.002, -0.002);
    return normalize(h.xyy * map(p + h.xyy) + h.yyx * map(p + h.yyx) + h.yxy * map(p + h.yxy) +
                     h.xxx * map(p + h.xxx));
}

float softShadow(vec3 ro, vec3 rd, float maxT) {
    float res = 1.0;
    float t = 0.03;
    for (int i = 0; i < 16; i++) {
        float h = map(ro + rd * t);
        res = min(res, 8.0 * h / t);
        t += clamp(h, 0.03, 0.5);
        if (res < 0.01 || t > maxT) break;
    }
    return clamp(res, 0.0, 1.0);
}

float ambientOcclusion(vec3 p, vec3 n) {
    float occ = 0.0;
    float w = 1.0;
    for (int i = 1; i <= 4; i++) {
        float h = 0.08 * float(i);
        occ += w * (h - map(p + n * h));
        w *= 0.6;
    }
    return clamp(1.0 - 2.0 * occ, 0.0, 1.0);
}

void main() {
    vec2 uv = (gl_FragCoord.xy / vec2(scrw, scrh)) * 2.0 - 1.0;
    uv.x *= scrw / scrh;

    float s = curstate;
    T = timenotick;
    float beatPulse = beat * beat;
    float level = clamp(analyzer * 0.5, 0.0, 1.5);
    spongeTwist = (hash1(s * 2.7) - 0.5) * 0.06 + 0.03 * oksennus * sin(T);

    float z = T * 4.5;
    vec3 ro = vec3(0.15 * sin(T * 0.7), 0.1 * cos(T * 0.5), z);
    vec3 fw = vec3(0.05 * sin(T * 0.4), 0.05 * cos(T * 0.3), 1.0);
    fw = normalize(fw);
    vec3 rt = normalize(cross(vec3(0.0, 1.0, 0.0), fw));
    vec3 up = cross(fw, rt);
    // A steady roll, and a kick of extra roll on each beat.
    uv = rot(T * 0.3 + 0.25 * time + hash1(s) * 6.2831) * uv;
    vec3 rd = normalize(uv.x * rt + uv.y * up + 1.3 * fw);

    float t = 0.02;
    float hitT = -1.0;
    for (int i = 0; i < 96; i++) {
        float d = map(ro + rd * t);
        if (d < 0.0008 * t) {
            hitT = t;
            break;
        }
        t += d;
        if (t > 50.0) break;
    }

    vec3 tint = gl_Color.rgb;
    vec3 hue = 0.5 + 0.5 * cos(6.2831 * (vec3(0.0, 0.33, 0.67) + s * 0.37 + 0.125 * mod(beatcount, 8.0)));
    vec3 lampColour = mix(tint, hue, 0.3) * (1.2 + 3.5 * beatPulse + 1.2 * level);
    vec3 col = vec3(0.0);
    float alpha = 0.0;
    if (hitT > 0.0) {
        vec3 p = ro + rd * hitT;
        vec3 n = normalAt(p);
        // Two lamps: one flying ahead down the shaft, one behind the camera.
        vec3 lampA = vec3(0.0, 0.0, z + 6.0 + 2.0 * sin(T));
        vec3 toA = lampA - p;
        float dA = length(toA);
        vec3 lA = toA / dA;
        float shA = softShadow(p + n * 0.01, lA, dA);
        float ao = ambientOcclusion(p, n);
        float difA = max(dot(n, lA), 0.0) * shA / (1.0 + 0.15 * dA * dA);
        vec3 toB = ro - vec3(0.0, 0.0, 1.0) - p;
        float dB = length(toB);
        float difB = max(dot(n, toB / dB), 0.0) / (1.0 + 0.3 * dB * dB);
        float shine = pow(max(dot(reflect(rd, n), lA), 0.0), 24.0) * shA / (1.0 + 0.15 * dA * dA);
        vec3 an = abs(n);
        vec2 tuv = an.x > an.y && an.x > an.z ? p.yz : (an.y > an.z ? p.xz : p.xy);
        vec3 detail = texture2D(tex, tuv * 0.33).rgb;
        vec3 albedo = vec3(0.3, 0.29, 0.28) * (0.7 + 0.6 * detail);
        col = albedo * (lampColour * difA * 4.0 + vec3(0.9, 0.9, 1.0) * difB * 0.25 + tint * 0.015) * (0.2 + 0.8 * ao);
        col += lampColour * shine;
        // Edges of the holes glow faintly in the lamp's colour.
        col += lampColour * 0.04 * (1.0 - ao);
        float fog = 1.0 - exp(-0.006 * hitT * hitT);
        col = mix(col, tint * 0.04, fog);
        // Deep in the holes the walls give way to what lies behind: the
        // background shows through them.
        alpha = (1.0 - smoothstep(0.35, 0.9, fog)) * mix(0.2, 1.0, smoothstep(0.15, 0.55, ao));
    }
    // The lamp ahead seen down the shaft.
    vec3 lampA = vec3(0.0, 0.0, z + 6.0 + 2.0 * sin(T));
    float along = dot(lampA - ro, rd);
    float miss = length(ro + rd * along - lampA);
    float lampGlow = along > 0.0 && (hitT < 0.0 || hitT > along) ? 0.02 / (0.01 + miss * miss) : 0.0;
    col += lampColour * lampGlow * 0.5;
    alpha = clamp(alpha + lampGlow * 0.3, 0.0, 1.0);

    col *= 0.85 + 0.15 * state + 0.4 * max(alkuanalyzeri - 0.3, 0.0) + 0.001 * float(e);
    col = mix(col, col.gbr, 0.3 * oksennus);
    col = col / (1.0 + dot(col, vec3(0.3, 0.5, 0.2)));
    col = pow(clamp(col, 0.0, 1.0), vec3(0.8));
    gl_FragColor = vec4(col, alpha);
}
